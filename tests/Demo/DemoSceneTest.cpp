// The bundled demo scene, written by its generator and loaded by the real
// loader as the viewer's start-up loads it: what a user walking through it
// relies on.
#include "DemoScene.h"
#include "DemoWalk.h"
#include "Platform/KeyCodes.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Navigation/Navigation.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "OctreeBuilder.h"
#include "Render/Overlay.h"
#include "Render/Render.h"
#include "Shell/Shell.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <GL/gl.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DemoSceneTest : public GLWindowTest {
 protected:
  static void SetUpTestSuite() {
    // One folder per test process: CTest runs the tests of this suite as
    // separate processes at the same time.
    SceneRoot = fs::path(::testing::TempDir()) / ("nadro_demo_scene_" + std::to_string(getpid()));
    fs::remove_all(SceneRoot);
    Demo::TSceneSummary summary;
    std::string error;
    Written = Demo::WriteDemoScene(SceneRoot.string(), summary, error);
    WriteError = error;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(SceneRoot, ignored);
  }

  // Prepares the scene as the viewer's start-up does and loads the scene
  // from its usual relative path, inside the folder the generator wrote.
  void SetUp() override {
    GLWindowTest::SetUp();
    ASSERT_TRUE(Written) << WriteError;
    PreviousDir = fs::current_path();
    fs::current_path(SceneRoot);
    LoadScene(TSceneSource::File("nadro/nadro22h.zqs"));
  }
  void TearDown() override {
    if (!PreviousDir.empty()) fs::current_path(PreviousDir);
    GLWindowTest::TearDown();
  }

  // The rest of the start-up: the carrier's box and its start trigger.
  void StartUp() {
    TSceneObject* carrier = App.FindObject(CarrierId);
    ASSERT_NE(carrier, nullptr);
    carrier->GetBoundingBox(1);
    SendZQEvent(CarrierId, "EEXECUTE_ANIMEND");
  }
  // What a frame does to the scene before it draws.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      UpdateAnimations(App.Objects);
      App.RideCarrier();
    }
  }
  TSceneObject& Object(const char* id) {
    TSceneObject* object = App.FindObject(id);
    if (object == nullptr) ADD_FAILURE() << "no object " << id;
    return object != nullptr ? *object : Missing;
  }
  // The carrier's world box as the ride computes it.
  static bool InCarrierBox(const TVector3& p) {
    TSceneObject* carrier = App.FindObject(CarrierId);
    const TVector3 a = Vec3TransformCoord(carrier->BoxMax, carrier->Matrix);
    const TVector3 b = Vec3TransformCoord(carrier->BoxMin, carrier->Matrix);
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y) && p.z >= std::min(a.z, b.z) && p.z <= std::max(a.z, b.z);
  }

  static inline fs::path SceneRoot;
  static inline bool Written = false;
  static inline std::string WriteError;
  fs::path PreviousDir;
  TSceneObject Missing;
};

void ExpectNear(const TVector3& v, const TVector3& expected, float eps, const char* what) {
  EXPECT_NEAR(v.x, expected.x, eps) << what;
  EXPECT_NEAR(v.y, expected.y, eps) << what;
  EXPECT_NEAR(v.z, expected.z, eps) << what;
}

TEST_F(DemoSceneTest, LoadsWithoutAnyMessageAndEveryTextureHasAPicture) {
  EXPECT_TRUE(Boxes.Texts().empty()) << ::testing::PrintToString(Boxes.Texts());
  EXPECT_STREQ(App.CurrentCamera, Demo::kStartCamera);
  ASSERT_GT(App.Textures.Count, 0);
  std::set<std::string> ids;
  for (int i = 0; i < App.Textures.Count; ++i) {
    const auto* texture = static_cast<const TTexture*>(App.Textures.Items[i]);
    ids.insert(texture->ID);
    EXPECT_NE(texture->GLName, 0u) << texture->ID << " has no picture";
  }
  // The bricks are named the Windows way and still found on disk.
  EXPECT_EQ(ids.count("nadro/Textures\\Bricks.JPG"), 1u);
  EXPECT_EQ(ids.count("nadro/textures/tiles.bmp"), 1u);
  // Every material names a texture that exists, except the untextured one.
  for (int i = 0; i < App.Materials.Count; ++i) {
    const auto* material = static_cast<const TMaterial*>(App.Materials.Items[i]);
    if (std::string(material->Texture) == "nadro/") continue;
    EXPECT_EQ(ids.count(material->Texture), 1u) << material->ID << " names " << material->Texture;
  }
}

