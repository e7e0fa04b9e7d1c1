/*
 * Collects, in world space, the triangles whose boxes meet a query box, and measures the extent of
 * the whole scene. A gather runs first through the static octrees, node by node, then through the
 * scene's objects, whose vertices are carried through their matrix on the way. Both paths end in
 * one filter that drops degenerate triangles and appends the rest to the caller's list, which is
 * never cleared here. Nothing is cached: each call reads the octrees and objects held by App as
 * they are at that moment.
 */
#include "Core/Navigation/CollisionTriangles.h"

#include "Core/Application.h"
#include "Core/Stream/VertexLayout.h"
#include "Core/Octree.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Squared cross-product length below which three points count as one line.
constexpr float kMinDoubleAreaSquared = 1e-12f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TQueryBox TriangleBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  return {glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c))};
}

// The usability test has to come first, since building the record normalizes the cross product.
// Only the boxes are compared, so a slanted triangle may be kept although it misses the query box
// itself.
void AddTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, TSceneObject* object,
                 const TQueryBox& box, std::vector<TCollisionTriangle>& out) {
  if (!UsableTriangle(a, b, c) || !BoxesMeet(TriangleBox(a, b, c), box)) return;
  out.push_back(MakeCollisionTriangle(a, b, c, object));
}

glm::vec3 OctreeVertex(const TOctree& octree, size_t index) {
  const float* v = octree.Position(static_cast<int32_t>(index));
  return {v[0], v[1], v[2]};
}

void GatherNode(const TOctree& octree, const TOctreeNode& node, const TQueryBox& box,
                std::vector<TCollisionTriangle>& out) {
  for (int i = 0; i < node.Count; ++i) {
    const auto* list = dynamic_cast<const TMOOMSBuffer*>(node.Items[i]);
    if (list == nullptr || list->Data == nullptr) continue;
    const auto* indices = static_cast<const uint16_t*>(list->Data);
    // DataSize is in bytes. An incomplete last triple is dropped: with 8 indices the loop takes t
    // = 0 and 3 and leaves the last two.
    const int count = list->DataSize / kIndexBytes;
    for (int t = 0; t + 2 < count; t += 3) {
      // A bad index costs only its own triangle; the rest of the list is still read.
      if (indices[t] >= octree.VertexCount || indices[t + 1] >= octree.VertexCount ||
          indices[t + 2] >= octree.VertexCount)
        continue;
      AddTriangle(OctreeVertex(octree, indices[t]), OctreeVertex(octree, indices[t + 1]),
                  OctreeVertex(octree, indices[t + 2]), nullptr, box, out);
    }
  }
}

bool NodeMeets(const TOctreeNode& node, const TQueryBox& box) {
  const TQueryBox nodeBox{{node.BoxMin[0], node.BoxMin[1], node.BoxMin[2]},
                          {node.BoxMax[0], node.BoxMax[1], node.BoxMax[2]}};
  return BoxesMeet(nodeBox, box);
}

glm::vec3 Place(const TMatrix& m, const float* v) {
  const TVector3 p = Vec3TransformCoord({v[0], v[1], v[2]}, m);
  return {p.x, p.y, p.z};
}

// The object's vertex bounds carried into the world: all eight corners, so
// that a turned object's box holds all of it.
bool PlacedBounds(TSceneObject& object, TQueryBox& bounds) {
  const auto* v = static_cast<const float*>(object.Vertices.Data);
  const int count = v != nullptr ? object.VertexCount() : 0;
  if (count == 0) return false;
  // Starts inside out, so the first finite vertex sets both ends; if none is finite, lo stays
  // above hi and the object has no bounds.
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (int i = 0; i < count; ++i, v += kVertexFloats) {
    const glm::vec3 p(v[0], v[1], v[2]);
    if (!Finite(p)) continue;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  if (lo.x > hi.x) return false;
  bounds = {glm::vec3(INFINITY), glm::vec3(-INFINITY)};
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose the ends: 5 is binary 101 and takes hi.x, lo.y, hi.z.
    const float c[3] = {(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z};
    const glm::vec3 p = Place(object.Matrix, c);
    bounds.Min = glm::min(bounds.Min, p);
    bounds.Max = glm::max(bounds.Max, p);
  }
  // Corners that overflow under the matrix leave an infinite bound, and the object is then treated
  // as having none.
  return Finite(bounds.Min) && Finite(bounds.Max);
}

// True when object is skip or hangs below it through its children.
bool CarriedBy(TSceneObject& object, const TSceneObject* skip, int depth = 0) {
  if (skip == nullptr) return false;
  if (&object == skip) return true;
  // Children lists come from files: a loop of references must not recurse
  // for ever.
  if (depth > 64) return false;
  // The search goes down from skip, and objects are matched by address: a child entry is a buffer
  // whose Data is the child object itself.
  for (int i = 0; i < skip->Children.Count; ++i) {
    const auto* reference = dynamic_cast<const TMOOMSBuffer*>(skip->Children.Items[i]);
    if (reference == nullptr || reference->Data == nullptr) continue;
    if (CarriedBy(object, static_cast<const TSceneObject*>(reference->Data), depth + 1)) return true;
  }
  return false;
}

}  // namespace

