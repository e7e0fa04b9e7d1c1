#include "Core/Navigation/Navigation.h"

#include "Core/Application.h"
#include "Core/Camera.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;
// Fly mode: a wheel notch steps as far as five frames of walking.
constexpr float kFlyWheelStep = 0.5f;
// Orbit: radians per pixel of drag, turn keys in radians a second, a wheel
// notch zooms by this factor, W and S halve or double the distance in a
// second, panning moves the centre a pixel's worth at the centre's depth.
constexpr float kOrbitRadiansPerPixel = 0.006f;
constexpr float kOrbitTurnSpeed = kPi / 2;
constexpr float kOrbitWheelFactor = 0.85f;
constexpr float kOrbitPanPerPixel = 0.0015f;
constexpr float kOrbitMaxPitch = kPi / 2 - 0.05f;
constexpr float kDefaultFieldOfView = 45.0f;

glm::vec3 Vec(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 Vec(const glm::vec3& v) { return {v.x, v.y, v.z}; }

float RowLength(const TMatrix& m, int row) {
  return glm::length(glm::vec3(m[4 * row], m[4 * row + 1], m[4 * row + 2]));
}

// Points the camera from position along forward with up as near world up
// as it allows, every axis keeping its length; children follow its move.
void Aim(TSceneObject& camera, const glm::vec3& position, const glm::vec3& forward) {
  if (!(glm::length(forward) > 1e-9f)) return;
  const float lengths[3] = {RowLength(camera.Matrix, 0), RowLength(camera.Matrix, 1), RowLength(camera.Matrix, 2)};
  TMatrix m = LookAlong(camera.GetPosition(), Vec(glm::normalize(forward)), {0, 1, 0});
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 3; ++i) m[4 * row + i] *= lengths[row] > 0 ? lengths[row] : 1.0f;
  camera.Matrix = m;
  camera.SetPosition(Vec(position), 1);
}

struct TOrbit {
  glm::vec3 Centre{0};
  float Distance = 1;
};

struct TNavigationState {
  TNavigationMode Mode = TNavigationMode::Fly;
  TSceneObject* Camera = nullptr;  // the camera the mode was readied for
  std::map<std::string, TMatrix> StartPoses;  // by camera ID, as first seen
  TWalker Walker;
  TOrbit Orbit;
};
TNavigationState State;

glm::vec3 SceneCentre(float& radius) {
  TQueryBox bounds;
  if (!SceneBounds(bounds)) {
    radius = 1;
    return glm::vec3(0);
  }
  radius = std::max(0.5f * glm::distance(bounds.Min, bounds.Max), 1e-3f);
  return 0.5f * (bounds.Min + bounds.Max);
}

void BeginOrbit(TSceneObject& camera) {
  float radius = 1;
  State.Orbit.Centre = SceneCentre(radius);
  // A scene may name the part its start camera looks at (a model of pieces
  // far apart, its box's centre in the empty space between them).
  if (const auto& centre = App.Settings.OrbitCentre) State.Orbit.Centre = {(*centre)[0], (*centre)[1], (*centre)[2]};
  const glm::vec3 position = Vec(camera.GetPosition());
  State.Orbit.Distance = glm::distance(position, State.Orbit.Centre);
  if (!(State.Orbit.Distance > 1e-3f)) {
    State.Orbit.Distance = 2 * radius;
    Aim(camera, State.Orbit.Centre - Vec(camera.GetAxisZ()) * State.Orbit.Distance, Vec(camera.GetAxisZ()));
    return;
  }
  // The model in view: the camera looks at the centre.
  Aim(camera, position, State.Orbit.Centre - position);
}

void ReadyMode(TSceneObject& camera) {
  State.Camera = &camera;
  if (State.Mode == TNavigationMode::Walk) State.Walker.Begin(camera, App.Settings);
  if (State.Mode == TNavigationMode::Orbit) BeginOrbit(camera);
}

