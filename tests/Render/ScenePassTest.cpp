// The frame drawn by RenderFrame on the offscreen GL context, read back.
#include "Core/Application.h"
#include "Render/Overlay.h"
#include "RenderScene.h"
#include "SceneBehaviour.h"

#include "Core/ZQFiles/LoadScene.h"
#include "Render/OctreeView.h"
#include "Render/Render.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <algorithm>
#include <random>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace RenderScene;

namespace {

class ScenePassTest : public GLWindowTest {
 protected:
  void SetUp() override {
    GLWindowTest::SetUp();
    PrepareFrame();
    ShowOverlay = 0;
    DrawAllNodes = 0;
    ToggleDelay = 0;
  }
  void TearDown() override {
    DeleteOverlayFont();
    ShowOverlay = 1;
    DrawAllNodes = 0;
    ToggleDelay = 0;
    GLWindowTest::TearDown();
  }
  TRgb At(TVector3 view) {
    const auto p = ScreenOf(view);
    return ReadPixel(p[0], p[1]);
  }
};

struct TPlacementCase {
  const char* Name;
  TMatrix Camera;
  TVector3 Object;    // world position of a small quad facing the camera
  TVector3 Expected;  // where it must show, in the camera's view space
};

TEST_F(ScenePassTest, ObjectsShowWhereTheMirroredViewPutsThem) {
  // The view is mirrored: the camera's X axis points to the right of the
  // picture, Y up, Z into it.
  const TMatrix ahead = Pose({0, 0, 0});
  const TMatrix alongX = Pose({2, 1, 0}, {1, 0, 0});  // its right is world -Z
  const TMatrix upsideDown = Pose({0, 0, 0}, {0, 0, 1}, {0, -1, 0});
  const TPlacementCase cases[] = {
      {"right", ahead, {1.5f, 0, 5}, {1.5f, 0, 5}},
      {"left", ahead, {-1.5f, 0, 5}, {-1.5f, 0, 5}},
      {"up", ahead, {0, 1.2f, 5}, {0, 1.2f, 5}},
      {"turned camera, its right", alongX, {7, 1, -1.5f}, {1.5f, 0, 5}},
      {"turned camera, above it", alongX, {7, 2.2f, 0}, {0, 1.2f, 5}},
      {"rolled camera, its right", upsideDown, {-1.5f, 0, 5}, {1.5f, 0, 5}},
  };
  AddMaterial("green", kGreen);
  for (const TPlacementCase& c : cases) {
    ResetSceneRegistry();
    PrepareFrame();
    AddMaterial("green", kGreen);
    AddCamera("camera", c.Camera);
    // The quad faces the camera: it takes the camera's axes.
    TMatrix pose = c.Camera;
    pose[12] = c.Object.x, pose[13] = c.Object.y, pose[14] = c.Object.z;
    AddQuad("quad", pose, 0.3f, {"green"});
    EXPECT_EQ(RenderFrame(), 1);
    EXPECT_EQ(At(c.Expected), kGreen) << c.Name;
    // ... and nowhere else: not at the mirror image, not at the centre.
    EXPECT_EQ(At({-c.Expected.x, -c.Expected.y, c.Expected.z}), kBlack) << c.Name;
    EXPECT_EQ(At({0, 0, 5}), kBlack) << c.Name;
  }
}

TEST_F(ScenePassTest, TexturesShowUprightAndUnmirrored) {
  AddCamera("camera", Pose({0, 0, 0}));
  // Rows bottom first, as GL takes them: the picture has red and yellow on
  // top, blue and green below, red and blue on the left.
  AddTexture("bricks.bmp", 2, 2, {kBlue, kGreen, kRed, kYellow});
  AddMaterial("bricks", kWhite, "bricks.bmp");
  AddQuad("wall", Pose({0, 0, 4}), 1.0f, {"bricks"});
  RenderFrame();
  EXPECT_EQ(At({-0.5f, 0.5f, 4}), kRed);
  EXPECT_EQ(At({0.5f, 0.5f, 4}), kYellow);
  EXPECT_EQ(At({-0.5f, -0.5f, 4}), kBlue);
  EXPECT_EQ(At({0.5f, -0.5f, 4}), kGreen);
}

TEST_F(ScenePassTest, MeshesDrawWithTheirMaterials) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddTexture("tiles.bmp", 1, 1, {kBlue});
  struct TMeshCase {
    const char* Name;
    std::vector<std::string> Materials;  // meshes of one quad, drawn in order
    TRgb Expected;
  };
  AddMaterial("green", kGreen);
  AddMaterial("red", kRed);
  AddMaterial("tinted tiles", {255, 0, 255}, "tiles.bmp");  // modulated: blue stays
  AddMaterial("missing texture", kYellow, "nowhere.bmp");
  const TMeshCase cases[] = {
      {"plain colours", {"green"}, kGreen},
      {"texture times colour", {"tinted tiles"}, kBlue},
      {"texture not in the store", {"missing texture"}, kYellow},
      // A mesh without a material keeps the state of the mesh before it.
      {"no material after red", {"red", "unknown"}, kRed},
      {"empty material after green", {"green", ""}, kGreen},
  };
  float x = -2.4f;
  for (const TMeshCase& c : cases) {
    AddQuad(c.Name, Pose({x, 0, 6}), 0.4f, c.Materials);
    x += 1.2f;
  }
  RenderFrame();
  x = -2.4f;
  for (const TMeshCase& c : cases) {
    EXPECT_EQ(At({x, 0, 6}), c.Expected) << c.Name;
    x += 1.2f;
  }
}

