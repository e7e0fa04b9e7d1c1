// The octree pass without drawing: the view-volume test, the walk and the
// gathering of the index lists per material.
#include "Core/Octree.h"
#include "Render/OctreeView.h"
#include "Render/Render.h"
#include "RenderScene.h"

#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The projection of a 640 x 480 view with a 45 degree vertical field: only
// its two scales matter here.
TMatrix ViewProjection() {
  TMatrix p = IdentityMatrix();
  // The cotangent of half the field is about 2.414; divided by the 4:3 aspect it gives about 1.811
  // for X. So for each unit of depth the view reaches 0.414 up and down and 0.552 to either side.
  const float cotHalf = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
  p[0] = cotHalf / (640.0f / 480.0f);
  p[5] = cotHalf;
  return p;
}

// A camera at position looking along forward with Y up, its Z axis
// axisLength long.
TMatrix CameraLooking(TVector3 position, TVector3 forward, float axisLength = 1.0f) {
  TMatrix m = RenderScene::Pose(position, forward);
  // Elements 8 to 10 are the Z axis. The position in 12 to 14 is left alone, so a longer axis
  // changes how far the cull reaches, not where the camera stands.
  for (int i = 8; i < 11; ++i) m[i] *= axisLength;
  return m;
}

TBox Box(TVector3 min, TVector3 max) {
  TBox box;
  box.Min = min;
  box.Max = max;
  return box;
}

// One box against one camera; Name labels a failure, since the cases share a single EXPECT.
struct TFrustumCase {
  const char* Name;
  TMatrix Camera;
  TBox Box;
  bool InView;
};

// At the right edge, the box from x = 1.5 is in view because the half width at its far face, depth
// 3, is 1.66, though at depth 2 it is just 1.10. The box around the camera has no corner in the
// view: its front corners stand at x = 100 where the half width is 55. Finding no corner inside
// must therefore not be enough to reject a box.
TEST(BoxInFrustumTest, KeepsBoxesInTheViewAndUpToTenUnitsAhead) {
  const TMatrix origin = CameraLooking({0, 0, 0}, {0, 0, 1});
  const TMatrix alongX = CameraLooking({5, 0, 0}, {1, 0, 0});
  // With an axis of length 2, depth counts in axis lengths: a box 15 ahead lies at 7.5 and passes
  // the limit of 10, one 20 ahead lies at exactly 10 and fails.
  const TMatrix longAxis = CameraLooking({0, 0, 0}, {0, 0, 1}, 2.0f);
  const TFrustumCase cases[] = {
      {"straight ahead", origin, Box({-1, -1, 2}, {1, 1, 3}), true},
      {"behind the camera", origin, Box({-1, -1, -3}, {1, 1, -2}), false},
      {"on the camera plane", origin, Box({-1, -1, 0}, {1, 1, 0}), false},
      {"touching the camera plane from behind", origin, Box({-1, -1, -1}, {1, 1, 0}), false},
      {"reaching just in front", origin, Box({-1, -1, -1}, {1, 1, 0.01f}), true},
      {"nearest corner 10 ahead", origin, Box({-1, -1, 10}, {1, 1, 11}), false},
      {"nearest corner 9.9 ahead", origin, Box({-1, -1, 9.9f}, {1, 1, 11}), true},
      {"right of the view", origin, Box({3, -0.5f, 2}, {4, 0.5f, 3}), false},
      {"left of the view", origin, Box({-4, -0.5f, 2}, {-3, 0.5f, 3}), false},
      {"above the view", origin, Box({-0.5f, 3, 2}, {0.5f, 4, 3}), false},
      {"below the view", origin, Box({-0.5f, -4, 2}, {0.5f, -3, 3}), false},
      {"at the right edge", origin, Box({1.5f, -0.5f, 2}, {4, 0.5f, 3}), true},
      {"around the camera", origin, Box({-100, -100, -100}, {100, 100, 100}), true},
      {"turned camera, ahead", alongX, Box({7, -1, -1}, {8, 1, 1}), true},
      {"turned camera, box on its old axis", alongX, Box({-1, -1, 2}, {1, 1, 3}), false},
      {"axis of length 2 reaches 20 units", longAxis, Box({-1, -1, 15}, {1, 1, 16}), true},
      {"axis of length 2, 20 units ahead", longAxis, Box({-1, -1, 20}, {1, 1, 21}), false},
  };
  const TMatrix projection = ViewProjection();
  for (const TFrustumCase& c : cases) EXPECT_EQ(BoxInFrustum(c.Box, c.Camera, projection), c.InView) << c.Name;
}

