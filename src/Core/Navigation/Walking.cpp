#include "Core/Navigation/Walking.h"

#include "Core/Application.h"
#include "Core/SceneSettings.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDefaultEyeMetres = 1.6f;
constexpr float kWalkMetresPerSecond = 1.4f;
// Without settings the walk keeps the fly mode's 0.1 units a frame at 60
// frames a second, at any frame rate.
constexpr float kPlainWalkUnitsPerSecond = 0.1f * 60.0f;
constexpr float kTurnRadiansPerSecond = kPi / 2;
constexpr float kGravityMetres = 9.81f;
// Mouse look: radians per pixel, as in fly mode.
constexpr float kLookRadiansPerPixel = 0.004f;
// Pitch stops this short of straight up and down.
constexpr float kMaxPitch = kPi / 2 - 0.09f;
// A wheel notch steps a third of the eye height.
constexpr float kWheelStepEyes = 1.0f / 3.0f;
// How far below the scene's lowest point a fall without floor stops, in
// eye heights.
constexpr float kFallLimitEyes = 2.0f;
// The longest frame the walk moves for: a stall does not throw the camera.
constexpr float kMaxFrameSeconds = 0.25f;

glm::vec3 Vec(const TVector3& v) { return {v.x, v.y, v.z}; }

glm::vec3 Flat(const glm::vec3& v) {
  const glm::vec3 flat(v.x, 0, v.z);
  const float length = glm::length(flat);
  return length > 1e-6f ? flat / length : glm::vec3(0);
}

// Sets row `row` of m to the unit vector v times length.
void SetRow(TMatrix& m, int row, const glm::vec3& v, float length) {
  m[4 * row] = v.x * length;
  m[4 * row + 1] = v.y * length;
  m[4 * row + 2] = v.z * length;
}

float RowLength(const TMatrix& m, int row) {
  return glm::length(glm::vec3(m[4 * row], m[4 * row + 1], m[4 * row + 2]));
}

}  // namespace

void LevelCamera(TSceneObject& camera) {
  TMatrix& m = camera.Matrix;
  const float lengths[3] = {RowLength(m, 0), RowLength(m, 1), RowLength(m, 2)};
  if (!(lengths[2] > 0)) return;
  const glm::vec3 z = Vec(camera.GetAxisZ()) / lengths[2];
  const glm::vec3 up(0, 1, 0);
  glm::vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-4f) {
    // Straight up or down: the turn comes from the X axis.
    x = Flat(Vec(camera.GetAxisX()));
    if (glm::length(x) < 0.5f) x = glm::vec3(1, 0, 0);
  }
  x = glm::normalize(x);
  const glm::vec3 y = glm::normalize(glm::cross(z, x));
  SetRow(m, 0, x, lengths[0] > 0 ? lengths[0] : 1.0f);
  SetRow(m, 1, y, lengths[1] > 0 ? lengths[1] : 1.0f);
  SetRow(m, 2, z, lengths[2]);
}

TCapsule TWalker::CapsuleAt(const glm::vec3& eye) const {
  const float feet = eye.y - Sizes.EyeHeight;
  // The lower sphere rests a step above the feet: anything lower is a step
  // to climb, not a wall.
  const float bottom = std::min(feet + Sizes.StepHeight + Sizes.Radius, eye.y);
  return {{eye.x, bottom, eye.z}, eye, Sizes.Radius};
}