TEST_F(ScenePassTest, OnlyWholeTrianglesWithinTheVertexArrayAreDrawn) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("green", kGreen);
  TSceneObject& quad = AddQuad("quad", Pose({-1, 0, 5}), 0.5f, {});
  // 7 indices: the two triangles of the quad and one index more.
  const uint16_t seven[] = {0, 1, 2, 1, 3, 2, 3};
  const int mesh = quad.AddMesh(7);
  std::memcpy(quad.MeshIndices(mesh), seven, sizeof seven);
  quad.SetMeshMaterial(mesh, "green");
  // A list naming vertex 4 of 4 is left out; the GL would read past the
  // array.
  TSceneObject& broken = AddQuad("broken", Pose({1, 0, 5}), 0.5f, {});
  const uint16_t outside[] = {0, 1, 4};
  const int brokenMesh = broken.AddMesh(3);
  std::memcpy(broken.MeshIndices(brokenMesh), outside, sizeof outside);
  broken.SetMeshMaterial(brokenMesh, "green");
  // A largest index found at load is taken as it stands, no list scanned:
  // 4 leaves the list out, 2 draws it.
  const uint16_t inside[] = {0, 1, 2};
  for (const auto& [pose, largest] : {std::pair{Pose({0, 1.5f, 5}), 4}, std::pair{Pose({0, -1.5f, 5}), 2}}) {
    TSceneObject& loaded = AddQuad(largest == 4 ? "known4" : "known2", pose, 0.5f, {});
    const int loadedMesh = loaded.AddMesh(3);
    std::memcpy(loaded.MeshIndices(loadedMesh), inside, sizeof inside);
    loaded.SetMeshMaterial(loadedMesh, "green");
    loaded.GetMesh(loadedMesh)->LargestIndex = largest;
  }
  RenderFrame();
  EXPECT_EQ(At({-1.25f, 0.25f, 5}), kGreen);
  EXPECT_EQ(At({-0.75f, -0.25f, 5}), kGreen);
  EXPECT_EQ(At({1, 0.25f, 5}), kBlack);
  EXPECT_EQ(At({-0.25f, 1.75f, 5}), kBlack);
  EXPECT_EQ(At({-0.25f, -1.25f, 5}), kGreen);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ScenePassTest, OctreeLeavesShowUpToTenUnitsAheadOrAllWithDrawAll) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("near", kGreen);
  AddMaterial("far", kRed);
  AddMaterial("behind", kBlue);
  BuildOctree({{{-1.5f, 0, 5}, 0.5f, "near"}, {{4, 0, 15}, 1.0f, "far"}, {{0, 0, -5}, 1.0f, "behind"}});
  struct TFrameCase {
    int DrawAll;
    TRgb Near;
    TRgb Far;
    int Lists;
  };
  const TFrameCase frames[] = {{0, kGreen, kBlack, 1}, {1, kGreen, kRed, 3}, {0, kGreen, kBlack, 1}};
  for (const TFrameCase& f : frames) {
    DrawAllNodes = f.DrawAll;
    RenderFrame();
    EXPECT_EQ(At({-1.5f, 0, 5}), f.Near) << f.DrawAll;
    EXPECT_EQ(At({4, 0, 15}), f.Far) << f.DrawAll;
    EXPECT_EQ(App.Octree.DrawLists.Count, f.Lists) << f.DrawAll;
    EXPECT_EQ(App.Octree.Root->Children[2]->InView, f.DrawAll) << "behind";
  }
}

