// The share of the picture a model covers from a camera, which decides
// whether a model camera may be the start camera, and the dense parts an
// added camera frames when the whole model shows too small.
#include "ViewCoverage.h"
#include "ViewFocus.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A closed box from -1 to 1 on every axis, twelve triangles.
void Box(std::vector<TZQSVertex>& vertices, std::vector<TBuildTriangle>& triangles) {
  for (int i = 0; i < 8; ++i) {
    TZQSVertex v;
    v.x = i & 1 ? 1.0f : -1.0f, v.y = i & 2 ? 1.0f : -1.0f, v.z = i & 4 ? 1.0f : -1.0f;
    vertices.push_back(v);
  }
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    triangles.push_back({{f[0], f[1], f[2]}, 0});
    triangles.push_back({{f[0], f[2], f[3]}, 0});
  }
}

TEST(ViewCoverageTest, TheShareFollowsWhatTheViewerDraws) {
  std::vector<TZQSVertex> vertices;
  std::vector<TBuildTriangle> triangles;
  Box(vertices, triangles);
  struct TCase {
    const char* Name;
    TVector3 Eye, Forward;
    bool Static;
    float OctreeRange;
    double Least, Most;
  };
  const TCase cases[] = {
      {"inside the box, every way is a face", {0, 0, 0}, {0, 0, 1}, false, 10, 0.99, 1.0},
      {"inside the box, octree drawn", {0, 0.5f, 0.3f}, {1, 0, 0}, true, 10, 0.99, 1.0},
      // The face 2 high fills 2 / (2 tan 22.5 * 3) of the height at 3 units
      // off (0.805), and as much of the width over 4/3 (0.604).
      {"three units off, straight at a face", {0, 0, -4}, {0, 0, 1}, false, 10, 0.805 * 0.604 - 0.02,
       0.805 * 0.604 + 0.02},
      {"looking away", {0, 0, -4}, {0, 0, -1}, false, 10, 0, 0},
      {"octree beyond its range", {0, 0, -30}, {0, 0, 1}, true, 10, 0, 0},
      {"the same as an object", {0, 0, -30}, {0, 0, 1}, false, 10, 0.0005, 0.01},
      {"beyond the far plane", {0, 0, -150}, {0, 0, 1}, false, 10, 0, 0},
      {"half in front of the eye", {0, 0, 0.5f}, {1, 0, 0}, false, 10, 0.99, 1.0},
  };
  for (const TCase& c : cases) {
    TCoverageView view;
    view.OctreeRange = c.OctreeRange;
    const TMatrix camera = LookAlong(c.Eye, c.Forward, {0, 1, 0});
    const double share = CoveredShare(camera, view, {{&vertices, &triangles, c.Static}});
    EXPECT_GE(share, c.Least) << c.Name;
    EXPECT_LE(share, c.Most) << c.Name;
  }
}

