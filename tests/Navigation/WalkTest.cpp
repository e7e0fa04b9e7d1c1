// Walk and orbit navigation driven frame by frame with the navigation
// record, on scenes written with the ZQS writer and loaded as the viewer
// loads them.
#include "NavigationScene.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Navigation/Navigation.h"
#include "SceneBehaviour.h"
#include "TestSupport.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string>

namespace {

constexpr float kEye = 1.6f;         // the start camera's height above the floor
constexpr float kRadius = kEye / 4;  // the capsule's, without a stored distance

TMatrix CameraAt(float x, float y, float z, TVector3 forward = {0, 0, 1}) {
  return LookAlong({x, y, z}, forward, {0, 1, 0});
}

TSceneObject& Camera() { return *App.FindObject(App.CurrentCamera); }
TVector3 Position() { return Camera().GetPosition(); }

class WalkTest : public GlobalStateTest {
 protected:
  void Load(const TNavigationSceneLayout& layout, TNavigationMode mode = TNavigationMode::Walk) {
    LoadNavigationScene(layout);
    SetNavigationMode(mode);
  }
  // Frames of input at fps for seconds; with the scene's animations and
  // the carrier ride after each, as a frame of the viewer runs them.
  static void Run(float seconds, float fps, const TNavigationInput& input, bool animate = false) {
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; i < frames; ++i) {
      NavigateScene(input, 1.0f / fps);
      if (animate) {
        UpdateAnimations(App.Objects);
        App.RideCarrier();
      }
    }
  }
};

TNavigationSceneLayout WallScene() {
  TNavigationSceneLayout layout;
  AddFloor(layout.Static);
  layout.Static.AddBox({-20, 0, 10}, {20, 3, 10.2f}, "Floor", 1.0f);
  layout.Camera = CameraAt(0, kEye, 0);
  return layout;
}

struct TWallCase {
  float Fps;
  bool Run;
};

TEST_F(WalkTest, AWallStopsTheCameraAtItsRadiusAtAnyFrameRateAndSpeed) {
  for (const TWallCase& c : {TWallCase{10, false}, TWallCase{60, false}, TWallCase{300, false},
                             TWallCase{10, true}, TWallCase{60, true}, TWallCase{300, true}}) {
    SCOPED_TRACE(testing::Message() << c.Fps << " fps" << (c.Run ? ", running" : ""));
    Load(WallScene());
    Run(5, c.Fps, Keys(true, c.Run));
    EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);
    EXPECT_NEAR(Position().y, kEye, 1e-4f);
    EXPECT_NEAR(Position().x, 0, 1e-4f);
  }
}

TEST_F(WalkTest, SpeedsArePerSecondNotPerFrame) {
  // Without settings: the fly mode's 0.1 units a frame at 60 frames a
  // second, at every frame rate; Shift runs three times as fast.
  for (float fps : {10.0f, 60.0f, 300.0f}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    Load(WallScene());
    Run(1, fps, Keys(true));
    EXPECT_NEAR(Position().z, 6.0f, 1e-2f);
    Load(WallScene());
    Run(0.5f, fps, Keys(true, true));
    EXPECT_NEAR(Position().z, 9.0f, 1e-2f);
  }
}

TEST_F(WalkTest, TheSceneSettingsGiveTheSpeedTheEyeHeightAndTheMode) {
  struct TCase {
    const char* Name;
    bool HasSettings;
    float MetresPerUnit, WalkSpeed, EyeHeight;
    const char* Navigation;
    float UnitsASecond, Eye;
    TNavigationMode Mode;
  };
  const TCase cases[] = {
      {"no settings", false, 1, 0.1f, 0, "", 6.0f, kEye, TNavigationMode::Fly},
      {"half a metre a unit", true, 0.5f, 0.1f, 0, "walk", 2.8f, kEye, TNavigationMode::Walk},
      {"a speed of its own", true, 1, 0.05f, 0, "orbit", 3.0f, kEye, TNavigationMode::Orbit},
      {"an eye height", true, 1, 0.1f, 1.2f, "", 1.4f, 1.2f, TNavigationMode::Fly},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TNavigationSceneLayout layout = WallScene();
    layout.HasSettings = c.HasSettings;
    layout.Settings.MetresPerUnit = c.MetresPerUnit;
    layout.Settings.WalkSpeed = c.WalkSpeed;
    layout.Settings.EyeHeight = c.EyeHeight;
    layout.Settings.Navigation = c.Navigation;
    LoadNavigationScene(layout);
    StartNavigation(nullptr);
    EXPECT_EQ(CurrentNavigationMode(), c.Mode);
    SetNavigationMode(TNavigationMode::Walk);
    Run(1, 60, Keys());  // the eye settles at its height
    const float z = Position().z;
    Run(1, 60, Keys(true));
    EXPECT_NEAR(Position().z - z, c.UnitsASecond, 1e-2f);
    EXPECT_NEAR(Position().y, c.Eye, 1e-3f);
  }
  // The command line's mode wins over the scene's.
  const TNavigationMode fly = TNavigationMode::Fly;
  StartNavigation(&fly);
  EXPECT_EQ(CurrentNavigationMode(), TNavigationMode::Fly);
}