// Boxes that only touch do meet, so a flat triangle lying exactly on the query's face is kept. A
// NaN bound makes the comparison fail.
bool BoxesMeet(const TQueryBox& a, const TQueryBox& b) {
  return a.Min.x <= b.Max.x && b.Min.x <= a.Max.x && a.Min.y <= b.Max.y && b.Min.y <= a.Max.y &&
         a.Min.z <= b.Max.z && b.Min.z <= a.Max.z;
}

// The corners must have passed UsableTriangle, or the normal may be NaN. Its side follows the
// winding: (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), straight up.
TCollisionTriangle MakeCollisionTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                                         TSceneObject* object) {
  return {a, b, c, glm::normalize(glm::cross(b - a, c - a)), object, TriangleBox(a, b, c)};
}

TQueryBox GrowBox(const TQueryBox& box, float margin) { return {box.Min - margin, box.Max + margin}; }

bool UsableTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  if (!Finite(a) || !Finite(b) || !Finite(c)) return false;
  const glm::vec3 n = glm::cross(b - a, c - a);
  // The squared length can overflow even with finite corners: two perpendicular edges of 1e10 give
  // 1e40, beyond a float, and the triangle is refused.
  return std::isfinite(glm::dot(n, n)) && glm::dot(n, n) > kMinDoubleAreaSquared;
}

void GatherOctreeTriangles(const TOctree& octree, const TQueryBox& box, std::vector<TCollisionTriangle>& out) {
  if (octree.Root == nullptr || octree.Vertices == nullptr) return;
  // A list, not recursion: the depth of a tree read from a file is not
  // bounded here.
  std::vector<const TOctreeNode*> pending{octree.Root};
  while (!pending.empty()) {
    const TOctreeNode* node = pending.back();
    pending.pop_back();
    // Skipping a node skips its whole subtree, which relies on a node's box enclosing those of its
    // children.
    if (!NodeMeets(*node, box)) continue;
    GatherNode(octree, *node, box, out);
    for (const TOctreeNode* child : node->Children)
      if (child != nullptr) pending.push_back(child);
  }
}

void GatherObjectTriangles(TSceneObject& object, const TQueryBox& box, std::vector<TCollisionTriangle>& out) {
  TQueryBox bounds;
  // One test can spare transforming every triangle. Success also means that the vertex data is not
  // null, which the code below relies on.
  if (!PlacedBounds(object, bounds) || !BoxesMeet(bounds, box)) return;
  const auto* vertices = static_cast<const float*>(object.Vertices.Data);
  const int vertexCount = object.VertexCount();
  for (int m = 0; m < object.Meshes.Count; ++m) {
    const auto* mesh = dynamic_cast<const TIndexBuffer*>(object.Meshes.Items[m]);
    if (mesh == nullptr || mesh->Indices.Data == nullptr) continue;
    const auto* indices = static_cast<const uint16_t*>(mesh->Indices.Data);
    const int count = mesh->Indices.DataSize / kIndexBytes;
    for (int t = 0; t + 2 < count; t += 3) {
      if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount) continue;
      AddTriangle(Place(object.Matrix, vertices + indices[t] * kVertexFloats),
                  Place(object.Matrix, vertices + indices[t + 1] * kVertexFloats),
                  Place(object.Matrix, vertices + indices[t + 2] * kVertexFloats), &object, box, out);
    }
  }
}

// The pointers are borrowed from App, so the list must not outlive its octrees.
std::vector<const TOctree*> StaticOctrees() {
  std::vector<const TOctree*> octrees{&App.Octree};
  for (const std::unique_ptr<TOctree>& octree : App.ExtraOctrees) octrees.push_back(octree.get());
  return octrees;
}

void GatherSceneTriangles(const TQueryBox& box, const TSceneObject* skip, std::vector<TCollisionTriangle>& out) {
  for (const TOctree* octree : StaticOctrees()) GatherOctreeTriangles(*octree, box, out);
  for (TSceneObject& object : App.AllObjects()) {
    // CarriedBy comes last because it walks a hierarchy, while the other tests only read fields.
    if (object.Type != OT_VISIBLEOBJECT || object.Collisions == 0 || HasFlags(object.Flags, kHiddenFlag) ||
        CarriedBy(object, skip))
      continue;
    GatherObjectTriangles(object, box, out);
  }
}

// Wider than what a gather returns: hidden objects and those without collisions count too, as do
// octree vertices that no triangle uses.
bool SceneBounds(TQueryBox& box) {
  box = {glm::vec3(INFINITY), glm::vec3(-INFINITY)};
  for (const TOctree* octree : StaticOctrees()) {
    for (int i = 0; octree->Vertices != nullptr && i < octree->VertexCount; ++i) {
      const glm::vec3 p = OctreeVertex(*octree, static_cast<size_t>(i));
      if (!Finite(p)) continue;
      box.Min = glm::min(box.Min, p);
      box.Max = glm::max(box.Max, p);
    }
  }
  for (TSceneObject& object : App.AllObjects()) {
    TQueryBox bounds;
    if (object.Type != OT_VISIBLEOBJECT || !PlacedBounds(object, bounds)) continue;
    box.Min = glm::min(box.Min, bounds.Min);
    box.Max = glm::max(box.Max, bounds.Max);
  }
  // One axis is enough, since each contribution sets all three together. With no contribution the
  // box stays inside out and the result is false.
  return box.Min.x <= box.Max.x;
}
