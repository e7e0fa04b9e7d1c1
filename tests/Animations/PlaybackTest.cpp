// Playback: what UpdateAnimations does frame by frame, the triggers it sends
// at the ends and what each repeat setting does there.
#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "SceneBehaviour.h"
#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr TVector3 kAxisY{0, 1, 0};
constexpr float kTolerance = 1e-4f;

using TTriggers = std::vector<std::string>;
// Playing forward from frame 0 sends kPlay, then kStart, and at the last frame kPlayed, then kEnd.
// Playing backward sends the BACK names at the opposite ends, with the same kStart and kEnd.
const std::string kPlay = "EEXECUTE_ANIMPLAY";
const std::string kBackPlay = "EEXECUTE_ANIMBACKPLAY";
const std::string kStart = "EEXECUTE_ANIMSTART";
const std::string kPlayed = "EEXECUTE_ANIMPLAYED";
const std::string kBackPlayed = "EEXECUTE_ANIMBACKPLAYED";
const std::string kEnd = "EEXECUTE_ANIMEND";

class PlaybackTest : public PreparedSceneTest {
 protected:

  // A lift that turns 90 degrees about Y over frames 0 to 10, standing at
  // the pose of frame.
  TSceneObject& AddLift(const char* id, int repeating, int frame, int state) {
    TSceneObject& lift = AddSceneObject(id);
    AddAnimKey(lift, 0, IdentityMatrix());
    // 90 degrees over 10 frames make 9 degrees a frame, the factor behind every expected angle
    // below.
    AddAnimKey(lift, 10, KeyDelta(kAxisY, DegreesToRadians(90)));
    lift.NumFrames = 10;
    lift.Repeating = repeating;
    lift.CurFrame = frame;
    lift.AnimWS = state;
    // A step turns the matrix from where it stands, as the 99 degrees of the wrap case show, so
    // the lift must start at the pose of its frame: frame 10 at 90 degrees.
    lift.Matrix = PoseMatrix(kAxisY, DegreesToRadians(9.0f * frame), {});
    return lift;
  }
};

// What one update leaves behind.
struct TUpdateCheck {
  int Update;  // 1 = the first update
  // Those of this update alone: the recorder is cleared before each one, so what the updates
  // between two checks send is not compared.
  TTriggers Triggers;
  int Frame;
  // AnimWS: 0 stopped, 1 playing forward, 2 playing backward.
  int State;
  float Degrees;  // the lift's turn about Y
};

struct TRepeatCase {
  const char* Name;
  // 0 stops at the end, 1 turns round, 2 wraps, 3 rewinds; the other values tried, 4 and -1, run
  // on past the end.
  int Repeating;
  int StartFrame;
  int StartState;
  // In rising order of Update, since the test only ever steps forward.
  std::vector<TUpdateCheck> Checks;
};