TEST_F(WalkTest, AlongAWallTheCameraSlides) {
  Load(WallScene());
  // Half left of straight at the wall: it ends at the wall, having slid on.
  Camera().Matrix = CameraAt(0, kEye, 8, {1, 0, 1});
  ResetNavigation();
  Run(2, 60, Keys(true));
  EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);
  EXPECT_GT(Position().x, 5.0f);
}

TNavigationSceneLayout Stairs(float rise, int steps) {
  TNavigationSceneLayout layout;
  AddFloor(layout.Static);
  // Steps stacked from z = 2, each 0.5 deep, the top landing to z = 6;
  // behind it the floor again.
  for (int i = 0; i < steps; ++i)
    layout.Static.AddBox({-1.5f, 0, 2 + 0.5f * static_cast<float>(i)}, {1.5f, rise * static_cast<float>(i + 1), 6},
                       "Floor", 1.0f);
  layout.Camera = CameraAt(0, kEye, 0);
  return layout;
}

TEST_F(WalkTest, StairsBelowTheStepHeightAreClimbedAndWalkedDown) {
  Load(Stairs(0.3f, 5));
  const float top = 1.5f;
  float highest = 0;
  while (Position().z < 5) {
    NavigateScene(Keys(true), 1.0f / 60);
    highest = std::max(highest, Position().y);
  }
  EXPECT_NEAR(Position().y, top + kEye, 1e-4f);
  EXPECT_LE(highest, top + kEye + 1e-4f);
  // Off the landing's end the camera falls back to eye height on the floor.
  Run(1, 60, Keys(true));
  Run(1, 60, Keys());
  EXPECT_GT(Position().z, 7.0f);
  EXPECT_NEAR(Position().y, kEye, 1e-4f);
}

TEST_F(WalkTest, AStepAboveTheStepHeightBlocks) {
  // The step height is a third of the eye height, 0.533 here.
  Load(Stairs(0.6f, 1));
  Run(2, 60, Keys(true));
  // The capsule's rounded foot rests against the step's edge.
  EXPECT_LT(Position().z, 2.0f);
  EXPECT_GT(Position().z, 2 - kRadius);
  EXPECT_NEAR(Position().y, kEye, 1e-4f);
  Load(Stairs(0.5f, 1));
  Run(0.6f, 60, Keys(true));
  EXPECT_NEAR(Position().y, 0.5f + kEye, 1e-4f);
}

TEST_F(WalkTest, GravityBringsTheEyeToEyeHeightFromAbove) {
  TNavigationSceneLayout layout = WallScene();
  layout.Camera = CameraAt(0, 6, 0);
  LoadNavigationScene(layout);
  App.Settings.Present = true;
  App.Settings.EyeHeight = kEye;
  SetNavigationMode(TNavigationMode::Walk);
  float last = Position().y;
  for (int frame = 0; frame < 120; ++frame) {
    NavigateScene(Keys(), 1.0f / 60);
    EXPECT_LE(Position().y, last + 1e-5f) << "frame " << frame;  // no bounce
    last = Position().y;
  }
  EXPECT_NEAR(Position().y, kEye, 1e-4f);
  EXPECT_EQ(NavigationStatus(), "walk");
}

