// The platform layer: the only room that talks to SDL, the window system,
// the clock and the file system's quirks. Everything else of the viewer
// reaches the machine through the operations declared here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// ---- Overlay font ------------------------------------------------------------

constexpr int kOverlayFirstCode = 32;
constexpr int kOverlayGlyphCount = 96;  // codes 32 to 127

// One glyph as glBitmap draws it: rows bottom to top, (Width + 7) / 8 bytes
// each, most significant bit leftmost; the origin offsets are glBitmap's
// xorig and yorig; Advance moves the raster position to the right.
struct TGlyphBitmap {
  int Width = 0;
  int Height = 0;
  int OriginX = 0;
  int OriginY = 0;
  int Advance = 0;
  std::vector<uint8_t> Rows;
};

// Renders the codes 32 to 127 of a bold sans-serif face, pixelHeight pixels
// to the em, into kOverlayGlyphCount one-bit bitmaps. False, with glyphs
// empty, when no font can be found or read.
bool RenderOverlayGlyphs(int pixelHeight, std::vector<TGlyphBitmap>& glyphs);

}  // namespace Platform
