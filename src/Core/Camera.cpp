// The first-person camera: keyboard navigation of the current camera and
// the check that a current camera exists.
#include "Core/Camera.h"

#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <cstdio>

namespace {

constexpr float kWalkStep = 0.1f;
constexpr float kFastWalkStep = 1.5f;  // with left Ctrl
constexpr float kSideStep = 0.1f;
constexpr float kTurnStep = 0.04f;     // radians
// Radians of turn or pitch per pixel of mouse movement: 400 pixels turn
// the camera by about a right angle.
constexpr float kLookRadiansPerPixel = 0.004f;

}  // namespace

void NavigateCamera(const TNavigationInput& input) {
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return;
  // The scene's settings may give another walking speed; the steps keep
  // their proportions to it (with the default they are the fixed ones).
  const float scale = App.Settings.WalkSpeed == kWalkStep ? 1.0f : App.Settings.WalkSpeed / kWalkStep;
  const float speed = (input.Fast ? kFastWalkStep : kWalkStep) * scale;
  const float sideStep = kSideStep * scale;

  // Each row acts on the camera as the rows before it left it; opposite
  // rows cancel.
  if (input.Forward) camera->MoveForward(speed);
  if (input.Back) camera->MoveBack(speed);
  if (input.SlideLeft) camera->MoveLeft(sideStep);
  if (input.SlideRight) camera->MoveRight(sideStep);
  // Keypad + goes down and keypad - goes up, through the negated moves.
  if (input.Lower) camera->MoveUp(-sideStep);
  if (input.Raise) camera->MoveDown(-sideStep);
  if (input.TurnRight) camera->Yaw(kTurnStep);
  if (input.TurnLeft) camera->Yaw(-kTurnStep);
  if (input.NoseUp) camera->Pitch(-kTurnStep);
  if (input.NoseDown) camera->Pitch(kTurnStep);
  if (input.RollLeft) camera->Roll(kTurnStep);
  if (input.RollRight) camera->Roll(-kTurnStep);
  // Mouse look after the keys: right turns right, down pitches the nose
  // down, as the arrow keys and keypad 8 do.
  if (input.LookX != 0) camera->Yaw(static_cast<float>(input.LookX) * kLookRadiansPerPixel);
  if (input.LookY != 0) camera->Pitch(static_cast<float>(input.LookY) * kLookRadiansPerPixel);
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
