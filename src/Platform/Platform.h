// The platform layer: the only room that talks to SDL, the window system,
// the clock and the file system's quirks. Everything else of the viewer
// reaches the machine through the operations declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// ---- Message boxes ---------------------------------------------------------

enum class TBoxButtons { Ok, YesNo };
enum class TBoxIcon { Information, Exclamation, Stop };
enum class TBoxAnswer { Ok, Yes, No };

struct TMessageBoxRecord {
  std::string Caption;
  std::string Text;
  TBoxButtons Buttons = TBoxButtons::Ok;
  TBoxIcon Icon = TBoxIcon::Information;
};

// Shows a modal box and returns the button pressed. With a hook installed the
// hook answers instead (tests); where no box can be shown (headless, no
// display) the box is printed as "caption: text" on standard error and the
// default answer (Ok, or Yes for a Yes/No box) is returned.
TBoxAnswer ShowMessageBox(const char* caption, const char* text, TBoxButtons buttons, TBoxIcon icon);

// Test seam: every box goes to the hook, which records it and answers from a
// script. Pass an empty function to remove it.
using TMessageBoxHook = std::function<TBoxAnswer(const TMessageBoxRecord&)>;
void SetMessageBoxHook(TMessageBoxHook hook);

// Headless mode prints boxes instead of showing them (the --headless option).
void SetHeadless(bool headless);
bool IsHeadless();

// ---- Window messages -------------------------------------------------------

// Queues WM_QUIT with the exit code.
void PostQuit(int exitCode);

}  // namespace Platform