// Eight combinations against eight corners, each found exactly once, prove that none is missing or
// doubled, whatever order BoxCorners writes them in.
TEST(BoxCornersTest, GivesEveryCombinationOfTheBounds) {
  TVector3 corners[8];
  BoxCorners(Box({1, 2, 3}, {4, 5, 6}), corners);
  for (int x : {1, 4})
    for (int y : {2, 5})
      for (int z : {3, 6}) {
        int hits = 0;
        for (const TVector3& c : corners) hits += c.x == x && c.y == y && c.z == z;
        EXPECT_EQ(hits, 1) << x << " " << y << " " << z;
      }
}

// ---- The walk -------------------------------------------------------------

struct TListSpec {
  const char* Material;
  std::vector<uint16_t> Indices;
};

// Allocates the node with new and hands it to the caller, who hangs it into a tree. Each spec
// becomes a buffer of its own, even when two share a material.
TOctreeNode* MakeNode(TVector3 min, TVector3 max, const std::vector<TListSpec>& lists = {}) {
  auto* node = new TOctreeNode;
  // Copies raw bytes, so it relies on TVector3 holding x, y and z in the layout of BoxMin.
  std::memcpy(node->BoxMin, &min, sizeof node->BoxMin);
  std::memcpy(node->BoxMax, &max, sizeof node->BoxMax);
  for (const TListSpec& list : lists) {
    // The size is in bytes, two per index: three indices ask for 6.
    const int index = node->AddBuffer(static_cast<int>(list.Indices.size() * 2), list.Material, 1);
    auto* buffer = static_cast<TMOOMSBuffer*>(node->Items[index]);
    // An empty vector may return a null pointer, which memcpy must not get even for zero bytes;
    // the glass leaf takes this path.
    if (!list.Indices.empty()) std::memcpy(buffer->Data, list.Indices.data(), list.Indices.size() * 2);
  }
  return node;
}

// A copy of one draw list, so that what a frame gathered can be compared by value with a literal.
struct TGathered {
  std::string Material;
  std::vector<uint16_t> Indices;
  // Order counts: the same indices gathered in another sequence are a mismatch.
  bool operator==(const TGathered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TGathered& g) {
  out << g.Material << ":";
  for (uint16_t i : g.Indices) out << " " << i;
  return out;
}

std::vector<TGathered> Gathered(TOctree& octree) {
  std::vector<TGathered> result;
  for (int i = 0; i < octree.DrawLists.Count; ++i) {
    auto* list = dynamic_cast<TDrawList*>(octree.DrawLists.Items[i]);
    if (list == nullptr) {
      ADD_FAILURE() << "record " << i << " is no draw list";
      continue;
    }
    // The ranges name the leaves' own lists, and DataSize is their size.
    std::vector<uint16_t> indices;
    for (const TIndexRange& range : list->Ranges) indices.insert(indices.end(), range.Indices, range.Indices + range.Count);
    EXPECT_EQ(static_cast<int>(indices.size()) * 2, list->DataSize) << list->ID;
    EXPECT_EQ(list->Data, nullptr) << list->ID;
    result.push_back({list->ID, std::move(indices)});
    // The store's index must find every record where it stands.
    EXPECT_EQ(octree.DrawLists.Find(list->ID), list) << list->ID;
    EXPECT_EQ(list->Index, i);
  }
  return result;
}

// A root box around everything with four children in a row along X, each a
// box of 2 units at z 2..4: leaves 0 and 1 left of centre, 2 and 3 right.
// Child 1 is an inner node with its own (never drawn) list and two leaves.
class OctreeWalkTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    Octree.Reset();
    // The root and child 2 both carry a list for the material inner. No expected result names it,
    // so a walk that took lists from inner nodes would fail the tests.
    Octree.Root = MakeNode({-20, -20, -20}, {20, 20, 20}, {{"inner", {9, 9, 9}}});
    TOctreeNode* root = Octree.Root;
    root->Children[0] = MakeNode({-4, -1, 2}, {-2, 1, 4}, {{"stone", {0, 1, 2}}});
    root->Children[2] = MakeNode({-2, -1, 2}, {0, 1, 4}, {{"inner", {7, 7, 7}}});
    // Stone already has a list from child 0, so these indices are appended there, while wood
    // starts a new one.
    root->Children[2]->Children[1] = MakeNode({-2, -1, 2}, {-1, 1, 4}, {{"wood", {3, 4, 5}}, {"stone", {6, 7, 8}}});
    // A list without indices must still get a record, with no data in it.
    root->Children[2]->Children[6] = MakeNode({-1, -1, 2}, {0, 1, 4}, {{"glass", {}}});
    root->Children[5] = MakeNode({0, -1, 2}, {2, 1, 4}, {{"metal", {10, 11, 12, 13}}});
    root->Children[7] = MakeNode({2, -1, -4}, {4, 1, -2}, {{"stone", {14, 15, 16}}});  // behind
  }
  void Cull(const TMatrix& camera, int drawAll) {
    CullOctree(Octree, Octree.Root, camera, ViewProjection(), drawAll);
  }
  TOctree Octree;
};