TEST_F(PlaybackTest, RepeatModesAtTheEnds) {
  // Ten updates bring the lift from one end to the other, and the eleventh, which finds it there,
  // sends the end triggers and applies the repeat setting. Wrapping forward gives frame 1 but 90 +
  // 9 = 99 degrees. Running on counts frames 11 and 12 while the pose stays at 90 degrees, and
  // sends the end triggers again in each update.
  const std::vector<TRepeatCase> cases = {
      {"forward, stop", 0, 0, 1,
       {{1, {kPlay, kStart}, 1, 1, 9},
        {10, {}, 10, 1, 90},
        {11, {kPlayed, kEnd}, 10, 0, 90},
        {12, {}, 10, 0, 90}}},
      // Ping-pong: the turning frame steps back twice, once inside the
      // forward play and once more by the update.
      {"forward, ping-pong", 1, 0, 1,
       {{11, {kPlayed, kEnd, kBackPlay, kStart}, 8, 2, 72},
        {12, {}, 7, 2, 63},
        {19, {}, 0, 2, 0},
        {20, {kBackPlayed, kEnd, kPlay, kStart}, 1, 1, 9}}},
      // Wrap: the frame number jumps, the pose does not.
      {"forward, wrap", 2, 0, 1, {{11, {kPlayed, kEnd, kPlay, kStart}, 1, 1, 99}, {12, {}, 2, 1, 108}}},
      {"forward, rewind", 3, 0, 1, {{11, {kPlayed, kEnd}, 0, 1, 0}, {12, {kPlay, kStart}, 1, 1, 9}}},
      {"forward, runs on", 4, 0, 1, {{11, {kPlayed, kEnd}, 11, 1, 90}, {12, {kPlayed, kEnd}, 12, 1, 90}}},
      {"forward, negative setting runs on", -1, 0, 1, {{11, {kPlayed, kEnd}, 11, 1, 90}}},
      {"backward, stop", 0, 10, 2,
       {{1, {kBackPlay, kStart}, 9, 2, 81},
        {10, {}, 0, 2, 0},
        {11, {kBackPlayed, kEnd}, 0, 0, 0},
        {12, {}, 0, 0, 0}}},
      // Turning from backward to forward moves one step forward this frame.
      {"backward, ping-pong", 1, 10, 2,
       {{11, {kBackPlayed, kEnd, kPlay, kStart}, 1, 1, 9}, {12, {}, 2, 1, 18}}},
      {"backward, wrap", 2, 10, 2, {{11, {kBackPlayed, kEnd, kBackPlay, kStart}, 9, 2, -9}}},
      {"backward, rewind", 3, 10, 2, {{11, {kBackPlayed, kEnd}, 10, 2, 90}, {12, {kBackPlay, kStart}, 9, 2, 81}}},
      {"backward, runs on", 4, 10, 2, {{11, {kBackPlayed, kEnd}, -1, 2, 0}, {12, {kBackPlayed, kEnd}, -2, 2, 0}}},
  };
  for (const TRepeatCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& lift = AddLift("Lift", test.Repeating, test.StartFrame, test.StartState);
    TTriggerRecorder recorder;
    int update = 0;
    for (const TUpdateCheck& check : test.Checks) {
      // Catches up to the checked update: from check 1 to check 10 that is nine updates, of which
      // only the last one's triggers remain.
      while (update < check.Update) {
        recorder.Clear();
        EXPECT_EQ(UpdateAnimations(App.Objects), 0);
        ++update;
      }
      SCOPED_TRACE(update);
      EXPECT_EQ(recorder.TriggersOf("Lift"), check.Triggers);
      // Equal counts show that no object other than the lift was sent a trigger.
      EXPECT_EQ(recorder.Sent().size(), check.Triggers.size());
      EXPECT_EQ(lift.CurFrame, check.Frame);
      EXPECT_EQ(lift.AnimWS, check.State);
      EXPECT_TRUE(MatricesNear(lift.Matrix, PoseMatrix(kAxisY, DegreesToRadians(check.Degrees), {}), kTolerance));
    }
  }
}

struct TStopCase {
  const char* Name;
  const char* StoppingTrigger;  // the lift's event that ends the processing
  int StartFrame;
  // The list ends with the stopping trigger, as nothing is sent after it.
  TTriggers Sent;  // each update
};

// The lift never leaves its frame, so each of the three updates meets the same end and sends the
// same triggers again.
TEST_F(PlaybackTest, AStoppingJobHoldsTheObjectAndTheRestOfThePass) {
  const TStopCase cases[] = {
      {"at the end", "EEXECUTE_ANIMEND", 10, {kPlayed, kEnd}},
      {"after the first end trigger", "EEXECUTE_ANIMPLAYED", 10, {kPlayed}},
      {"at the start", "EEXECUTE_ANIMSTART", 0, {kPlay, kStart}},
      {"before the start", "EEXECUTE_ANIMPLAY", 0, {kPlay}},
  };
  for (const TStopCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& lift = AddLift("Lift", 0, test.StartFrame, 1);
    // This job is what makes the update return 1; without an event on the trigger the same ends
    // return 0 in RepeatModesAtTheEnds.
    AddObjectEvent(lift, test.StoppingTrigger, "EJOB_LOADSCENE", "");
    // Playing in the middle of its track, this object would reach frame 4 in the first update if
    // the pass got to it.
    TSceneObject& after = AddLift("After", 4, 3, 1);
    TTriggerRecorder recorder;
    for (int update = 1; update <= 3; ++update) {
      recorder.Clear();
      EXPECT_EQ(UpdateAnimations(App.Objects), 1);
      EXPECT_EQ(recorder.TriggersOf("Lift"), test.Sent);
      EXPECT_EQ(lift.CurFrame, test.StartFrame);
      EXPECT_EQ(lift.AnimWS, 1);
      // The objects after the stopped one wait for the next frame.
      EXPECT_EQ(after.CurFrame, 3);
    }
    // Tolerance 0, because a held lift is not stepped and must keep the very matrix AddLift gave
    // it.
    EXPECT_TRUE(MatricesNear(lift.Matrix, PoseMatrix(kAxisY, DegreesToRadians(9.0f * test.StartFrame), {}), 0));
  }
}

