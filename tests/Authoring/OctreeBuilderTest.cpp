/*
 * Checks that BuildOctree sorts a triangle soup into a tree without losing, repeating or inventing
 * triangles. Each case makes a soup, builds the tree and lets CheckNode walk it, testing boxes and
 * lists on the way and counting the leaves' triangles by key. That count must equal the one
 * Expected takes straight from the soup. MeasureOctree's figures are then held against the same
 * count and the case's depth limits, and a second walk checks leaf sizes.
 */
#include "OctreeBuilder.h"

#include "CaseName.h"
#include "TestSupport.h"

#include <array>
#include <functional>
#include <map>
#include <tuple>

namespace {

using TTriangleKey = std::tuple<int32_t, int32_t, int32_t, std::string>;

// A triangle's Material is an index into Materials, while the tree's lists carry the material
// name, so both sides are compared by name.
struct TSoup {
  std::vector<TZQSVertex> Vertices;
  std::vector<TBuildTriangle> Triangles;
  std::vector<std::string> Materials;
};

TSoup FromBuilder(const TMeshBuilder& builder) { return {builder.Vertices, builder.Triangles, builder.Materials}; }

// The bounds are inclusive, so vertices on a face pass, and so does a box with no thickness, such
// as that of a flat wall.
bool Contains(const TVector3& min, const TVector3& max, const TVector3& p) {
  return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
}

// Walks the tree and checks every structural promise of the builder; the
// leaves' triangles are collected into found.
void CheckNode(const TZQSOctreeNode& node, const TSoup& soup, const std::vector<const TZQSOctreeNode*>& ancestors,
               std::map<TTriangleKey, int>& found, bool isRoot) {
  // The ASSERT macros return from the current call only, so siblings are still checked. They also
  // require a void function, which is why the result goes out through found.
  ASSERT_LE(node.Children.size(), 8u);
  for (const TZQSOctreeNode* ancestor : ancestors) {
    // Parents contain their children's boxes, so culling a parent never
    // hides a child in view.
    EXPECT_TRUE(Contains(ancestor->BoxMin, ancestor->BoxMax, node.BoxMin));
    EXPECT_TRUE(Contains(ancestor->BoxMin, ancestor->BoxMax, node.BoxMax));
  }
  if (!node.Children.empty()) {
    EXPECT_TRUE(node.Lists.empty()) << "an inner node carries index lists; the viewer draws only leaves";
    // Each level passes on its own copy, so a node is compared with the boxes on its path to the
    // root and not with those of its siblings.
    std::vector<const TZQSOctreeNode*> below = ancestors;
    below.push_back(&node);
    for (const TZQSOctreeNode& child : node.Children) CheckNode(child, soup, below, found, false);
    return;
  }
  // The root may be a leaf without lists, as for the empty soup.
  if (!isRoot) {
    EXPECT_FALSE(node.Lists.empty()) << "empty leaf";
  }
  std::map<std::string, int> listsPerMaterial;
  for (const TZQSOctreeList& list : node.Lists) {
    EXPECT_EQ(++listsPerMaterial[list.MaterialId], 1) << "two lists for " << list.MaterialId;
    EXPECT_FALSE(list.Indices.empty());
    ASSERT_EQ(list.Indices.size() % 3, 0u);
    for (size_t i = 0; i < list.Indices.size(); i += 3) {
      for (size_t corner = 0; corner < 3; ++corner) {
        const int32_t index = list.Indices[i + corner];
        // The range is asserted before the index is used to read the soup's vertices.
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), soup.Vertices.size());
        const TZQSVertex& v = soup.Vertices[index];
        EXPECT_TRUE(Contains(node.BoxMin, node.BoxMax, {v.x, v.y, v.z})) << "vertex outside its leaf's box";
      }
      // The corner order is part of the key, so a triangle with reordered corners counts as a
      // different one. A triangle placed in two leaves is counted twice and no longer matches
      // Expected.
      ++found[{list.Indices[i], list.Indices[i + 1], list.Indices[i + 2], list.MaterialId}];
    }
  }
}

// The valid triangles of the soup, counted (a soup may repeat one).
std::map<TTriangleKey, int> Expected(const TSoup& soup) {
  std::map<TTriangleKey, int> expected;
  for (const TBuildTriangle& t : soup.Triangles) {
    // Validity is settled before the material name is looked up, so a bad material index never
    // reaches the array.
    bool valid = t.Material >= 0 && static_cast<size_t>(t.Material) < soup.Materials.size();
    for (int32_t index : t.Index) valid = valid && index >= 0 && static_cast<size_t>(index) < soup.Vertices.size();
    if (valid) ++expected[{t.Index[0], t.Index[1], t.Index[2], soup.Materials[t.Material]}];
  }
  return expected;
}

// Make is a function, so a soup is built when its test runs, not when the table is set up.
// MinDepth catches a builder that puts everything into one big leaf.
struct TOctreeCase {
  const char* Name;
  std::function<TSoup()> Make;
  TOctreeBuildOptions Options;
  int MinDepth;  // the tree must be at least this deep
};

// Four cells per metre give 48 * 12 cells of two triangles, 1152 in all. Two levels hold at most
// 64 leaves of 16, or 1024 triangles, so that case needs a depth of at least 3.
TSoup Wall(int cellsPerMetre) {
  TMeshBuilder builder;
  builder.AddPanel({0, 0, 0}, {1, 0, 0}, 12, {0, 1, 0}, 3, "bricks", 1.0f / static_cast<float>(cellsPerMetre));
  return FromBuilder(builder);
}

