// The static geometry of a scene: one shared vertex array and a tree of
// axis-aligned boxes whose leaves list, per material, the triangles in them.
#pragma once

#include "Core/MOOMS.h"
#include "Core/Stream/DataFile.h"
#include "Core/Stream/VertexLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TApplication;
class TSceneLoader;

// What a scene's octrees may hold together: the first octree and at most
// kMaxOctrees - 1 further ones, with at most kOctreeVertexBudget vertices in
// all (20 bytes each in memory, 1.25 GiB). An extra octree beyond either
// limit is left out.
constexpr int kMaxOctrees = 4096;
constexpr int64_t kOctreeVertexBudget = int64_t{1} << 26;

// A node's base store holds its index lists: one TMOOMSBuffer per material,
// ID = material ID, Data = uint16 vertex indices, three per triangle.
class TOctreeNode : public TMOOMS3 {
 public:
  TOctreeNode();  // 32 buckets, zero boxes, no children
  ~TOctreeNode() override;  // children first
  TOctreeNode(const TOctreeNode&) = delete;
  TOctreeNode& operator=(const TOctreeNode&) = delete;

  float BoxMin[3] = {};
  float BoxMax[3] = {};
  TOctreeNode* Children[8] = {};
  uint8_t InView = 0;
};

class TOctree {
 public:
  TOctree();
  ~TOctree();
  TOctree(const TOctree&) = delete;
  TOctree& operator=(const TOctree&) = delete;

  void Reset();
  // Reads the section through the loader's own stream; 1 when the header
  // and material table were read, 0 when a tag check failed before the tree.
  // A vertex count above vertexBudget sets *overBudget (when given) and
  // ends the section before anything is allocated for it.
  int Load(TSceneLoader& loader, int64_t vertexBudget = INT64_MAX, bool* overBudget = nullptr);
  void Clear(int keepIndex);
  // A block for the vertex array of count vertices (and one spare byte, so
  // that the array of an empty section is not null); null when memory runs
  // out. Clear releases it like any array it finds in Vertices.
  float* NewVertexArray(int32_t count);

  TOctreeNode* Root = nullptr;
  float* Vertices = nullptr;  // x, y, z, u, v per vertex (v already 1 - v), or x, y, z
  int32_t VertexCount = 0;
  // Floats per vertex in Vertices: kVertexFloats, or kPositionFloats once
  // DropTextureCoordinates has taken u and v out. Clear sets kVertexFloats.
  int32_t VertexFloats = kVertexFloats;
  const float* Position(int32_t vertex) const { return Vertices + static_cast<std::size_t>(vertex) * VertexFloats; }
  // Keeps only the positions of Vertices (12 bytes a vertex instead of 20),
  // for an octree that no texture is drawn on; the old array is freed. False
  // (nothing changed) without vertices, when they hold positions only
  // already, or when memory runs out.
  bool DropTextureCoordinates();
  // nx, ny, nz per vertex beside Vertices, or empty; Clear empties it.
  std::vector<float> Normals;
  TNormalsSource NormalsSource = TNormalsSource::None;
  // The normals to draw with: null unless there is one for every vertex.
  const float* DrawNormals() const {
    return VertexCount > 0 && Normals.size() == static_cast<std::size_t>(VertexCount) * kNormalFloats ? Normals.data()
                                                                                                       : nullptr;
  }
  // Puts fresh (count vertices of kVertexFloats, from malloc) in place of
  // Vertices, which is freed (its block too: it would hold its memory until
  // the next load).
  void ReplaceVertexArray(float* fresh, int32_t count);
  // The largest index of all the tree's lists (-1 for none), found by Load;
  // kLargestIndexUnknown for a tree built by other code.
  int32_t LargestIndex = kLargestIndexUnknown;
  TMOOMS3 DrawLists;  // per material ID, the indices to draw this frame
  TDataFile File;     // reads through the scene loader while the section is read
  TApplication* Scene = nullptr;
  // Set by a visibility pass over a subtree only: its InView flags may stand
  // under a node out of view, so the next frame clears the whole tree first.
  bool InViewPartial = false;

 private:
  // The block of NewVertexArray's last array. When Clear releases that
  // array the block is set aside instead of freed, and the next array that
  // fits it (not four times smaller) takes it: a load of a scene of the same
  // size then neither maps nor faults in fresh pages. While aside, the block
  // is poisoned for AddressSanitizer, so that a pointer kept into a released
  // array is still reported; in use, the part past the array stays poisoned.
  float* Block = nullptr;
  std::size_t BlockBytes = 0;
  bool BlockAside = false;
  void FreeBlock();
  void ReleaseVertexArray();
  void FreeVertexArray();
};