// Extra octrees go through the same pass after the first: culled to the
// view and its ten units, all of them with F3, and counted in the status
// text with the first one's lists.
TEST_F(ScenePassTest, ExtraOctreesAreCulledDrawnAndCountedAfterTheFirst) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("near", kGreen);
  AddMaterial("far", kRed);
  BuildOctree({{{-1.5f, 0, 5}, 0.5f, "near"}});
  for (const TLeafQuad& quad : {TLeafQuad{{1.5f, 0, 5}, 0.5f, "near"}, TLeafQuad{{6, 0, 15}, 1.0f, "far"}}) {
    App.ExtraOctrees.push_back(std::make_unique<TOctree>());
    App.ExtraOctrees.back()->Reset();
    BuildOctree({quad}, *App.ExtraOctrees.back());
  }
  for (int drawAll : {0, 1}) {
    DrawAllNodes = drawAll;
    RenderFrame();
    EXPECT_EQ(At({-1.5f, 0, 5}), kGreen) << drawAll;
    EXPECT_EQ(At({1.5f, 0, 5}), kGreen) << drawAll;
    EXPECT_EQ(At({6, 0, 15}), drawAll != 0 ? kRed : kBlack) << drawAll;
    TDrawCount count;
    App.ForEachOctree([&count](const TOctree& octree) { count.Add(octree.DrawLists); });
    EXPECT_EQ(count.Faces, drawAll != 0 ? 6 : 4) << drawAll;
    EXPECT_EQ(count.Lists, drawAll != 0 ? 3 : 2) << drawAll;
  }
}

// Visible objects wholly outside the view are left out of the frame, which
// stays the same as when every object is drawn: the material state a left
// out object's meshes would have left carries on to the next object.
TEST_F(ScenePassTest, ObjectsOutOfViewAreLeftOutAndTheFrameStaysTheSame) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("red", kRed);
  AddMaterial("green", kGreen);
  AddQuad("ahead", Pose({-1, 0, 5}), 0.5f, {"green"});
  AddQuad("behind", Pose({0, 0, -5}), 0.5f, {"green"});
  // Its vertices lie far off; its pose brings them into view.
  TSceneObject& moved = AddQuad("moved", Pose({0, 0, 0}), 0.5f, {"green"});
  auto* vertices = static_cast<float*>(moved.Vertices.Data);
  for (int v = 0; v < 4; ++v) vertices[v * kVertexFloats] += 100;
  moved.Matrix = Pose({-101, 1, 5});
  AddQuad("edge", Pose({2.6f, 0, 5}), 0.5f, {"green"});  // across the right edge of the view
  AddQuad("redBehind", Pose({0, 0, -8}), 0.5f, {"red"});
  AddQuad("noMaterial", Pose({1, -1, 5}), 0.5f, {""});  // drawn with the state left before it
  struct TFrameCase {
    int Cull;
    int DrawAll;
    int Culled;
  };
  std::vector<std::vector<TRgb>> pictures;
  for (const TFrameCase& c : {TFrameCase{1, 0, 2}, TFrameCase{0, 0, 0}, TFrameCase{1, 1, 0}}) {
    CullObjects = c.Cull;
    DrawAllNodes = c.DrawAll;
    RenderFrame();
    EXPECT_EQ(ObjectsCulled, c.Culled) << c.Cull << c.DrawAll;
    EXPECT_EQ(At({-1, 0, 5}), kGreen);
    EXPECT_EQ(At({-1, 1, 5}), kGreen) << "moved";
    EXPECT_EQ(At({2.3f, 0, 5}), kGreen) << "edge";
    EXPECT_EQ(At({1, -1, 5}), kRed) << "noMaterial";
    std::vector<TRgb> picture;
    for (int y = 0; y < kHeight; y += 8)
      for (int x = 0; x < kWidth; x += 8) picture.push_back(ReadPixel(x, y));
    pictures.push_back(picture);
  }
  CullObjects = 1;
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
}

// The octree's leaves for the joined-lists picture: each leaf one list per
// material, every box around the whole view.
using TLeafLists = std::vector<std::pair<std::string, std::vector<uint16_t>>>;

void InstallOctree(const std::vector<float>& vertices, const std::vector<TLeafLists>& leaves, int32_t largest) {
  App.Octree.Clear(0);
  auto* root = new TOctreeNode;
  for (size_t slot = 0; slot < leaves.size(); ++slot) {
    auto* leaf = new TOctreeNode;
    for (const auto& [material, indices] : leaves[slot]) {
      const int list = leaf->AddBuffer(static_cast<int>(indices.size() * 2), material.c_str(), 1);
      std::memcpy(static_cast<TMOOMSBuffer*>(leaf->Items[list])->Data, indices.data(), indices.size() * 2);
    }
    root->Children[slot] = leaf;
  }
  for (TOctreeNode* node : root->Children)
    if (node != nullptr) node->BoxMin[2] = 4, node->BoxMax[2] = 6;
  App.Octree.Root = root;
  App.Octree.VertexCount = static_cast<int32_t>(vertices.size() / kVertexFloats);
  App.Octree.Vertices = static_cast<float*>(std::malloc(vertices.size() * sizeof(float)));
  std::memcpy(App.Octree.Vertices, vertices.data(), vertices.size() * sizeof(float));
  App.Octree.LargestIndex = largest;
}