struct TStateCase {
  int State;
  int Hold;
};

TEST_F(PlaybackTest, ObjectsNotPlayingOrHeldAreNotStepped) {
  // The first four have a state other than 1 and 2 and no hold. The last two would play but for
  // AnimHold, where 1 and -1 both hold.
  const TStateCase cases[] = {{0, 0}, {5, 0}, {-1, 0}, {3, 0}, {1, 1}, {2, -1}};
  for (const TStateCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "AnimWS " << test.State << ", AnimHold " << test.Hold);
    FreshScene();
    // Frame 5 is away from both ends, so a step in either direction would show in CurFrame.
    TSceneObject& lift = AddLift("Lift", 0, 5, test.State);
    lift.AnimHold = test.Hold;
    TTriggerRecorder recorder;
    for (int update = 0; update < 3; ++update) EXPECT_EQ(UpdateAnimations(App.Objects), 0);
    EXPECT_TRUE(recorder.Sent().empty());
    EXPECT_EQ(lift.CurFrame, 5);
    EXPECT_EQ(lift.AnimWS, test.State);
  }
}

TEST_F(PlaybackTest, StopKeepsTheFrameAndALaterPlayGoesOn) {
  TSceneObject& lift = AddLift("Lift", 0, 0, 1);
  // Four steps from frame 0 leave the lift at frame 4, where the stop has to keep it.
  for (int update = 0; update < 4; ++update) UpdateAnimations(App.Objects);
  EXPECT_EQ(Anim_Stop(lift), 0);
  EXPECT_EQ(lift.AnimWS, 0);
  UpdateAnimations(App.Objects);
  EXPECT_EQ(lift.CurFrame, 4);

  // Created only now, so the start triggers of the first update above are not in it.
  TTriggerRecorder recorder;
  // Anim_Play takes a step itself, from frame 4 to 5, without waiting for an update; Anim_BackPlay
  // below likewise steps back to 4.
  EXPECT_EQ(Anim_Play(lift), 0);
  EXPECT_TRUE(recorder.Sent().empty());  // not at the starting end: no start triggers
  EXPECT_EQ(lift.CurFrame, 5);
  EXPECT_EQ(lift.AnimWS, 1);
  EXPECT_EQ(Anim_BackPlay(lift), 0);
  EXPECT_EQ(lift.CurFrame, 4);
  EXPECT_EQ(lift.AnimWS, 2);
  EXPECT_TRUE(recorder.Sent().empty());
}

struct TStepIntoCase {
  int From;
  int To;
  // 0 when the target was reached, 1 when it was refused and the lift stays at From.
  int Result;
  int Frame;
};

TEST_F(PlaybackTest, StepIntoWalksFrameByFrameWithoutTriggers) {
  // The lift has 10 frames, so 11 is refused and frame 3 stays, while -3, below the first frame,
  // is accepted.
  const TStepIntoCase cases[] = {
      {0, 5, 0, 5}, {8, 2, 0, 2}, {4, 4, 0, 4}, {0, 10, 0, 10}, {3, 11, 1, 3}, {10, -3, 0, -3},
  };
  for (const TStepIntoCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.From << " to " << test.To);
    FreshScene();
    // State 7 is neither stopped nor playing, so any change Anim_StepInto made to AnimWS would
    // show.
    TSceneObject& lift = AddLift("Lift", 0, test.From, 7);
    TTriggerRecorder recorder;
    EXPECT_EQ(Anim_StepInto(lift, test.To), test.Result);
    EXPECT_EQ(lift.CurFrame, test.Frame);
    EXPECT_EQ(lift.AnimWS, 7);
    EXPECT_TRUE(recorder.Sent().empty());
    // Below frame 0 the pose stays that of the first key: frame -3 stands at 0 degrees.
    const int posed = test.Frame < 0 ? 0 : test.Frame;
    EXPECT_TRUE(MatricesNear(lift.Matrix, PoseMatrix(kAxisY, DegreesToRadians(9.0f * posed), {}), kTolerance));
  }
}