TEST(ViewCoverageTest, IndicesOutOfRangeArePassedOver) {
  std::vector<TZQSVertex> vertices(3);
  vertices[1].x = 1, vertices[2].y = 1;
  for (TZQSVertex& v : vertices) v.z = 2;
  const std::vector<TBuildTriangle> triangles = {{{0, 1, 7}, 0}, {{-1, 1, 2}, 0}, {{0, 1, 2}, 0}};
  const double share =
      CoveredShare(LookAlong({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), TCoverageView(), {{&vertices, &triangles, false}});
  EXPECT_GT(share, 0.05);
  EXPECT_LT(share, 0.5);
}

// The least share over frames that share still meshes is the least of the
// shares each whole picture has, as long as it is no more than enough;
// above that, some share above enough.
TEST(ViewCoverageTest, TheLeastShareOverFramesIsTheLeastOfTheirShares) {
  std::vector<TZQSVertex> still, near, far;
  std::vector<TBuildTriangle> triangles;
  Box(still, triangles);
  for (TZQSVertex& v : still) v.x -= 3;  // to the left of the picture's centre
  std::vector<TBuildTriangle> unused;
  Box(near, unused);
  far = near;
  for (TZQSVertex& v : far) v.z += 20;
  const std::vector<TCoverageMesh> base = {{&still, &triangles, true}};
  const TCoverageMesh nearFrame{&near, &triangles, false}, farFrame{&far, &triangles, false};
  const TMatrix camera = LookAlong({0, 0, -8}, {0, 0, 1}, {0, 1, 0});
  const TCoverageView view;
  const auto whole = [&](const TCoverageMesh& frame) { return CoveredShare(camera, view, {base[0], frame}); };
  const double nearShare = whole(nearFrame), farShare = whole(farFrame);
  ASSERT_GT(nearShare, farShare);
  struct TCase {
    const char* Name;
    std::vector<std::vector<TCoverageMesh>> Frames;
    double Enough, Expected;  // Expected < 0: some share above Enough
  };
  const TCase cases[] = {
      {"the least frame last", {{nearFrame}, {nearFrame}, {farFrame}}, 0.95, farShare},
      {"the least frame first", {{farFrame}, {nearFrame}}, 0.95, farShare},
      {"one frame", {{nearFrame}}, 0.95, nearShare},
      {"no frames: the still meshes alone", {}, 0.95, CoveredShare(camera, view, base)},
      {"all above enough", {{nearFrame}, {farFrame}}, farShare / 2, -1},
      {"one below enough", {{nearFrame}, {farFrame}}, (nearShare + farShare) / 2, farShare},
  };
  for (const TCase& c : cases) {
    const double least = LeastCoveredShare(camera, view, base, c.Frames, c.Enough);
    if (c.Expected >= 0) EXPECT_EQ(least, c.Expected) << c.Name;
    else EXPECT_GT(least, c.Enough) << c.Name;
  }
}

}  // namespace

namespace {

TEST(ViewFocusTest, TheDensePartsCloseInOnTheCoreAndPassOverBadTriangles) {
  std::vector<TZQSVertex> vertices;
  std::vector<TBuildTriangle> triangles;
  const auto add = [&](float x, float y, float z, float size) {
    const int32_t first = static_cast<int32_t>(vertices.size());
    TZQSVertex a, b, c;
    a.x = x, a.y = y, a.z = z;
    b = a, b.x += size;
    c = a, c.y += size;
    vertices.insert(vertices.end(), {a, b, c});
    triangles.push_back({{first, first + 1, first + 2}, 0});
  };
  for (int i = 0; i < 20; ++i) add(0.1f * i, 0, 0, 0.5f);  // the core, within 2.5 units
  add(100, 0, 0, 0.5f);                                    // a speck far off
  add(-100, 0, 0, 0);                                      // no area
  add(0, -100, 0, 1);
  vertices.back().y = INFINITY;                            // a corner at infinity
  triangles.push_back({{0, 1, 999}, 0});                   // an index out of range
  const std::vector<TFocusBox> parts = DenseParts({{&vertices, &triangles, true}}, 8);
  ASSERT_FALSE(parts.empty());
  float previous = 1e30f;
  for (const TFocusBox& part : parts) {
    // Around the core, never the speck nor the bad triangles, each part no
    // larger than the one before.
    EXPECT_LE(part.Min.x, 1.9f);
    EXPECT_GE(part.Max.x, 0);
    EXPECT_LT(part.Max.x, 100);
    EXPECT_GE(part.Min.y, 0);
    EXPECT_LE(part.Max.y, 0.5f);
    const float width = part.Max.x - part.Min.x;
    EXPECT_LE(width, previous);
    previous = width;
  }
  // Only bad triangles, or none: no part.
  triangles.erase(triangles.begin(), triangles.begin() + 21);
  EXPECT_TRUE(DenseParts({{&vertices, &triangles, true}}, 8).empty());
  EXPECT_TRUE(DenseParts({}, 8).empty());
}

}  // namespace