// A material's draw list is its leaves' lists joined in walk order, drawn in
// blocks of whole triangles: a triangle that spans two leaves' lists is
// drawn whole, a list longer than a block is drawn whole, a partial triangle
// at the end is left out, and a list with an index past the vertices (of a
// whole triangle) is not drawn at all. The frame is the one that drawing each joined list at once gives.
// Overlapping textured triangles in one plane show the order they are drawn
// in (the depth test passes equal depths).
TEST_F(ScenePassTest, OctreeListsDrawAsTheirLeavesJoinedInWalkOrder) {
  AddCamera("camera", Pose({0, 0, 0}));
  std::mt19937 random(28);
  std::vector<TRgb> texels(64 * 64);
  for (TRgb& texel : texels) texel = {int(random() % 256), int(random() % 256), int(random() % 256)};
  AddTexture("noise", 64, 64, texels);
  AddMaterial("grid", kWhite, "noise");
  AddMaterial("bad", kRed);
  AddMaterial("tail", kGreen);
  // A grid of 120 x 120 vertices at z = 5 with random texture coordinates,
  // then two quads nearer the camera.
  constexpr int kSide = 120;
  std::vector<float> vertices;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      vertices.insert(vertices.end(), {-2.5f + 5.0f * i / kSide, -2.0f + 4.0f * j / kSide, 5.0f,
                                       float(random() % 1000) / 1000, float(random() % 1000) / 1000});
  const auto quad = [&vertices](float x, float z) {
    const auto first = static_cast<uint16_t>(vertices.size() / kVertexFloats);
    for (float dy : {0.0f, 0.5f})
      for (float dx : {0.0f, 0.5f}) vertices.insert(vertices.end(), {x + dx, dy, z, 0, 0});
    return std::vector<uint16_t>{first, uint16_t(first + 1), uint16_t(first + 2),
                                 uint16_t(first + 1), uint16_t(first + 3), uint16_t(first + 2)};
  };
  const std::vector<uint16_t> badQuad = quad(-1, 4), tailQuad = quad(0.5f, 4.5f);
  const auto pastTheEnd = static_cast<uint16_t>(vertices.size() / kVertexFloats);
  // Random triangles of the grid, cut into leaf lists of counts that are no
  // multiples of 3, the first longer than a draw's block, the fourth
  // crossing a block's end.
  const int counts[] = {50002, 7, 2, 30000, 1, 9990, 5};
  std::vector<std::vector<uint16_t>> gridLists;
  std::vector<uint16_t> joined;
  for (int count : counts) {
    gridLists.emplace_back();
    for (int k = 0; k < count; ++k) gridLists.back().push_back(static_cast<uint16_t>(random() % (kSide * kSide)));
    joined.insert(joined.end(), gridLists.back().begin(), gridLists.back().end());
  }

  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "indices past the vertices, largest index unknown" : "largest index from the load");
    std::vector<TLeafLists> leaves;
    for (const auto& list : gridLists) leaves.push_back({{"grid", list}});
    // The tail's last index is a partial triangle's, past the end when
    // damaged: the quad before it is drawn all the same.
    std::vector<uint16_t> tail = tailQuad;
    tail.push_back(damaged ? pastTheEnd : 0);
    leaves[2].push_back({"tail", tail});
    if (damaged) {
      leaves[1].push_back({"bad", badQuad});
      leaves[5].push_back({"bad", {pastTheEnd, 0, 1}});
    }
    DrawAllNodes = 1;
    InstallOctree(vertices, leaves, damaged ? kLargestIndexUnknown : pastTheEnd - 1);
    RenderFrame();
    const std::vector<uint8_t> drawn = ReadFrame();
    EXPECT_EQ(static_cast<TDrawList*>(App.Octree.DrawLists.Items[0])->Ranges.size(), std::size(counts));

    InstallOctree(vertices, {{{"grid", joined}, {"tail", tailQuad}}}, pastTheEnd - 1);
    RenderFrame();
    EXPECT_EQ(At({0.75f, 0.25f, 4.5f}), kGreen);
    EXPECT_TRUE(drawn == ReadFrame());
  }
}

TEST_F(ScenePassTest, OctreeIsDrawnWithoutAnyVisibleObject) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("near", kGreen);
  BuildOctree({{{0, 0, 5}, 0.5f, "near"}});
  // The client arrays were never enabled by an object this frame.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  RenderFrame();
  EXPECT_EQ(At({0, 0, 5}), kGreen);
}

TEST_F(ScenePassTest, ProjectionIsKeptInTheCurrentCamera) {
  TCameraObject& camera = AddCamera("camera", Pose({0, 0, 0}));
  RenderFrame();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera.ProjMatrix[i], projection[i]) << i;
}

