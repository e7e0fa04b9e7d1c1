// Keyboard navigation of the current camera, and the check that a current
// camera exists.
#include "Core/Application.h"
#include "Core/Camera.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "SceneBehaviour.h"
#include "Shell/Keyboard.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace KeyCode;

// These tests drive NavigateCamera with key states written straight into KeyboardState and compare
// the camera's axes and position with values worked out from its pose before the frame. Steps
// follow the camera's own axes, and a turn rotates two of those axes while the camera stays in
// place. App.CurrentCamera names the object that moves, so a test has to set it as well as add the
// object. The last part checks CheckCurrentCamera, which picks a replacement when that name finds
// nothing, or posts a quit message.
constexpr float kTurn = 0.04f;
// Leaves room for float rounding only; the smallest step tested, 0.1, is ten thousand times
// larger.
constexpr float kTolerance = 1e-5f;
// The camera of the table: turned a quarter to the right (its Z looks along
// world +X, its X along world -Z) and standing at (1, 2, 3).
constexpr TVector3 kStart{1, 2, 3};
constexpr TVector3 kAxisY{0, 1, 0};

class NavigationTest : public PreparedSceneTest {
 protected:

  // Adds the object and also makes it the current camera, so the camera added last is the one the
  // keys move. A test that wants a camera which is not current calls AddSceneObject itself.
  TSceneObject& AddCamera(const char* id, const TMatrix& pose) {
    TSceneObject& camera = AddSceneObject(id, CameraPrototype);
    camera.Matrix = pose;
    std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", id);
    return camera;
  }

  // The whole state is cleared first, so the keys given are the only ones down and nothing stays
  // held from an earlier Press. 0x80 is the bit that marks a key as down. The keys stay down over
  // later frames until the next Press.
  static void Press(const std::vector<uint8_t>& keys) {
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    for (uint8_t key : keys) KeyboardState[key] = 0x80;
  }
};

// The values are used as row numbers of the matrix and as indexes into the expected axes, so they
// must stay 0, 1 and 2.
enum TAxis { kX = 0, kY = 1, kZ = 2 };

// The axes are the rows of the matrix, four floats apart: kZ reads elements 8, 9 and 10.
TVector3 Axis(const TMatrix& m, TAxis axis) { return {m[4 * axis], m[4 * axis + 1], m[4 * axis + 2]}; }

// A turn in the plane of two of the camera's axes: Towards turns From
// towards To (Sign +1) or away from it (Sign -1) by 0.04 rad.
struct TTurn {
  TAxis From;
  TAxis To;
  int Sign;
};

// One frame's keys and their effect. With Move 0 the choice of MoveAxis does not matter, and
// without a Turn all three axes must stay as they were.
struct TNavigationCase {
  const char* Name;
  std::vector<uint8_t> Keys;
  TAxis MoveAxis;
  float Move;  // along the camera's axis as it stood before the frame
  std::optional<TTurn> Turn;
};

