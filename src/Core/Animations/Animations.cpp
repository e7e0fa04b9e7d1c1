// Keyframe playback: the key searches, the single-frame step along a track
// of relative keys, and the play state with its repeat modes and triggers.
#include "Core/Animations/Animations.h"

#include "Core/Scene.h"
#include "Diagnostics/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

TAnimationTriggerSink TriggerSink = nullptr;

int SendTrigger(const char* objectID, const char* trigger) {
  return TriggerSink != nullptr ? TriggerSink(objectID, trigger) : 0;
}

constexpr TTraceSource kTrace = {"Mon Nov 17 16:20:12 2003", "Core/Animations/Animations.cpp"};

// Source lines of the trace points, as the entries name them.
enum : int {
  kLinePreviousEnter = 41,
  kLinePreviousExit = 55,
  kLineNextEnter = 61,
  kLineNextExit = 75,
  kLineIsKeyEnter = 81,
  kLineIsKeyExit = 91,
  kLineMoveEnter = 174,
  kLineMoveExit = 285,
  kLinePlayEnter = 297,
  kLinePlayStopped = 311,
  kLinePlayTurn = 315,
  kLinePlayExit = 334,
  kLineBackPlayEnter = 342,
  kLineBackPlayStopped = 356,
  kLineBackPlayTurn = 360,
  kLineBackPlayExit = 379,
  kLineStopEnter = 386,
  kLineStopExit = 389,
  kLineStepIntoEnter = 396,
  kLineStepIntoExit = 410,
  kLineUpdateEnter = 417,
  kLineUpdateExit = 436,
};

constexpr int kNoKey = -1;

// Frame numbers count on as 32-bit values and wrap instead of overflowing.
int32_t AddFrames(int32_t frame, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(frame) + static_cast<uint32_t>(step));
}

// acos of a quaternion's w, which rounding can push a hair past 1.
float HalfAngle(float w) { return std::acos(std::clamp(w, -1.0f, 1.0f)); }

struct TSegment {
  TAnimKey* A;
  TAnimKey* B;
  float Span;  // B.Frame - A.Frame
};

// The pair of keys whose segment holds the step from or to frame; false
// when the track has no key around frame.
bool ChooseSegment(TSceneObject& object, int32_t frame, int step, bool arriving, TSegment& segment) {
  int previous = GetClosestPreviousKey(object, frame);
  int next = GetClosestNextKey(object, frame);
  const int exact = IsKey(object, frame);
  if (previous == kNoKey && next == kNoKey) return false;
  if (exact == kNoKey) {
    if (previous == kNoKey) previous = next;
    if (next == kNoKey) next = previous;
  } else if (arriving) {
    if (previous == kNoKey) previous = exact;
    if (next == kNoKey) next = exact;
    if (step == 1)
      next = exact;
    else
      previous = exact;
  } else if (previous == kNoKey) {
    previous = exact;
  } else if (next == kNoKey) {
    next = exact;
  } else if (step == 1) {
    previous = exact;
  } else {
    next = exact;
  }
  segment.A = GetKey(object, previous);
  segment.B = GetKey(object, next);
  segment.Span = static_cast<float>(int64_t{segment.B->Frame} - int64_t{segment.A->Frame});
  return true;
}

// The rotation of a key's Delta as a quaternion; elements 3, 7 and 11 hold
// the scale factors and are not part of it.
TQuaternion DeltaRotation(const TAnimKey& key) {
  TMatrix rotation = key.Delta;
  rotation[3] = rotation[7] = rotation[11] = 0;
  return QuaternionRotationMatrix(rotation);
}

// The quaternion of a turn by angle about axis, where axis is given in the
// object's axes (W0) and turned into world coordinates first.
TQuaternion WorldTurn(const TQuaternion& local, float angle, float w, const TMatrix& w0) {
  const TVector3 axis = Vec3Normalize(Vec3TransformCoord(Vec3Normalize({local.x, local.y, local.z}), w0));
  const float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, w};
}

// The per-frame factor of a segment's scale factor. A negative factor has
// no real span-th root: its magnitude is spread over the frames and its sign
// is taken in the segment's last frame, so that the whole segment still
// multiplies by the factor and stepping back undoes it.
float FrameScale(float factor, float span, bool lastFrame) {
  const float root = std::pow(std::fabs(factor), 1.0f / span);
  return factor < 0 && lastFrame ? -root : root;
}

