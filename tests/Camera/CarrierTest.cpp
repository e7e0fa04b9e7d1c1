// The carrier ride: the camera standing in the carrier's box moves with the
// carrier while the carrier's animation plays.
#include "Core/Application.h"
#include "Core/Camera.h"
#include "Core/Collision.h"
#include "Platform/KeyCodes.h"
#include "SceneBehaviour.h"
#include "Shell/Keyboard.h"
#include "TestSupport.h"

#include <cstring>

namespace {

// These tests check when App.RideCarrier adds the carrier's LastMove to the current camera: the
// carrier must be playing and the camera must lie in its box as placed in the world. The fixture
// builds the carrier and the camera. Some tests run whole frames through Frame, so that the
// animation itself produces LastMove; others set LastMove by hand and call RideCarrier directly,
// which isolates the box test. The last two tests check the pieces the ride rests on,
// GetBoundingBox with PointInBox and the tolerant comparisons.
constexpr float kTolerance = 1e-5f;

class CarrierTest : public PreparedSceneTest {
 protected:

  // A platform whose local box is x 0..2, y 0..2, z -1..1, moving 2 along X
  // over frames 0 to 10 (0.2 per frame).
  TSceneObject& AddCarrier() {
    // Each vertex takes five floats, a position and then two texture coordinates, so the 15 values
    // are the points (0, 0, -1), (2, 2, 1) and (1, 1, 0). The first two span the box.
    // GetBoundingBox(1) has to follow the copy, because it computes the box from the vertices as
    // they stand.
    TSceneObject& carrier = AddSceneObject(CarrierId);
    auto* vertices = static_cast<float*>(carrier.AllocVertices(3));
    const float data[15] = {0, 0, -1, 0, 0, 2, 2, 1, 1, 1, 1, 1, 0, 0.5f, 0.5f};
    std::memcpy(vertices, data, sizeof data);
    carrier.GetBoundingBox(1);
    AddAnimKey(carrier, 0, IdentityMatrix());
    AddAnimKey(carrier, 10, KeyDelta({0, 1, 0}, 0, {2, 0, 0}));
    carrier.NumFrames = 10;
    return carrier;
  }

  TSceneObject& AddCamera(TVector3 position) {
    TSceneObject& camera = AddSceneObject("Eye", CameraPrototype);
    camera.Matrix = PoseMatrix({0, 1, 0}, 0, position);
    std::strcpy(App.CurrentCamera, "Eye");
    return camera;
  }

  // The frame's order: navigation, then the animations, then the ride.
  static void Frame() {
    // The ride reads the move the animation made in this same frame, so it has to come last.
    NavigateCamera(NavigationKeys(KeyboardState));
    UpdateAnimations(App.Objects);
    App.RideCarrier();
  }
};

// The two motions add up: the walk gives 0.1 along Z and the carrier 0.2 along X, so after three
// frames the camera is at (1.6, 1, 0.3).
TEST_F(CarrierTest, ThePlayingCarrierCarriesTheCameraBesidesTheUsersOwnWalk) {
  AddCarrier().AnimWS = 1;
  TSceneObject& camera = AddCamera({1, 1, 0});
  KeyboardState[KeyCode::DIK_UP] = 0x80;
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), {1 + 0.2f * frame, 1, 0.1f * frame}, kTolerance)) << frame;
  }
}

TEST_F(CarrierTest, TheCameraFollowsABackwardPlay) {
  TSceneObject& carrier = AddCarrier();
  // Pose and frame are set together to the end of the track. The box then covers world x 2..4, and
  // the camera at x = 3 is inside it and goes down to 2.4 in three frames.
  carrier.CurFrame = 10;
  carrier.Matrix = PoseMatrix({0, 1, 0}, 0, {2, 0, 0});
  carrier.AnimWS = 2;
  TSceneObject& camera = AddCamera({3, 1, 0});
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), {3 - 0.2f * frame, 1, 0}, kTolerance)) << frame;
  }
}

TEST_F(CarrierTest, AStoppedCarrierOrOnePastItsLastKeyCarriesNothing) {
  for (int repeating : {0, 4}) {
    SCOPED_TRACE(repeating);
    FreshScene();
    TSceneObject& carrier = AddCarrier();
    carrier.Repeating = repeating;
    // Stopped (0), or still playing past the end of its track (4).
    carrier.AnimWS = repeating == 0 ? 0 : 1;
    carrier.CurFrame = 10;
    carrier.Matrix = PoseMatrix({0, 1, 0}, 0, {2, 0, 0});
    // A leftover move, with the camera inside the box: a ride that did not look at the play state
    // would take the camera from x = 3 to 3.6.
    carrier.LastMove = {0.2f, 0, 0};
    TSceneObject& camera = AddCamera({3, 1, 0});
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), {3, 1, 0}, 0));
  }
}

struct TRideCase {
  const char* Name;
  TMatrix CarrierPose;
  TVector3 Camera;
  bool Carried;
};