// Each case gets a new scene and a single frame. The camera starts a quarter turn round, so its
// axes differ from the world's: a step forward takes x from 1 to 1.1, and a step to the right
// takes z from 3 to 2.9. Code that moved along the world's axes would fail here.
TEST_F(NavigationTest, EachKeyMovesOrTurnsTheCameraOnce) {
  const std::vector<TNavigationCase> cases = {
      {"A walks forward", {DIK_A}, kZ, 0.1f, {}},
      {"Up arrow walks forward", {DIK_UP}, kZ, 0.1f, {}},
      {"A and Up arrow walk once", {DIK_A, DIK_UP}, kZ, 0.1f, {}},
      {"Z walks back", {DIK_Z}, kZ, -0.1f, {}},
      {"Down arrow walks back", {DIK_DOWN}, kZ, -0.1f, {}},
      {"left Ctrl runs forward", {DIK_UP, DIK_LCONTROL}, kZ, 1.5f, {}},
      {"left Ctrl runs back", {DIK_Z, DIK_LCONTROL}, kZ, -1.5f, {}},
      {"right Ctrl walks", {DIK_UP, DIK_RCONTROL}, kZ, 0.1f, {}},
      {"Up and Down arrows cancel", {DIK_UP, DIK_DOWN}, kZ, 0, {}},
      {"keypad 1 steps left", {DIK_NUMPAD1}, kX, -0.1f, {}},
      {"keypad 3 steps right", {DIK_NUMPAD3}, kX, 0.1f, {}},
      {"left Ctrl does not speed up side steps", {DIK_NUMPAD3, DIK_LCONTROL}, kX, 0.1f, {}},
      {"keypad 1 and 3 cancel", {DIK_NUMPAD1, DIK_NUMPAD3}, kX, 0, {}},
      {"keypad + goes down", {DIK_ADD}, kY, -0.1f, {}},
      {"keypad - goes up", {DIK_SUBTRACT}, kY, 0.1f, {}},
      {"left Ctrl does not speed up climbing", {DIK_SUBTRACT, DIK_LCONTROL}, kY, 0.1f, {}},
      {"keypad + and - cancel", {DIK_ADD, DIK_SUBTRACT}, kY, 0, {}},
      {"Right arrow turns right", {DIK_RIGHT}, kZ, 0, TTurn{kZ, kX, 1}},
      {"keypad 6 turns right", {DIK_NUMPAD6}, kZ, 0, TTurn{kZ, kX, 1}},
      {"left Ctrl does not speed up turns", {DIK_RIGHT, DIK_LCONTROL}, kZ, 0, TTurn{kZ, kX, 1}},
      {"Left arrow turns left", {DIK_LEFT}, kZ, 0, TTurn{kZ, kX, -1}},
      {"keypad 4 turns left", {DIK_NUMPAD4}, kZ, 0, TTurn{kZ, kX, -1}},
      {"Left and Right arrows cancel", {DIK_LEFT, DIK_RIGHT}, kZ, 0, {}},
      {"keypad 2 lifts the nose", {DIK_NUMPAD2}, kZ, 0, TTurn{kZ, kY, 1}},
      {"keypad 8 lowers the nose", {DIK_NUMPAD8}, kZ, 0, TTurn{kZ, kY, -1}},
      {"keypad 2 and 8 cancel", {DIK_NUMPAD2, DIK_NUMPAD8}, kZ, 0, {}},
      {"keypad 7 rolls X towards Y", {DIK_NUMPAD7}, kZ, 0, TTurn{kX, kY, 1}},
      {"keypad 9 rolls X away from Y", {DIK_NUMPAD9}, kZ, 0, TTurn{kX, kY, -1}},
      {"keypad 7 and 9 cancel", {DIK_NUMPAD7, DIK_NUMPAD9}, kZ, 0, {}},
      // The walk comes before the turn in the same frame.
      {"walk, then turn", {DIK_UP, DIK_RIGHT}, kZ, 0.1f, TTurn{kZ, kX, 1}},
      {"other keys do nothing", {DIK_H, DIK_RCONTROL, DIK_NUMPAD5, DIK_Q, DIK_RETURN}, kZ, 0, {}},
  };
  for (const TNavigationCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& camera = AddCamera("Eye", PoseMatrix(kAxisY, DegreesToRadians(90), kStart));
    // A copy, since NavigateCamera changes the camera's matrix and the expected values need the
    // old axes.
    const TMatrix before = camera.Matrix;
    Press(test.Keys);
    NavigateCamera(NavigationKeys(KeyboardState));

    TVector3 expectedAxes[3] = {Axis(before, kX), Axis(before, kY), Axis(before, kZ)};
    if (test.Turn) {
      // Both axes are taken from the old pose, because each new axis is a mix of the two old ones.
      // For a right turn Z becomes cos 0.04 Z + sin 0.04 X, here about (0.9992, 0, -0.0400), and X
      // becomes cos 0.04 X - sin 0.04 Z. The third axis is the one turned about and keeps its
      // value.
      const TVector3 from = Axis(before, test.Turn->From), to = Axis(before, test.Turn->To);
      const float c = std::cos(kTurn), s = std::sin(kTurn) * static_cast<float>(test.Turn->Sign);
      expectedAxes[test.Turn->From] = Vec3Add(Vec3Scale(from, c), Vec3Scale(to, s));
      expectedAxes[test.Turn->To] = Vec3Add(Vec3Scale(to, c), Vec3Scale(from, -s));
    }
    EXPECT_TRUE(VectorsNear(camera.GetAxisX(), expectedAxes[kX], kTolerance)) << "X";
    EXPECT_TRUE(VectorsNear(camera.GetAxisY(), expectedAxes[kY], kTolerance)) << "Y";
    EXPECT_TRUE(VectorsNear(camera.GetAxisZ(), expectedAxes[kZ], kTolerance)) << "Z";
    // The step is measured along the old axis, which is how the order of walk and turn shows:
    // turning first would shift the end point by about 0.1 * 0.04 = 0.004, far beyond the
    // tolerance.
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), Vec3Add(kStart, Vec3Scale(Axis(before, test.MoveAxis), test.Move)),
                            kTolerance));
  }
}