TEST_F(ScenePassTest, WithoutACurrentCameraOnlyTheOverlayIsDrawn) {
  AddCamera("camera", Pose({0, 0, 0}), false);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "gone");
  AddMaterial("green", kGreen);
  AddQuad("quad", Pose({0, 0, 5}), 1.0f, {"green"});
  EXPECT_EQ(RenderFrame(), 1);
  EXPECT_EQ(At({0, 0, 5}), kBlack);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(ScenePassTest, ToggleDelayCountsFramesUpToThirty) {
  AddCamera("camera", Pose({0, 0, 0}));
  const int cases[][2] = {{0, 0}, {1, 2}, {29, 30}, {30, 0}};
  for (const auto& c : cases) {
    ToggleDelay = c[0];
    RenderFrame();
    EXPECT_EQ(ToggleDelay, c[1]) << c[0];
  }
}

struct TLightCase {
  const char* Name;
  TMatrix Camera;
  TMatrix Light;
  float Position[4];   // in eye coordinates, as GL keeps it
  float Direction[3];  // in eye coordinates
};

TEST_F(ScenePassTest, LightsArePlacedInWorldCoordinatesEveryFrame) {
  // GL's eye space looks down -Z; the mirrored view keeps the camera's
  // right at +X.
  const TLightCase cases[] = {
      {"at the camera", Pose({0, 0, 0}), Pose({0, 0, 0}), {0, 0, 0, 1}, {0, 0, -1}},
      {"right and ahead", Pose({0, 0, 0}), Pose({1, 2, 3}, {1, 0, 0}), {1, 2, -3, 1}, {1, 0, 0}},
      {"camera moved", Pose({0, 0, -2}), Pose({1, 2, 3}, {0, -1, 0}, {0, 0, 1}), {1, 2, -5, 1}, {0, -1, 0}},
      {"camera turned", Pose({0, 0, 0}, {1, 0, 0}), Pose({4, 0, 0}, {0, 0, 1}), {0, 0, -4, 1}, {-1, 0, 0}},
  };
  for (const TLightCase& c : cases) {
    ResetSceneRegistry();
    PrepareFrame();
    AddCamera("camera", c.Camera);
    const int index = App.AddObject(App.Objects, LightPrototype, "lamp");
    auto& light = *static_cast<TLightObject*>(App.Objects.Items[index]);
    light.LightNumber = 1;
    light.Matrix = c.Light;
    RenderFrame();
    GLfloat position[4], direction[3];
    glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(position[i], c.Position[i], 1e-5) << c.Name << " position " << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], c.Direction[i], 1e-5) << c.Name << " direction " << i;
    GLint localViewer = 0;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
    EXPECT_EQ(localViewer, 1);
  }
}

TEST_F(ScenePassTest, LightsWithoutAGLLightAreLeftAlone) {
  AddCamera("camera", Pose({0, 0, 0}));
  for (int number : {-1, 8, 1000}) {
    const int index = App.AddObject(App.Objects, LightPrototype, nullptr);
    static_cast<TLightObject*>(App.Objects.Items[index])->LightNumber = number;
  }
  RenderFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- The overlay line ---------------------------------------------------------

// The rightmost lit pixel of the overlay line (-1 when none), and how many
// lit pixels there are, in the band at the top of the view.
struct TLine {
  int Right = -1;
  int Lit = 0;
};
TLine OverlayLine() {
  std::vector<uint8_t> band(kWidth * 40 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, kHeight - 40, kWidth, 40, GL_RGB, GL_UNSIGNED_BYTE, band.data());
  TLine line;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &band[(y * kWidth + x) * 3];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
        ++line.Lit;
        if (x > line.Right) line.Right = x;
      }
    }
  return line;
}

TEST_F(ScenePassTest, OverlayShowsTheFrameRateAndOneStatusTextPerObject) {
  BuildOverlayFont();
  ASSERT_NE(FontBase, 0u) << "no font on this machine";
  AddCamera("camera", Pose({0, 0, 0}));
  FramesPerSecond = 59.5f;

  ShowOverlay = 0;
  RenderFrame();
  EXPECT_EQ(OverlayLine().Lit, 0);

  ShowOverlay = 1;
  RenderFrame();
  const TLine fpsOnly = OverlayLine();
  EXPECT_GT(fpsOnly.Lit, 0);
  EXPECT_LT(fpsOnly.Right, kWidth / 3);  // "FPS:   59.50" starts at the left

  // An object adds the status text after the frame rate on the same line.
  AddQuad("far away", Pose({0, 0, 90}), 0.1f, {});
  RenderFrame();
  const TLine withStatus = OverlayLine();
  EXPECT_GT(withStatus.Right, fpsOnly.Right + 200);
  FramesPerSecond = 0;
}

TEST_F(ScenePassTest, OverlayWithoutAFontDrawsNothing) {
  FontBase = 0;
  AddCamera("camera", Pose({0, 0, 0}));
  ShowOverlay = 1;
  RenderFrame();
  EXPECT_EQ(OverlayLine().Lit, 0);
}

}  // namespace

