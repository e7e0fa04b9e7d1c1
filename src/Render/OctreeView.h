// The octree pass: each frame the tree is walked from the root, every node
// box is tested against the camera's view volume, and the index lists of the
// leaves in view are gathered into one list per material (the octree's
// DrawLists), which are then drawn material by material.
#pragma once

#include "Core/MOOMS.h"
#include "Math/ZQMath.h"

#include <cstdint>
#include <vector>

class TOctree;
class TOctreeNode;
class TSceneObject;

// One leaf list as a draw list names it: the leaf's own indices, not a copy.
struct TIndexRange {
  const uint16_t* Indices = nullptr;
  int32_t Count = 0;
};

// A record of TOctree::DrawLists: ID = material ID, DataSize = the size in
// bytes of the indices gathered for it. The indices stay in the leaves'
// lists: Ranges names them in walk order, and their concatenation is the
// material's list to draw (Data stays null). The ranges keep their memory
// from frame to frame, so that a pass that gathers no more leaves than an
// earlier one allocates nothing.
class TDrawList : public TMOOMSBuffer {
 public:
  TDrawList() { Size = sizeof(TDrawList); }
  TDrawList(const TDrawList& other) : TMOOMSBuffer(other) {}
  TMOOMSObject* Clone() const override { return new TDrawList(*this); }
  void Release() override;
  void OnAdded() override;
  // Appends a leaf's count indices (which must outlive the pass); false
  // (the list unchanged) when the ranges cannot grow or the size would pass
  // what DataSize holds.
  bool Append(const uint16_t* indices, int count);

  std::vector<TIndexRange> Ranges;
  int32_t Order = -1;  // position in this pass's first-met order; -1 not met yet
};

// The pass over the tree. Called with the octree's Root (also when it is
// null) it starts a frame: DrawLists end up holding, for every material of
// the leaves in view (every leaf with drawAll), one record in the order the
// materials were first met on the depth-first walk in child order, each with
// the leaves' indices in walk order; InView is 1 on the nodes visited and in
// view, 0 on all others. Called with another node it gathers that subtree
// into the lists of the last pass.
void CullOctree(TOctree& octree, TOctreeNode* node, const TMatrix& cameraMatrix, const TMatrix& projMatrix,
                int drawAll);

// True when the box may be in view of the camera (matrix: axes in rows 0-2,
// position in row 3) with the projection's horizontal and vertical scales
// (elements 0 and 5): some corner strictly in front of the camera, some
// corner nearer than 10 lengths of the camera's Z axis, and some corner
// inside each of the four side planes. Conservative: a box that straddles
// the planes may pass.
bool BoxInFrustum(const TBox& box, const TMatrix& cameraMatrix, const TMatrix& projMatrix);
// The eight combinations of the box's minimum and maximum coordinates.
void BoxCorners(const TBox& box, TVector3 (&corners)[8]);
bool IsLeaf(const TOctreeNode& node);
// Sets InView to 0 in node and all its descendants; null does nothing.
void ClearInView(TOctreeNode* node);

// Draws the gathered lists from the camera's view, in store order, each with
// its material (front-face colours and texture, texture 0 without one). A
// list's ranges go to the GL in blocks of whole triangles (a triangle may
// span two leaves' lists, as their concatenation has it), through one
// scratch block that is allocated on the first draw and kept. Enables the
// vertex and texture-coordinate arrays itself.
void DrawOctree(TOctree& octree, const TSceneObject& camera);
// Tells DrawOctree how many indices this frame's octree pass is about to
// draw in all (the gathered lists of every octree): a pass of millions of
// triangles hands the GL its work in parts as it goes.
void PlanOctreeDraws(int64_t indices);
