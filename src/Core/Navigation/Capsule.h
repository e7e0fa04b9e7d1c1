// The walking camera's body against triangles: an upright capsule (a
// segment with a radius) that is moved in sub-steps and pushed out of what
// it overlaps, and the floor query of gravity.
#pragma once

#include "Core/Navigation/CollisionTriangles.h"

#include <glm/vec3.hpp>

#include <vector>

struct TCapsule {
  glm::vec3 Bottom;  // centre of the lower end's sphere
  glm::vec3 Top;     // centre of the upper end's sphere
  float Radius = 0;
};

// What a walk leaves out for now: objects it started inside, and static
// triangles it started across, until the capsule is clear of them.
struct TCollisionIgnore {
  std::vector<const TSceneObject*> Objects;
  std::vector<TCollisionTriangle> StaticTriangles;
  bool Has(const TCollisionTriangle& triangle) const;
};

// The distance between the segment p0-p1 and the triangle, with the two
// closest points; 0 when the segment passes through it.
float SegmentTriangleDistance(const glm::vec3& p0, const glm::vec3& p1, const TCollisionTriangle& triangle,
                              glm::vec3& onSegment, glm::vec3& onTriangle);

// True when the capsule overlaps the triangle by more than a hair.
bool CapsuleOverlaps(const TCapsule& capsule, const TCollisionTriangle& triangle);

// Pushes the capsule sideways (never up or down: floors and ceilings are
// gravity's) out of the triangles it overlaps, those in ignore left out;
// the offset it moved by.
glm::vec3 PushOut(TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles,
                  const TCollisionIgnore& ignore);

// How far the capsule could move in any direction before it touches a
// triangle that pushes it sideways (those in ignore left out); negative
// while it overlaps one, infinite when there is none.
float Clearance(const TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles,
                const TCollisionIgnore& ignore);

// Moves the capsule by move, in sub-steps no longer than the free room
// around it (and never more than half its radius), with a push-out after
// each: a surface is never crossed, whatever the speed, so nothing passes
// through a wall; along a wall the capsule slides. The capsule is left
// where it ended.
void SweepCapsule(TCapsule& capsule, const glm::vec3& move, const std::vector<TCollisionTriangle>& triangles,
                  const TCollisionIgnore& ignore);

// The highest upward-facing (flatter than 60 degrees) triangle under the disc of radius footprint
// about at (x and z read), between bottom and top; the object it belongs
// to (null for the static geometry).
struct TFloorHit {
  bool Found = false;
  float Height = 0;
  TSceneObject* Object = nullptr;
};
TFloorHit FloorBelow(const glm::vec3& at, float footprint, float top, float bottom,
                     const std::vector<TCollisionTriangle>& triangles, const TCollisionIgnore& ignore);

// The first point where the segment from-to passes through one of the
// triangles; false when it passes through none.
bool FirstCrossing(const glm::vec3& from, const glm::vec3& to, const std::vector<TCollisionTriangle>& triangles,
                   glm::vec3& hit);
