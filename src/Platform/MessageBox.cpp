#include "Platform/Platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace Platform {
namespace {

TMessageBoxHook& Hook() {
  static TMessageBoxHook hook;
  return hook;
}

bool& HeadlessFlag() {
  static bool headless = [] {
    const char* env = std::getenv("NADRO_HEADLESS");
    return env != nullptr && env[0] != '\0' && env[0] != '0';
  }();
  return headless;
}

TBoxAnswer DefaultAnswer(TBoxButtons buttons) {
  return buttons == TBoxButtons::YesNo ? TBoxAnswer::Yes : TBoxAnswer::Ok;
}

}  // namespace

void SetMessageBoxHook(TMessageBoxHook hook) { Hook() = std::move(hook); }
TMessageBoxHook InstalledMessageBoxHook() { return Hook(); }
void SetHeadless(bool headless) { HeadlessFlag() = headless; }
bool IsHeadless() { return HeadlessFlag(); }

TBoxAnswer ShowMessageBox(const char* caption, const char* text, TBoxButtons buttons, TBoxIcon icon) {
  const char* shownCaption = caption != nullptr ? caption : "";
  const char* shownText = text != nullptr ? text : "";
  if (Hook()) {
    // Boxes come one at a time: one record serves them all, its texts
    // keeping their storage from box to box (a damaged file can show a box
    // for every block). A box shown from inside the hook gets its own.
    static TMessageBoxRecord shared;
    static bool sharedInUse = false;
    if (sharedInUse) {
      TMessageBoxRecord record{shownCaption, shownText, buttons, icon};
      return Hook()(record);
    }
    shared.Caption.assign(shownCaption);
    shared.Text.assign(shownText);
    shared.Buttons = buttons;
    shared.Icon = icon;
    struct TInUse {
      TInUse() { sharedInUse = true; }
      ~TInUse() { sharedInUse = false; }
    } inUse;
    return Hook()(shared);
  }
  if (!HeadlessFlag()) {
    Uint32 flags = 0;  // TBoxIcon::None: a plain box
    if (icon == TBoxIcon::Stop) flags = SDL_MESSAGEBOX_ERROR;
    if (icon == TBoxIcon::Exclamation) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == TBoxIcon::Information) flags = SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}};
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.title = shownCaption;
    data.message = shownText;
    if (buttons == TBoxButtons::YesNo) {
      data.numbuttons = 2;
      data.buttons = yesNoButtons;
    } else {
      data.numbuttons = 1;
      data.buttons = okButton;
    }
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) == 0) {
      if (buttons == TBoxButtons::YesNo) return pressed == 1 ? TBoxAnswer::Yes : TBoxAnswer::No;
      return TBoxAnswer::Ok;
    }
    // No display to show it on: fall through to the printed form.
  }
  std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
  std::fflush(stderr);
  return DefaultAnswer(buttons);
}

void ShowErrorBox(const char* text) { ShowMessageBox("Error", text, TBoxButtons::Ok, TBoxIcon::None); }

}  // namespace Platform
