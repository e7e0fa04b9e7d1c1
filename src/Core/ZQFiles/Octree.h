// The static geometry of a scene: one shared vertex array and a tree of
// axis-aligned boxes whose leaves list, per material, the triangles in them.
#pragma once

#include "Core/MOOMS.h"
#include "Core/ZQFiles/DataFile.h"

#include <cstdint>

class TApplication;
class TSceneLoader;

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
  int Load(TSceneLoader& loader);
  void Clear(int keepIndex);

  TOctreeNode* Root = nullptr;
  float* Vertices = nullptr;  // x, y, z, u, v per vertex (v already 1 - v)
  int32_t VertexCount = 0;
  TMOOMS3 DrawLists;  // per material ID, the indices to draw this frame
  TDataFile File;     // reads through the scene loader while the section is read
  TApplication* Scene = nullptr;
};
