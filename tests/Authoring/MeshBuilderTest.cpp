/*
 * Checks the geometry that TMeshBuilder produces: panels with rectangular holes, texture
 * coordinates, and triangles grouped into index lists. The panel cases run through one
 * parameterized test, which adds up triangle areas and looks at each triangle's extent and centre,
 * so it does not depend on how the builder cuts the panel. The remaining tests build small shapes
 * whose coordinates and index counts can be worked out by hand.
 */
#include "MeshBuilder.h"

#include "CaseName.h"
#include "TestSupport.h"

#include <cmath>

namespace {

// Half the length of the cross product of two edges, which is positive for either winding, so a
// flipped triangle still adds to the sum.
float TriangleArea(const TMeshBuilder& b, const TBuildTriangle& t) {
  auto p = [&](int corner) {
    const TZQSVertex& v = b.Vertices[t.Index[corner]];
    return TVector3{v.x, v.y, v.z};
  };
  return 0.5f * Vec3Length(Cross(Vec3Sub(p(1), p(0)), Vec3Sub(p(2), p(0))));
}

// Holes are given in panel coordinates, measured from the panel's origin along its width (U) and
// height (V). They must not overlap or leave the panel, or the expected area would be wrong.
struct TPanelCase {
  const char* Name;
  float Width, Height, Cell;
  std::vector<TPanelHole> Holes;
};

const TPanelCase kPanels[] = {
    {"plain", 4, 3, 0.5f, {}},
    {"cell does not divide the side", 3.3f, 2.1f, 0.4f, {}},
    {"door hole on the floor edge", 6, 3, 0.5f, {{2.4f, 0, 3.6f, 2.2f}}},
    {"two holes, one off the grid", 10, 7, 0.4f, {{3.5f, 0, 5.5f, 2.6f}, {0.33f, 4.1f, 1.77f, 5.9f}}},
    {"cell larger than the panel", 1, 1, 5, {}},
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name on
// failure instead of raw bytes.
void PrintTo(const TPanelCase& c, std::ostream* out) { *out << c.Name; }

class PanelTest : public ::testing::TestWithParam<TPanelCase> {};

TEST_P(PanelTest, CoversThePanelButItsHolesWithSmallCells) {
  const TPanelCase& c = GetParam();
  TMeshBuilder builder;
  // A panel standing in the plane x = 2, along +z and +y.
  builder.AddPanel({2, 0, 1}, {0, 0, 1}, c.Width, {0, 1, 0}, c.Height, "m", c.Cell, {}, c.Holes);
  float holeArea = 0;
  for (const TPanelHole& h : c.Holes) holeArea += (h.U1 - h.U0) * (h.V1 - h.V0);
  float area = 0;
  for (const TBuildTriangle& t : builder.Triangles) {
    area += TriangleArea(builder, t);
    TVector3 centre;
    float longest = 0;
    for (int corner = 0; corner < 3; ++corner) {
      const TZQSVertex& v = builder.Vertices[t.Index[corner]];
      EXPECT_FLOAT_EQ(v.x, 2);
      centre = Vec3Add(centre, {v.x, v.y, v.z});
      const TZQSVertex& w = builder.Vertices[t.Index[(corner + 1) % 3]];
      // Extents are measured along the panel's two directions, not along the edge, because the
      // diagonal of a cell is longer than the cell: about 0.71 for a cell of 0.5.
      longest = std::max({longest, std::fabs(v.z - w.z), std::fabs(v.y - w.y)});
    }
    // A cell of 5 on a 1 by 1 panel is cut down to the panel, so the limit there is 1.
    EXPECT_LE(longest, std::min(c.Cell, std::max(c.Width, c.Height)) + 1e-4f);
    centre = Vec3Scale(centre, 1.0f / 3);
    for (const TPanelHole& h : c.Holes) {
      const float u = centre.z - 1, v = centre.y;
      EXPECT_FALSE(u > h.U0 && u < h.U1 && v > h.V0 && v < h.V1) << "triangle inside a hole";
    }
  }
  // A missing cell lowers the sum and a doubled one raises it. The door case expects 6 * 3 - 1.2 *
  // 2.2 = 15.36, within 0.018.
  EXPECT_NEAR(area, c.Width * c.Height - holeArea, 1e-3f * c.Width * c.Height);
  EXPECT_EQ(builder.Materials, std::vector<std::string>{"m"});
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelTest, ::testing::ValuesIn(kPanels), TCaseName());

TEST(GeometryTest, TextureRepeatsWithTheWorldAndStandsUpright) {
  TMeshBuilder builder;
  TPanelTexture texture;
  texture.Size = 2;
  texture.OffsetU = 1;
  builder.AddPanel({0, 0, 5}, {1, 0, 0}, 4, {0, 1, 0}, 2, "m", 1, texture);
  for (const TZQSVertex& v : builder.Vertices) {
    // The offset is added in world units before dividing by the texture size, so x = 4 gives u =
    // 2.5.
    EXPECT_FLOAT_EQ(v.u, (v.x + 1) / 2);
    // The file's v grows down the picture: the top of the panel has the
    // smaller v, so the picture's top is up.
    EXPECT_FLOAT_EQ(v.v, -v.y / 2);
  }
}

TEST(GeometryTest, IndexListsGroupByMaterialInOrderOfFirstUse) {
  TMeshBuilder builder;
  builder.AddQuad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "b");
  builder.AddBox({0, 0, 0}, {1, 1, 1}, "a", 1);
  builder.AddQuad({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, "b");
  // The second "b" quad comes after the box but has to join the first list, not open a third.
  const auto lists = builder.IndexLists();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].first, "b");
  EXPECT_EQ(lists[0].second.size(), 12u);  // two quads
  EXPECT_EQ(lists[1].first, "a");
  EXPECT_EQ(lists[1].second.size(), 36u);  // six faces
  TVector3 min, max;
  builder.Bounds(min, max);
  EXPECT_FLOAT_EQ(min.x, 0);
  EXPECT_FLOAT_EQ(max.z, 1);
}

}  // namespace
