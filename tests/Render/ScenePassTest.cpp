// The frame drawn by RenderFrame on the offscreen GL context, read back.
#include "Core/Application.h"
#include "Overlay.h"
#include "RenderScene.h"
#include "SceneBehaviour.h"

#include "TestSupport.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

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
    EXPECT_EQ(App.RenderFrame(), 1);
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
  App.RenderFrame();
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
  App.RenderFrame();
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
  App.RenderFrame();
  EXPECT_EQ(At({-1.25f, 0.25f, 5}), kGreen);
  EXPECT_EQ(At({-0.75f, -0.25f, 5}), kGreen);
  EXPECT_EQ(At({1, 0.25f, 5}), kBlack);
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
    App.RenderFrame();
    EXPECT_EQ(At({-1.5f, 0, 5}), f.Near) << f.DrawAll;
    EXPECT_EQ(At({4, 0, 15}), f.Far) << f.DrawAll;
    EXPECT_EQ(App.Octree.DrawLists.Count, f.Lists) << f.DrawAll;
    EXPECT_EQ(App.Octree.Root->Children[2]->InView, f.DrawAll) << "behind";
  }
}

TEST_F(ScenePassTest, OctreeIsDrawnWithoutAnyVisibleObject) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("near", kGreen);
  BuildOctree({{{0, 0, 5}, 0.5f, "near"}});
  // The client arrays were never enabled by an object this frame.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  App.RenderFrame();
  EXPECT_EQ(At({0, 0, 5}), kGreen);
}

TEST_F(ScenePassTest, ProjectionIsKeptInTheCurrentCamera) {
  TCameraObject& camera = AddCamera("camera", Pose({0, 0, 0}));
  App.RenderFrame();
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera.ProjMatrix[i], projection[i]) << i;
}

TEST_F(ScenePassTest, WithoutACurrentCameraOnlyTheOverlayIsDrawn) {
  AddCamera("camera", Pose({0, 0, 0}), false);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "gone");
  AddMaterial("green", kGreen);
  AddQuad("quad", Pose({0, 0, 5}), 1.0f, {"green"});
  EXPECT_EQ(App.RenderFrame(), 1);
  EXPECT_EQ(At({0, 0, 5}), kBlack);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(ScenePassTest, ToggleDelayCountsFramesUpToThirty) {
  AddCamera("camera", Pose({0, 0, 0}));
  const int cases[][2] = {{0, 0}, {1, 2}, {29, 30}, {30, 0}};
  for (const auto& c : cases) {
    ToggleDelay = c[0];
    App.RenderFrame();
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
    App.RenderFrame();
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
  App.RenderFrame();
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
  ASSERT_NE(App.FontBase, 0u) << "no font on this machine";
  AddCamera("camera", Pose({0, 0, 0}));
  FramesPerSecond = 59.5f;

  ShowOverlay = 0;
  App.RenderFrame();
  EXPECT_EQ(OverlayLine().Lit, 0);

  ShowOverlay = 1;
  App.RenderFrame();
  const TLine fpsOnly = OverlayLine();
  EXPECT_GT(fpsOnly.Lit, 0);
  EXPECT_LT(fpsOnly.Right, kWidth / 3);  // "FPS:   59.50" starts at the left

  // An object adds the status text after the frame rate on the same line.
  AddQuad("far away", Pose({0, 0, 90}), 0.1f, {});
  App.RenderFrame();
  const TLine withStatus = OverlayLine();
  EXPECT_GT(withStatus.Right, fpsOnly.Right + 200);
  FramesPerSecond = 0;
}

TEST_F(ScenePassTest, OverlayWithoutAFontDrawsNothing) {
  App.FontBase = 0;
  AddCamera("camera", Pose({0, 0, 0}));
  ShowOverlay = 1;
  App.RenderFrame();
  EXPECT_EQ(OverlayLine().Lit, 0);
}

}  // namespace

namespace {

TEST_F(ScenePassTest, AFrameShowsTheAnimationStepItMade) {
  PrepareSceneLoad();
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("green", kGreen);
  TSceneObject& quad = AddQuad("slider", Pose({-1, 0, 5}), 0.3f, {"green"});
  // Two units to the right over two frames.
  AddAnimKey(quad, 0, IdentityMatrix());
  AddAnimKey(quad, 2, KeyDelta({0, 1, 0}, 0, {2, 0, 0}));
  quad.NumFrames = 2;
  quad.AnimWS = 1;
  App.RenderFrame();
  const TVector3 moved = TranslationOf(quad.Matrix);
  ASSERT_GT(moved.x, -0.3f) << "the animation did not step";
  EXPECT_EQ(At(moved), kGreen);
  EXPECT_EQ(At({-1, 0, 5}), kBlack);
}

}  // namespace

namespace {

TEST_F(ScenePassTest, PrintedTextAdvancesTheRasterPositionByItsGlyphs) {
  BuildOverlayFont();
  ASSERT_NE(App.FontBase, 0u) << "no font on this machine";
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

std::vector<uint8_t> WholeFrame() {
  std::vector<uint8_t> pixels(kWidth * kHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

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
  ASSERT_NE(App.FontBase, 0u) << "no font on this machine";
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
    glListBase(App.FontBase - 32);
    for (int r = 0; r < c.Repeats; ++r) glCallLists(static_cast<GLsizei>(status.size()), GL_UNSIGNED_BYTE, status.data());
    glPopAttrib();
    GLfloat expectedEnd[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, expectedEnd);
    const std::vector<uint8_t> expected = WholeFrame();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RasterAt(c.X, c.Y);
    for (int r = 0; r < c.Repeats; ++r) PrintOverlay("%s", status.c_str());
    GLfloat end[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, end);
    EXPECT_TRUE(WholeFrame() == expected) << c.Name;
    EXPECT_FLOAT_EQ(end[0], expectedEnd[0]) << c.Name;
    EXPECT_EQ(end[1], expectedEnd[1]) << c.Name;
  }
  glEnable(GL_TEXTURE_2D);
}

}  // namespace
