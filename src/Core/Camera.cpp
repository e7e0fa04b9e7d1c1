// The first-person camera: keyboard navigation of the current camera and
// the check that a current camera exists.
#include "Core/Camera.h"

#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"

#include <cstdio>

namespace {

constexpr float kWalkStep = 0.1f;
constexpr float kFastWalkStep = 1.5f;  // with left Ctrl
constexpr float kSideStep = 0.1f;
constexpr float kTurnStep = 0.04f;     // radians

bool Down(uint8_t code) { return KeyboardState[code] != 0; }

}  // namespace

void NavigateCamera() {
  using namespace KeyCode;
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return;
  const float speed = Down(DIK_LCONTROL) ? kFastWalkStep : kWalkStep;

  // Each row acts on the camera as the rows before it left it; opposite
  // rows cancel.
  if (Down(DIK_A) || Down(DIK_UP)) camera->MoveForward(speed);
  if (Down(DIK_Z) || Down(DIK_DOWN)) camera->MoveBack(speed);
  if (Down(DIK_NUMPAD1)) camera->MoveLeft(kSideStep);
  if (Down(DIK_NUMPAD3)) camera->MoveRight(kSideStep);
  // Keypad + goes down and keypad - goes up, through the negated moves.
  if (Down(DIK_ADD)) camera->MoveUp(-kSideStep);
  if (Down(DIK_SUBTRACT)) camera->MoveDown(-kSideStep);
  if (Down(DIK_NUMPAD6) || Down(DIK_RIGHT)) camera->Yaw(kTurnStep);
  if (Down(DIK_NUMPAD4) || Down(DIK_LEFT)) camera->Yaw(-kTurnStep);
  if (Down(DIK_NUMPAD2)) camera->Pitch(-kTurnStep);
  if (Down(DIK_NUMPAD8)) camera->Pitch(kTurnStep);
  if (Down(DIK_NUMPAD7)) camera->Roll(kTurnStep);
  if (Down(DIK_NUMPAD9)) camera->Roll(-kTurnStep);
}

void TApplication::CheckCurrentCamera() {
  if (FindObject(CurrentCamera) != nullptr) return;
  CoreMessageBox("Neni definovana aktualni kamera! OK pro vyhledani.");
  // The visit does not stop at the first camera: the last one in store
  // order stays current.
  for (int i = 0; i < Objects.Count; ++i) {
    const auto* object = dynamic_cast<const TSceneObject*>(Objects.GetAt(i, ""));
    if (object != nullptr && object->Type == OT_CAMERA)
      CopyText(CurrentCamera, object->ID);
  }
  if (FindObject(CurrentCamera) != nullptr) return;
  CoreMessageBox("Ve scene nebyla nalezena zadna kamera. To je konec..");
  // Exit code 1: the scene could not be shown.
  Platform::PostQuit(1);
}