// Lowest and highest key frame; false without keys.
bool KeyFrameRange(TSceneObject& object, int32_t& lowest, int32_t& highest) {
  if (object.Keys.Count == 0) return false;
  lowest = INT32_MAX;
  highest = INT32_MIN;
  for (int i = 0; i < object.Keys.Count; ++i) {
    const int32_t frame = GetKey(object, i)->Frame;
    lowest = std::min(lowest, frame);
    highest = std::max(highest, frame);
  }
  return true;
}

// Steps whose two frames both lie before the first key, or both after the
// last one, move nothing and leave the object alike (only CurFrame and
// LastMove change, the same way each time). Walking towards target, this
// counts such a stretch off at once, all but its last step, which the
// caller runs as a real step: a frame count far beyond the track cannot
// stall the frame.
void SkipIdleSteps(TSceneObject& object, int32_t target, int step, int32_t lowest, int32_t highest) {
  const int64_t frame = object.CurFrame;
  int64_t lastIdleArrival = frame;
  if (step == 1) {
    if (frame + 1 < lowest)
      lastIdleArrival = std::min<int64_t>(int64_t{lowest} - 1, target);
    else if (frame > highest)
      lastIdleArrival = target;
    if (lastIdleArrival - frame > 1) object.CurFrame = static_cast<int32_t>(lastIdleArrival - 1);
  } else {
    if (frame - 1 > highest)
      lastIdleArrival = std::max<int64_t>(int64_t{highest} + 1, target);
    else if (frame < lowest)
      lastIdleArrival = target;
    if (frame - lastIdleArrival > 1) object.CurFrame = static_cast<int32_t>(lastIdleArrival + 1);
  }
}

}  // namespace

TAnimKey* GetKey(TSceneObject& object, int i) { return static_cast<TAnimKey*>(object.Keys.GetAt(i)); }

int GetClosestPreviousKey(TSceneObject& object, int frame) {
  TraceSkip(kTrace, kLinePreviousEnter, TTraceKind::Entering, "GetClosestPreviousKey(...)");
  int best = -1;
  int result = kNoKey;
  for (int i = 0; i < object.Keys.Count; ++i) {
    const int keyFrame = GetKey(object, i)->Frame;
    if (keyFrame < frame && keyFrame >= best) {
      result = i;
      best = keyFrame;
    }
  }
  TraceSkip(kTrace, kLinePreviousExit, TTraceKind::Exiting, "GetClosestPreviousKey(...)");
  return result;
}

int GetClosestNextKey(TSceneObject& object, int frame) {
  TraceSkip(kTrace, kLineNextEnter, TTraceKind::Entering, "GetClosestNextKey(...)");
  int best = 999999;
  int result = kNoKey;
  for (int i = 0; i < object.Keys.Count; ++i) {
    const int keyFrame = GetKey(object, i)->Frame;
    if (keyFrame > frame && keyFrame <= best) {
      result = i;
      best = keyFrame;
    }
  }
  TraceSkip(kTrace, kLineNextExit, TTraceKind::Exiting, "GetClosestNextKey(...)");
  return result;
}

int IsKey(TSceneObject& object, int frame) {
  TraceSkip(kTrace, kLineIsKeyEnter, TTraceKind::Entering, "IsKey(...)");
  int result = kNoKey;
  for (int i = 0; i < object.Keys.Count && result == kNoKey; ++i)
    if (GetKey(object, i)->Frame == frame) result = i;
  TraceSkip(kTrace, kLineIsKeyExit, TTraceKind::Exiting, "IsKey(...)");
  return result;
}

