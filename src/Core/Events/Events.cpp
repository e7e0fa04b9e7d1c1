// Event dispatch: the running of an object's events when a trigger happens
// to it, and the jobs they run.
#include "Core/Events/Events.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Math/ZQMath.h"

#include <cstdarg>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace {

constexpr TTraceSource kTrace = {"Tue Nov 11 10:58:48 2003", "Core/Events/Events.cpp"};

// Source lines of the trace points, as the entries name them.
enum : int {
  kLineExecuteEnter = 118,
  kLineExecuteNote = 119,
  kLineExecuteExit = 171,
  kLineSendEnter = 184,
  kLineSceneReceived = 188,
  kLineSceneBroken = 195,
  kLineUndefinedObject = 204,
  kLineObjectBroken = 212,
  kLineSendExit = 219,
  kLineNestedTooDeep = 186,
};

// Jobs re-enter SendZQEvent through the playback triggers; a scene whose
// events trigger each other without end would otherwise exhaust the stack.
// Beyond this depth a dispatch is refused as if a job had stopped it.
constexpr int kMaxEventNesting = 64;
int EventNesting = 0;

TTriggerObserver TriggerObserver;

TSceneObject* FindTarget(const TEventList& list, const TEvent& event) {
  return list.Owner != nullptr ? list.Owner->FindObject(event.Target) : nullptr;
}

}  // namespace

namespace {

// Runs the event's job on its target; 1 = stop processing further events,
// 0 = go on.
int ExecuteEvent(const TEventList& list, const TEvent& event) {
  TraceWrite(kTrace, kLineExecuteEnter, TTraceKind::Entering, "ExecuteEvent(...)");
  TraceWrite(kTrace, kLineExecuteNote, TTraceKind::Note, JoinStr(event.Job, " executed.|"));
  const char* job = event.Job;

  if (StrEqual(job, "EJOB_PLAYANIM")) {
    if (TSceneObject* target = FindTarget(list, event)) Anim_Play(*target);
  } else if (StrEqual(job, "EJOB_BACKPLAYANIM")) {
    if (TSceneObject* target = FindTarget(list, event)) Anim_BackPlay(*target);
  } else if (StrEqual(job, "EJOB_STOPANIM")) {
    if (TSceneObject* target = FindTarget(list, event)) Anim_Stop(*target);
  } else if (StrEqual(job, "EJOB_PLAYANIMREVERSED")) {
    if (TSceneObject* target = FindTarget(list, event)) {
      // A playing object turns around and the job ends there; a stopped one
      // plays towards the nearer end.
      if (target->AnimWS == 1) {
        Anim_BackPlay(*target);
        return 0;
      }
      if (target->AnimWS == 2) {
        Anim_Play(*target);
        return 0;
      }
      if (target->CurFrame > target->NumFrames / 2)
        Anim_BackPlay(*target);
      else
        Anim_Play(*target);
    }
  } else if (StrEqual(job, "EJOB_VISIBILITYON")) {
    if (TSceneObject* target = FindTarget(list, event)) ClearFlags(target->Flags, kHiddenFlag);
  } else if (StrEqual(job, "EJOB_VISIBILITYOFF")) {
    if (TSceneObject* target = FindTarget(list, event)) SetFlags(target->Flags, kHiddenFlag);
  } else if (StrEqual(job, "EJOB_TOGGLEVISIBILITY")) {
    if (TSceneObject* target = FindTarget(list, event)) {
      if (HasFlags(target->Flags, kHiddenFlag))
        ClearFlags(target->Flags, kHiddenFlag);
      else
        SetFlags(target->Flags, kHiddenFlag);
    }
  } else if (StrEqual(job, "EJOB_ENABLECOLLISION")) {
    // Walking collides with the target again (fly mode ignores collision).
    if (TSceneObject* target = FindTarget(list, event)) target->Collisions = 1;
  } else if (StrEqual(job, "EJOB_DISABLECOLLISION")) {
    if (TSceneObject* target = FindTarget(list, event)) target->Collisions = 0;
  } else if (StrEqual(job, "EJOB_CHANGETEXTURE")) {
    // A known job without an effect in the viewer.
  } else if (StrEqual(job, "EJOB_LOADSCENE")) {
    // No scene is loaded; the job only ends the processing of the events
    // after it.
    return 1;
  }

  TraceWrite(kTrace, kLineExecuteExit, TTraceKind::Exiting, "ExecuteEvent(...)");
  return 0;
}

// Runs the events of list whose trigger is trigger, in loading order; 1
// when a job stopped the processing.
int RunEvents(TMOOMS3& events, const char* trigger) {
  // Count is read anew for every event: a job adds no events, but the walk
  // stays in range whatever happens to the list.
  for (int i = 0; i < events.Count; ++i) {
    const auto* event = dynamic_cast<const TEvent*>(events.GetAt(i, ""));
    if (event == nullptr || !StrEqual(event->Trigger, trigger)) continue;
    if (ExecuteEvent(SceneEvents, *event) == 1) return 1;
  }
  return 0;
}

}  // namespace

void SetTriggerObserver(TTriggerObserver observer) { TriggerObserver = std::move(observer); }

int SendZQEvent(const char* objectID, const char* trigger) {
  TraceWrite(kTrace, kLineSendEnter, TTraceKind::Entering, "SendZQEvent(...)");
  if (trigger == nullptr) trigger = "";
  if (TriggerObserver) TriggerObserver(objectID, trigger);
  if (EventNesting >= kMaxEventNesting) {
    TraceWrite(kTrace, kLineNestedTooDeep, TTraceKind::Note, "Events nested too deeply, processing broken.");
    return 1;
  }

  TMOOMS3* events = nullptr;
  int brokenLine = kLineObjectBroken;
  if (objectID == nullptr) {
    TraceWrite(kTrace, kLineSceneReceived, TTraceKind::Note, JoinStr("Scene:", trigger, " received|"));
    events = &SceneEvents.Events;
    brokenLine = kLineSceneBroken;
  } else {
    TSceneObject* object = App.FindObject(objectID);
    if (object == nullptr) {
      TraceWrite(kTrace, kLineUndefinedObject, TTraceKind::Note, "Undefined object!");
      return 1;
    }
    events = &object->Events.Events;
  }

  ++EventNesting;
  const int broken = RunEvents(*events, trigger);
  --EventNesting;
  if (broken) {
    TraceWrite(kTrace, brokenLine, TTraceKind::Note, "Processing events broken.");
    return 1;
  }
  TraceWrite(kTrace, kLineSendExit, TTraceKind::Exiting, "SendZQEvent(...)");
  return 0;
}