void TWalker::Begin(TSceneObject& camera, const TSceneSettings& settings) {
  const float metresPerUnit = settings.Present && settings.MetresPerUnit > 0 ? settings.MetresPerUnit : 1.0f;
  const glm::vec3 eye = Vec(camera.GetPosition());
  float eyeHeight = settings.Present && settings.EyeHeight > 0 ? settings.EyeHeight : 0.0f;
  TQueryBox bounds;
  const bool hasBounds = SceneBounds(bounds);
  if (eyeHeight <= 0 && hasBounds) {
    // The start camera's height above the floor straight below it.
    const float depth = eye.y - bounds.Min.y + 1.0f;
    if (depth > 0) {
      Triangles.clear();
      GatherSceneTriangles({{eye.x, bounds.Min.y - 1, eye.z}, {eye.x, eye.y, eye.z}}, &camera, Triangles);
      const TFloorHit floor = FloorBelow(eye, 0.0f, eye.y, bounds.Min.y - 1, Triangles, {});
      if (floor.Found && eye.y - floor.Height > 1e-3f) eyeHeight = eye.y - floor.Height;
    }
  }
  if (!(eyeHeight > 0) || !std::isfinite(eyeHeight)) eyeHeight = kDefaultEyeMetres / metresPerUnit;
  Sizes.EyeHeight = eyeHeight;
  Sizes.Radius = camera.CollisionDistance > 0 && std::isfinite(camera.CollisionDistance) ? camera.CollisionDistance
                                                                                         : eyeHeight / 4;
  Sizes.StepHeight = eyeHeight / 3;
  // A speed the settings give (the import writes one that crosses a large
  // model in reasonable time) is kept as units a second; settings that keep
  // the default speed walk at 1.4 m a second by their scale.
  const bool speedGiven = settings.Present && settings.WalkSpeed > 0 && settings.WalkSpeed != TSceneSettings{}.WalkSpeed;
  Sizes.WalkSpeed = speedGiven         ? settings.WalkSpeed * 60.0f
                    : settings.Present ? kWalkMetresPerSecond / metresPerUnit
                                       : kPlainWalkUnitsPerSecond;
  Sizes.TurnSpeed = kTurnRadiansPerSecond;
  Sizes.Gravity = kGravityMetres / metresPerUnit;
  LowestFeet = (hasBounds ? bounds.Min.y : eye.y - eyeHeight) - kFallLimitEyes * eyeHeight;
  FallSpeed = 0;
  Grounded = true;  // a start in the air falls from the first step on
  FellThrough = false;
  Ignore = {};
  LevelCamera(camera);

  // Out of what the camera starts in: pushed to the nearest free place, or
  // what it cannot be freed of left out until it is.
  TCapsule capsule = CapsuleAt(eye);
  Triangles.clear();
  GatherSceneTriangles(GrowBox({glm::min(capsule.Bottom, capsule.Top), glm::max(capsule.Bottom, capsule.Top)},
                               2 * Sizes.Radius),
                       &camera, Triangles);
  const TCapsule before = capsule;
  PushOut(capsule, Triangles, Ignore);
  UpdateIgnored(capsule, Triangles);
  // Caught: it stays where it was rather than half out, with what holds
  // it there left out.
  if (!Ignore.Objects.empty() || !Ignore.StaticTriangles.empty()) {
    capsule = before;
    UpdateIgnored(capsule, Triangles);
  }
  camera.SetPosition(capsule.Top.x, eye.y, capsule.Top.z, 1);
}

void TWalker::UpdateIgnored(const TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles) {
  TCollisionIgnore still;
  for (const TCollisionTriangle& triangle : triangles) {
    if (!CapsuleOverlaps(capsule, triangle)) continue;
    if (triangle.Object != nullptr) {
      if (!still.Has(triangle)) still.Objects.push_back(triangle.Object);
    } else if (!still.Has(triangle)) {
      still.StaticTriangles.push_back(triangle);
    }
  }
  Ignore = std::move(still);
}

void TWalker::Turn(TSceneObject& camera, const TNavigationInput& input, float seconds) {
  float turn = static_cast<float>(input.LookX) * kLookRadiansPerPixel;
  if (input.TurnRight) turn += Sizes.TurnSpeed * seconds;
  if (input.TurnLeft) turn -= Sizes.TurnSpeed * seconds;
  if (turn != 0) camera.RotateInPlace({0, 1, 0}, turn);

  float look = static_cast<float>(input.LookY) * kLookRadiansPerPixel;
  if (input.NoseDown) look += Sizes.TurnSpeed * seconds;
  if (input.NoseUp) look -= Sizes.TurnSpeed * seconds;
  if (look != 0) {
    const glm::vec3 z = glm::normalize(Vec(camera.GetAxisZ()));
    // A positive pitch turns the view down.
    const float down = std::asin(std::clamp(-z.y, -1.0f, 1.0f));
    const float wanted = std::clamp(down + look, -kMaxPitch, kMaxPitch);
    if (wanted != down) camera.Pitch(wanted - down);
  }
  // Rounding in many turns would tilt the horizon little by little.
  LevelCamera(camera);
}