// A scene's settings give the walking speed; the run and the side, up and
// down steps keep their proportions to it.
TEST_F(NavigationTest, TheSettingsWalkingSpeedScalesEveryStep) {
  // At 0.5 the walk is five times the 0.1 used without settings, and so is each other step: the
  // run goes from 1.5 to 7.5, still 15 times the walk.
  const struct {
    std::vector<uint8_t> Keys;
    TAxis Axis;
    float Move;
  } cases[] = {
      {{DIK_UP}, kZ, 0.5f},
      {{DIK_UP, DIK_LCONTROL}, kZ, 7.5f},
      {{DIK_NUMPAD3}, kX, 0.5f},
      {{DIK_SUBTRACT}, kY, 0.5f},
  };
  for (const auto& c : cases) {
    FreshScene();
    App.Settings.Present = true;
    App.Settings.WalkSpeed = 0.5f;
    TSceneObject& camera = AddCamera("Eye", PoseMatrix(kAxisY, DegreesToRadians(90), kStart));
    const TMatrix before = camera.Matrix;
    Press(c.Keys);
    NavigateCamera(NavigationKeys(KeyboardState));
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), Vec3Add(kStart, Vec3Scale(Axis(before, c.Axis), c.Move)), 1e-4f))
        << c.Move;
  }
}

// The two steps are made one after the other, forward first, and LastMove keeps only the second.
// The camera's Z lies along world +X, hence -0.1 in x although the camera ends where it began.
TEST_F(NavigationTest, OppositeWalksLeaveTheBackwardStepAsLastMove) {
  TSceneObject& camera = AddCamera("Eye", PoseMatrix(kAxisY, DegreesToRadians(90), kStart));
  Press({DIK_UP, DIK_DOWN});
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(camera.LastMove, {-0.1f, 0, 0}, kTolerance));
}

TEST_F(NavigationTest, AScaledUpAxisGivesScaledVerticalSteps) {
  TMatrix pose = PoseMatrix(kAxisY, 0, kStart);
  // The step is 0.1 times the row as it stands, not brought to length 1, so each press moves 0.2:
  // y goes from 2 to 1.8, and two frames upwards bring it to 2.2.
  pose[5] = 2;  // the Y row has length 2
  TSceneObject& camera = AddCamera("Eye", pose);
  Press({DIK_ADD});
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {1, 1.8f, 3}, kTolerance));
  Press({DIK_SUBTRACT});
  NavigateCamera(NavigationKeys(KeyboardState));
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {1, 2.2f, 3}, kTolerance));
}

TEST_F(NavigationTest, AChildOfTheCameraIsCarriedButNotTurned) {
  TSceneObject& camera = AddCamera("Eye", PoseMatrix(kAxisY, DegreesToRadians(90), kStart));
  TSceneObject& lantern = AddSceneObject("Lantern");
  const TMatrix lanternPose = PoseMatrix({1, 0, 0}, 0.5f, {1.5f, 2, 3.5f});
  lantern.Matrix = lanternPose;
  camera.AddChild(&lantern);

  Press({DIK_RIGHT});
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), kStart, kTolerance));
  // The turn goes about the world origin and the camera is put back on its
  // place: the child moves by the camera's position minus its rotated
  // image, (1 - cos - 3 sin, 0, 3 + sin - 3 cos), and keeps its axes.
  const float c = std::cos(kTurn), s = std::sin(kTurn);
  // With the camera at x = 1, z = 3 and a turn of 0.04 this is about (-0.1192, 0, 0.0424), so the
  // lantern goes from x 1.5 to 1.3808 and from z 3.5 to 3.5424.
  const TVector3 shift{1 - c - 3 * s, 0, 3 + s - 3 * c};
  TMatrix expected = lanternPose;
  // Only the x and z of the position change; y stays because the turn is about the Y axis.
  expected[12] += shift.x;
  expected[14] += shift.z;
  EXPECT_TRUE(MatricesNear(lantern.Matrix, expected, kTolerance));

  // A walk carries the child along the camera's step.
  const TVector3 before = lantern.GetPosition();
  // Read after the turn, so this is the direction in which the camera now looks and will walk.
  const TVector3 forward = camera.GetAxisZ();
  Press({DIK_UP, DIK_LCONTROL});
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(lantern.GetPosition(), Vec3Add(before, Vec3Scale(forward, 1.5f)), kTolerance));
}