TEST_F(WalkTest, WithoutAFloorTheFallStopsBelowTheSceneAndSaysSo) {
  TNavigationSceneLayout layout;
  layout.Static.AddBox({10, -1, 10}, {12, 0, 12}, "Floor", 1.0f);  // far off to the side
  layout.Camera = CameraAt(0, 1, 0);
  LoadNavigationScene(layout);
  App.Settings.Present = true;
  App.Settings.EyeHeight = kEye;
  SetNavigationMode(TNavigationMode::Walk);
  Run(5, 60, Keys());
  // Two eye heights below the lowest point of the scene, then no further.
  EXPECT_NEAR(Position().y, -1 - 2 * kEye + kEye, 1e-3f);
  EXPECT_EQ(NavigationStatus(), "walk - no floor");
  Run(1, 60, Keys());
  EXPECT_NEAR(Position().y, -1 - kEye, 1e-3f);
  // E rises where there is no floor.
  TNavigationInput up;
  up.Ascend = true;
  Run(1, 60, up);
  EXPECT_GT(Position().y, -1 - kEye + 1);
}

TSceneBox DoorBox() {
  TSceneBox door;
  door.FileId = "1";  // loaded as "2"
  door.Mesh.AddBox({-1.5f, 0, 5}, {1.5f, 2.2f, 5.1f}, "Floor", 1.0f);
  return door;
}

TEST_F(WalkTest, AColliderObjectBlocksAsItsStoredSettingSays) {
  struct TCase {
    bool Stored;
    int Value;
    bool Blocks;
  };
  // No setting stored: the object collides; a stored 0 lets the camera
  // through, any other value blocks.
  for (const TCase& c : {TCase{false, 0, true}, TCase{true, 0, false}, TCase{true, 1, true}, TCase{true, 7, true}}) {
    SCOPED_TRACE(testing::Message() << (c.Stored ? std::to_string(c.Value) : std::string("none stored")));
    TNavigationSceneLayout layout = WallScene();
    TSceneBox door = DoorBox();
    door.HasCollisions = c.Stored;
    door.Collisions = c.Value;
    layout.Objects.push_back(door);
    Load(layout);
    Run(3, 60, Keys(true));
    EXPECT_NEAR(Position().z, c.Blocks ? 5 - kRadius : 10 - kRadius, 2e-3f);
  }
}

TEST_F(WalkTest, AClosedDoorPassesAfterTheJobThatDisablesItsCollision) {
  TNavigationSceneLayout layout = WallScene();
  TSceneBox door = DoorBox();
  door.Events = {{"Let through", "EEXECUTE_LEFTCLICK", "1", "EJOB_DISABLECOLLISION", "1"},
                 {"Block", "EEXECUTE_ANIMEND", "1", "EJOB_ENABLECOLLISION", "1"}};
  layout.Objects.push_back(door);
  Load(layout);
  Run(2, 60, Keys(true));
  EXPECT_NEAR(Position().z, 5 - kRadius, 2e-3f);
  SendZQEvent("2", "EEXECUTE_LEFTCLICK");
  Run(2, 60, Keys(true));
  EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);
  // Enabled again, it blocks the way back.
  SendZQEvent("2", "EEXECUTE_ANIMEND");
  TNavigationInput back;
  back.WalkBack = true;
  Run(3, 60, back);
  EXPECT_NEAR(Position().z, 5.1f + kRadius, 2e-3f);
}

TEST_F(WalkTest, ADoorSwingingIntoTheCameraPushesItBack) {
  TNavigationSceneLayout layout = WallScene();
  // A leaf hinged at x = -1.5 along +X, turning a quarter towards -Z (at
  // the camera) in 30 frames when clicked.
  TSceneBox door;
  door.FileId = "1";
  door.Mesh.AddBox({0, 0, -0.05f}, {3, 2.2f, 0.05f}, "Floor", 1.0f);
  door.Matrix = WithTranslation(IdentityMatrix(), -1.5f, 0, 5);
  door.AnimFrames = 30;
  TZQSAnimKey start, end;
  end.Frame = 30;
  end.Delta = MatrixRotationAxis({0, 1, 0}, 3.14159265f / 2);
  end.Delta[3] = end.Delta[7] = end.Delta[11] = 0;
  door.Keys = {start, end};
  door.Events = {{"Open", "EEXECUTE_LEFTCLICK", "1", "EJOB_PLAYANIM", "1"}};
  layout.Objects.push_back(door);
  Load(layout);
  Camera().Matrix = CameraAt(-0.5f, kEye, 4.2f);
  ResetNavigation();
  Run(0.2f, 60, Keys(), true);
  EXPECT_NEAR(Position().z, 4.2f, 1e-4f);
  SendZQEvent("2", "EEXECUTE_LEFTCLICK");
  Run(1, 60, Keys(), true);
  // The open leaf stands along x = -1.5 from z = 5 towards the camera; the
  // camera went ahead of its face, not inside it, and keeps its radius.
  EXPECT_NEAR(Position().x, -1.5f - 0.05f - kRadius, 2e-3f);
  EXPECT_NEAR(Position().y, kEye, 1e-4f);
  EXPECT_TRUE(CurrentWalker().Ignored().Objects.empty());
}