// The track holds changes, not poses: the step first works out the object's
// orientation at the start of the segment it leaves (undoing the share of
// the segment's turn already done), then applies one frame's share of the
// segment it arrives in.
void Anim_Move(TSceneObject& object, int step) {
  TraceSkip(kTrace, kLineMoveEnter, TTraceKind::Entering, "Anim_Move(..)");
  const int32_t frame = object.CurFrame;
  const int32_t arrival = AddFrames(frame, step);

  TSegment segment{};
  if (!ChooseSegment(object, frame, step, false, segment)) {
    object.CurFrame = arrival;
    return;
  }
  const TMatrix w0 = WithTranslation(object.Matrix, 0, 0, 0);

  // The part of the leaving segment's turn already done at frame, undone
  // about its world axis.
  const float done =
      segment.Span != 0 ? static_cast<float>(int64_t{frame} - int64_t{segment.A->Frame}) / segment.Span : 0.0f;
  const TQuaternion doneTurn = QuaternionSlerp(TQuaternion{}, DeltaRotation(*segment.B), done);
  const float undoAngle = -2 * HalfAngle(doneTurn.w);
  TMatrix undo = MatrixRotationQuaternion(WorldTurn(doneTurn, undoAngle, std::cos(undoAngle / 2), w0));
  if (RowScale(undo).x == 0) undo = IdentityMatrix();
  const TMatrix start = NormalizeRows(MatrixMultiply(w0, undo));

  object.CurFrame = arrival;
  if (object.Keys.Count < 2) return;
  if (!ChooseSegment(object, arrival, step, true, segment)) return;
  const float span = segment.Span;
  const TAnimKey& b = *segment.B;

  // Translation per frame, given in the object's axes at segment start.
  TVector3 move{};
  if (span != 0) move = {b.Delta[12] / span, b.Delta[13] / span, b.Delta[14] / span};
  const TVector3 worldMove{move.x * start[0] + move.y * start[4] + move.z * start[8],
                           move.x * start[1] + move.y * start[5] + move.z * start[9],
                           move.x * start[2] + move.y * start[6] + move.z * start[10]};

  // Scale per frame: the span-th root of the segment's factors; a zero
  // factor turns the segment's scaling off.
  TVector3 scale{1, 1, 1};
  if (b.Delta[3] != 0 && b.Delta[7] != 0 && b.Delta[11] != 0 && span != 0) {
    const bool lastFrame = std::max(frame, arrival) == b.Frame;
    scale = {FrameScale(b.Delta[3], span, lastFrame), FrameScale(b.Delta[7], span, lastFrame),
             FrameScale(b.Delta[11], span, lastFrame)};
  }

  // Rotation per frame, about the key's axis as it stands in world
  // coordinates; backward steps apply the inverse.
  const TQuaternion frameTurn = QuaternionSlerp(TQuaternion{}, DeltaRotation(b), span != 0 ? 1 / span : 0.0f);
  TMatrix rotation = MatrixRotationQuaternion(WorldTurn(frameTurn, 2 * HalfAngle(frameTurn.w), frameTurn.w, w0));
  if (step != 1) MatrixInverse(rotation, rotation);

  const TVector3 position = object.GetPosition();
  object.SetPosition(0, 0, 0, 1);
  const TQuaternion turn = QuaternionRotationMatrix(rotation);
  object.RotateAxis({turn.x, turn.y, turn.z}, 2 * HalfAngle(turn.w));
  object.SetPosition(position, 1);
  if (step == 1) {
    object.Translate(worldMove, 1);
    object.ScaleLocal(scale.x, scale.y, scale.z);
  } else {
    object.Translate(Vec3Scale(worldMove, -1), 1);
    object.ScaleLocal(1 / scale.x, 1 / scale.y, 1 / scale.z);
  }
  TraceSkip(kTrace, kLineMoveExit, TTraceKind::Exiting, "Anim_Move(..)");
}

int Anim_Play(TSceneObject& object) {
  TraceSkip(kTrace, kLinePlayEnter, TTraceKind::Entering, "Anim_Play(int ob)");
  object.AnimWS = 1;
  if (object.CurFrame >= object.NumFrames) {
    if (SendTrigger(object.ID, "EEXECUTE_ANIMPLAYED") != 0) return 1;
    if (SendTrigger(object.ID, "EEXECUTE_ANIMEND") != 0) return 1;
    switch (object.Repeating) {
      case 0:
        object.AnimWS = 0;
        TraceWrite(kTrace, kLinePlayStopped, TTraceKind::Exiting, "Anim_Play(int ob) - stopped");
        return 0;
      case 1:
        TraceWrite(kTrace, kLinePlayTurn, TTraceKind::Note, "forward linear");
        object.CurFrame = object.NumFrames;
        Anim_BackPlay(object);
        TraceSkip(kTrace, kLinePlayExit, TTraceKind::Exiting, "Anim_Play(int ob)");
        return 0;
      case 2:
        object.CurFrame = 0;
        break;
      case 3:
        Anim_StepInto(object, 0);
        TraceSkip(kTrace, kLinePlayExit, TTraceKind::Exiting, "Anim_Play(int ob)");
        return 0;
      default:
        break;  // play runs on past the end
    }
  }
  if (object.CurFrame == 0) {
    if (SendTrigger(object.ID, "EEXECUTE_ANIMPLAY") != 0) return 1;
    if (SendTrigger(object.ID, "EEXECUTE_ANIMSTART") != 0) return 1;
  }
  Anim_Move(object, 1);
  TraceSkip(kTrace, kLinePlayExit, TTraceKind::Exiting, "Anim_Play(int ob)");
  return 0;
}