void TWalker::Step(TSceneObject& camera, const TNavigationInput& input, float seconds) {
  seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0f, 0.0f, kMaxFrameSeconds);
  Turn(camera, input, seconds);

  const glm::vec3 eye = Vec(camera.GetPosition());
  const glm::vec3 forward = Flat(Vec(camera.GetAxisZ())), right = Flat(Vec(camera.GetAxisX()));
  glm::vec3 wish(0);
  if (input.WalkForward) wish += forward;
  if (input.WalkBack) wish -= forward;
  if (input.StrafeRight) wish += right;
  if (input.StrafeLeft) wish -= right;
  if (glm::length(wish) > 1e-6f) wish = glm::normalize(wish);
  const float speed = Sizes.WalkSpeed * (input.Run ? Sizes.RunFactor : 1.0f);
  glm::vec3 move = wish * speed * seconds + forward * (static_cast<float>(input.Wheel) * kWheelStepEyes * Sizes.EyeHeight);
  // Without a floor below, Q and E fly down and up.
  float lift = 0;
  if (FellThrough) lift = (input.Ascend ? 1.0f : 0.0f) - (input.Descend ? 1.0f : 0.0f);

  const float feet = eye.y - Sizes.EyeHeight;
  const float fallStep = (FallSpeed + Sizes.Gravity * seconds) * seconds;
  const float reach = glm::length(move) + 2 * Sizes.Radius;
  const TQueryBox query{{eye.x - reach, feet - fallStep - Sizes.StepHeight - 1e-3f, eye.z - reach},
                        {eye.x + reach, eye.y + Sizes.Radius + 1e-3f, eye.z + reach}};
  Triangles.clear();
  GatherSceneTriangles(query, &camera, Triangles);

  // What moved into the capsule since the last frame (a door swinging
  // towards it) pushes it first; then the walk.
  TCapsule capsule = CapsuleAt(eye);
  PushOut(capsule, Triangles, Ignore);
  SweepCapsule(capsule, move, Triangles, Ignore);
  UpdateIgnored(capsule, Triangles);

  // Gravity: stand on the highest floor within a step up or (when standing)
  // a step down; else fall, and land on a floor the fall reaches.
  float newFeet = feet;
  const float fallTo = feet - fallStep;
  const float lowest = Grounded ? std::min(fallTo, feet - Sizes.StepHeight) : fallTo;
  const TFloorHit floor =
      FloorBelow(capsule.Top, 0.5f * Sizes.Radius, feet + Sizes.StepHeight, lowest, Triangles, Ignore);
  if (FellThrough && !floor.Found) {
    newFeet = feet + lift * speed * seconds;
    FallSpeed = 0;
  } else if (floor.Found) {
    newFeet = floor.Height;
    FallSpeed = 0;
    Grounded = true;
    FellThrough = false;
  } else {
    newFeet = fallTo;
    FallSpeed += Sizes.Gravity * seconds;
    Grounded = false;
    if (newFeet <= LowestFeet) {
      newFeet = LowestFeet;
      FallSpeed = 0;
      FellThrough = true;
    }
  }
  // Numbers the geometry overflowed on leave the camera where it was.
  const glm::vec3 end(capsule.Top.x, newFeet + Sizes.EyeHeight, capsule.Top.z);
  if (!std::isfinite(end.x) || !std::isfinite(end.y) || !std::isfinite(end.z)) return;
  camera.SetPosition(end.x, end.y, end.z, 1);
}
