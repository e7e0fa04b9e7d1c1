#include "Core/Octree.h"

#include "Core/Stream/VertexLayout.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kNodeListBuckets = 32;
constexpr int kDrawListBuckets = 64;

// Moves a node's children onto the pending list, leaving its slots null.
void DetachChildren(TOctreeNode& node, std::vector<TOctreeNode*>& pending) {
  for (TOctreeNode*& child : node.Children) {
    if (child != nullptr) pending.push_back(child);
    child = nullptr;
  }
}
}  // namespace

TOctreeNode::TOctreeNode() { Reset(kNodeListBuckets); }

TOctreeNode::~TOctreeNode() {
  // The subtree goes before the node itself (whose lists the base store
  // releases). It is walked with a list rather than by recursion, so the
  // depth of a tree read from a file never matters here: every node is
  // deleted with its slots already emptied.
  std::vector<TOctreeNode*> pending;
  DetachChildren(*this, pending);
  while (!pending.empty()) {
    TOctreeNode* node = pending.back();
    pending.pop_back();
    DetachChildren(*node, pending);
    delete node;
  }
}

TOctree::TOctree() = default;

TOctree::~TOctree() {
  Clear(0);
  FreeBlock();
}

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
  LargestIndex = kLargestIndexUnknown;
  // The vertex array is read before the tree, so it can exist without one.
  ReleaseVertexArray();
  Vertices = nullptr;
  VertexFloats = kVertexFloats;
  Normals.clear();
  Normals.shrink_to_fit();
  NormalsSource = TNormalsSource::None;
}

void TOctree::ReleaseVertexArray() {
  if (Vertices != nullptr && Vertices == Block && !BlockAside) {
    ASAN_POISON_MEMORY_REGION(Block, BlockBytes);
    BlockAside = true;
  } else {
    std::free(Vertices);
  }
}

void TOctree::FreeVertexArray() {
  if (Vertices != nullptr && Vertices == Block && !BlockAside) {
    Block = nullptr;
    BlockBytes = 0;
  }
  std::free(Vertices);
  Vertices = nullptr;
}

void TOctree::ReplaceVertexArray(float* fresh, int32_t count) {
  FreeVertexArray();
  Vertices = fresh;
  VertexCount = count;
  VertexFloats = kVertexFloats;
}

bool TOctree::DropTextureCoordinates() {
  if (Vertices == nullptr || VertexFloats != kVertexFloats || VertexCount < 0) return false;
  auto* positions = static_cast<float*>(std::malloc(static_cast<std::size_t>(VertexCount) * kPositionBytes + 1));
  if (positions == nullptr) return false;
  for (int32_t i = 0; i < VertexCount; ++i)
    std::memcpy(positions + static_cast<std::size_t>(i) * kPositionFloats, Position(i), kPositionBytes);
  FreeVertexArray();
  Vertices = positions;
  VertexFloats = kPositionFloats;
  return true;
}

float* TOctree::NewVertexArray(int32_t count) {
  if (count < 0) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(count) * kVertexFloats * sizeof(float) + 1;
  if (Block != nullptr && BlockAside && bytes <= BlockBytes && BlockBytes / 4 <= bytes) {
    ASAN_UNPOISON_MEMORY_REGION(Block, bytes);
    BlockAside = false;
    return Block;
  }
  // A block still in use belongs to Vertices (Clear frees it from there).
  if (BlockAside) FreeBlock();
  Block = static_cast<float*>(std::malloc(bytes));
  BlockBytes = Block != nullptr ? bytes : 0;
  BlockAside = false;
  return Block;
}

void TOctree::FreeBlock() {
  if (BlockAside) {
    ASAN_UNPOISON_MEMORY_REGION(Block, BlockBytes);
    std::free(Block);
  }
  Block = nullptr;
  BlockBytes = 0;
  BlockAside = false;
}
