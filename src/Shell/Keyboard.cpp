#include "Shell/Keyboard.h"

#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/KeyCodes.h"

#include <cstring>

namespace {

const TTraceSource kKeyboardSource{"Mon Oct 27 19:58:50 2003", "Keyboard.cpp"};

// Acquiring again is repeated while the device answers that the input was
// lost; the bound keeps a device that never stops saying so from hanging
// the frame.
constexpr int kMaxAcquireTries = 100;

}  // namespace

int CreateDIDevice(Platform::TWindow* window) {
  TraceWrite(kKeyboardSource, 44, TTraceKind::Entering, "CreateDIDevice()");
  ReleaseDIDevice();
  int result = Platform::OpenInputSystem(DirectInput);
  if (result != Platform::kInputOk) return result;
  result = Platform::OpenKeyboard(DirectInput, window, Keyboard);
  if (result != Platform::kInputOk) return result;
  result = Platform::SetKeyboardFormat(Keyboard);
  if (result != Platform::kInputOk) return result;
  if (Keyboard == nullptr) {
    CoreMessageBox("Chyba DInput!");
    return Platform::kInputFailed;
  }
  // Fails while the window does not hold the keyboard; the first read then
  // tries again.
  Platform::AcquireKeyboard(Keyboard);
  TraceWrite(kKeyboardSource, 70, TTraceKind::Exiting, "CreateDIDevice()");
  return 0;
}

void ReleaseDIDevice() {
  if (Keyboard != nullptr) {
    Platform::UnacquireKeyboard(Keyboard);
    Platform::CloseKeyboard(Keyboard);
    Keyboard = nullptr;
  }
  if (DirectInput != nullptr) {
    Platform::CloseInputSystem(DirectInput);
    DirectInput = nullptr;
  }
}

int ReadImmediateData() {
  TraceSkip(kKeyboardSource, 83, TTraceKind::Entering, "ReadImmediateData");
  if (Keyboard == nullptr) {
    SetErrorPlace(kKeyboardSource, 88);
    ReportError(1, "Reading keyboard failed");
    return 1;
  }
  std::memset(KeyboardState, 0, sizeof KeyboardState);
  if (Platform::ReadKeyboard(Keyboard, KeyboardState) != Platform::kInputOk) {
    // Lost (another program or window took the keyboard): no key reads as
    // down this frame, not even one still held.
    for (int tries = 0; tries < kMaxAcquireTries; ++tries) {
      if (Platform::AcquireKeyboard(Keyboard) != Platform::kInputLost) break;
    }
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    return 0;
  }
  TraceSkip(kKeyboardSource, 106, TTraceKind::Exiting, "ReadImmediateData");
  return 0;
}

TNavigationInput NavigationKeys(const uint8_t* keys) {
  using namespace KeyCode;
  const auto down = [keys](uint8_t code) { return keys[code] != 0; };
  TNavigationInput input;
  input.Forward = down(DIK_A) || down(DIK_UP);
  input.Back = down(DIK_Z) || down(DIK_DOWN);
  input.SlideLeft = down(DIK_NUMPAD1);
  input.SlideRight = down(DIK_NUMPAD3);
  input.Lower = down(DIK_ADD);
  input.Raise = down(DIK_SUBTRACT);
  input.TurnRight = down(DIK_NUMPAD6) || down(DIK_RIGHT);
  input.TurnLeft = down(DIK_NUMPAD4) || down(DIK_LEFT);
  input.NoseUp = down(DIK_NUMPAD2);
  input.NoseDown = down(DIK_NUMPAD8);
  input.RollLeft = down(DIK_NUMPAD7);
  input.RollRight = down(DIK_NUMPAD9);
  input.Fast = down(DIK_LCONTROL);
  input.WalkForward = down(DIK_W) || down(DIK_UP);
  input.WalkBack = down(DIK_S) || down(DIK_DOWN);
  input.StrafeLeft = down(DIK_A);
  input.StrafeRight = down(DIK_D);
  input.Descend = down(DIK_Q);
  input.Ascend = down(DIK_E);
  input.Run = down(DIK_LSHIFT) || down(DIK_RSHIFT);
  return input;
}
