// Event dispatch: the trigger and job kind tables, and the running of an
// object's events when a trigger happens to it.
#include "Core/Events/Events.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Math/ZQMath.h"

#include <cstdarg>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <typeinfo>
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

// A digest of everything in a kind table that lookups and dispatch can
// see: its settings, its fallback record, the order of every hash chain, and
// each record's ID, position and contents (kinds with their texts and object
// types). Two tables with one digest answer every lookup alike. Cheap enough
// to take at every reset: values are mixed a word at a time.
struct TDigest {
  uint64_t Value = 0x9E3779B97F4A7C15ull;
  void Int(uint64_t value) {
    Value ^= value + 0x9E3779B97F4A7C15ull + (Value << 6) + (Value >> 2);
    Value *= 0xFF51AFD7ED558CCDull;
  }
  // Most records of the nested stores have no ID: the empty text needs no
  // scan and no hash.
  void Text(const char* text) {
    Int(text == nullptr ? ~0ull : text[0] == '\0' ? ~2ull : std::hash<std::string_view>{}(text));
  }
  void Record(const TMOOMSObject& record) {
    Int(static_cast<uint64_t>(record.Size) << 32 ^ static_cast<uint32_t>(record.Index));
    Text(record.ID);
  }
  // The records are expected to be of type T (checked, not assumed). The
  // store's fields are read once: each read of a member of a polymorphic
  // object costs a dynamic type check under the sanitizers.
  template <typename T, typename Contents>
  void Store(const TMOOMS3& store, Contents contents) {
    const int32_t count = store.Count;
    const int32_t bucketCount = store.BucketCount;
    const THashNode* const* buckets = store.Buckets;
    const TMOOMSObject* const* items = store.Items;
    Int(static_cast<uint64_t>(store.KeepOrder) << 32 ^ static_cast<uint32_t>(count));
    Int(static_cast<uint32_t>(bucketCount));
    Record(store.NullObject);
    for (int b = 0; buckets != nullptr && b < bucketCount; ++b) {
      if (buckets[b] == nullptr) continue;
      Int(static_cast<uint32_t>(b));
      for (const THashNode* node = buckets[b]; node != nullptr; node = node->Next) Int(static_cast<uint32_t>(node->Index));
    }
    for (int i = 0; i < count; ++i) {
      const TMOOMSObject* record = items != nullptr ? items[i] : nullptr;
      if (record == nullptr || typeid(*record) != typeid(T)) {
        Int(~1ull);  // an empty slot or a record of another type
        continue;
      }
      Record(*record);
      contents(static_cast<const T&>(*record));
    }
  }
  void KindTable(const TMOOMS3& table) {
    Store<TEventKind>(table, [this](const TEventKind& kind) {
      Int(static_cast<uint64_t>(kind.Option) << 32 ^ static_cast<uint32_t>(kind.ParamKind));
      Store<TStringObject>(kind.Texts, [this](const TStringObject& text) { Text(text.Text); });
      Store<TIntObject>(kind.ObjectTypes, [this](const TIntObject& number) { Int(static_cast<uint32_t>(number.Value)); });
    });
  }
};

TSceneObject* FindTarget(const TEventList& list, const TEvent& event) {
  return list.Owner != nullptr ? list.Owner->FindObject(event.Target) : nullptr;
}

}  // namespace

void TEventList::InitEvents(int eventBuckets, TApplication* owner) {
  Owner = owner;
  BuildEventTables();
  Events.Reset(eventBuckets);
}

// The editor's vocabulary. Object type lists: A = clickable objects, B =
// animatable objects, C = objects that can be shown and hidden, S = sounds,
// G = groups, K = cameras, D = droppable objects.
#define ZQ_TYPES_A 1, 8, 10, 12, 14
#define ZQ_TYPES_B 1, 2, 3, 5, 8, 9, 10, 11, 12, 14, 15
#define ZQ_TYPES_C 1, 5, 8, 10, 11, 12, 14, 15
#define ZQ_TYPES_S 9
#define ZQ_TYPES_G 8
#define ZQ_TYPES_K 2
#define ZQ_TYPES_D 12

uint64_t TEventList::TableDigest(const TMOOMS3& triggers, const TMOOMS3& jobs) const {
  TDigest digest;
  digest.KindTable(triggers);
  digest.KindTable(jobs);
  digest.Int(reinterpret_cast<uintptr_t>(TriggerCaptions));
  digest.Int(reinterpret_cast<uintptr_t>(JobCaptions));
  return digest.Value != 0 ? digest.Value : 1;
}

