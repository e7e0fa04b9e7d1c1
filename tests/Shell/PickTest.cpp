// The left button: the pixel under the cursor names the object that gets the
// click trigger, and the click's events run.
#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Platform/Platform.h"
#include "SceneBehaviour.h"
#include "Shell/Shell.h"
#include "ShellScene.h"
#include "TestSupport.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Platform;

namespace {

class PickTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    DeliverAll();
    Recorder = std::make_unique<TTriggerRecorder>();  // after the reset, which removes observers
  }
  void TearDown() override {
    Recorder.reset();
    ShellWindowTest::TearDown();
  }
  void DeliverAll() {
    // Delivering may post further messages: those are taken as well.
    for (auto waiting = TakeAllMessages(); !waiting.empty(); waiting = TakeAllMessages()) {
      for (const TMessage& message : waiting) {
        if (message.Message != WM_QUIT) DeliverMessage(message);
        Taken.push_back(message);
      }
    }
  }
  void Click(int x, int y) {
    InjectClick(MainWindow, x, y);
    DeliverAll();
  }
  // A square facing the camera, centred on its axis at distance z.
  TSceneObject& AddSquare(const char* id, float halfSize, float z) {
    TSceneObject& square = AddSceneObject(id);
    square.Matrix = PoseMatrix({0, 1, 0}, 0, {0, 0, z});
    auto* vertices = static_cast<float*>(square.AllocVertices(4));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      float* v = vertices + i * 5;
      v[0] = corners[i][0] * halfSize;
      v[1] = corners[i][1] * halfSize;
      v[2] = v[3] = v[4] = 0;
    }
    const int mesh = square.AddMesh(6);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::copy(indices, indices + 6, square.MeshIndices(mesh));
    return square;
  }
  std::vector<TMessage> Taken;
  std::unique_ptr<TTriggerRecorder> Recorder;
  TTriggerRecorder& Triggers() { return *Recorder; }
};

// Half the height of the square on the screen, in pixels, for a 45-degree
// view 480 pixels high.
float HalfPixels(float halfSize, float z) {
  return halfSize / z * 240.0f / std::tan(22.5f * 3.14159265f / 180.0f);
}

}  // namespace

// The pixel read is the one under the cursor: near every edge of the square
// a click just inside hits it and one just outside misses, also at the top
// edge, where a reading 18 pixels off would miss.
TEST_F(PickTest, ClickHitsExactlyWhatLiesUnderTheCursor) {
  AddSquare("square", 0.5f, 5.0f);
  const int half = static_cast<int>(HalfPixels(0.5f, 5.0f));  // 57
  struct TCase {
    int X, Y;
    bool Hit;
  };
  const TCase cases[] = {
      {320, 240, true},
      {320, 240 - half + 4, true}, {320, 240 - half - 4, false},  // top edge
      {320, 240 + half - 4, true}, {320, 240 + half + 4, false},  // bottom edge
      {320 - half + 4, 240, true}, {320 - half - 4, 240, false},  // left edge
      {320 + half - 4, 240, true}, {320 + half + 4, 240, false},  // right edge
      {5, 5, false},                                              // background
      {-3, 240, false}, {320, 480, false}, {700, 10, false},      // outside the client area
  };
  for (const TCase& c : cases) {
    Triggers().Clear();
    Click(c.X, c.Y);
    if (c.Hit) {
      EXPECT_EQ(Triggers().Sent(), (std::vector<TSentTrigger>{{"square", "EEXECUTE_LEFTCLICK"}})) << c.X << "," << c.Y;
    } else {
      EXPECT_TRUE(Triggers().Sent().empty()) << c.X << "," << c.Y;
    }
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(PickTest, NearestOfTwoOverlappingObjectsWins) {
  AddSquare("far", 1.0f, 8.0f);
  AddSquare("near", 0.2f, 4.0f);
  Click(320, 240);
  Click(320, 240 - static_cast<int>(HalfPixels(1.0f, 8.0f)) + 4);  // only the far one there
  EXPECT_EQ(Triggers().Sent(),
            (std::vector<TSentTrigger>{{"near", "EEXECUTE_LEFTCLICK"}, {"far", "EEXECUTE_LEFTCLICK"}}));
}

// Blue is the store index plus one, modulo 256: index 255 cannot be picked
// and index 256 is picked as index 0 (the camera here).
TEST_F(PickTest, PickColoursWrapAfter255Objects) {
  while (App.Objects.Count < 255) App.AddObject(App.Objects, VisibleObjectPrototype, nullptr);
  AddSquare("index 255", 0.5f, 5.0f);
  Click(320, 240);
  EXPECT_TRUE(Triggers().Sent().empty());
  AddSquare("index 256", 0.5f, 4.0f);
  Click(320, 240);
  EXPECT_EQ(Triggers().Sent(), (std::vector<TSentTrigger>{{"11", "EEXECUTE_LEFTCLICK"}}));
}

TEST_F(PickTest, ClickWithoutCameraReportsAndQuits) {
  AddSquare("square", 0.5f, 5.0f);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "gone");
  App.Objects.Remove(0);  // the camera
  Taken.clear();
  Click(320, 240);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Neni definovana aktualni kamera! OK pro vyhledani.",
                                                      "Ve scene nebyla nalezena zadna kamera. To je konec.."}));
  EXPECT_TRUE(Triggers().Sent().empty());
  ASSERT_FALSE(Taken.empty());
  EXPECT_EQ(Taken.back().Message, WM_QUIT);
  EXPECT_EQ(Taken.back().WParam, 1u) << "the scene cannot be shown: exit code 1";
}

// A click that plays the object's animation: it moves one frame at once,
// then one more with every frame drawn.
TEST_F(PickTest, ClickedObjectPlaysItsAnimation) {
  TSceneObject& door = AddSquare("door", 0.5f, 5.0f);
  AddAnimKey(door, 0, IdentityMatrix());
  AddAnimKey(door, 10, KeyDelta({0, 1, 0}, 0, {1, 0, 0}));
  door.NumFrames = 10;
  AddObjectEvent(door, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "door");
  Click(320, 240);
  EXPECT_EQ(door.CurFrame, 1);
  const float afterClick = door.GetPosition().x;
  EXPECT_GT(afterClick, 0.0f);
  RunOptions.FrameLimit = 3;
  RunMainLoop();
  TSceneObject* moved = App.FindObject("door");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->CurFrame, 4);
  EXPECT_GT(moved->GetPosition().x, afterClick);
}