TEST_F(WalkTest, TheCarrierLiftsTheCameraAndItStepsOffAtTheTop) {
  TNavigationSceneLayout layout;
  AddFloor(layout.Static);
  // The gallery: a slab from z = 4 on, its top at 3.1.
  layout.Static.AddBox({-20, 2.9f, 4}, {20, 3.1f, 20}, "Floor", 1.0f);
  TSceneBox platform;
  platform.FileId = "212474114";  // loaded as the carrier's ID
  platform.Mesh.AddBox({-1, 0, 2}, {1, 0.1f, 3.95f}, "Floor", 1.0f);
  platform.AnimFrames = 60;
  TZQSAnimKey start, end;
  end.Frame = 60;
  end.Delta = WithTranslation(IdentityMatrix(), 0, 3, 0);
  platform.Keys = {start, end};
  platform.Events = {{"Ride", "EEXECUTE_LEFTCLICK", "212474114", "EJOB_PLAYANIM", "212474114"}};
  layout.Objects.push_back(platform);
  layout.Camera = CameraAt(0, 0.1f + kEye, 3);
  Load(layout);
  Run(0.2f, 60, Keys(), true);
  EXPECT_NEAR(Position().y, 0.1f + kEye, 1e-4f);
  SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");
  Run(1.5f, 60, Keys(), true);
  EXPECT_NEAR(Position().y, 3.1f + kEye, 1e-3f);
  Run(1, 60, Keys(true), true);
  EXPECT_GT(Position().z, 6.0f);
  EXPECT_NEAR(Position().y, 3.1f + kEye, 1e-3f);
}

TEST_F(WalkTest, TurningAboutWorldUpLeavesNoRoll) {
  Load(WallScene());
  // A rolled and pitched start is levelled when the walk begins.
  Camera().RotateInPlace(Camera().GetAxisZ(), 0.5f);
  Camera().RotateInPlace(Camera().GetAxisX(), 0.3f);
  ResetNavigation();
  for (int frame = 0; frame < 600; ++frame) {
    TNavigationInput input;
    input.TurnRight = frame % 7 < 3;
    input.TurnLeft = frame % 11 == 0;
    input.NoseUp = frame % 5 < 2 && frame < 300;
    input.NoseDown = frame >= 300 && frame % 3 == 0;
    input.LookX = frame % 13 - 6;
    input.LookY = (frame % 17 - 8) * 3;
    NavigateScene(input, 1.0f / 60);
    const TVector3 x = Camera().GetAxisX(), y = Camera().GetAxisY(), z = Camera().GetAxisZ();
    ASSERT_NEAR(x.y, 0, 1e-5f) << "frame " << frame;  // the horizon stays level
    ASSERT_GT(y.y, 0.05f) << "frame " << frame;       // never over the top
    ASSERT_NEAR(Dot(x, z), 0, 1e-5f);
  }
}