struct TObjectFact {
  const char* Id;
  int Type;
  int Repeating;  // -1: not animated
  int AnimWS;
};

TEST_F(DemoSceneTest, ObjectsHaveTheirLoadedIdsTypesAndRepeatModes) {
  const TObjectFact facts[] = {
      {Demo::kStartCamera, OT_CAMERA, -1, 0},   {Demo::kCabinCamera, OT_CAMERA, -1, 0},
      {Demo::kCorridorCamera, OT_CAMERA, -1, 0}, {Demo::kCarrier, OT_VISIBLEOBJECT, 0, 0},
      {Demo::kOfficeDoor, OT_VISIBLEOBJECT, 0, 0}, {Demo::kRoomADoor, OT_VISIBLEOBJECT, 0, 0},
      {Demo::kRoomBDoor, OT_VISIBLEOBJECT, 0, 0}, {Demo::kDoorButton, OT_VISIBLEOBJECT, -1, 0},
      {Demo::kBanner, OT_VISIBLEOBJECT, 0, 0},    {Demo::kFan, OT_VISIBLEOBJECT, 2, 0},
      {Demo::kCart, OT_VISIBLEOBJECT, 1, 1},      {Demo::kCartCrate, OT_VISIBLEOBJECT, -1, 0},
      {Demo::kConveyorCrate, OT_VISIBLEOBJECT, 3, 1},
  };
  std::set<int> repeatModes;
  for (const TObjectFact& fact : facts) {
    TSceneObject& object = Object(fact.Id);
    EXPECT_EQ(object.Type, fact.Type) << fact.Id;
    EXPECT_EQ(object.AnimWS, fact.AnimWS) << fact.Id;
    if (fact.Repeating >= 0) {
      EXPECT_EQ(object.Repeating, fact.Repeating) << fact.Id;
      EXPECT_GE(object.Keys.Count, 2) << fact.Id;
      repeatModes.insert(object.Repeating);
    }
  }
  EXPECT_EQ(repeatModes, (std::set<int>{0, 1, 2, 3}));
  EXPECT_STREQ(Object(Demo::kCartCrate).Parent, Demo::kCart);
  // The pick pass encodes a store position in one byte of blue.
  EXPECT_LT(App.Objects.Count, 255);
}

TEST_F(DemoSceneTest, ThreeLightsNumberedInReadingOrder) {
  std::vector<int> numbers;
  for (const TLightObject* light : App.Lights()) numbers.push_back(light->LightNumber);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(DemoSceneTest, EveryEventNamesKnownKindsAndAnExistingTarget) {
  int events = 0;
  for (TSceneObject& object : App.AllObjects()) {
    for (int e = 0; e < object.Events.Events.Count; ++e) {
      const TEvent* event = object.GetEvent(e);
      ++events;
      EXPECT_GE(SceneEvents.Triggers.Find(event->Trigger), 0) << event->Trigger;
      EXPECT_GE(SceneEvents.Jobs.Find(event->Job), 0) << event->Job;
      EXPECT_NE(App.FindObject(event->Target), nullptr) << object.ID << ": " << event->Job << " on " << event->Target;
      EXPECT_STREQ(event->Source, object.ID);
    }
  }
  EXPECT_GT(events, 0);
}

TEST_F(DemoSceneTest, OctreeIsLargeDeepAndConsistent) {
  ASSERT_NE(App.Octree.Root, nullptr);
  int leaves = 0, triangles = 0, depth = 0;
  std::set<std::string> materials;
  std::function<void(const TOctreeNode*, int)> walk = [&](const TOctreeNode* node, int level) {
    bool leaf = true;
    for (const TOctreeNode* child : node->Children) {
      if (child == nullptr) continue;
      leaf = false;
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(node->BoxMin[k], child->BoxMin[k]);
        EXPECT_GE(node->BoxMax[k], child->BoxMax[k]);
      }
      walk(child, level + 1);
    }
    if (!leaf) return;
    ++leaves;
    depth = std::max(depth, level);
    for (int l = 0; l < node->Count; ++l) {
      const auto* list = static_cast<const TMOOMSBuffer*>(node->Items[l]);
      materials.insert(list->ID);
      const auto* indices = static_cast<const uint16_t*>(list->Data);
      const int count = static_cast<int>(list->DataSize / 2);
      triangles += count / 3;
      for (int i = 0; i < count; ++i) {
        ASSERT_LT(indices[i], App.Octree.VertexCount);
        const float* v = App.Octree.Vertices + 5 * indices[i];
        for (int k = 0; k < 3; ++k) {
          EXPECT_GE(v[k], node->BoxMin[k] - 1e-4f);
          EXPECT_LE(v[k], node->BoxMax[k] + 1e-4f);
        }
      }
    }
  };
  walk(App.Octree.Root, 0);
  EXPECT_GE(triangles, 20000);
  EXPECT_GE(materials.size(), 5u);
  EXPECT_GE(depth, 3);
  EXPECT_GT(leaves, 50);
}

