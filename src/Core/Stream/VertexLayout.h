// The in-memory layout of the geometry that meshes and the octree hand to
// the renderer: a vertex is five floats x, y, z, u, v (v already 1 - v of
// the file), 20 bytes; a triangle corner is an unsigned 16-bit vertex index.
#pragma once

#include <algorithm>

#include <cstdint>

constexpr int kVertexFloats = 5;
constexpr int kVertexBytes = kVertexFloats * static_cast<int>(sizeof(float));
// Offsets of the texture coordinates in a vertex, in floats.
constexpr int kVertexUVOffset = 3;
// A vertex without its texture coordinates: x, y, z (12 bytes), as an
// octree keeps them that no texture is drawn on.
constexpr int kPositionFloats = 3;
constexpr int kPositionBytes = kPositionFloats * static_cast<int>(sizeof(float));

// Vertex normals stand beside a vertex array in one of their own: three
// floats nx, ny, nz per vertex, in the vertices' order (12 bytes). A list
// without normals has an empty normal array.
constexpr int kNormalFloats = 3;
constexpr int kNormalBytes = kNormalFloats * static_cast<int>(sizeof(float));
// A list's normals are drawn when every one of them is of unit length
// within this much.
constexpr float kUnitNormalTolerance = 1e-3f;

// Where a vertex list's normals come from.
enum class TNormalsSource : uint8_t {
  None,      // no normals: drawn as always, in the light's one colour
  File,      // floats 3-5 of the file's vertex records
  Computed,  // made at load from the triangles
  Rejected,  // the file's were asked for but are not all of unit length
};

using TVertexIndex = uint16_t;
constexpr int kIndexBytes = static_cast<int>(sizeof(TVertexIndex));

// The largest index of a list of count indices; -1 for an empty list.
// Loaders find it once, so that a draw's range check needs no scan.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's default cost model at -O2 leaves this reduction scalar; vectorised
// it runs at the speed of the loads (Clang vectorises it by itself).
__attribute__((optimize("tree-loop-vectorize", "vect-cost-model=dynamic")))
#endif
inline int32_t LargestIndex(const TVertexIndex* indices, int count) {
  if (count <= 0) return -1;
  TVertexIndex largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, indices[i]);
  return largest;
}
// A largest index that nobody has found yet: a draw then checks the list itself.
constexpr int32_t kLargestIndexUnknown = INT32_MAX;

static_assert(kVertexBytes == 20 && kIndexBytes == 2, "the renderer's arrays and the stores' byte sizes rely on these");
