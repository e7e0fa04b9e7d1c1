// The octree pass: each frame the tree is walked from the root, every node
// box is tested against the camera's view volume, and the index lists of the
// leaves in view are gathered into one list per material (the octree's
// DrawLists), which are then drawn material by material.
#pragma once

#include "Core/MOOMS.h"
#include "Math/ZQMath.h"

class TOctree;
class TOctreeNode;
class TSceneObject;

// A record of TOctree::DrawLists: ID = material ID, Data = the gathered
// uint16 indices (owned), DataSize = their size in bytes. The block keeps
// spare room (Capacity bytes) from frame to frame, so that a pass that
// gathers no more than an earlier one allocates nothing.
class TDrawList : public TMOOMSBuffer {
 public:
  TDrawList() { Size = sizeof(TDrawList); }
  TDrawList(const TDrawList& other) : TMOOMSBuffer(other) {}
  TMOOMSObject* Clone() const override { return new TDrawList(*this); }
  void Release() override;
  void OnAdded() override;
  // Appends count indices; false (the list unchanged) when the block cannot
  // grow.
  bool Append(const uint16_t* indices, int count);

  int32_t Capacity = 0;  // bytes allocated in Data
  int32_t Order = -1;    // position in this pass's first-met order; -1 not met yet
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
// its material (front-face colours and texture, texture 0 without one).
// Enables the vertex and texture-coordinate arrays itself.
void DrawOctree(TOctree& octree, const TSceneObject& camera);