TEST_F(NavigationTest, FortyFramesOfRightArrowTurnByOnePointSixRadians) {
  TSceneObject& camera = AddCamera("Eye", IdentityMatrix());
  Press({DIK_RIGHT});
  // The key stays down, so each call turns by another 0.04. Rounding adds up over the 40 turns,
  // which is why the axes are compared with the wider tolerance of 1e-4.
  for (int frame = 0; frame < 40; ++frame) NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(VectorsNear(camera.GetAxisZ(), {std::sin(1.6f), 0, std::cos(1.6f)}, 1e-4f));
  EXPECT_TRUE(VectorsNear(camera.GetAxisX(), {std::cos(1.6f), 0, -std::sin(1.6f)}, 1e-4f));
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {0, 0, 0}, 1e-6f));
}

TEST_F(NavigationTest, WithoutACurrentCameraNothingMoves) {
  TSceneObject& camera = AddSceneObject("Eye", CameraPrototype);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "Elsewhere");
  Press({DIK_UP, DIK_RIGHT, DIK_ADD});
  NavigateCamera(NavigationKeys(KeyboardState));
  EXPECT_TRUE(MatricesNear(camera.Matrix, IdentityMatrix(), 0));
  // Navigation without a camera is silent; the messages come from CheckCurrentCamera, tested
  // below.
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// ---- The camera check

const char* const kNoCurrentCamera = "Neni definovana aktualni kamera! OK pro vyhledani.";
// Shown after the message above when the search finds no camera; the quit message goes with it.
const char* const kNoCameraAtAll = "Ve scene nebyla nalezena zadna kamera. To je konec..";

// The quit messages waiting in the platform's queue.
int TakeQuitMessages() {
  // Takes every waiting message out of the queue, whatever its kind, and counts those that quit
  // with code 1. A second call therefore starts from an empty queue.
  int quits = 0;
  for (const Platform::TMessage& message : TakeAllMessages())
    if (message.Message == Platform::WM_QUIT && message.WParam == 1) ++quits;
  return quits;
}

// The state before the check and what it must leave: the name in App.CurrentCamera, the message
// texts in the order shown, and the number of quit messages.
struct TCameraCheckCase {
  const char* Name;
  const char* Current;
  std::vector<std::pair<const char*, int>> Objects;  // ID and type, in store order
  std::string ChosenCamera;
  std::vector<std::string> Messages;
  int Quits;
};

// The check looks the current name up among all objects, whatever their type. Only when that fails
// does it search for cameras, and then the last one wins: C2 in the third case, not C1.
TEST_F(NavigationTest, CameraCheckChoosesTheLastCameraOrEndsTheProgram) {
  const std::vector<TCameraCheckCase> cases = {
      {"the current camera exists", "C1", {{"C1", OT_CAMERA}, {"C2", OT_CAMERA}}, "C1", {}, 0},
      {"any object will do as current", "V1", {{"V1", OT_VISIBLEOBJECT}, {"C1", OT_CAMERA}}, "V1", {}, 0},
      {"the last camera in store order",
       "Gone",
       {{"V1", OT_VISIBLEOBJECT}, {"C1", OT_CAMERA}, {"L1", OT_LIGHT}, {"C2", OT_CAMERA}, {"V2", OT_VISIBLEOBJECT}},
       "C2",
       {kNoCurrentCamera},
       0},
      {"no start camera named", "", {{"C1", OT_CAMERA}}, "C1", {kNoCurrentCamera}, 0},
      {"no camera at all",
       "Gone",
       {{"V1", OT_VISIBLEOBJECT}, {"L1", OT_LIGHT}},
       "Gone",
       {kNoCurrentCamera, kNoCameraAtAll},
       1},
      {"an empty scene", "", {}, "", {kNoCurrentCamera, kNoCameraAtAll}, 1},
  };
  for (const TCameraCheckCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    // Empties the queue, so that a quit message left by the case before is not counted for this
    // one.
    TakeQuitMessages();
    for (const auto& [id, type] : test.Objects) {
      const TSceneObject& prototype =
          type == OT_CAMERA ? CameraPrototype : type == OT_LIGHT ? LightPrototype : VisibleObjectPrototype;
      AddSceneObject(id, prototype);
    }
    std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", test.Current);
    // Cleared after the set-up, so that the texts compared below come from the check alone.
    Boxes.Clear();

    App.CheckCurrentCamera();
    // Without any camera the name stays as it was, "Gone" or empty.
    EXPECT_EQ(std::string(App.CurrentCamera), test.ChosenCamera);
    EXPECT_EQ(Boxes.Texts(), test.Messages);
    for (const auto& box : Boxes.Boxes()) EXPECT_EQ(box.Caption, "ZQ Core Message");
    EXPECT_EQ(TakeQuitMessages(), test.Quits);
  }
}

}  // namespace