// A frame count far beyond the track: rewinding counts the idle frames off
// instead of stepping through each, and ends as stepping through each does.
TEST_F(PlaybackTest, RewindingFromFarPastTheTrackEndsAsSingleSteps) {
  struct TFarCase {
    int32_t NumFrames;
    int32_t From;
    int32_t To;
  };
  // The keys stand at frames 2 and 9, so the frames outside them are idle. 40 to 25 and -30 to -2
  // stay among idle frames, 40 to 0 and -30 to 40 cross the whole track, and -30 to 5 ends inside
  // it.
  const TFarCase cases[] = {{40, 40, 0}, {40, 40, 25}, {40, 40, 11}, {40, -30, 40}, {40, -30, -2}, {40, -30, 5}};
  for (const TFarCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.From << " to " << test.To);
    FreshScene();
    TSceneObject& walked = AddSceneObject("Walked");
    TSceneObject& stepped = AddSceneObject("Stepped");
    for (TSceneObject* object : {&walked, &stepped}) {
      AddAnimKey(*object, 2, IdentityMatrix());
      AddAnimKey(*object, 9, KeyDelta(kAxisY, DegreesToRadians(70), {7, 0, 0}, {2, 2, 2}));
      object->NumFrames = test.NumFrames;
      object->CurFrame = test.From;
      // A start value other than zero shows whether idle frames treat LastMove the same way in
      // both walks.
      object->LastMove = {5, 5, 5};
    }
    EXPECT_EQ(Anim_StepInto(walked, test.To), 0);
    const int step = test.To > test.From ? 1 : -1;
    while (stepped.CurFrame != test.To) Anim_Move(stepped, step);
    EXPECT_EQ(walked.CurFrame, test.To);
    // Tolerance 0: counting idle frames off must give the same floats as the single steps, not
    // merely close ones.
    EXPECT_TRUE(MatricesNear(walked.Matrix, stepped.Matrix, 0));
    EXPECT_TRUE(VectorsNear(walked.LastMove, stepped.LastMove, 0));
  }

  TSceneObject& far = AddSceneObject("Far");
  AddAnimKey(far, 0, IdentityMatrix());
  AddAnimKey(far, 10, KeyDelta(kAxisY, DegreesToRadians(90)));
  // Two billion still fits an int32_t. The last key is at frame 10, so nearly all of these frames
  // are idle, and a rewind stepping through each would take far too long for a test.
  far.NumFrames = 2000000000;
  far.CurFrame = far.NumFrames;
  far.Repeating = 3;
  far.Matrix = PoseMatrix(kAxisY, DegreesToRadians(90), {});
  // At the last frame with repeat setting 3, the play rewinds to frame 0 within this one call.
  EXPECT_EQ(Anim_Play(far), 0);
  EXPECT_EQ(far.CurFrame, 0);
  EXPECT_TRUE(MatricesNear(far.Matrix, IdentityMatrix(), kTolerance));
}

// Events whose jobs start each other again without end are cut off instead
// of exhausting the stack; the animation then stops as its setting says.
TEST_F(PlaybackTest, EventsThatRestartTheirOwnAnimationEndlesslyAreCutOff) {
  TSceneObject& lift = AddLift("Lift", 0, 10, 1);
  // The lift stands at its last frame, so each play sends kPlayed and kEnd, and kEnd starts the
  // next play inside the one still running.
  AddObjectEvent(lift, "EEXECUTE_ANIMEND", "EJOB_PLAYANIM", "Lift");
  TTriggerRecorder recorder;
  EXPECT_EQ(Anim_Play(lift), 0);
  EXPECT_EQ(lift.AnimWS, 0);
  EXPECT_EQ(lift.CurFrame, 10);
  // One round sends two triggers, so more than two proves that the job did restart the animation.
  // The upper bound asks only for some cut-off, not for an exact depth.
  EXPECT_GT(recorder.Sent().size(), 2u);
  EXPECT_LT(recorder.Sent().size(), 1000u);
}

}  // namespace