// The tiles lie in the same plane as the side of the walls box at x = -6, so triangles of
// different materials share the same space and have to end up in separate lists.
TSoup Rooms() {
  TMeshBuilder builder;
  builder.AddBox({-6, 0, 0}, {6, 7, 10}, "walls", 0.5f);
  builder.AddBox({-18, 0, 3.5f}, {-6, 2.8f, 5.5f}, "planks", 0.5f);
  builder.AddPanel({-6, 0, 0}, {0, 0, 1}, 10, {0, 1, 0}, 7, "tiles", 0.4f, {}, {{3.5f, 0, 5.5f, 2.6f}});
  builder.AddBox({3, 0, 5}, {5, 0.1f, 7}, "metal", 0.25f);
  return FromBuilder(builder);
}

// No split can separate identical triangles, so the leaf limit of 4 cannot be met by dividing
// space. All 300 share one key, which must be found 300 times.
TSoup SameTriangleRepeated() {
  TSoup soup;
  soup.Materials = {"a"};
  soup.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}};
  for (int i = 0; i < 300; ++i) soup.Triangles.push_back({{0, 1, 2}, 0});
  return soup;
}

// Each bad triangle breaks one rule and is valid otherwise, so each check is tested by itself. The
// index equal to the vertex count is the first one out of range.
TSoup WithBadTriangles() {
  TSoup soup = Wall(2);
  soup.Triangles.push_back({{0, 1, static_cast<int32_t>(soup.Vertices.size())}, 0});  // vertex past the end
  soup.Triangles.push_back({{0, -1, 2}, 0});                                            // negative index
  soup.Triangles.push_back({{0, 1, 2}, 5});                                             // unknown material
  return soup;
}

// The triangle uses the second material, so the unused "a" must not get an empty list.
TSoup SingleTriangle() {
  TSoup soup;
  soup.Materials = {"a", "b"};
  soup.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 2, 0, 0}};
  soup.Triangles = {{{0, 1, 2}, 1}};
  return soup;
}

TOctreeBuildOptions Options(int maxPerLeaf, int maxDepth) {
  TOctreeBuildOptions options;
  options.MaxTrianglesPerLeaf = maxPerLeaf;
  options.MaxDepth = maxDepth;
  return options;
}

// The depth limit case allows one triangle per leaf but only two levels, so with MinDepth 2 the
// depth must be exactly 2 and the leaves stay overfull.
const TOctreeCase kCases[] = {
    {"empty soup", [] { return TSoup{}; }, Options(8, 8), 0},
    {"single triangle", SingleTriangle, Options(8, 8), 0},
    {"flat wall splits though one axis is zero", [] { return Wall(4); }, Options(16, 8), 3},
    {"rooms with several materials", Rooms, Options(64, 8), 2},
    {"depth limit stops the split", Rooms, Options(1, 2), 2},
    {"coincident triangles end in one leaf", SameTriangleRepeated, Options(4, 30), 0},
    {"bad triangles are left out", WithBadTriangles, Options(8, 8), 1},
};

void PrintTo(const TOctreeCase& c, std::ostream* out) { *out << c.Name; }

class OctreeBuilderTest : public ::testing::TestWithParam<TOctreeCase> {};

TEST_P(OctreeBuilderTest, EveryTriangleInExactlyOneLeafInsideEveryBoxAbove) {
  const TOctreeCase& c = GetParam();
  const TSoup soup = c.Make();
  const TZQSOctreeNode root = BuildOctree(soup.Vertices, soup.Triangles, soup.Materials, c.Options);
  std::map<TTriangleKey, int> found;
  CheckNode(root, soup, {}, found, true);
  // Comparing the maps with their counts finds missing, repeated and foreign triangles in one
  // step.
  EXPECT_EQ(found, Expected(soup));

  const TOctreeStats stats = MeasureOctree(root);
  EXPECT_LE(stats.Depth, c.Options.MaxDepth);
  EXPECT_GE(stats.Depth, c.MinDepth);
  int expectedTriangles = 0;
  for (const auto& [key, count] : Expected(soup)) expectedTriangles += count;
  EXPECT_EQ(stats.Triangles, expectedTriangles);
  // Size is checked only when the tree stayed above the depth limit and was split at all. A single
  // leaf is left out because it may hold triangles that cannot be separated.
  if (stats.Depth < c.Options.MaxDepth && c.Options.MaxTrianglesPerLeaf > 0 && stats.Leaves > 1) {
    // Leaves above the depth limit respect the size limit unless no split
    // could separate their triangles.
    std::function<void(const TZQSOctreeNode&, int)> visit = [&](const TZQSOctreeNode& node, int depth) {
      if (node.Children.empty()) {
        size_t indices = 0;
        // The limit applies to the leaf as a whole, so the indices of all its materials are added
        // before dividing by three.
        for (const TZQSOctreeList& list : node.Lists) indices += list.Indices.size();
        if (depth < c.Options.MaxDepth) {
          EXPECT_LE(indices / 3, static_cast<size_t>(c.Options.MaxTrianglesPerLeaf));
        }
      }
      for (const TZQSOctreeNode& child : node.Children) visit(child, depth + 1);
    };
    visit(root, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Soups, OctreeBuilderTest, ::testing::ValuesIn(kCases), TCaseName());

}  // namespace
