// Single-frame steps along tracks of relative keys, judged by the poses a
// scene author expects to see.
#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "SceneBehaviour.h"
#include "TestSupport.h"

#include <cmath>
#include <vector>

namespace {

constexpr TVector3 kAxisX{1, 0, 0};
constexpr TVector3 kAxisY{0, 1, 0};
// Poses that must stay untouched are compared with 0 instead, and many longer or scaled runs with
// 1e-4, because each step adds float rounding to the pose.
constexpr float kTolerance = 2e-5f;

class TrackTest : public PreparedSceneTest {};

// A pose keeps the object's axes in its first three rows, four floats apart, so for a pose that
// started unscaled the row length is the scale of that axis. A length has no sign, so the mirror
// test reads Matrix[0] itself.
float RowLength(const TMatrix& m, int row) { return Vec3Length({m[4 * row], m[4 * row + 1], m[4 * row + 2]}); }

TEST_F(TrackTest, QuarterTurnAboutYIsNineDegreesPerFrameAndStepsBack) {
  TSceneObject& door = AddSceneObject("Door");
  // The door stands off the origin on purpose: a turn about the world origin would swing its
  // position along an arc and fail the pose check.
  door.Matrix = PoseMatrix(kAxisY, 0, {2, 0, 0});
  AddAnimKey(door, 0, IdentityMatrix());
  AddAnimKey(door, 10, KeyDelta(kAxisY, DegreesToRadians(90)));

  for (int frame = 1; frame <= 10; ++frame) {
    Anim_Move(door, 1);
    EXPECT_EQ(door.CurFrame, frame);
    // A turn about its own position: the position stays, Z turns to +X.
    EXPECT_TRUE(MatricesNear(door.Matrix, PoseMatrix(kAxisY, DegreesToRadians(9.0f * frame), {2, 0, 0}), kTolerance))
        << "frame " << frame;
  }
  EXPECT_TRUE(VectorsNear(door.GetAxisZ(), {1, 0, 0}, kTolerance));
  // The way back has to use the same segment, 0 to 10, and take off the same 9 degrees: from 90 at
  // frame 10 to 81 at frame 9.
  for (int frame = 9; frame >= 0; --frame) {
    Anim_Move(door, -1);
    EXPECT_EQ(door.CurFrame, frame);
    EXPECT_TRUE(MatricesNear(door.Matrix, PoseMatrix(kAxisY, DegreesToRadians(9.0f * frame), {2, 0, 0}), kTolerance))
        << "frame " << frame;
  }
}

TEST_F(TrackTest, TranslationFollowsTheAxesAsTheyStoodAtSegmentStart) {
  // The object starts turned by 90 degrees about Y, so its own X axis points
  // along world -Z; the key moves it 10 along its X while turning further.
  TSceneObject& cart = AddSceneObject("Cart");
  cart.Matrix = PoseMatrix(kAxisY, DegreesToRadians(90), {0, 0, 0});
  AddAnimKey(cart, 0, IdentityMatrix());
  // Ten units over ten frames give one unit per frame. If each step used the cart's current axes,
  // the path would bend as the cart turns, while the expected poses run straight along -Z.
  AddAnimKey(cart, 10, KeyDelta(kAxisY, DegreesToRadians(90), {10, 0, 0}));

  for (int frame = 1; frame <= 10; ++frame) {
    Anim_Move(cart, 1);
    const TMatrix expected = PoseMatrix(kAxisY, DegreesToRadians(90 + 9.0f * frame), {0, 0, -1.0f * frame});
    EXPECT_TRUE(MatricesNear(cart.Matrix, expected, 1e-4f)) << "frame " << frame;
    EXPECT_TRUE(VectorsNear(cart.LastMove, {0, 0, -1}, kTolerance)) << "frame " << frame;
  }
  // On the way back the axes of the segment start have to be recovered from a pose that has
  // already turned further. LastMove is the world movement of the latest step, so its sign flips
  // with the direction.
  for (int frame = 9; frame >= 0; --frame) Anim_Move(cart, -1);
  EXPECT_TRUE(VectorsNear(cart.LastMove, {0, 0, 1}, kTolerance));
  EXPECT_TRUE(MatricesNear(cart.Matrix, PoseMatrix(kAxisY, DegreesToRadians(90), {0, 0, 0}), 1e-4f));
}

// Three frames lie between the keys, so each step multiplies an axis by the cube root of its
// factor: 27 gives 3 per frame and lengths 3, 9, 27, and 0.125 gives 0.5, 0.25, 0.125.
struct TScaleCase {
  const char* Name;
  TVector3 Factors;                 // of the key at frame 10; the segment starts at frame 7
  std::vector<TVector3> RowLengths;  // X, Y, Z row lengths after each of the three steps
};

TEST_F(TrackTest, ScaleFactorsSpreadAsPerFrameRoots) {
  // In the last case the single zero cancels the factors of the other axes too: 2 and 3 leave X
  // and Z at length 1.
  const std::vector<TScaleCase> cases = {
      {"cube root of 8 per frame", {8, 1, 1}, {{2, 1, 1}, {4, 1, 1}, {8, 1, 1}}},
      {"every axis", {8, 27, 0.125f}, {{2, 3, 0.5f}, {4, 9, 0.25f}, {8, 27, 0.125f}}},
      {"a zero factor turns the scaling off", {2, 0, 3}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
  };
  for (const TScaleCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& box = AddSceneObject("Box");
    box.Matrix = PoseMatrix(kAxisY, 0, {1, 1, 1});
    // Standing on the first key makes the next three steps cover the whole segment, 7 to 10.
    box.CurFrame = 7;
    AddAnimKey(box, 7, IdentityMatrix());
    AddAnimKey(box, 10, KeyDelta(kAxisY, 0, {}, test.Factors));

    for (const TVector3& lengths : test.RowLengths) {
      Anim_Move(box, 1);
      EXPECT_TRUE(VectorsNear({RowLength(box.Matrix, 0), RowLength(box.Matrix, 1), RowLength(box.Matrix, 2)}, lengths,
                              1e-4f))
          << "frame " << box.CurFrame;
      // Scaling works about the object's own position. If the factors also reached the position,
      // it would drift away from (1, 1, 1).
      EXPECT_TRUE(VectorsNear(box.GetPosition(), {1, 1, 1}, kTolerance));
    }
    for (int step = 0; step < 3; ++step) Anim_Move(box, -1);
    EXPECT_TRUE(MatricesNear(box.Matrix, PoseMatrix(kAxisY, 0, {1, 1, 1}), 1e-5f));
  }
}

TEST_F(TrackTest, NegativeScaleFactorFlipsTheAxisInTheSegmentsLastFrame) {
  TSceneObject& box = AddSceneObject("Mirror");
  box.CurFrame = 7;
  AddAnimKey(box, 7, IdentityMatrix());
  AddAnimKey(box, 10, KeyDelta(kAxisY, 0, {}, {-8, 1, 1}));

  // The root is taken of the size, 8, so two steps double the axis as usual, and the sign arrives
  // with the step from frame 9 to 10: 4 becomes -8. The box starts with the identity pose, so
  // Matrix[0] is the X scale with its sign.
  const float expectedX[] = {2, 4, -8};
  for (float x : expectedX) {
    Anim_Move(box, 1);
    EXPECT_NEAR(box.Matrix[0], x, 1e-4f) << "frame " << box.CurFrame;
  }
  // The first step back has to remove the sign along with the factor, from -8 to 4, and the next
  // two lead over 2 to 1.
  for (int step = 0; step < 3; ++step) Anim_Move(box, -1);
  EXPECT_TRUE(MatricesNear(box.Matrix, IdentityMatrix(), 1e-5f));
}

TEST_F(TrackTest, KeysOutOfFrameOrderPlayAsSortedKeys) {
  const TMatrix first = KeyDelta(kAxisY, 0);
  const TMatrix second = KeyDelta(kAxisY, DegreesToRadians(60), {3, 0, 1}, {2, 2, 2});
  const TMatrix third = KeyDelta(kAxisX, DegreesToRadians(-40), {0, -2, 0});
  TSceneObject& sorted = AddSceneObject("Sorted");
  AddAnimKey(sorted, 0, first);
  AddAnimKey(sorted, 6, second);
  AddAnimKey(sorted, 10, third);
  TSceneObject& shuffled = AddSceneObject("Shuffled");
  // The same three keys, added with the last one first, so the key indices no longer follow the
  // frames and neighbours have to be found by frame number.
  AddAnimKey(shuffled, 10, third);
  AddAnimKey(shuffled, 0, first);
  AddAnimKey(shuffled, 6, second);
  const TMatrix start = PoseMatrix({0, 0, 1}, 0.3f, {4, 5, 6});
  sorted.Matrix = shuffled.Matrix = start;

  // Twelve steps forward run two frames past the last key at 10, and twelve back return to frame
  // 0, so the key at 6 and the end of the range are crossed in both directions.
  for (int step : {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}) {
    Anim_Move(sorted, step);
    Anim_Move(shuffled, step);
    EXPECT_EQ(shuffled.CurFrame, sorted.CurFrame);
    EXPECT_TRUE(MatricesNear(shuffled.Matrix, sorted.Matrix, 1e-5f)) << "frame " << sorted.CurFrame;
  }
  // Two tracks that go wrong in the same way would still agree with each other, so the round trip
  // is also checked against the start pose.
  EXPECT_TRUE(MatricesNear(sorted.Matrix, start, 1e-4f));
}

TEST_F(TrackTest, AStepForwardAndBackReturnsThePoseAtEveryFrame) {
  // Scaling along the turning axis only, so the axis the step turns about
  // is the same seen from either end of the step.
  TSceneObject& arm = AddSceneObject("Arm");
  AddAnimKey(arm, 0, IdentityMatrix());
  AddAnimKey(arm, 4, KeyDelta(kAxisY, DegreesToRadians(60), {1, 2, 3}, {1, 3, 1}));
  // This turn is about X, but equal factors scale every direction alike, so here too the turning
  // axis is the same from both ends of a step.
  AddAnimKey(arm, 9, KeyDelta(kAxisX, DegreesToRadians(120), {0, -1, 0}, {2, 2, 2}));
  arm.Matrix = PoseMatrix(kAxisX, 0.3f, {4, 5, 6});
  // Starting two frames before the first key and running to 11, two past the last, covers both
  // segments, the frames outside them and each key itself. At frame 4 the step forward enters
  // segment 4 to 9, and the step back from 5 must pick that segment again.
  arm.CurFrame = -2;

  for (int frame = -2; frame <= 11; ++frame) {
    // Forward, back and forward again add up to one frame per round. The test stops on a mismatch,
    // since later poses would be judged at the wrong frame.
    ASSERT_EQ(arm.CurFrame, frame);
    const TMatrix before = arm.Matrix;
    Anim_Move(arm, 1);
    Anim_Move(arm, -1);
    EXPECT_TRUE(MatricesNear(arm.Matrix, before, 1e-4f)) << "frame " << frame;
    Anim_Move(arm, 1);
  }
}

TEST_F(TrackTest, ThreeQuarterTurnKeyPlaysAsAQuarterTurnTheOtherWay) {
  TSceneObject& wheel = AddSceneObject("Wheel");
  AddAnimKey(wheel, 0, IdentityMatrix());
  // A rotation matrix for 270 degrees equals the one for -90, so the key cannot hold the longer
  // way round. The track plays the shorter turn, -9 degrees per frame, and reaches the same final
  // pose.
  AddAnimKey(wheel, 10, KeyDelta(kAxisY, DegreesToRadians(270)));
  for (int frame = 1; frame <= 10; ++frame) {
    Anim_Move(wheel, 1);
    EXPECT_TRUE(MatricesNear(wheel.Matrix, PoseMatrix(kAxisY, DegreesToRadians(-9.0f * frame), {}), 1e-4f))
        << "frame " << frame;
  }
}

TEST_F(TrackTest, NothingMovesOutsideTheKeyRange) {
  TSceneObject& gate = AddSceneObject("Gate");
  // The first key's own change is never applied.
  AddAnimKey(gate, 5, KeyDelta(kAxisX, DegreesToRadians(45), {7, 7, 7}, {3, 3, 3}));
  AddAnimKey(gate, 10, KeyDelta(kAxisY, DegreesToRadians(90), {5, 0, 0}));
  const TMatrix start = PoseMatrix(kAxisY, 0, {1, 2, 3});
  gate.Matrix = start;
  // A value that no step here produces, so the zero found later shows that LastMove is written
  // even when nothing moves.
  gate.LastMove = {9, 9, 9};

  // Before the first key and arriving at it: only the frame changes.
  for (int frame = 1; frame <= 5; ++frame) {
    Anim_Move(gate, 1);
    EXPECT_EQ(gate.CurFrame, frame);
    // Zero tolerance asks for the pose to be left alone, not rebuilt with rounding. Frame 5
    // belongs to this stretch, since arriving at the first key from before does not apply that
    // key.
    EXPECT_TRUE(MatricesNear(gate.Matrix, start, 0)) << "frame " << frame;
  }
  EXPECT_TRUE(VectorsNear(gate.LastMove, {0, 0, 0}, 0));
  Anim_Move(gate, 1);
  // Segment 5 to 10 has five frames, so one step turns 90 / 5 = 18 degrees and moves 5 / 5 = 1
  // along X, from x = 1 to 2.
  EXPECT_TRUE(MatricesNear(gate.Matrix, PoseMatrix(kAxisY, DegreesToRadians(18), {2, 2, 3}), kTolerance));

  while (gate.CurFrame < 10) Anim_Move(gate, 1);
  const TMatrix end = gate.Matrix;
  EXPECT_TRUE(VectorsNear(gate.LastMove, {1, 0, 0}, kTolerance));
  // Past the last key: no motion, and the last move is zero.
  for (int frame = 11; frame <= 15; ++frame) {
    Anim_Move(gate, 1);
    EXPECT_EQ(gate.CurFrame, frame);
    EXPECT_TRUE(MatricesNear(gate.Matrix, end, 0)) << "frame " << frame;
    EXPECT_TRUE(VectorsNear(gate.LastMove, {0, 0, 0}, 0));
  }
  while (gate.CurFrame > 10) Anim_Move(gate, -1);
  // The steps from 15 back to 10 must not undo anything, because the steps out there applied
  // nothing.
  EXPECT_TRUE(MatricesNear(gate.Matrix, end, 0));
  Anim_Move(gate, -1);
  // The first step back inside the segment takes off one frame's share: 90 - 18 = 72 degrees, and
  // x goes from 6 to 5.
  EXPECT_TRUE(MatricesNear(gate.Matrix, PoseMatrix(kAxisY, DegreesToRadians(72), {5, 2, 3}), 1e-4f));
}

TEST_F(TrackTest, FewerThanTwoKeysOnlyCountFrames) {
  for (int keys : {0, 1}) {
    SCOPED_TRACE(keys);
    FreshScene();
    TSceneObject& lone = AddSceneObject("Lone");
    if (keys == 1) AddAnimKey(lone, 3, KeyDelta(kAxisY, DegreesToRadians(90), {1, 0, 0}));
    lone.Matrix = PoseMatrix(kAxisY, 0, {1, 2, 3});
    lone.LastMove = {9, 9, 9};
    for (int frame = 1; frame <= 5; ++frame) Anim_Move(lone, 1);
    Anim_Move(lone, -1);
    EXPECT_EQ(lone.CurFrame, 4);
    EXPECT_TRUE(MatricesNear(lone.Matrix, PoseMatrix(kAxisY, 0, {1, 2, 3}), 0));
    // With fewer than two keys LastMove keeps its old value, unlike the frames outside the range
    // of a longer track, where it becomes zero. Code that reads LastMove must not take it for the
    // latest step here.
    EXPECT_TRUE(VectorsNear(lone.LastMove, {9, 9, 9}, 0));
  }
}

// The expected values are positions in the order the keys were added, not frame numbers.
struct TSearchCase {
  int Frame;
  int Previous;  // expected key indices, -1 for none
  int Next;
  int Exact;
};

TEST_F(TrackTest, KeySearchesPickTheWinningIndex) {
  TSceneObject& track = AddSceneObject("Track");
  // Index:                 0  1  2   3        4  5
  for (int frame : {10, 5, 5, -5, 1000000, 0}) AddAnimKey(track, frame, IdentityMatrix());
  // Both neighbour searches are strict: at frame 10 the previous key is index 2, not the key at 10
  // itself. There is no next key there, because 1000000 lies above the limit, yet from 2000000
  // that same key is found as the previous one.
  const TSearchCase cases[] = {
      // Repeated frame 5: the exact search finds the lower index, the
      // segment searches the higher one.
      {5, 5, 0, 1},
      {6, 2, 0, -1},
      {4, 5, 2, -1},
      {0, -1, 2, 5},
      // Frames below -1 are never previous keys, above 999999 never next.
      {-5, -1, 5, 3},
      {-100, -1, 3, -1},
      {10, 2, -1, 0},
      {2000000, 4, -1, -1},
      {1000000, 0, -1, 4},
  };
  for (const TSearchCase& test : cases) {
    SCOPED_TRACE(test.Frame);
    EXPECT_EQ(GetClosestPreviousKey(track, test.Frame), test.Previous);
    EXPECT_EQ(GetClosestNextKey(track, test.Frame), test.Next);
    EXPECT_EQ(IsKey(track, test.Frame), test.Exact);
  }
}

}  // namespace
