#include "Core/ZQFiles/Octree.h"

#include <cstdlib>

namespace {
constexpr int kNodeListBuckets = 32;
constexpr int kDrawListBuckets = 64;
}  // namespace

TOctreeNode::TOctreeNode() { Reset(kNodeListBuckets); }

TOctreeNode::~TOctreeNode() {
  // Children first; the depth is bounded by the reader that built the tree.
  Clear(0);
  for (TOctreeNode*& child : Children) {
    delete child;
    child = nullptr;
  }
  Clear(0);
}

TOctree::TOctree() = default;

TOctree::~TOctree() { Clear(0); }

void TOctree::Reset() {
  // A tree from an earlier load is released rather than dropped.
  Clear(0);
  Root = nullptr;
  Vertices = nullptr;
  VertexCount = 0;
  DrawLists.Reset(kDrawListBuckets);
  Scene = nullptr;
}

void TOctree::Clear(int keepIndex) {
  if (Root != nullptr) {
    DrawLists.Clear(keepIndex);
    delete Root;
    Root = nullptr;
  }
  // The vertex array is read before the tree, so it can exist without one.
  std::free(Vertices);
  Vertices = nullptr;
}