TEST_F(CarrierTest, TheBoxTestDecidesTheRide) {
  const TMatrix still = IdentityMatrix();
  TMatrix mirrored = PoseMatrix({0, 1, 0}, 0, {5, 0, 0});
  // World x is now 5 - x, so the local minimum 0 lands on 5 and the maximum 2 on 3. The test must
  // put the transformed corners back in order before comparing.
  mirrored[0] = -1;  // local x 0..2 becomes world x 3..5
  const TRideCase cases[] = {
      {"inside", still, {1, 1, 0}, true},
      {"on the top face", still, {1, 2, 0}, true},
      {"within the tolerance above the top", still, {1, 2.000005f, 0}, true},
      {"0.001 above the top face", still, {1, 2.001f, 0}, false},
      {"on a corner", still, {2, 2, 1}, true},
      {"beside the box", still, {-0.001f, 1, 0}, false},
      {"below the box", still, {1, -0.001f, 0}, false},
      {"in front of the box", still, {1, 1, 1.001f}, false},
      {"inside a mirrored carrier", mirrored, {4, 1, 0}, true},
      {"where the mirrored carrier is not", mirrored, {1, 1, 0}, false},
  };
  for (const TRideCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& carrier = AddCarrier();
    carrier.Matrix = test.CarrierPose;
    carrier.AnimWS = 1;
    carrier.LastMove = {0.2f, -0.1f, 0.3f};
    TSceneObject& camera = AddCamera(test.Camera);
    EXPECT_EQ(App.RideCarrier(), 0);
    // The expected position is made with the same float addition as the ride, so it can be
    // compared with tolerance 0.
    const TVector3 expected = test.Carried ? Vec3Add(test.Camera, {0.2f, -0.1f, 0.3f}) : test.Camera;
    EXPECT_TRUE(VectorsNear(camera.GetPosition(), expected, 0));
    if (test.Carried) {
      EXPECT_TRUE(VectorsNear(camera.LastMove, {0.2f, -0.1f, 0.3f}, 0));
    }
  }
}

TEST_F(CarrierTest, WithoutCarrierOrCameraNothingHappens) {
  // This object plays, has a move and stands exactly where the camera is; only its ID keeps it
  // from carrying.
  TSceneObject& platform = AddSceneObject("212474116");
  platform.AnimWS = 1;
  platform.LastMove = {1, 0, 0};
  TSceneObject& camera = AddCamera({0, 0, 0});
  EXPECT_EQ(App.RideCarrier(), 0);
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {0, 0, 0}, 0));

  TSceneObject& carrier = AddCarrier();
  carrier.AnimWS = 1;
  carrier.LastMove = {1, 0, 0};
  // The camera object still exists and lies within the carrier's box, but it is no longer the
  // current one.
  std::strcpy(App.CurrentCamera, "Nobody");
  EXPECT_EQ(App.RideCarrier(), 0);
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {0, 0, 0}, 0));
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(CarrierTest, ACarrierWhoseBoxWasNeverComputedIsAPoint) {
  TSceneObject& carrier = AddSceneObject(CarrierId);
  carrier.Matrix = PoseMatrix({0, 1, 0}, 0, {4, 0, 0});
  carrier.AnimWS = 1;
  carrier.LastMove = {0, 1, 0};
  TSceneObject& camera = AddCamera({4, 0, 0});
  App.RideCarrier();
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {4, 1, 0}, 0));
  // The carrier stays at (4, 0, 0) because no animation runs here. The first ride has lifted the
  // camera to y = 1, off the point, so the second leaves it there.
  App.RideCarrier();
  EXPECT_TRUE(VectorsNear(camera.GetPosition(), {4, 1, 0}, 0));
}

TEST_F(CarrierTest, BoundingBoxComesFromTheVertices) {
  TSceneObject& carrier = AddCarrier();
  const TBox box = carrier.GetBoundingBox(0);
  EXPECT_TRUE(VectorsNear(box.Max, {2, 2, 1}, 0));
  EXPECT_TRUE(VectorsNear(box.Min, {0, 0, -1}, 0));

  // Without vertices a recompute leaves an inverted box that holds nothing.
  TSceneObject& empty = AddSceneObject("Empty");
  empty.BoxMax = {1, 1, 1};
  // Argument 0 hands back the stored box, here the one set by hand; argument 1 computes it anew.
  EXPECT_TRUE(VectorsNear(empty.GetBoundingBox(0).Max, {1, 1, 1}, 0));
  const TBox inverted = empty.GetBoundingBox(1);
  EXPECT_TRUE(VectorsNear(inverted.Max, {-100000, -100000, -100000}, 0));
  EXPECT_TRUE(VectorsNear(inverted.Min, {100000, 100000, 100000}, 0));
  // The corners are tried too: (100000, 100000, 100000) satisfies the lower bound but not the
  // upper, and the opposite corner the reverse.
  for (TVector3 p : {TVector3{0, 0, 0}, TVector3{100000, 100000, 100000}, TVector3{-100000, -100000, -100000}})
    EXPECT_FALSE(PointInBox(p, inverted));
}

// Greater and Less are the expected results, 1 for true and 0 for false. Both are 1 when the
// values are equal or nearly so, so the functions mean "at least" and "at most".
struct TToleranceCase {
  float A;
  float B;
  float Greater;
  float Less;
};

TEST_F(CarrierTest, ComparisonsAllowATenThousandthOfAThousandth) {
  // A difference of 0.000005 still counts as equal, one of 0.00002 does not; the limit lies
  // between them.
  const TToleranceCase cases[] = {
      {1, 1, 1, 1},
      {0.999995f, 1, 1, 1},
      {0.99998f, 1, 0, 1},
      {1.000005f, 1, 1, 1},
      {1.00002f, 1, 1, 0},
      {-3, 2, 0, 1},
      {3, -2, 1, 0},
  };
  for (const TToleranceCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.A << " against " << test.B);
    EXPECT_EQ(GreaterEps(test.A, test.B), test.Greater);
    EXPECT_EQ(LessEps(test.A, test.B), test.Less);
  }
}

}  // namespace