TEST_F(DemoSceneTest, StartTriggerUnrollsTheBannerWhoseEndStartsTheFan) {
  StartUp();
  EXPECT_EQ(Object(Demo::kBanner).AnimWS, 1);
  EXPECT_EQ(Object(Demo::kFan).AnimWS, 0);
  // Rolled up at start: its Y axis (down the cloth) is short.
  EXPECT_LT(Vec3Length(Object(Demo::kBanner).GetAxisY()), 0.05f);
  Frames(45);
  EXPECT_EQ(Object(Demo::kBanner).AnimWS, 0);
  EXPECT_EQ(Object(Demo::kBanner).CurFrame, 40);
  EXPECT_NEAR(Vec3Length(Object(Demo::kBanner).GetAxisY()), 1.0f, 1e-3f);
  EXPECT_EQ(Object(Demo::kFan).AnimWS, 1);
  // The fan wraps: a whole turn later it is still playing, in its start pose.
  const TMatrix before = Object(Demo::kFan).Matrix;
  Frames(48);
  EXPECT_EQ(Object(Demo::kFan).AnimWS, 1);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(Object(Demo::kFan).Matrix[i], before[i], 1e-3f) << i;
}

TEST_F(DemoSceneTest, CabinCarriesTheCameraUpToTheGalleryAndBack) {
  StartUp();
  TSceneObject& camera = Object(Demo::kCabinCamera);
  std::strcpy(App.CurrentCamera, Demo::kCabinCamera);
  const TVector3 start = camera.GetPosition();
  EXPECT_TRUE(InCarrierBox(start));
  EXPECT_FALSE(InCarrierBox(Object(Demo::kStartCamera).GetPosition()));

  // The click moves the cabin its first step at once, before any frame
  // lets it carry the camera: the camera rides every step but that one.
  SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");  // what the H key sends
  Frames(Demo::kCarrierFrames + 5);
  EXPECT_EQ(Object(CarrierId).AnimWS, 0);
  const float step = Demo::kGalleryHeight / Demo::kCarrierFrames;
  ExpectNear(Object(CarrierId).GetPosition(), {2.7f, Demo::kGalleryHeight, 5.9f}, 1e-3f, "cabin at the gallery");
  ExpectNear(camera.GetPosition(), Vec3Add(start, {0, Demo::kGalleryHeight - step, 0}), 1e-3f, "at the gallery");
  // The camera stands above the gallery floor, inside the railing's gap.
  EXPECT_TRUE(InCarrierBox(camera.GetPosition()));

  SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");
  Frames(Demo::kCarrierFrames + 5);
  ExpectNear(camera.GetPosition(), start, 1e-3f, "back down, missing the first step again");
}

TEST_F(DemoSceneTest, DoorsOpenOnAClickAndCloseOnTheNext) {
  struct TDoorCase {
    const char* Id;
    TVector3 OpenAxisX;  // where the leaf points when open
  };
  const TDoorCase doors[] = {
      {Demo::kOfficeDoor, {0, 0, 1}}, {Demo::kRoomADoor, {0, 0, 1}}, {Demo::kRoomBDoor, {0, 0, -1}}};
  for (const TDoorCase& door : doors) {
    TSceneObject& leaf = Object(door.Id);
    const TVector3 hinge = leaf.GetPosition();
    SendZQEvent(door.Id, "EEXECUTE_LEFTCLICK");
    Frames(35);
    ExpectNear(leaf.GetAxisX(), door.OpenAxisX, 1e-3f, door.Id);
    ExpectNear(leaf.GetPosition(), hinge, 1e-3f, "turns about its hinge");
    SendZQEvent(door.Id, "EEXECUTE_LEFTCLICK");
    Frames(35);
    ExpectNear(leaf.GetAxisX(), {1, 0, 0}, 1e-3f, door.Id);
  }
  // The bell push opens room A's door; pushing it again leaves it open.
  SendZQEvent(Demo::kDoorButton, "EEXECUTE_LEFTCLICK");
  Frames(35);
  ExpectNear(Object(Demo::kRoomADoor).GetAxisX(), {0, 0, 1}, 1e-3f, "opened by the button");
  SendZQEvent(Demo::kDoorButton, "EEXECUTE_LEFTCLICK");
  Frames(35);
  ExpectNear(Object(Demo::kRoomADoor).GetAxisX(), {0, 0, 1}, 1e-3f, "still open");
}

