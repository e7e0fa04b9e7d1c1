// Which normals a loaded scene is drawn with, decided once the whole file is
// read: the file's own (floats 3-5 of the vertex records), normals made from
// the triangles, or none, the way scenes have always been drawn.
#pragma once

#include "Core/Stream/VertexLayout.h"

#include <cstdint>
#include <span>
#include <vector>

class TApplication;

enum class TNormalsMode {
  Auto,     // the file's, when its settings say its vertices carry them
  File,     // the file's wherever they are of unit length, settings or not
  Compute,  // smooth normals made at load for every list
  Off,      // none
};

// "auto", "file", "compute" or "off"; false (mode unchanged) for another text.
bool ParseNormalsMode(const char* text, TNormalsMode& mode);

// Faces meeting at a sharper angle than this (degrees) keep their own
// normals along their common edge when normals are made.
constexpr float kCreaseAngleDegrees = 40.0f;

// True when count normals (three floats each) all have unit length within
// kUnitNormalTolerance; false for a NaN, an infinite or a zero one.
bool NormalsAreUnit(const float* normals, int64_t count);

// Smooth, area-weighted normals for the triangles of lists (three indices a
// triangle, into vertices of kVertexFloats floats), on the side from which a
// triangle's corners run clockwise: out of a closed mesh. A vertex whose faces
// meet at a crease sharper than creaseDegrees is split: each further normal
// it needs becomes a new vertex, a copy of the source vertex whose index is
// appended to splitSources, and the corners that use it are rewritten in
// lists. No split is made past 65536 vertices (the indices are 16-bit); such
// a vertex keeps the first normal. normals receives one normal per vertex,
// old and new. Triangles with an index past vertexCount are left out.
void ComputeSmoothNormals(const float* vertices, int32_t vertexCount, std::span<const std::span<uint16_t>> lists,
                          float creaseDegrees, std::vector<float>& normals, std::vector<int32_t>& splitSources);

// Settles the normals of every object of app and of its octree for mode
// (the loader has read the file's into their normal arrays, except for Off
// and Compute): each list's NormalsSource says what it is drawn with, and a
// list drawn without normals keeps none.
void ResolveSceneNormals(TApplication& app, TNormalsMode mode);