TEST_F(WalkTest, BadTrianglesAreLeftOutOfCollision) {
  TNavigationSceneLayout layout = WallScene();
  const float nan = std::nanf("");
  // A NaN corner, an infinite one, and two triangles without area, all
  // across the way to the wall.
  layout.ExtraTriangles = {{-5, 0, 3}, {5, 0, 3}, {0, nan, 3},      {-5, 0, 4}, {5, 3, 4}, {INFINITY, 0, 4},
                         {-5, 0, 5}, {5, 0, 5}, {0, 0, 5},        {1, 1, 6},  {1, 1, 6}, {2, 2, 6}};
  Load(layout);
  std::vector<TCollisionTriangle> triangles;
  GatherOctreeTriangles(App.Octree, {{-30, -30, -30}, {30, 30, 30}}, triangles);
  for (const TCollisionTriangle& t : triangles) {
    EXPECT_TRUE(UsableTriangle(t.A, t.B, t.C));
    EXPECT_TRUE(std::isfinite(t.Normal.x) && std::isfinite(t.Normal.y) && std::isfinite(t.Normal.z));
  }
  Load(WallScene());
  std::vector<TCollisionTriangle> good;
  GatherOctreeTriangles(App.Octree, {{-30, -30, -30}, {30, 30, 30}}, good);
  EXPECT_EQ(triangles.size(), good.size());
  Load(layout);
  Run(3, 60, Keys(true));
  EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);
}

TEST_F(WalkTest, HugeTrianglesNearTheWayLeaveTheCameraFinite) {
  TNavigationSceneLayout layout = WallScene();
  // Finite corners whose products overflow a float, across the way.
  layout.ExtraTriangles = {{-1e19f, 0.5f, 3}, {1e19f, 0.5f, 3}, {0, 1e19f, 3.2f},
                         {-3e38f, 0.1f, -3e38f}, {3e38f, 0.1f, -3e38f}, {0, 0.1f, 3e38f}};
  Load(layout);
  for (float fps : {10.0f, 60.0f}) {
    Run(2, fps, Keys(true));
    const TVector3 p = Position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
    EXPECT_LE(p.z, 10 - kRadius + 2e-3f);
  }
}

TEST_F(WalkTest, ACameraStartingInAWallIsPushedOutOrLetFree) {
  // Half a radius into the wall's face: pushed back to its radius.
  TNavigationSceneLayout layout = WallScene();
  layout.Camera = CameraAt(0, kEye, 10 - kRadius / 2);
  Load(layout);
  NavigateScene(Keys(), 1.0f / 60);
  EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);

  // In the middle of a wall thinner than the capsule: no free place within
  // its radius, so it is left where it is, with the wall's triangles out
  // of collision until the camera is free of them.
  layout.Static = {};
  AddFloor(layout.Static);
  layout.Static.AddBox({-20, 0, 10}, {20, 3, 10.5f}, "Floor", 1.0f);
  layout.Camera = CameraAt(0, kEye, 10.25f);
  Load(layout);
  NavigateScene(Keys(), 1.0f / 60);
  EXPECT_NEAR(Position().z, 10.25f, 1e-4f);
  EXPECT_FALSE(CurrentWalker().Ignored().StaticTriangles.empty());
  TNavigationInput back;
  back.WalkBack = true;
  Run(1, 60, back);
  EXPECT_LT(Position().z, 10 - kRadius);
  EXPECT_TRUE(CurrentWalker().Ignored().StaticTriangles.empty());
  // Free again, the wall blocks.
  Run(2, 60, Keys(true));
  EXPECT_NEAR(Position().z, 10 - kRadius, 2e-3f);
}

TEST_F(WalkTest, AStoredDistanceOnTheCameraIsTheRadius) {
  TNavigationSceneLayout layout = WallScene();
  layout.CameraDistance = 0.25f;
  Load(layout);
  Run(3, 60, Keys(true));
  EXPECT_NEAR(Position().z, 10 - 0.25f, 2e-3f);
}

TEST_F(WalkTest, OrbitKeepsItsCentreAtThePictureCentre) {
  TNavigationSceneLayout layout;
  layout.Static.AddBox({2, 0, 2}, {4, 2, 4}, "Floor", 1.0f);
  layout.Camera = CameraAt(0, 1, -6);
  Load(layout, TNavigationMode::Orbit);
  const glm::vec3 centre(3, 1, 3);
  for (int frame = 0; frame < 200; ++frame) {
    TNavigationInput input;
    input.LookX = frame % 9 - 2;
    input.LookY = frame < 100 ? 4 : -5;
    input.Wheel = frame % 50 == 0 ? 1 : 0;
    input.TurnLeft = frame % 4 == 0;
    NavigateScene(input, 1.0f / 60);
    ASSERT_NEAR(glm::distance(OrbitCentre(), centre), 0, 1e-4f);
    const TVector3 p = Position(), z = Camera().GetAxisZ();
    const glm::vec3 towards = glm::normalize(centre - glm::vec3(p.x, p.y, p.z));
    ASSERT_NEAR(glm::dot(towards, glm::normalize(glm::vec3(z.x, z.y, z.z))), 1, 1e-4f) << "frame " << frame;
    ASSERT_NEAR(Camera().GetAxisX().y, 0, 1e-4f);
  }
}