TEST_F(DemoSceneTest, CartCarriesItsCrateAndTheConveyorRewinds) {
  TSceneObject& cart = Object(Demo::kCart);
  TSceneObject& crate = Object(Demo::kCartCrate);
  const TVector3 offset = Vec3Sub(crate.GetPosition(), cart.GetPosition());
  const float cartStart = cart.GetPosition().x;
  Frames(40);
  EXPECT_GT(cart.GetPosition().x, cartStart + 1.0f);
  ExpectNear(Vec3Sub(crate.GetPosition(), cart.GetPosition()), offset, 1e-3f, "crate rides along");
  Frames(100);  // past the far end: ping-pong brings it back
  EXPECT_EQ(cart.AnimWS, 2);
  ExpectNear(Vec3Sub(crate.GetPosition(), cart.GetPosition()), offset, 1e-3f, "crate rides back");
}

TEST_F(DemoSceneTest, ConveyorCratePutBackAtTheStartWhenItArrives) {
  TSceneObject& crate = Object(Demo::kConveyorCrate);
  const TVector3 start = crate.GetPosition();
  Frames(70);  // playing from the start: frame 70, the end
  ExpectNear(crate.GetPosition(), Vec3Add(start, {0, 0, 4.0f}), 1e-3f, "at the end");
  Frames(1);  // the end: rewound to the start within this frame
  ExpectNear(crate.GetPosition(), start, 1e-3f, "rewound");
  EXPECT_EQ(crate.AnimWS, 1);
  Frames(1);
  ExpectNear(crate.GetPosition(), Vec3Add(start, {0, 0, 4.0f / 70}), 1e-3f, "running again");
}

TEST_F(DemoSceneTest, StartCameraLooksAtTheOfficeDoorAndCamerasLookLevel) {
  const TVector3 eye = Object(Demo::kStartCamera).GetPosition();
  const TVector3 forward = Object(Demo::kStartCamera).GetAxisZ();
  const TVector3 hinge = Object(Demo::kOfficeDoor).GetPosition();
  // The ray straight ahead meets the door's plane inside the leaf, below
  // its top, within the octree's 10 units.
  const float distance = (hinge.z - eye.z) / forward.z;
  const TVector3 hit = Vec3Add(eye, Vec3Scale(forward, distance));
  EXPECT_LT(distance, 10.0f);
  EXPECT_GT(hit.x, hinge.x);
  EXPECT_LT(hit.x, hinge.x + 1.2f);
  EXPECT_LT(hit.y, 2.18f);
  for (const char* id : {Demo::kStartCamera, Demo::kCabinCamera, Demo::kCorridorCamera}) {
    ExpectNear(Object(id).GetAxisY(), {0, 1, 0}, 1e-5f, id);
    EXPECT_NEAR(Vec3Length(Object(id).GetAxisZ()), 1.0f, 1e-5f) << id;
  }
}

// The tour, from a fresh start each time, drawn once with the view test of
// objects and once without: every picture of the scene pass and of the pick
// pass is the same, byte for byte, while the test leaves objects out.
TEST_F(DemoSceneTest, TheTourLooksTheSameWithTheObjectViewTestOnAndOff) {
  const std::vector<TWalkFrame> tour = Demo::DemoWalk();
  ASSERT_GT(tour.size(), 100u);
  std::vector<uint8_t> pixels(640 * 480 * 3);
  auto picture = [&] {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (uint8_t byte : pixels) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
  };
  auto run = [&](int cull, int& culled) {
    CullObjects = cull;
    ResizeView(640, 480);
    EXPECT_TRUE(InitScene());
    std::vector<uint64_t> pictures;
    for (size_t f = 0; f < tour.size(); ++f) {
      if (tour[f].Keys.test(KeyCode::DIK_H)) SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");
      TSceneObject* camera = App.FindObject(App.CurrentCamera);
      if (camera == nullptr) break;
      camera->Matrix = tour[f].Camera;
      RenderFrame();
      culled += ObjectsCulled;
      if (f % 6 != 0) continue;
      pictures.push_back(picture());
      RenderPickPass();
      pictures.push_back(picture());
    }
    DeleteOverlayFont();
    return pictures;
  };
  int culledOn = 0, culledOff = 0;
  const std::vector<uint64_t> on = run(1, culledOn);
  const std::vector<uint64_t> off = run(0, culledOff);
  CullObjects = 1;
  EXPECT_GT(culledOn, 0);
  EXPECT_EQ(culledOff, 0);
  ASSERT_EQ(on.size(), off.size());
  for (size_t i = 0; i < on.size(); ++i) EXPECT_EQ(on[i], off[i]) << (i % 2 == 0 ? "scene" : "pick") << " frame " << i / 2 * 6;
}

}  // namespace

