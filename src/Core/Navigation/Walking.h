// Walk mode: the camera keeps its eye at a height above the floor, climbs
// steps, falls under gravity and is stopped by walls and colliding objects.
#pragma once

#include "Core/Navigation/Capsule.h"
#include "Core/NavigationInput.h"

class TSceneObject;
struct TSceneSettings;

// Walking speeds and sizes in scene units, from the scene's settings.
struct TWalkMeasures {
  float EyeHeight = 0;     // eye above the feet
  float Radius = 0;        // the capsule's
  float StepHeight = 0;    // highest step climbed: a third of the eye height
  float WalkSpeed = 0;     // units a second
  float RunFactor = 3;     // with Shift
  float TurnSpeed = 0;     // radians a second
  float Gravity = 0;       // units a second squared
};

class TWalker {
 public:
  // Readies a walk of camera: the measures from settings (the eye height
  // from them, else the camera's height above the floor below it, else
  // 1.6 m), the camera levelled, and whatever it starts inside left out
  // until it is free of it.
  void Begin(TSceneObject& camera, const TSceneSettings& settings);
  // One frame of seconds: turns and looks, then moves the capsule through
  // the scene's colliding triangles in their pose of this frame, then lets
  // gravity bring the eye to its height above the floor.
  void Step(TSceneObject& camera, const TNavigationInput& input, float seconds);

  const TWalkMeasures& Measures() const { return Sizes; }
  // True once the camera fell to the limit below the scene without
  // finding a floor, until it stands on one again.
  bool NoFloor() const { return FellThrough; }
  // What the walk leaves out for now (objects it was caught inside).
  const TCollisionIgnore& Ignored() const { return Ignore; }

 private:
  void Turn(TSceneObject& camera, const TNavigationInput& input, float seconds);
  // Drops from Ignore what the capsule is clear of, and adds what it is
  // still caught in after the push-outs.
  void UpdateIgnored(const TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles);
  TCapsule CapsuleAt(const glm::vec3& eye) const;

  TWalkMeasures Sizes;
  TCollisionIgnore Ignore;
  std::vector<TCollisionTriangle> Triangles;  // this frame's, kept for its storage
  float FallSpeed = 0;
  float LowestFeet = 0;  // the fall stops here
  bool Grounded = false;
  bool FellThrough = false;
};

// The camera's matrix without roll: its viewing direction kept, its X axis
// laid flat and its Y axis as near to world up as the direction allows,
// every row keeping its length. A camera looking straight up or down keeps
// its turn from its X axis.
void LevelCamera(TSceneObject& camera);
