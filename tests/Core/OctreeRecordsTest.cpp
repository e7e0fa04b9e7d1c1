// The octree's records: construction, reset and release.
#include "Core/Application.h"
#include "Core/Octree.h"
#include "TestSupport.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>

namespace {

class OctreeRecordsTest : public GlobalStateTest {};

TEST_F(OctreeRecordsTest, NewNodeAndTree) {
  TOctreeNode node;
  EXPECT_EQ(node.BucketCount, 32);
  EXPECT_EQ(node.Count, 0);
  for (float v : node.BoxMin) EXPECT_EQ(v, 0.0f);
  for (float v : node.BoxMax) EXPECT_EQ(v, 0.0f);
  for (TOctreeNode* child : node.Children) EXPECT_EQ(child, nullptr);

  TOctree tree;
  EXPECT_EQ(tree.Root, nullptr);
  EXPECT_EQ(tree.Vertices, nullptr);
  EXPECT_EQ(tree.VertexCount, 0);
  EXPECT_EQ(tree.File.Memory, nullptr);
  EXPECT_EQ(tree.File.Handle, -1);
  tree.Clear(0);  // never loaded: nothing happens
  EXPECT_EQ(tree.Root, nullptr);
  tree.Reset();
  EXPECT_EQ(tree.DrawLists.BucketCount, 64);
  EXPECT_EQ(tree.Scene, nullptr);
}

// A tree of three levels with index lists in every node; Clear and the
// destructor release all of it (the sanitizer build reports any leak).
TOctreeNode* BuildTree(int depth) {
  auto* node = new TOctreeNode;
  node->AddBuffer(12, "stone", 1);
  node->AddBuffer(6, "wood", 1);
  if (depth > 0)
    for (int slot = 0; slot < 3; ++slot) node->Children[slot] = BuildTree(depth - 1);
  return node;
}

TEST_F(OctreeRecordsTest, ClearReleasesTheTreeAndTheVertices) {
  struct Case {
    bool WithRoot;
    int KeepIndex;
  };
  const Case cases[] = {{true, 0}, {true, 1}, {false, 0}};
  for (const Case& c : cases) {
    TOctree tree;
    tree.Reset();
    tree.Vertices = static_cast<float*>(std::malloc(40 * sizeof(float)));
    tree.VertexCount = 8;
    if (c.WithRoot) tree.Root = BuildTree(2);
    tree.DrawLists.AddBuffer(4, "stone", 1);
    tree.Clear(c.KeepIndex);
    EXPECT_EQ(tree.Root, nullptr);
    EXPECT_EQ(tree.Vertices, nullptr);
    EXPECT_EQ(tree.VertexCount, 8);
    EXPECT_EQ(tree.DrawLists.Count, c.WithRoot ? 0 : 1);
    EXPECT_EQ(tree.DrawLists.BucketCount, c.WithRoot && c.KeepIndex == 0 ? 0 : 64);
  }
  TOctree loadedTwice;
  loadedTwice.Root = BuildTree(1);
  loadedTwice.Reset();  // a second load releases the first tree
  EXPECT_EQ(loadedTwice.Root, nullptr);
  loadedTwice.Root = BuildTree(3);  // freed by the destructor
}

TEST_F(OctreeRecordsTest, DeepTreeIsReleased) {
  TOctree tree;
  tree.Root = new TOctreeNode;
  TOctreeNode* tip = tree.Root;
  for (int depth = 0; depth < 20000; ++depth) {
    tip->Children[7] = new TOctreeNode;
    tip = tip->Children[7];
  }
  tree.Clear(0);
  EXPECT_EQ(tree.Root, nullptr);
}

// Clear sets the block of a released vertex array aside (poisoned) for the
// next array that fits it; an array of a block of someone else's is freed.
TEST_F(OctreeRecordsTest, AReleasedVertexBlockServesTheNextArrayThatFits) {
  struct TStep {
    int32_t Count;
    bool Reused;  // the kept block comes back
  };
  // 100 vertices take 2,001 bytes; an array fits a kept block of B bytes when
  // it needs at most B and at least B / 4.
  const TStep steps[] = {{100, false}, {100, true}, {30, true}, {101, false}, {20, false}, {0, false}, {0, true}};
  TOctree tree;
  tree.Reset();
  float* kept = nullptr;
  for (const TStep& step : steps) {
    SCOPED_TRACE(testing::Message() << step.Count << " vertices");
    float* array = tree.NewVertexArray(step.Count);
    ASSERT_NE(array, nullptr);
    if (step.Reused) {
      EXPECT_EQ(array, kept);
    }
#if NADRO_TEST_ASAN
    if (!step.Reused) {
      EXPECT_NE(array, kept);  // the quarantine keeps a freed block's address out of use
    }
    const size_t bytes = static_cast<size_t>(step.Count) * 5 * sizeof(float) + 1;
    EXPECT_EQ(__asan_region_is_poisoned(array, bytes), nullptr);
#endif
    for (int32_t i = 0; i < step.Count * 5; ++i) array[i] = static_cast<float>(i);
    tree.Vertices = array;
    tree.VertexCount = step.Count;
    tree.Clear(0);
    EXPECT_EQ(tree.Vertices, nullptr);
#if NADRO_TEST_ASAN
    EXPECT_TRUE(__asan_address_is_poisoned(array));
#endif
    kept = array;
  }
  // An array the tree did not make is freed by Clear (the leak check would
  // see it otherwise) and leaves the kept block as it is.
  tree.Vertices = static_cast<float*>(std::malloc(8));
  tree.Clear(0);
  EXPECT_EQ(tree.NewVertexArray(0), kept);
  tree.Vertices = kept;  // the destructor releases both the array and its block
}

}  // namespace