namespace {

// Walk mode through the demo: frames of navigation with the scene's own
// animations and the carrier ride after each, as the viewer runs them.
class DemoWalkModeTest : public DemoSceneTest {
 protected:
  void WalkFrames(float seconds, const TNavigationInput& input, float fps = 60) {
    for (int i = 0; i < static_cast<int>(seconds * fps); ++i) {
      NavigateScene(input, 1.0f / fps);
      Frames(1);
    }
  }
  static TNavigationInput Forward() {
    TNavigationInput input;
    input.WalkForward = true;
    return input;
  }
};

TEST_F(DemoWalkModeTest, HoldingWStopsAtTheClosedOfficeDoorAndPassesItOpen) {
  StartUp();
  StartNavigation(nullptr);
  SetNavigationMode(TNavigationMode::Walk);
  TSceneObject& camera = Object(Demo::kStartCamera);
  const TVector3 start = camera.GetPosition();
  WalkFrames(3, Forward());
  // The leaf is 6 cm thick about z = 10; the capsule's radius is a quarter
  // of the start camera's 1.7 above the floor.
  EXPECT_NEAR(camera.GetPosition().z, 10 - 0.03f - 1.7f / 4, 5e-3f);
  EXPECT_NEAR(camera.GetPosition().x, start.x, 1e-3f);
  EXPECT_NEAR(camera.GetPosition().y, start.y, 1e-3f);

  SendZQEvent(Demo::kOfficeDoor, "EEXECUTE_LEFTCLICK");
  WalkFrames(1, {});
  TNavigationInput home;
  home.GoHome = true;
  NavigateScene(home, 1.0f / 60);
  ExpectNear(camera.GetPosition(), start, 1e-4f, "back at the start");
  WalkFrames(3, Forward());
  // Through the door into the office, up to its desk.
  EXPECT_GT(camera.GetPosition().z, 11.0f);
  EXPECT_NEAR(camera.GetPosition().y, start.y, 1e-3f);
}

TEST_F(DemoWalkModeTest, TheClosedDoorStopsTheWalkAtAnyFrameRate) {
  StartUp();
  StartNavigation(nullptr);
  SetNavigationMode(TNavigationMode::Walk);
  TSceneObject& camera = Object(Demo::kStartCamera);
  const TMatrix start = camera.Matrix;
  for (float fps : {4.0f, 10.0f, 30.0f, 60.0f, 144.0f, 300.0f}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    camera.Matrix = start;
    ResetNavigation();
    WalkFrames(5, Forward(), fps);
    EXPECT_NEAR(camera.GetPosition().z, 10 - 0.03f - 1.7f / 4, 5e-3f);
    EXPECT_NEAR(camera.GetPosition().x, 0, 1e-3f);
  }
}

TEST_F(DemoWalkModeTest, TheElevatorTakesTheWalkerUpAndItWalksOutOntoTheGallery) {
  StartUp();
  std::strcpy(App.CurrentCamera, Demo::kCabinCamera);
  StartNavigation(nullptr);
  SetNavigationMode(TNavigationMode::Walk);
  TSceneObject& camera = Object(Demo::kCabinCamera);
  WalkFrames(0.2f, {});
  const float eye = camera.GetPosition().y;
  SendZQEvent(CarrierId, "EEXECUTE_LEFTCLICK");  // what the H key sends
  WalkFrames(1.5f, {});
  EXPECT_NEAR(camera.GetPosition().y, eye + Demo::kGalleryHeight, 2e-2f);
  WalkFrames(1.5f, Forward());
  EXPECT_GT(camera.GetPosition().z, 7.5f);
  EXPECT_NEAR(camera.GetPosition().y, Demo::kGalleryHeight + 1.7f, 2e-2f);
  EXPECT_EQ(NavigationStatus(), "walk");
}

}  // namespace