namespace {

TEST_F(ScenePassTest, AFrameShowsTheAnimationStepItMade) {
  LoadScene(TSceneSource::Empty());
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("green", kGreen);
  TSceneObject& quad = AddQuad("slider", Pose({-1, 0, 5}), 0.3f, {"green"});
  // Two units to the right over two frames.
  AddAnimKey(quad, 0, IdentityMatrix());
  AddAnimKey(quad, 2, KeyDelta({0, 1, 0}, 0, {2, 0, 0}));
  quad.NumFrames = 2;
  quad.AnimWS = 1;
  RenderFrame();
  const TVector3 moved = TranslationOf(quad.Matrix);
  ASSERT_GT(moved.x, -0.3f) << "the animation did not step";
  EXPECT_EQ(At(moved), kGreen);
  EXPECT_EQ(At({-1, 0, 5}), kBlack);
}

}  // namespace

namespace {

TEST_F(ScenePassTest, PrintedTextAdvancesTheRasterPositionByItsGlyphs) {
  BuildOverlayFont();
  ASSERT_NE(FontBase, 0u) << "no font on this machine";
  struct TPrintCase {
    const char* Name;
    const char* Text;
    bool Draws;
    bool Advances;
  };
  const TPrintCase cases[] = {
      {"letters", "FPS", true, true},
      {"blanks only move on", "   ", false, true},
      {"codes outside the font", "\x01\x1f\x80\xff", false, false},
      {"null format", nullptr, false, false},
  };
  for (const TPrintCase& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    glRasterPos2f(-0.52f, 0.38f);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    if (c.Text != nullptr)
      PrintOverlay("%s", c.Text);
    else
      PrintOverlay(nullptr);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    EXPECT_EQ(OverlayLine().Lit > 0, c.Draws) << c.Name;
    EXPECT_EQ(after[0] > before[0], c.Advances) << c.Name;
    EXPECT_EQ(after[1], before[1]) << c.Name;
  }
}

}  // namespace

namespace {

// A raster position at (x, y) window pixels off the middle of the view: set
// inside, then moved by an empty bitmap, which keeps it valid anywhere.
void RasterAt(float x, float y) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glRasterPos2f(0, 0);
  GLfloat middle[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, middle);
  glBitmap(0, 0, 0, 0, x - middle[0], y - middle[1], nullptr);
}

// Text that runs off the window, starts left of it, or lies above, below or
// across its edges draws exactly the pixels that calling every glyph's list
// draws, and leaves the raster position where those calls leave it.
TEST_F(ScenePassTest, PrintLeavesOutOnlyGlyphsThatCannotShow) {
  BuildOverlayFont();
  ASSERT_NE(FontBase, 0u) << "no font on this machine";
  const std::string status = "Pos: x: -12.345 y: 0.500 z: 7.000 (rendering 1234 faces,3 materials)";
  struct TPlaceCase {
    const char* Name;
    float X, Y;
    int Repeats;
  };
  const TPlaceCase cases[] = {
      {"inside, then past the right edge", 20.3f, 450.6f, 6},
      {"from far left into the view", -700.7f, 200.2f, 2},
      {"across the left edge", -13.5f, 100.0f, 1},
      {"across the top edge", 30.0f, kHeight - 6.5f, 1},
      {"across the bottom edge", 30.0f, 2.25f, 1},
      {"above the window", 10.0f, kHeight + 3.0f, 2},
      {"below the window", 10.0f, -20.0f, 2},
      {"right of the window", kWidth + 0.5f, 50.0f, 1},
  };
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  for (const TPlaceCase& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RasterAt(c.X, c.Y);
    glPushAttrib(GL_LIST_BIT);
    glListBase(FontBase - 32);
    for (int r = 0; r < c.Repeats; ++r) glCallLists(static_cast<GLsizei>(status.size()), GL_UNSIGNED_BYTE, status.data());
    glPopAttrib();
    GLfloat expectedEnd[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, expectedEnd);
    const std::vector<uint8_t> expected = ReadFrame();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RasterAt(c.X, c.Y);
    for (int r = 0; r < c.Repeats; ++r) PrintOverlay("%s", status.c_str());
    GLfloat end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    EXPECT_TRUE(ReadFrame() == expected) << c.Name;
    EXPECT_FLOAT_EQ(end[0], expectedEnd[0]) << c.Name;
    EXPECT_EQ(end[1], expectedEnd[1]) << c.Name;
  }
  glEnable(GL_TEXTURE_2D);
}

bool Lit(const std::vector<uint8_t>& frame) {
  return std::any_of(frame.begin(), frame.end(), [](uint8_t value) { return value != 0; });
}