int Anim_BackPlay(TSceneObject& object) {
  TraceSkip(kTrace, kLineBackPlayEnter, TTraceKind::Entering, "Anim_BackPlay(int ob)");
  object.AnimWS = 2;
  if (object.CurFrame <= 0) {
    if (SendTrigger(object.ID, "EEXECUTE_ANIMBACKPLAYED") != 0) return 1;
    if (SendTrigger(object.ID, "EEXECUTE_ANIMEND") != 0) return 1;
    switch (object.Repeating) {
      case 0:
        object.AnimWS = 0;
        // The stopping entry carries the forward play's name, as the trace
        // always has.
        TraceWrite(kTrace, kLineBackPlayStopped, TTraceKind::Exiting, "Anim_Play(int ob) - stopped");
        return 0;
      case 1:
        TraceWrite(kTrace, kLineBackPlayTurn, TTraceKind::Note, "backward linear");
        object.CurFrame = 0;
        Anim_Play(object);
        TraceSkip(kTrace, kLineBackPlayExit, TTraceKind::Exiting, "Anim_BackPlay(int ob)");
        return 0;
      case 2:
        object.CurFrame = object.NumFrames;
        break;
      case 3:
        Anim_StepInto(object, object.NumFrames);
        TraceSkip(kTrace, kLineBackPlayExit, TTraceKind::Exiting, "Anim_BackPlay(int ob)");
        return 0;
      default:
        break;  // play runs on past the start
    }
  }
  if (object.CurFrame == object.NumFrames) {
    if (SendTrigger(object.ID, "EEXECUTE_ANIMBACKPLAY") != 0) return 1;
    if (SendTrigger(object.ID, "EEXECUTE_ANIMSTART") != 0) return 1;
  }
  Anim_Move(object, -1);
  TraceSkip(kTrace, kLineBackPlayExit, TTraceKind::Exiting, "Anim_BackPlay(int ob)");
  return 0;
}

int Anim_Stop(TSceneObject& object) {
  TraceWrite(kTrace, kLineStopEnter, TTraceKind::Entering, "Anim_Play(int ob)");
  object.AnimWS = 0;
  TraceWrite(kTrace, kLineStopExit, TTraceKind::Exiting, "Anim_Play(int ob)");
  return 0;
}

int Anim_StepInto(TSceneObject& object, int frame) {
  TraceWrite(kTrace, kLineStepIntoEnter, TTraceKind::Entering, "Anim_StepInto");
  if (object.NumFrames < frame) return 1;

  int32_t lowest = 0, highest = 0;
  const bool hasKeys = KeyFrameRange(object, lowest, highest);
  if (frame > object.CurFrame) {
    while (object.CurFrame < frame) {
      if (hasKeys) SkipIdleSteps(object, frame, 1, lowest, highest);
      Anim_Move(object, 1);
    }
  } else if (frame < object.CurFrame) {
    while (object.CurFrame > frame) {
      if (hasKeys) SkipIdleSteps(object, frame, -1, lowest, highest);
      Anim_Move(object, -1);
    }
  }
  TraceWrite(kTrace, kLineStepIntoExit, TTraceKind::Exiting, "Anim_StepInto");
  return 0;
}

int UpdateAnimations(TMOOMS3& objects) {
  TraceSkip(kTrace, kLineUpdateEnter, TTraceKind::Entering, "UpdateAnimations()");
  // Count is read anew for every object: jobs run inside the steps.
  for (int i = 0; i < objects.Count; ++i) {
    auto* object = dynamic_cast<TSceneObject*>(objects.GetAt(i, ""));
    if (object == nullptr || object->AnimHold != 0) continue;
    if (object->AnimWS == 1 && Anim_Play(*object) == 1) return 1;
    // Read again: a forward play that turned around in this frame is
    // stepped back once more here.
    if (object->AnimWS == 2 && Anim_BackPlay(*object) == 1) return 1;
  }
  TraceSkip(kTrace, kLineUpdateExit, TTraceKind::Exiting, "UpdateAnimations()");
  return 0;
}

void SetAnimationTriggerSink(TAnimationTriggerSink sink) { TriggerSink = sink; }
