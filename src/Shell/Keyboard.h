// The keyboard device: a snapshot of every key taken once a frame into
// KeyboardState, indexed by scan-set code (KeyCode::DIK_*).
#pragma once

#include "Core/NavigationInput.h"
#include "Platform/Platform.h"

#include <cstdint>

// This frame's keyboard snapshot by scan-set code (0x80: down).
extern uint8_t KeyboardState[256];
extern Platform::TInputSystem* DirectInput;
extern Platform::TKeyboardDevice* Keyboard;

// Makes the keyboard device for window, dropping one made for an earlier
// window. 0 on success, else the result of the input call that failed; the
// device is then left as far as it got.
int CreateDIDevice(Platform::TWindow* window);
// Gives the device and the input system back; either may be none.
void ReleaseDIDevice();
// Refreshes KeyboardState. 0 when the snapshot was taken, or emptied
// because the window lost the keyboard; 1 (after an error report) when no
// device exists.
int ReadImmediateData();
// The navigation keys down in a keyboard snapshot (256 bytes by scan-set
// code, KeyboardState's layout), as the camera reads them; no mouse look.
TNavigationInput NavigationKeys(const uint8_t* keys);