// RasterAt, then the step left to (x, y) exactly: that step is tiny, and a
// float that close to x moves onto it exactly. False when it does not land.
bool RasterExactlyAt(float x, float y) {
  RasterAt(x, y);
  GLfloat at[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
  glBitmap(0, 0, 0, 0, x - at[0], y - at[1], nullptr);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
  return at[0] == x && at[1] == y;
}

// What each glyph's own list draws, code by code, with the codes the
// overlay has no glyph for skipped.
void CallEveryGlyphList(const std::string& text) {
  std::string codes;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 128) codes += c;
  glPushAttrib(GL_LIST_BIT);
  glListBase(FontBase - 32);
  glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}

// Printed lines draw exactly the pixels of the glyphs' own lists and leave
// the raster position on the very same float, wherever the position's
// fraction puts the glyphs, whatever the pixel-unpack state, with glyphs
// that reach into their neighbours' cells, under blending and depth test,
// and when the lines drawn change from one print to the next.
TEST_F(ScenePassTest, PrintDrawsExactlyWhatTheGlyphListsDraw) {
  BuildOverlayFont();
  ASSERT_NE(FontBase, 0u) << "no font on this machine";
  enum class TState { Plain, Blend, OddUnpack, DepthTest };
  struct TLineCase {
    const char* Name;
    float X, Y;
    TState State;
    std::vector<std::string> Lines;  // printed one after the other
  };
  const std::string status = "Pos: x: -12.345 y: 0.500 z: 7.000 (rendering 1234 faces,3 materials)";
  // Glyphs whose bitmaps reach past their cells (into the neighbours' bytes
  // at least).
  const std::string crowded = "__//\\ffjjyjVAWAvwTjLTf_j|_";
  // More distinct lines than a few, each again later.
  std::vector<std::string> many;
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < 7; ++n) many.push_back("FPS: " + std::to_string(100 * n + 17) + ".25 " + std::string(n, 'W'));
  const TLineCase cases[] = {
      {"whole-pixel position", 40.0f, 300.0f, TState::Plain, {status}},
      {"half-pixel position", 40.5f, 300.5f, TState::Plain, {status}},
      {"just below a whole pixel", 40.9999f, 300.0f, TState::Plain, {status}},
      {"just above a whole pixel", 41.0001f, 299.0001f, TState::Plain, {status}},
      // Closer below a whole pixel than GL's bias may reach at small x, yet
      // not once rounded at the line's larger x, or the other way round.
      {"below a whole pixel by about a bias", 40.99989f, 300.0f, TState::Plain, {status}},
      {"below a whole pixel by about a bias, further", 320.99991f, 300.0f, TState::Plain, {status}},
      {"y just below a whole pixel", 12.25f, 200.99999f, TState::Plain, {status}},
      {"negative fraction across the left edge", -3.25f, 60.75f, TState::Plain, {status}},
      {"glyphs reaching past their cells", 10.3f, 120.6f, TState::Plain, {crowded}},
      {"glyphs reaching past their cells, blended", 10.3f, 120.6f, TState::Blend, {crowded, crowded}},
      {"blended without overlaps", 10.3f, 120.6f, TState::Blend, {status}},
      {"odd unpack state", 33.7f, 250.2f, TState::OddUnpack, {status, crowded}},
      {"depth test", 33.7f, 250.2f, TState::DepthTest, {crowded, status}},
      {"spaces and codes without a glyph", 20.5f, 400.5f, TState::Plain, {"  \t\x80 a\x7f b \xff", "   "}},
      {"changing lines", 5.6f, 20.4f, TState::Plain, many},
  };
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  for (const TLineCase& c : cases) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glColor4f(1, 1, 1, 1);
    if (c.State == TState::Blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glColor4f(0.2f, 0.6f, 0.3f, 0.5f);
    } else if (c.State == TState::OddUnpack) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
      glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    } else if (c.State == TState::DepthTest) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(RasterExactlyAt(c.X, c.Y)) << c.Name;
    for (const std::string& line : c.Lines) CallEveryGlyphList(line);
    GLfloat expectedEnd[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, expectedEnd);
    const std::vector<uint8_t> expected = ReadFrame();
    ASSERT_TRUE(Lit(expected)) << c.Name;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(RasterExactlyAt(c.X, c.Y)) << c.Name;
    for (const std::string& line : c.Lines) PrintOverlay("%s", line.c_str());
    GLfloat end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_TRUE(ReadFrame() == expected) << c.Name;
    EXPECT_EQ(end[0], expectedEnd[0]) << c.Name;
    EXPECT_EQ(end[1], expectedEnd[1]) << c.Name;
    EXPECT_EQ(alignment, c.State == TState::OddUnpack ? 8 : 4) << c.Name << ": the unpack state is kept";
    glPopClientAttrib();
    glPopAttrib();
  }
  glEnable(GL_TEXTURE_2D);
}