void StepOrbit(TSceneObject& camera, const TNavigationInput& input, float seconds) {
  TOrbit& orbit = State.Orbit;
  float yaw = static_cast<float>(input.LookX) * kOrbitRadiansPerPixel;
  float pitch = static_cast<float>(input.LookY) * kOrbitRadiansPerPixel;
  if (input.TurnRight || input.StrafeRight) yaw += kOrbitTurnSpeed * seconds;
  if (input.TurnLeft || input.StrafeLeft) yaw -= kOrbitTurnSpeed * seconds;
  if (input.NoseDown) pitch += kOrbitTurnSpeed * seconds;
  if (input.NoseUp) pitch -= kOrbitTurnSpeed * seconds;
  orbit.Distance *= std::pow(kOrbitWheelFactor, static_cast<float>(input.Wheel));
  if (input.WalkForward) orbit.Distance *= std::pow(0.5f, seconds);
  if (input.WalkBack) orbit.Distance *= std::pow(2.0f, seconds);
  orbit.Distance = std::clamp(orbit.Distance, 1e-3f, 1e7f);

  const glm::vec3 x = glm::normalize(Vec(camera.GetAxisX())), y = glm::normalize(Vec(camera.GetAxisY()));
  const float pan = orbit.Distance * kOrbitPanPerPixel;
  orbit.Centre += -x * (static_cast<float>(input.PanX) * pan) + y * (static_cast<float>(input.PanY) * pan);
  if (input.Ascend) orbit.Centre.y += 0.5f * orbit.Distance * seconds;
  if (input.Descend) orbit.Centre.y -= 0.5f * orbit.Distance * seconds;

  // The camera's direction from the centre, turned about world up and then
  // tipped over the centre (a drag down looks from higher up), short of
  // the poles.
  glm::vec3 back = glm::normalize(Vec(camera.GetPosition()) - orbit.Centre);
  if (!std::isfinite(back.x)) back = -glm::normalize(Vec(camera.GetAxisZ()));
  const float c = std::cos(yaw), s = std::sin(yaw);
  // Left-handed: a positive turn about Y takes +Z towards +X; the camera
  // goes the other way round, so that the view turns right.
  back = glm::vec3(back.x * c - back.z * s, back.y, back.x * s + back.z * c);
  const float elevation = std::asin(std::clamp(back.y, -1.0f, 1.0f));
  const float wanted = std::clamp(elevation + pitch, -kOrbitMaxPitch, kOrbitMaxPitch);
  glm::vec3 flat(back.x, 0, back.z);
  if (glm::length(flat) > 1e-6f) {
    flat = glm::normalize(flat);
  } else {
    // Over a pole: the side the camera looks from.
    const glm::vec3 z(camera.GetAxisZ().x, 0, camera.GetAxisZ().z);
    flat = glm::length(z) > 1e-6f ? -glm::normalize(z) : glm::vec3(0, 0, -1);
  }
  back = flat * std::cos(wanted) + glm::vec3(0, std::sin(wanted), 0);
  Aim(camera, orbit.Centre + back * orbit.Distance, -back);
}

// F: the whole scene in view, seen along the camera's direction.
void FrameScene(TSceneObject& camera) {
  float radius = 1;
  const glm::vec3 centre = SceneCentre(radius);
  const float fov = App.Settings.Present && App.Settings.FieldOfView > 1 && App.Settings.FieldOfView < 179
                        ? App.Settings.FieldOfView
                        : kDefaultFieldOfView;
  const float distance = radius / std::sin(0.5f * fov * kPi / 180.0f);
  glm::vec3 forward = glm::normalize(Vec(camera.GetAxisZ()));
  if (!std::isfinite(forward.x)) forward = glm::vec3(0, 0, 1);
  Aim(camera, centre - forward * distance, forward);
  if (State.Mode == TNavigationMode::Orbit) State.Orbit = {centre, distance};
}

}  // namespace

const char* NavigationModeName(TNavigationMode mode) {
  switch (mode) {
    case TNavigationMode::Walk: return "walk";
    case TNavigationMode::Orbit: return "orbit";
    case TNavigationMode::Fly: break;
  }
  return "fly";
}

bool ParseNavigationMode(const std::string& text, TNavigationMode& mode) {
  for (TNavigationMode candidate : {TNavigationMode::Fly, TNavigationMode::Walk, TNavigationMode::Orbit}) {
    if (text == NavigationModeName(candidate)) {
      mode = candidate;
      return true;
    }
  }
  return false;
}

void StartNavigation(const TNavigationMode* commandLine) {
  ResetNavigation();
  TNavigationMode mode = TNavigationMode::Fly;
  if (commandLine != nullptr) {
    mode = *commandLine;
  } else if (App.Settings.Present) {
    ParseNavigationMode(App.Settings.Navigation, mode);
  }
  State.Mode = mode;
}

void ResetNavigation() {
  const TNavigationMode mode = State.Mode;
  State = TNavigationState{};
  State.Mode = mode;
}

TNavigationMode CurrentNavigationMode() { return State.Mode; }