bool TEventList::TablesAsBuilt() const { return BuiltDigest != 0 && TableDigest(Triggers, Jobs) == BuiltDigest; }

void TEventList::Restart() {
  // A table that holds nothing leaves what was set aside before in place
  // (two restarts without a build between).
  const auto setAside = [](TMOOMS3& table, TMOOMS3& kept) {
    if (table.Count != 0 || table.Buckets != nullptr || kept.Count == 0) {
      kept.~TMOOMS3();
      new (&kept) TMOOMS3();
      kept.Swap(table);
    }
    table.~TMOOMS3();
    new (&table) TMOOMS3();
  };
  setAside(Triggers, KeptTriggers);
  setAside(Jobs, KeptJobs);
  Events.~TMOOMS3();
  new (&Events) TMOOMS3();
  Events.KeepOrder = 1;
  Owner = nullptr;
  JobCaptions = nullptr;
  TriggerCaptions = nullptr;
}

void TEventList::BuildEventTables() {
  // The tables are the same every time: when the ones set aside still hold
  // exactly what the last build made, and the tables here are still as
  // Restart left them (so a build would start from the same settings),
  // building them again would change nothing.
  if (KeptTriggers.Count != 0 || KeptJobs.Count != 0) {
    const auto untouched = [](const TMOOMS3& table, const TMOOMS3& kept) {
      const TMOOMSObject& a = table.NullObject;
      const TMOOMSObject& b = kept.NullObject;
      return table.Count == 0 && table.Items == nullptr && table.Buckets == nullptr && table.BucketCount == 0 &&
             table.KeepOrder == kept.KeepOrder && a.Size == b.Size && a.Index == b.Index &&
             std::memcmp(a.ID, b.ID, sizeof a.ID) == 0;
    };
    const bool same = untouched(Triggers, KeptTriggers) && untouched(Jobs, KeptJobs) && BuiltDigest != 0 &&
                      TableDigest(KeptTriggers, KeptJobs) == BuiltDigest;
    for (auto [table, kept] : {std::pair{&Triggers, &KeptTriggers}, std::pair{&Jobs, &KeptJobs}}) {
      if (same) table->Swap(*kept);
      kept->~TMOOMS3();
      new (kept) TMOOMS3();
    }
    if (same) return;
  }
  if (TablesAsBuilt()) return;
  Triggers.Clear(0);
  Jobs.Clear(0);
  Triggers.RebuildIndex(128);
  Jobs.RebuildIndex(128);

  AddEventKind(Triggers, "EEXECUTE_NONE", 0, 0, -1);
  AddEventKind(Triggers, "EEXECUTE_LEFTCLICK", 1, 0, ZQ_TYPES_A, -1);
  AddEventKind(Triggers, "EEXECUTE_RIGHTCLICK", 1, 0, ZQ_TYPES_A, -1);
  AddEventKind(Triggers, "EEXECUTE_APPSTART", 0, 0, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMPLAYED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMBACKPLAYED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMPLAY", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMBACKPLAY", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMSTART", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_ANIMEND", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers, "EEXECUTE_SOUNDPLAY", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Triggers, "EEXECUTE_SOUNDSTOP", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Triggers, "EEXECUTE_TOUCHOB", 1, 0, ZQ_TYPES_A, -1);

  AddEventKind(Jobs, "EJOB_NONE", 0, 0, -1);
  AddEventKind(Jobs, "EJOB_PLAYANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs, "EJOB_BACKPLAYANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs, "EJOB_STOPANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs, "EJOB_PLAYANIMREVERSED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs, "EJOB_PLAYSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_STOPSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_PLAYSTOPSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_VISIBILITYON", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_VISIBILITYOFF", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_TOGGLEVISIBILITY", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_ENABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_DISABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_TOGGLEENABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_CHANGETEXTURE", 3, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_DROP", 1, 0, ZQ_TYPES_D, -1);
  AddEventKind(Jobs, "EJOB_ENABLECOLLISION", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_DISABLECOLLISION", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs, "EJOB_SWITCHCAMERA", 1, 1, ZQ_TYPES_K, -1);
  AddEventKind(Jobs, "EJOB_FREEEZE", 2, 0, -1);  // spelled with three E, as stored files have it
  AddEventKind(Jobs, "EJOB_LOADSOUNDTOMEM", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_PLAYSOUNDMEM", 0, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_STOPSOUNDMEM", 0, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs, "EJOB_LOADSCENE", 2, 0, -1);
  AddEventKind(Jobs, "EJOB_PLAYALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs, "EJOB_BACKPLAYALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs, "EJOB_PLAYREVALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs, "EJOB_POSTTOOBJECT", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs, "EJOB_ENDAPP", 0, 0, -1);
  BuiltDigest = TableDigest(Triggers, Jobs);
}

#undef ZQ_TYPES_A
#undef ZQ_TYPES_B
#undef ZQ_TYPES_C
#undef ZQ_TYPES_S
#undef ZQ_TYPES_G
#undef ZQ_TYPES_K
#undef ZQ_TYPES_D

int TEventList::AddEventKind(TMOOMS3& table, const char* name, int paramKind, int option, ...) {
  const int index = table.Add(EventKindPrototype, name);
  if (index < 0) return -1;  // the store has shown why
  auto* kind = static_cast<TEventKind*>(table.GetAt(index));

  const char* caption = JoinStr(name, "CAP|");
  TStringMOOMS3* captions = &table == &Triggers ? TriggerCaptions : &table == &Jobs ? JobCaptions : nullptr;
  const char* text = name;
  if (captions != nullptr) {
    // A caption source without the kind's texts falls back to the names
    // instead of ending the program over a missing text.
    const char* nameText = captions->GetString(name, 0);
    const char* captionText = captions->GetString(caption, 0);
    text = nameText != nullptr ? nameText : name;
    caption = captionText != nullptr ? captionText : caption;
  }
  kind->Texts.AddString(text);
  kind->Texts.AddString(caption);
  kind->Option = option;
  kind->ParamKind = paramKind;

  va_list codes;
  va_start(codes, option);
  for (int code = va_arg(codes, int); code != -1; code = va_arg(codes, int)) kind->ObjectTypes.AddInt(code);
  va_end(codes);
  return index;
}

int TEventList::ExecuteEvent(const TEvent& event) {
  TraceWrite(kTrace, kLineExecuteEnter, TTraceKind::Entering, "ExecuteEvent(...)");
  TraceWrite(kTrace, kLineExecuteNote, TTraceKind::Note, JoinStr(event.Job, " executed.|"));
  const char* job = event.Job;

  if (StrEqual(job, "EJOB_PLAYANIM")) {
    if (TSceneObject* target = FindTarget(*this, event)) Anim_Play(*target);
  } else if (StrEqual(job, "EJOB_BACKPLAYANIM")) {
    if (TSceneObject* target = FindTarget(*this, event)) Anim_BackPlay(*target);
  } else if (StrEqual(job, "EJOB_STOPANIM")) {
    if (TSceneObject* target = FindTarget(*this, event)) Anim_Stop(*target);
  } else if (StrEqual(job, "EJOB_PLAYANIMREVERSED")) {
    if (TSceneObject* target = FindTarget(*this, event)) {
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
    if (TSceneObject* target = FindTarget(*this, event)) ClearFlags(target->Flags, kHiddenFlag);
  } else if (StrEqual(job, "EJOB_VISIBILITYOFF")) {
    if (TSceneObject* target = FindTarget(*this, event)) SetFlags(target->Flags, kHiddenFlag);
  } else if (StrEqual(job, "EJOB_TOGGLEVISIBILITY")) {
    if (TSceneObject* target = FindTarget(*this, event)) {
      if (HasFlags(target->Flags, kHiddenFlag))
        ClearFlags(target->Flags, kHiddenFlag);
      else
        SetFlags(target->Flags, kHiddenFlag);
    }
  } else if (StrEqual(job, "EJOB_CHANGETEXTURE") || StrEqual(job, "EJOB_ENABLECOLLISION") ||
             StrEqual(job, "EJOB_DISABLECOLLISION")) {
    // Known jobs without an effect in the viewer.
  } else if (StrEqual(job, "EJOB_LOADSCENE")) {
    // No scene is loaded; the job only ends the processing of the events
    // after it.
    return 1;
  }

  TraceWrite(kTrace, kLineExecuteExit, TTraceKind::Exiting, "ExecuteEvent(...)");
  return 0;
}

namespace {

// Runs the events of list whose trigger is trigger, in loading order; 1
// when a job stopped the processing.
int RunEvents(TMOOMS3& events, const char* trigger) {
  // Count is read anew for every event: a job adds no events, but the walk
  // stays in range whatever happens to the list.
  for (int i = 0; i < events.Count; ++i) {
    const auto* event = dynamic_cast<const TEvent*>(events.GetAt(i, ""));
    if (event == nullptr || !StrEqual(event->Trigger, trigger)) continue;
    if (SceneEvents.ExecuteEvent(*event) == 1) return 1;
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
