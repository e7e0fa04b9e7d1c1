// The in-memory layout of the geometry that meshes and the octree hand to
// the renderer: a vertex is five floats x, y, z, u, v (v already 1 - v of
// the file), 20 bytes; a triangle corner is an unsigned 16-bit vertex index.
#pragma once

#include <cstdint>

constexpr int kVertexFloats = 5;
constexpr int kVertexBytes = kVertexFloats * static_cast<int>(sizeof(float));
// Offsets of the texture coordinates in a vertex, in floats.
constexpr int kVertexUVOffset = 3;

using TVertexIndex = uint16_t;
constexpr int kIndexBytes = static_cast<int>(sizeof(TVertexIndex));

static_assert(kVertexBytes == 20 && kIndexBytes == 2, "the renderer's arrays and the stores' byte sizes rely on these");
