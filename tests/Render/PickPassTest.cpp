// The pick image: every visible object in the flat blue of its store index.
#include "Core/Application.h"
#include "RenderScene.h"

#include "Render/Render.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace RenderScene;

namespace {

class PickPassTest : public GLWindowTest {
 protected:
  void SetUp() override {
    GLWindowTest::SetUp();
    PrepareFrame();
  }
  // The result depends on view.z as well: the same x and y land nearer the middle of the picture
  // the farther ahead the point lies.
  TRgb At(TVector3 view) {
    const auto p = ScreenOf(view);
    return ReadPixel(p[0], p[1]);
  }
  // Pads the store with objects without geometry up to index count - 1.
  void FillTo(int count) {
    while (App.Objects.Count < count) App.AddObject(App.Objects, VisibleObjectPrototype, nullptr);
  }
};

// The blue is (index + 1) mod 256: index 1 gives 2, 254 gives 255, and 300 gives 301 - 256 = 45.
// Index 255 wraps to 0, the same black as the background.
TEST_F(PickPassTest, BlueNamesTheStoreIndexWrappingAt256) {
  struct TPickCase {
    int Index;
    int Blue;
  };
  // The camera is index 0: cameras and lights count, but are not drawn.
  const TPickCase cases[] = {{1, 2}, {2, 3}, {254, 255}, {255, 0}, {256, 1}, {300, 45}};
  AddCamera("camera", Pose({0, 0, 0}));
  AddTexture("tiles.bmp", 1, 1, {{200, 10, 10}});
  AddMaterial("tiles", {255, 255, 255}, "tiles.bmp");
  float x = -2.5f;
  for (const TPickCase& c : cases) {
    // Padding up to c.Index makes the quad added below take exactly that index. The store only
    // grows here, so the cases must stay in ascending order; for the first one the camera alone
    // already makes the count 1.
    FillTo(c.Index);
    ASSERT_EQ(App.Objects.Count, c.Index);
    // Materials and textures play no part in the pick colour.
    AddQuad(("object " + std::to_string(c.Index)).c_str(), Pose({x, 0, 6}), 0.4f, {"tiles"});
    x += 1.0f;
  }
  EXPECT_EQ(RenderPickPass(), 1);
  x = -2.5f;
  for (const TPickCase& c : cases) {
    EXPECT_EQ(At({x, 0, 6}), (TRgb{0, 0, c.Blue})) << c.Index;
    x += 1.0f;
  }
  EXPECT_EQ(At({0, 2, 6}), kBlack);  // background
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(PickPassTest, TheNearestObjectWins) {
  // Both store orders are tried, so the winner must come from depth and not from which object was
  // added last.
  for (bool nearFirst : {true, false}) {
    ResetSceneRegistry();
    PrepareFrame();
    AddCamera("camera", Pose({0, 0, 0}));
    const TMatrix nearPose = Pose({0, 0, 4});
    const TMatrix farPose = Pose({0.5f, 0, 6});
    AddQuad("first", nearFirst ? nearPose : farPose, 1.0f, {""});
    AddQuad("second", nearFirst ? farPose : nearPose, 1.0f, {""});
    RenderPickPass();
    const int nearBlue = nearFirst ? 2 : 3;
    // The middle of the picture lies inside both quads: the near one spans x from -1 to 1, the far
    // one from -0.5 to 1.5.
    EXPECT_EQ(At({0, 0, 5}), (TRgb{0, 0, nearBlue})) << nearFirst;
  }
}

TEST_F(PickPassTest, OctreeGeometryIsNotInThePickImage) {
  AddCamera("camera", Pose({0, 0, 0}));
  AddMaterial("wall", {255, 255, 255});
  // The wall stands at z = 3 across the line of sight to the quad at z = 6, so it would hide the
  // quad if the pass drew it.
  BuildOctree({{{0, 0, 3}, 2.0f, "wall"}});
  AddQuad("behind the wall", Pose({0, 0, 6}), 0.5f, {""});
  EXPECT_EQ(RenderPickPass(), 1);
  EXPECT_EQ(At({0, 0, 6}), (TRgb{0, 0, 2}));
}

TEST_F(PickPassTest, AMissingCameraIsChosenAgainOrEndsTheProgram) {
  AddCamera("camera", Pose({0, 0, 0}), false);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "gone");
  AddQuad("quad", Pose({0, 0, 5}), 0.5f, {""});
  EXPECT_EQ(RenderPickPass(), 1);
  EXPECT_EQ(std::string(App.CurrentCamera), "camera");
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Neni definovana aktualni kamera! OK pro vyhledani."});
  EXPECT_EQ(At({0, 0, 5}), (TRgb{0, 0, 2}));

  Boxes.Clear();
  // Index 0 is the camera, so now the name set below matches nothing and the search for another
  // camera fails as well.
  App.Objects.Remove(0);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "camera");
  EXPECT_EQ(RenderPickPass(), 0);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Neni definovana aktualni kamera! OK pro vyhledani.",
                                                     "Ve scene nebyla nalezena zadna kamera. To je konec.."}));
  bool quit = false;
  for (const Platform::TMessage& message : TakeAllMessages()) quit = quit || message.Message == Platform::WM_QUIT;
  EXPECT_TRUE(quit);
}

}  // namespace