// Slots are walked upwards and a material's list stands where it was first met: child 0 opens
// stone, child 2 adds wood, more stone and glass, and child 5 adds metal.
TEST_F(OctreeWalkTest, GathersLeavesPerMaterialInWalkOrder) {
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 0);
  const std::vector<TGathered> expected = {
      {"stone", {0, 1, 2, 6, 7, 8}}, {"wood", {3, 4, 5}}, {"glass", {}}, {"metal", {10, 11, 12, 13}}};
  EXPECT_EQ(Gathered(Octree), expected);
  EXPECT_EQ(Octree.Root->Children[7]->InView, 0);
  EXPECT_EQ(Octree.Root->Children[2]->InView, 1);
}

// drawAll overrides the view test: child 7 is the last slot walked, so its 14, 15, 16 end the
// stone list.
TEST_F(OctreeWalkTest, DrawAllTakesLeavesBehindTheCamera) {
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 1);
  const std::vector<TGathered> expected = {
      {"stone", {0, 1, 2, 6, 7, 8, 14, 15, 16}}, {"wood", {3, 4, 5}}, {"glass", {}}, {"metal", {10, 11, 12, 13}}};
  EXPECT_EQ(Gathered(Octree), expected);
  EXPECT_EQ(Octree.Root->Children[7]->InView, 1);
}

// In the right part frame the camera is 3 to 5 units from the row. The half width at depth 5 is
// 2.76, so the view's left edge is at x = -0.26: the glass leaf, ending at 0, is in and the wood
// leaf, ending at -1, is out.
TEST_F(OctreeWalkTest, EachFrameStartsItsListsAfresh) {
  struct TFrame {
    const char* Name;
    TMatrix Camera;
    int DrawAll;
    std::vector<TGathered> Expected;
  };
  // Frames one after the other on the same octree: the lists of a frame
  // hold only what that frame met, in the order it met it.
  const TFrame frames[] = {
      {"all", CameraLooking({0, 0, 0}, {0, 0, 1}), 1,
       {{"stone", {0, 1, 2, 6, 7, 8, 14, 15, 16}}, {"wood", {3, 4, 5}}, {"glass", {}}, {"metal", {10, 11, 12, 13}}}},
      // From x = 1.5 looking along +Z, only the boxes right of x ~ -0.5 are in
      // view at depth 2..4: the glass leaf and the metal leaf.
      {"right part", CameraLooking({2.5f, 0, -1}, {0, 0, 1}), 0, {{"glass", {}}, {"metal", {10, 11, 12, 13}}}},
      {"looking back", CameraLooking({0, 0, 0}, {0, 0, -1}), 0, {{"stone", {14, 15, 16}}}},
      {"nothing in view", CameraLooking({0, 0, 100}, {0, 0, 1}), 0, {}},
      {"all again", CameraLooking({0, 0, 0}, {0, 0, 1}), 1,
       {{"stone", {0, 1, 2, 6, 7, 8, 14, 15, 16}}, {"wood", {3, 4, 5}}, {"glass", {}}, {"metal", {10, 11, 12, 13}}}},
  };
  for (const TFrame& frame : frames) {
    Cull(frame.Camera, frame.DrawAll);
    EXPECT_EQ(Gathered(Octree), frame.Expected) << frame.Name;
  }
}