// A fed font whose glyphs overlap their neighbours, one moving the raster
// position back and one with stray bits past its rows' width: under
// blending a pixel two glyphs set is blended twice, as the glyphs' own
// lists do, and the stray bits never show.
TEST_F(ScenePassTest, PrintDrawsOverlappingGlyphsAsTheirListsDo) {
  std::vector<Platform::TGlyphBitmap> glyphs(Platform::kOverlayGlyphCount);
  const auto glyph = [&glyphs](char code, int width, int height, int originX, int advance, uint8_t rowByte) {
    Platform::TGlyphBitmap& g = glyphs[code - Platform::kOverlayFirstCode];
    g = {width, height, originX, 0, advance, {}};
    g.Rows.assign(static_cast<size_t>((width + 7) / 8) * height, rowByte);
  };
  glyph(' ', 1, 1, 0, 4, 0);      // blank, as a face renders its space
  glyph('A', 8, 6, 0, 5, 0xFF);   // a block wider than its advance
  glyph('B', 3, 6, -1, 4, 0xFF);  // three columns, five stray bits a row
  glyph('C', 4, 3, 0, -2, 0xF0);  // moves the raster position back
  glyph('D', 12, 2, 2, 9, 0xAA);  // two bytes a row, reaching left
  glyph('G', 12, 1, 0, 4, 0x10);  // columns 3 and 11
  glyph('H', 8, 1, 0, 8, 0x01);   // column 7: after a G, on its column 11
  Platform::FeedOverlayGlyphs(&glyphs);
  BuildOverlayFont();
  Platform::FeedOverlayGlyphs(nullptr);
  ASSERT_NE(FontBase, 0u);
  struct TFedCase {
    const char* Text;
    bool Blend;
  };
  const TFedCase cases[] = {
      {"AAAB A", false}, {"AAAB A", true}, {"BBB BDB", true}, {"ACACA", false},
      {"ACACA", true},   {"DDAD", true},   {"BDDB", false},  {"CCA", false},
      {"CCA", true},     {"GH", true},
  };
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  for (const TFedCase& c : cases) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (c.Blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glColor3f(0.25f, 0.5f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(RasterExactlyAt(100.25f, 200.5f));
    CallEveryGlyphList(c.Text);
    GLfloat expectedEnd[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, expectedEnd);
    const std::vector<uint8_t> expected = ReadFrame();
    ASSERT_TRUE(Lit(expected)) << c.Text;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(RasterExactlyAt(100.25f, 200.5f));
    PrintOverlay("%s", c.Text);
    GLfloat end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    EXPECT_TRUE(ReadFrame() == expected) << c.Text << (c.Blend ? " blended" : "");
    EXPECT_EQ(end[0], expectedEnd[0]) << c.Text;
    glPopAttrib();
  }
  glEnable(GL_TEXTURE_2D);
}

// A line of just over 2,048 pixels, fully shown in a viewport wider than
// the window, starting left of it so that it ends just short of 2,048: the
// line's length then lies past a float binade its end does not reach, and
// moving the raster position by that length in one float addition would
// miss the float that glyph-by-glyph advancing reaches.
TEST_F(ScenePassTest, ALongLineEndsOnTheFloatItsGlyphsEndOn) {
  BuildOverlayFont();
  ASSERT_NE(FontBase, 0u) << "no font on this machine";
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  glViewport(0, 0, 4000, kHeight);
  // Each glyph's advance, read from the raster position its list moves.
  const std::string wide = "WMmw@%";
  float advances[128] = {};
  for (const char c : wide + ".") {
    RasterAt(0, 100);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    CallEveryGlyphList(std::string(1, c));
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    advances[static_cast<int>(c)] = after[0] - before[0];
    ASSERT_GT(advances[static_cast<int>(c)], 0) << c;
  }
  std::string text;
  float length = 0;
  while (length < 2040) {
    text += wide[text.size() % wide.size()];
    length += advances[static_cast<int>(text.back())];
  }
  while (length <= 2048) {
    text += '.';
    length += advances[static_cast<int>('.')];
  }
  ASSERT_LT(length, 2048 + 12);
  // Starts with a fraction well inside a pixel, the first glyph showing.
  float start = 0;
  for (float x = 2048 - length - 0.01f; x > -12 && start == 0; x -= 0.000173f) {
    const float fraction = x - std::floor(x);
    if (fraction < 0.1f || fraction > 0.9f) continue;
    float end = x;
    for (const char c : text) end += advances[static_cast<int>(c)];
    if (x + (end - x) != end) start = x;
  }
  ASSERT_NE(start, 0.0f) << "no start found";

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(RasterExactlyAt(start, 100.5f));
  CallEveryGlyphList(text);
  GLfloat expectedEnd[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, expectedEnd);
  const std::vector<uint8_t> expected = ReadFrame();
  ASSERT_TRUE(Lit(expected));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(RasterExactlyAt(start, 100.5f));
  PrintOverlay("%s", text.c_str());
  GLfloat end[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
  EXPECT_EQ(end[0], expectedEnd[0]);
  EXPECT_TRUE(ReadFrame() == expected);
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_TEXTURE_2D);
}

}  // namespace