TEST_F(WalkTest, AnOrbitCentreTheSettingsNameIsTurnedAboutFromTheStart) {
  TNavigationSceneLayout layout;
  layout.Static.AddBox({2, 0, 2}, {4, 2, 4}, "Floor", 1.0f);
  layout.Static.AddBox({20, 0, 2}, {21, 1, 3}, "Floor", 1.0f);
  layout.Camera = CameraAt(20, 3, -6);
  layout.HasSettings = true;
  layout.Settings.OrbitCentre = {{20.5f, 0.5f, 2.5f}};
  Load(layout, TNavigationMode::Orbit);
  NavigateScene({}, 1.0f / 60);
  // Not the box's centre between the two pieces: the one the scene names.
  const glm::vec3 centre(20.5f, 0.5f, 2.5f);
  EXPECT_NEAR(glm::distance(OrbitCentre(), centre), 0, 1e-4f);
  const TVector3 p = Position(), z = Camera().GetAxisZ();
  EXPECT_TRUE(VectorsNear(p, {20, 3, -6}, 1e-4f));
  EXPECT_NEAR(glm::dot(glm::normalize(centre - glm::vec3(p.x, p.y, p.z)), glm::normalize(glm::vec3(z.x, z.y, z.z))), 1,
              1e-4f);
}

TEST_F(WalkTest, FFramesTheWholeSceneAndTheWheelZoomsTheOrbit) {
  TNavigationSceneLayout layout;
  layout.Static.AddBox({-2, 0, 8}, {2, 2, 12}, "Floor", 1.0f);  // centre (0, 1, 10), half diagonal 3
  layout.Camera = CameraAt(5, 1, 0, {0, 0, 1});
  Load(layout, TNavigationMode::Fly);
  TNavigationInput frame;
  frame.FrameScene = true;
  NavigateScene(frame, 1.0f / 60);
  // Seen along the camera's own direction, from where the scene's bounding
  // sphere fits the 45-degree view.
  const float distance = 3 / std::sin(22.5f * 3.14159265f / 180);
  EXPECT_TRUE(VectorsNear(Position(), {0, 1, 10 - distance}, 1e-3f));
  EXPECT_TRUE(VectorsNear(Camera().GetAxisZ(), {0, 0, 1}, 1e-5f));

  SetNavigationMode(TNavigationMode::Orbit);
  NavigateScene({}, 1.0f / 60);
  TNavigationInput wheel;
  wheel.Wheel = 2;  // two notches towards the centre: 0.85 of the distance each
  NavigateScene(wheel, 1.0f / 60);
  EXPECT_NEAR(10 - Position().z, distance * 0.85f * 0.85f, 1e-3f);
}

TEST_F(WalkTest, OrbitTurnsAboutThePointOnTheLineOfSight) {
  TNavigationSceneLayout layout;
  layout.Static.AddBox({2, 0, 2}, {4, 2, 4}, "Floor", 1.0f);
  layout.Camera = CameraAt(0, 1, -6);
  Load(layout, TNavigationMode::Orbit);
  NavigateScene({}, 1.0f / 60);
  const TVector3 start = Position();
  // A line past the box changes nothing.
  EXPECT_FALSE(OrbitAboutPointOnLine({start.x, start.y, start.z}, {-10, 1, 10}));
  EXPECT_NEAR(glm::distance(OrbitCentre(), glm::vec3(3, 1, 3)), 0, 1e-4f);
  // A line to the box's near face at (2.5, 1.5, 2): the centre moves there,
  // the camera stays and looks at it.
  const glm::vec3 from(start.x, start.y, start.z), through(2.5f, 1.5f, 2);
  ASSERT_TRUE(OrbitAboutPointOnLine(from, from + 3.0f * (through - from)));
  EXPECT_NEAR(glm::distance(OrbitCentre(), through), 0, 1e-3f);
  EXPECT_TRUE(VectorsNear(Position(), start, 1e-5f));
  const TVector3 z = Camera().GetAxisZ();
  EXPECT_NEAR(glm::dot(glm::normalize(glm::vec3(z.x, z.y, z.z)), glm::normalize(through - from)), 1, 1e-5f);
  // Not in orbit mode: nothing.
  SetNavigationMode(TNavigationMode::Walk);
  EXPECT_FALSE(OrbitAboutPointOnLine(from, from + 3.0f * (through - from)));
}