TEST_F(OctreeWalkTest, RejectedNodesAndTheirSubtreesAreNotInView) {
  // Marks the whole tree as in view first, so that a zero below can come from the second pass
  // alone.
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 1);
  // Looking back: only the root and child 7 are in view; the inner node's
  // leaves were in view last frame and are cleared with it.
  Cull(CameraLooking({0, 0, 0}, {0, 0, -1}), 0);
  TOctreeNode* root = Octree.Root;
  // The root's box surrounds the camera, so it is in view whichever way the camera looks.
  EXPECT_EQ(root->InView, 1);
  EXPECT_EQ(root->Children[7]->InView, 1);
  for (TOctreeNode* node : {root->Children[0], root->Children[2], root->Children[2]->Children[1],
                            root->Children[2]->Children[6], root->Children[5]})
    EXPECT_EQ(node->InView, 0);
}

TEST_F(OctreeWalkTest, ASteadyViewReusesTheGatheredBlocks) {
  const TMatrix camera = CameraLooking({0, 0, 0}, {0, 0, 1});
  Cull(camera, 0);
  std::vector<const void*> records, blocks;
  for (int i = 0; i < Octree.DrawLists.Count; ++i) {
    records.push_back(Octree.DrawLists.Items[i]);
    blocks.push_back(static_cast<TDrawList*>(Octree.DrawLists.Items[i])->Ranges.data());
  }
  Cull(camera, 0);
  ASSERT_EQ(Octree.DrawLists.Count, static_cast<int>(records.size()));
  for (int i = 0; i < Octree.DrawLists.Count; ++i) {
    EXPECT_EQ(Octree.DrawLists.Items[i], records[i]);
    EXPECT_EQ(static_cast<TDrawList*>(Octree.DrawLists.Items[i])->Ranges.data(), blocks[i]);
  }
}

TEST_F(OctreeWalkTest, WithoutATreeTheListsAreEmptied) {
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 1);
  // Makes sure there is something to empty, or the zero below would prove nothing.
  ASSERT_GT(Octree.DrawLists.Count, 0);
  TOctreeNode* root = Octree.Root;
  Octree.Root = nullptr;
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 1);
  EXPECT_EQ(Octree.DrawLists.Count, 0);
  // Put back because the local pointer is the last one to the tree.
  Octree.Root = root;
}

TEST_F(OctreeWalkTest, ListsWithoutAnIndexGetOne) {
  Octree.DrawLists.Clear(0);
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 0);
  // The count alone would not show a missing index; the Find check inside Gathered does.
  EXPECT_EQ(Gathered(Octree).size(), 4u);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(OctreeWalkTest, StatusTextCountsTheLastPass) {
  // Indices 9 + 3 + 0 + 4: whole triangles per list, 3 + 1 + 0 + 1.
  Cull(CameraLooking({0, 0, 0}, {0, 0, 1}), 1);
  // Glass has no faces but still counts as one of the four materials.
  EXPECT_EQ(std::string(StatusText({1.25f, 0, -3.5f}, Octree.DrawLists)),
            "Pos: x: 1.250 y: 0.000 z: -3.500 (rendering 5 faces,4 materials)");
  Cull(CameraLooking({0, 0, 100}, {0, 0, 1}), 0);
  EXPECT_EQ(std::string(StatusText({0, 0, 0}, Octree.DrawLists)),
            "Pos: x: 0.000 y: 0.000 z: 0.000 (rendering 0 faces,0 materials)");
}

TEST(OctreeNodeTest, ALeafHasNoChildren) {
  TOctreeNode node;
  EXPECT_TRUE(IsLeaf(node));
  TOctreeNode child;
  // The last slot, so a check that stopped before it would still call the node a leaf.
  node.Children[7] = &child;
  EXPECT_FALSE(IsLeaf(node));
  // child is destroyed before node, which would otherwise hold a dangling pointer during its own
  // destruction.
  node.Children[7] = nullptr;
}

}  // namespace