void SetNavigationMode(TNavigationMode mode) {
  State.Mode = mode;
  State.Camera = nullptr;  // readied again in the next frame
}

void NavigateScene(const TNavigationInput& input, float seconds) {
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return;
  if (State.StartPoses.find(camera->ID) == State.StartPoses.end()) State.StartPoses[camera->ID] = camera->Matrix;

  if (input.NextMode) {
    SetNavigationMode(State.Mode == TNavigationMode::Fly    ? TNavigationMode::Walk
                      : State.Mode == TNavigationMode::Walk ? TNavigationMode::Orbit
                                                            : TNavigationMode::Fly);
  }
  if (input.GoHome) {
    const TMatrix& start = State.StartPoses[camera->ID];
    camera->Matrix = WithTranslation(start, camera->GetPosition().x, camera->GetPosition().y,
                                     camera->GetPosition().z);
    camera->SetPosition(TranslationOf(start), 1);
    State.Camera = nullptr;
  }
  if (input.FrameScene) FrameScene(*camera);
  if (input.LevelCamera) LevelCamera(*camera);
  // A new camera (F4, a load) or a new mode is readied before it moves.
  if (State.Camera != camera) ReadyMode(*camera);

  switch (State.Mode) {
    case TNavigationMode::Fly:
      NavigateCamera(input);
      if (input.Wheel != 0) camera->MoveForward(static_cast<float>(input.Wheel) * kFlyWheelStep);
      break;
    case TNavigationMode::Walk: State.Walker.Step(*camera, input, seconds); break;
    case TNavigationMode::Orbit: StepOrbit(*camera, input, seconds); break;
  }
}

bool OrbitAboutPointOnLine(const glm::vec3& nearPoint, const glm::vec3& farPoint) {
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr || State.Mode != TNavigationMode::Orbit) return false;
  // The line clipped to the scene's box: the query opens only the octree
  // nodes along it.
  TQueryBox bounds;
  if (!SceneBounds(bounds)) return false;
  const TQueryBox line{glm::max(glm::min(nearPoint, farPoint), bounds.Min),
                       glm::min(glm::max(nearPoint, farPoint), bounds.Max)};
  if (line.Min.x > line.Max.x || line.Min.y > line.Max.y || line.Min.z > line.Max.z) return false;
  std::vector<TCollisionTriangle> triangles;
  GatherSceneTriangles(GrowBox(line, 1e-3f), camera, triangles);
  glm::vec3 hit;
  if (!FirstCrossing(nearPoint, farPoint, triangles, hit)) return false;
  if (State.Camera != camera) ReadyMode(*camera);
  const glm::vec3 position = Vec(camera->GetPosition());
  State.Orbit.Centre = hit;
  State.Orbit.Distance = std::max(glm::distance(position, hit), 1e-3f);
  Aim(*camera, position, hit - position);
  return true;
}

std::string NavigationStatus() {
  if (State.Mode == TNavigationMode::Walk && State.Walker.NoFloor()) return "walk - no floor";
  return NavigationModeName(State.Mode);
}

const TWalker& CurrentWalker() { return State.Walker; }

glm::vec3 OrbitCentre() { return State.Orbit.Centre; }

std::vector<std::string> NavigationHelp(TNavigationMode mode) {
  const std::string title = std::string(mode == TNavigationMode::Walk    ? "Walk"
                                        : mode == TNavigationMode::Orbit ? "Orbit"
                                                                         : "Fly") +
                            " mode - Tab: next mode, F10: hide this help";
  const std::string common = "Home: start pose   F: frame the scene   R: level the camera";
  switch (mode) {
    case TNavigationMode::Walk:
      return {title,
              "W, Up / S, Down: forward / back   Shift: run",
              "A, D: sideways   Left, Right: turn   keypad 8, 2: look down, up",
              "right button held: look around   wheel: step forward, back",
              "Q, E: down, up (only where there is no floor)",
              common};
    case TNavigationMode::Orbit:
      return {title,
              "right button held: turn about the centre   middle button held: pan",
              "double click: turn about the point under the cursor",
              "wheel, W / S: zoom in / out   A, D, Left, Right: turn   keypad 8, 2: tip",
              "Q, E: centre down, up",
              common};
    case TNavigationMode::Fly: break;
  }
  return {title,
          "A, Up / Z, Down: forward / back   left Ctrl: faster",
          "Left, Right: turn   keypad 8, 2: pitch   keypad 7, 9: roll",
          "keypad 1, 3: sideways   keypad -, +: up, down",
          "right button held: look around   wheel: forward, back",
          common};
}