TEST_F(WalkTest, TabCyclesTheModesAndFlyStaysAsItWas) {
  Load(WallScene(), TNavigationMode::Fly);
  // Fly: the frame's step of 0.1 along the view, pitch included.
  TNavigationInput input;
  input.Forward = true;
  input.NoseDown = true;
  NavigateScene(input, 1.0f / 60);
  NavigateScene(input, 1.0f / 60);
  EXPECT_LT(Position().y, kEye);
  TNavigationInput tab;
  tab.NextMode = true;
  NavigateScene(tab, 1.0f / 60);
  EXPECT_EQ(CurrentNavigationMode(), TNavigationMode::Walk);
  NavigateScene(tab, 1.0f / 60);
  EXPECT_EQ(CurrentNavigationMode(), TNavigationMode::Orbit);
  NavigateScene(tab, 1.0f / 60);
  EXPECT_EQ(CurrentNavigationMode(), TNavigationMode::Fly);
}

TEST_F(WalkTest, HomeReturnsToTheStartPose) {
  Load(WallScene());
  const TMatrix start = Camera().Matrix;
  TNavigationInput input = Keys(true);
  input.TurnRight = true;
  Run(1, 60, input);
  TNavigationInput home;
  home.GoHome = true;
  NavigateScene(home, 1.0f / 60);
  EXPECT_TRUE(MatricesNear(Camera().Matrix, start, 1e-4f));
}

}  // namespace

namespace {

TEST(CollisionGeometryTest, TrianglesWithoutAreaOrWithBadNumbersAreUnusable) {
  const float nan = std::nanf("");
  struct TCase {
    glm::vec3 A, B, C;
    bool Usable;
  };
  for (const TCase& c : {TCase{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true}, TCase{{0, 0, 0}, {1e-7f, 0, 0}, {0, 0, 1e-7f}, false},
                         TCase{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false}, TCase{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, false},
                         TCase{{nan, 0, 0}, {1, 0, 0}, {0, 0, 1}, false},
                         TCase{{0, 0, 0}, {INFINITY, 0, 0}, {0, 0, 1}, false},
                         TCase{{0, 0, 0}, {3e38f, 0, 0}, {0, 0, 3e38f}, false}}) {
    EXPECT_EQ(UsableTriangle(c.A, c.B, c.C), c.Usable) << c.A.x << " " << c.B.x << " " << c.C.z;
  }
}

TEST(CollisionGeometryTest, SegmentToTriangleDistance) {
  // The unit right triangle in the plane y = 0.
  const TCollisionTriangle t = MakeCollisionTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, nullptr);
  struct TCase {
    glm::vec3 P0, P1;
    float Distance;
  };
  for (const TCase& c : {TCase{{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, 0},             // through the face
                         TCase{{0.2f, 0.5f, 0.2f}, {0.2f, 2, 0.2f}, 0.5f},        // above the face
                         TCase{{2, 0, 0}, {2, 3, 0}, 1},                         // beside the corner B
                         TCase{{0.5f, 0, -0.3f}, {0.5f, 4, -0.3f}, 0.3f},        // beside the edge AB
                         TCase{{-1, 0.2f, 0.5f}, {2, 0.2f, 0.5f}, 0.2f},         // over the face, flat
                         TCase{{1, 0, 1}, {1, 1, 1}, std::sqrt(0.5f) / 1.0f}}) { // beside the edge BC
    glm::vec3 s, p;
    EXPECT_NEAR(SegmentTriangleDistance(c.P0, c.P1, t, s, p), c.Distance, 1e-5f)
        << c.P0.x << " " << c.P0.y << " " << c.P0.z;
    EXPECT_NEAR(glm::distance(s, p), c.Distance, 1e-5f);
  }
}

}  // namespace
