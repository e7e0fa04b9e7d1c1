// The triangles walking collides with, gathered for one query box: those of
// the static geometry's octrees in the nodes whose boxes meet the query, and
// those of the colliding visible objects in their pose of this frame.
// Triangles with a coordinate that is not finite, or without area, are left
// out, so that no later division meets them.
#pragma once

#include <glm/vec3.hpp>

#include <vector>

class TOctree;
class TSceneObject;

struct TQueryBox {
  glm::vec3 Min, Max;
};

struct TCollisionTriangle {
  glm::vec3 A, B, C;
  glm::vec3 Normal;  // unit, (B - A) x (C - A) normalised
  TSceneObject* Object = nullptr;  // null: the static geometry
  TQueryBox Box;     // around A, B and C
};

// The triangle a, b, c of object with its normal and box; a, b, c must
// make a usable triangle.
TCollisionTriangle MakeCollisionTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                                         TSceneObject* object);
// True when the boxes overlap or touch.
bool BoxesMeet(const TQueryBox& a, const TQueryBox& b);

// A box grown by margin on every side.
TQueryBox GrowBox(const TQueryBox& box, float margin);
// True when a, b, c are finite and span a triangle of some area.
bool UsableTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

// Appends the octree's triangles in the nodes whose boxes meet box; indices
// past the vertex array are skipped. Only nodes that meet the box are
// opened, so a query costs the nodes near it, not the tree.
void GatherOctreeTriangles(const TOctree& octree, const TQueryBox& box, std::vector<TCollisionTriangle>& out);
// Appends an object's triangles, placed by its Matrix, when its placed
// bounds meet box.
void GatherObjectTriangles(TSceneObject& object, const TQueryBox& box, std::vector<TCollisionTriangle>& out);

// The octrees of the loaded scene's static geometry; every query that
// reads the static geometry goes through this list.
std::vector<const TOctree*> StaticOctrees();

// The loaded scene's triangles in box: every static octree, and every
// visible object that is not hidden and whose collision is on, except skip
// and the objects below it (the camera and what it carries).
void GatherSceneTriangles(const TQueryBox& box, const TSceneObject* skip, std::vector<TCollisionTriangle>& out);

// The box around the loaded scene's static geometry and visible objects;
// false when the scene has neither.
bool SceneBounds(TQueryBox& box);
