// The trigger and job kind tables, and what a scene author sees when a
// trigger reaches an object with events.
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/ZQFiles/SceneSetup.h"
#include "Diagnostics/Diagnostics.h"
#include "SceneBehaviour.h"
#include "TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class EventsTest : public PreparedSceneTest {};

struct TKindRow {
  const char* Name;
  int ParamKind;
  int Option;
  std::vector<int> ObjectTypes;
};

const std::vector<int> kListA = {1, 8, 10, 12, 14};
const std::vector<int> kListB = {1, 2, 3, 5, 8, 9, 10, 11, 12, 14, 15};
const std::vector<int> kListC = {1, 5, 8, 10, 11, 12, 14, 15};
const std::vector<int> kListS = {9};
const std::vector<int> kListG = {8};
const std::vector<int> kListK = {2};
const std::vector<int> kListD = {12};
const std::vector<int> kNone = {};

const std::vector<TKindRow> kTriggerRows = {
    {"EEXECUTE_NONE", 0, 0, kNone},
    {"EEXECUTE_LEFTCLICK", 1, 0, kListA},
    {"EEXECUTE_RIGHTCLICK", 1, 0, kListA},
    {"EEXECUTE_APPSTART", 0, 0, kNone},
    {"EEXECUTE_ANIMPLAYED", 1, 1, kListB},
    {"EEXECUTE_ANIMBACKPLAYED", 1, 1, kListB},
    {"EEXECUTE_ANIMPLAY", 1, 1, kListB},
    {"EEXECUTE_ANIMBACKPLAY", 1, 1, kListB},
    {"EEXECUTE_ANIMSTART", 1, 1, kListB},
    {"EEXECUTE_ANIMEND", 1, 1, kListB},
    {"EEXECUTE_SOUNDPLAY", 1, 0, kListS},
    {"EEXECUTE_SOUNDSTOP", 1, 0, kListS},
    {"EEXECUTE_TOUCHOB", 1, 0, kListA},
};

const std::vector<TKindRow> kJobRows = {
    {"EJOB_NONE", 0, 0, kNone},
    {"EJOB_PLAYANIM", 1, 1, kListB},
    {"EJOB_BACKPLAYANIM", 1, 1, kListB},
    {"EJOB_STOPANIM", 1, 1, kListB},
    {"EJOB_PLAYANIMREVERSED", 1, 1, kListB},
    {"EJOB_PLAYSOUND", 1, 0, kListS},
    {"EJOB_STOPSOUND", 1, 0, kListS},
    {"EJOB_PLAYSTOPSOUND", 1, 0, kListS},
    {"EJOB_VISIBILITYON", 1, 0, kListC},
    {"EJOB_VISIBILITYOFF", 1, 0, kListC},
    {"EJOB_TOGGLEVISIBILITY", 1, 0, kListC},
    {"EJOB_ENABLE", 1, 0, kListC},
    {"EJOB_DISABLE", 1, 0, kListC},
    {"EJOB_TOGGLEENABLE", 1, 0, kListC},
    {"EJOB_CHANGETEXTURE", 3, 0, kListC},
    {"EJOB_DROP", 1, 0, kListD},
    {"EJOB_ENABLECOLLISION", 1, 0, kListC},
    {"EJOB_DISABLECOLLISION", 1, 0, kListC},
    {"EJOB_SWITCHCAMERA", 1, 1, kListK},
    {"EJOB_FREEEZE", 2, 0, kNone},
    {"EJOB_LOADSOUNDTOMEM", 1, 0, kListS},
    {"EJOB_PLAYSOUNDMEM", 0, 0, kListS},
    {"EJOB_STOPSOUNDMEM", 0, 0, kListS},
    {"EJOB_LOADSCENE", 2, 0, kNone},
    {"EJOB_PLAYALLINGROUP", 1, 0, kListG},
    {"EJOB_BACKPLAYALLINGROUP", 1, 0, kListG},
    {"EJOB_PLAYREVALLINGROUP", 1, 0, kListG},
    {"EJOB_POSTTOOBJECT", 1, 0, kListG},
    {"EJOB_ENDAPP", 0, 0, kNone},
};

void ExpectTable(TMOOMS3& table, const std::vector<TKindRow>& rows) {
  ASSERT_EQ(table.Count, static_cast<int>(rows.size()));
  for (int i = 0; i < table.Count; ++i) {
    const TKindRow& row = rows[i];
    SCOPED_TRACE(row.Name);
    auto* kind = dynamic_cast<TEventKind*>(table.GetAt(i));
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->ID, row.Name);
    EXPECT_EQ(table.Find(row.Name), kind);
    EXPECT_EQ(kind->ParamKind, row.ParamKind);
    EXPECT_EQ(kind->Option, row.Option);
    std::vector<int> types;
    for (int t = 0; t < kind->ObjectTypes.Count; ++t)
      types.push_back(static_cast<TIntObject*>(kind->ObjectTypes.GetAt(t))->Value);
    EXPECT_EQ(types, row.ObjectTypes);
    // Two texts: the name and the name with CAP.
    ASSERT_EQ(kind->Texts.Count, 2);
    EXPECT_STREQ(static_cast<TStringObject*>(kind->Texts.GetAt(0))->Text, row.Name);
    EXPECT_STREQ(static_cast<TStringObject*>(kind->Texts.GetAt(1))->Text, (std::string(row.Name) + "CAP").c_str());
  }
}

TEST_F(EventsTest, KindTablesHoldEveryKindInRegistrationOrder) {
  EXPECT_EQ(SceneEvents.Owner, &App);
  EXPECT_EQ(SceneEvents.Events.BucketCount, 32);
  EXPECT_EQ(SceneEvents.Triggers.BucketCount, 128);
  EXPECT_EQ(SceneEvents.Jobs.BucketCount, 128);
  ExpectTable(SceneEvents.Triggers, kTriggerRows);
  ExpectTable(SceneEvents.Jobs, kJobRows);
  // Building again replaces the tables instead of doubling them.
  SceneEvents.BuildEventTables();
  ExpectTable(SceneEvents.Triggers, kTriggerRows);
  ExpectTable(SceneEvents.Jobs, kJobRows);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// Everything a lookup or a dispatch can see of a kind table: the chains'
// order, then each kind with its texts and object types.
std::string Shape(TMOOMS3& table) {
  std::string shape;
  for (int b = 0; b < table.BucketCount; ++b) {
    if (table.Buckets[b] == nullptr) continue;
    shape += std::to_string(b) + ":";
    for (const THashNode* node = table.Buckets[b]; node != nullptr; node = node->Next) shape += std::to_string(node->Index) + ",";
  }
  for (int i = 0; i < table.Count; ++i) {
    auto* kind = dynamic_cast<TEventKind*>(table.Items[i]);
    if (kind == nullptr) return shape + " not a kind";
    shape += std::string(" ") + kind->ID + "/" + std::to_string(kind->ParamKind) + "/" + std::to_string(kind->Option);
    for (int t = 0; t < kind->Texts.Count; ++t) shape += std::string("/") + static_cast<TStringObject*>(kind->Texts.Items[t])->Text;
    for (int t = 0; t < kind->ObjectTypes.Count; ++t)
      shape += "/" + std::to_string(static_cast<TIntObject*>(kind->ObjectTypes.Items[t])->Value);
  }
  return shape;
}

// A kind that is not at the head of its hash chain (a hit moves it up).
const char* KindBehindAnother(TMOOMS3& table) {
  for (int b = 0; b < table.BucketCount; ++b) {
    if (table.Buckets[b] != nullptr && table.Buckets[b]->Next != nullptr) return table.Items[table.Buckets[b]->Next->Index]->ID;
  }
  return nullptr;
}

TEST_F(EventsTest, AResetKeepsTheKindTablesForTheNextBuildOnlyWhileTheyAreAsBuilt) {
  TEventList fresh;
  fresh.BuildEventTables();
  const std::string triggers = Shape(fresh.Triggers);
  const std::string jobs = Shape(fresh.Jobs);
  ASSERT_NE(KindBehindAnother(SceneEvents.Jobs), nullptr) << "no two jobs share a chain";

  const struct {
    const char* Change;
    std::function<void()> Apply;
    bool Kept;  // the same records come back
  } cases[] = {
      {"nothing", [] {}, true},
      {"a kind's option", [] { static_cast<TEventKind*>(SceneEvents.Triggers.Items[4])->Option = 7; }, false},
      {"a kind's object types", [] { static_cast<TEventKind*>(SceneEvents.Jobs.Items[3])->ObjectTypes.AddInt(99); }, false},
      {"a kind's text", [] { static_cast<TEventKind*>(SceneEvents.Jobs.Items[0])->Texts.AddString("x"); }, false},
      {"a lookup that reorders a chain", [] { SceneEvents.Jobs.Find(KindBehindAnother(SceneEvents.Jobs)); }, false},
      {"a kind removed", [] { SceneEvents.Triggers.Remove(0); }, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Change);
    ResetGlobalState();
    PrepareSceneLoad();
    const TMOOMSObject* first = SceneEvents.Jobs.Items[0];
    test.Apply();
    ResetGlobalState();
    // Between a reset and the next build the list is as at start.
    EXPECT_EQ(SceneEvents.Triggers.Count, 0);
    EXPECT_EQ(SceneEvents.Jobs.Count, 0);
    EXPECT_EQ(SceneEvents.Jobs.Buckets, nullptr);
    EXPECT_EQ(SceneEvents.Owner, nullptr);
    PrepareSceneLoad();
    EXPECT_EQ(Shape(SceneEvents.Triggers), triggers);
    EXPECT_EQ(Shape(SceneEvents.Jobs), jobs);
    if (test.Kept) {
      EXPECT_EQ(SceneEvents.Jobs.Items[0], first);
    }
  }
  // Two resets in a row, and tables filled by hand before the build.
  ResetGlobalState();
  ResetGlobalState();
  PrepareSceneLoad();
  EXPECT_EQ(Shape(SceneEvents.Jobs), jobs);
  ResetGlobalState();
  SceneEvents.Jobs.Reset(8);
  SceneEvents.AddEventKind(SceneEvents.Jobs, "EJOB_OWN", 1, 0, -1);
  PrepareSceneLoad();
  EXPECT_EQ(Shape(SceneEvents.Jobs), jobs);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(EventsTest, AddEventKindReturnsTheIndexAndTakesTypesUpToMinusOne) {
  TMOOMS3 table;
  table.Reset(8);
  EXPECT_EQ(SceneEvents.AddEventKind(table, "FIRST", 2, 1, -1), 0);
  EXPECT_EQ(SceneEvents.AddEventKind(table, "SECOND", 3, 0, 7, 0, 9, -1, 5), 1);
  auto* second = static_cast<TEventKind*>(table.GetAt(1));
  EXPECT_EQ(second->ObjectTypes.Count, 3);
  EXPECT_EQ(static_cast<TIntObject*>(second->ObjectTypes.GetAt(1))->Value, 0);
  EXPECT_EQ(second->ParamKind, 3);
  EXPECT_EQ(second->Option, 0);
}

struct TVisibilityCase {
  std::vector<const char*> Jobs;  // the click's jobs on the lamp, in loading order
  uint32_t FlagsBefore;
  uint32_t FlagsAfter;
};

TEST_F(EventsTest, VisibilityJobsRunInLoadingOrderAndTouchOnlyTheHiddenBit) {
  const TVisibilityCase cases[] = {
      {{"EJOB_VISIBILITYOFF"}, 0x0, 0x1},
      {{"EJOB_VISIBILITYOFF"}, 0x6, 0x7},
      {{"EJOB_VISIBILITYON"}, 0x7, 0x6},
      {{"EJOB_VISIBILITYON"}, 0x0, 0x0},
      {{"EJOB_TOGGLEVISIBILITY"}, 0x4, 0x5},
      {{"EJOB_TOGGLEVISIBILITY"}, 0x5, 0x4},
      {{"EJOB_TOGGLEVISIBILITY", "EJOB_TOGGLEVISIBILITY"}, 0x3, 0x3},
      // Order shows: off then toggle leaves it shown, toggle then off hidden.
      {{"EJOB_VISIBILITYOFF", "EJOB_TOGGLEVISIBILITY"}, 0x0, 0x0},
      {{"EJOB_TOGGLEVISIBILITY", "EJOB_VISIBILITYOFF"}, 0x1, 0x1},
      {{"EJOB_VISIBILITYON", "EJOB_VISIBILITYOFF", "EJOB_VISIBILITYON"}, 0x1, 0x0},
  };
  for (const TVisibilityCase& test : cases) {
    FreshScene();
    TSceneObject& button = AddSceneObject("Button");
    TSceneObject& lamp = AddSceneObject("Lamp");
    lamp.Flags = test.FlagsBefore;
    for (const char* job : test.Jobs) AddObjectEvent(button, "EEXECUTE_LEFTCLICK", job, "Lamp");
    EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
    EXPECT_EQ(lamp.Flags, test.FlagsAfter) << test.Jobs.size() << " jobs, first " << test.Jobs[0];
  }
}

TEST_F(EventsTest, OnlyTheExactTriggerNameRunsEvents) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& lamp = AddSceneObject("Lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddObjectEvent(button, "EEXECUTE_RIGHTCLICK", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "ejob_toggleVisibility", "Lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "Nowhere");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_UNHEARDOF", "Lamp");

  for (const char* trigger : {"eexecute_leftclick", "EEXECUTE_LEFTCLICK ", "EEXECUTE_LEFTCLIC", ""}) {
    EXPECT_EQ(SendZQEvent("Button", trigger), 0) << trigger;
    EXPECT_EQ(lamp.Flags, 0u) << trigger;
  }
  // Only the first event's job acts: the other jobs and targets are
  // spelled differently or name nothing.
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
  EXPECT_EQ(lamp.Flags, 1u);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(EventsTest, UnknownObjectsAreReportedInTheTrace) {
  AddSceneObject("Button");
  for (const char* id : {"button", "Nowhere", ""}) {
    EXPECT_EQ(SendZQEvent(id, "EEXECUTE_LEFTCLICK"), 1) << id;
    const std::string entry = LastLogEntry;
    EXPECT_EQ(entry.rfind("\nTue Nov 11 10:58:48 2003 Events.cpp Line: ", 0), 0u) << entry;
    EXPECT_TRUE(entry.ends_with(" - Pozn: Undefined object!")) << entry;
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(EventsTest, LoadSceneStopsTheEventsAfterIt) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& first = AddSceneObject("First");
  TSceneObject& second = AddSceneObject("Second");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_VISIBILITYOFF", "First");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_LOADSCENE", "other.zqs");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_VISIBILITYOFF", "Second");

  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 1);
  EXPECT_EQ(first.Flags, 1u);
  EXPECT_EQ(second.Flags, 0u);
  const std::string prefix = "\nTue Nov 11 10:58:48 2003 Events.cpp Line: ";
  EXPECT_EQ(std::string(PrevLogEntry).rfind(prefix, 0), 0u);
  EXPECT_TRUE(std::string(PrevLogEntry).ends_with(" - Pozn: EJOB_LOADSCENE executed.")) << PrevLogEntry;
  EXPECT_EQ(std::string(LastLogEntry).rfind(prefix, 0), 0u);
  EXPECT_TRUE(std::string(LastLogEntry).ends_with(" - Pozn: Processing events broken.")) << LastLogEntry;
}

TEST_F(EventsTest, SceneEventsRunForTheSceneOnly) {
  TSceneObject& lamp = AddSceneObject("Lamp");
  AddSceneEvent("EEXECUTE_APPSTART", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddSceneEvent("EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddSceneEvent("EEXECUTE_APPSTART", "EJOB_LOADSCENE", "");
  AddSceneEvent("EEXECUTE_APPSTART", "EJOB_TOGGLEVISIBILITY", "Lamp");

  EXPECT_EQ(SendZQEvent("Lamp", "EEXECUTE_APPSTART"), 0);
  EXPECT_EQ(lamp.Flags, 0u);
  EXPECT_EQ(SendZQEvent(nullptr, "EEXECUTE_APPSTART"), 1);
  EXPECT_EQ(lamp.Flags, 1u);
  EXPECT_EQ(SendZQEvent(nullptr, "EEXECUTE_LEFTCLICK"), 0);
  EXPECT_EQ(lamp.Flags, 0u);
  EXPECT_TRUE(std::string(LastLogEntry).ends_with(" - Exiting: SendZQEvent(...)")) << LastLogEntry;
}

struct TReverseCase {
  const char* Name;
  int State;
  int Frame;
  int NumFrames;
  int StateAfter;
  int FrameAfter;
};

TEST_F(EventsTest, PlayAnimReversedTurnsOrPlaysTowardsTheNearerEnd) {
  const TReverseCase cases[] = {
      {"stopped at 10 of 20 plays forward", 0, 10, 20, 1, 11},
      {"stopped at 11 of 20 plays backward", 0, 11, 20, 2, 10},
      {"stopped at 10 of 21 plays forward", 0, 10, 21, 1, 11},
      {"stopped at 11 of 21 plays backward", 0, 11, 21, 2, 10},
      {"stopped at the start plays forward", 0, 0, 20, 1, 1},
      {"stopped at the end plays backward", 0, 20, 20, 2, 19},
      {"another state counts as stopped", 5, 15, 20, 2, 14},
      {"playing forward turns backward", 1, 5, 20, 2, 4},
      {"playing backward turns forward", 2, 15, 20, 1, 16},
  };
  for (const TReverseCase& test : cases) {
    SCOPED_TRACE(test.Name);
    FreshScene();
    TSceneObject& button = AddSceneObject("Button");
    TSceneObject& door = AddSceneObject("Door");
    door.AnimWS = test.State;
    door.CurFrame = test.Frame;
    door.NumFrames = test.NumFrames;
    AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIMREVERSED", "Door");
    EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
    EXPECT_EQ(door.AnimWS, test.StateAfter);
    EXPECT_EQ(door.CurFrame, test.FrameAfter);
  }
}

TEST_F(EventsTest, AClickThatPlaysAnAnimationStartsItAtOnce) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& door = AddSceneObject("Door");
  AddAnimKey(door, 0, IdentityMatrix());
  AddAnimKey(door, 10, KeyDelta({0, 1, 0}, DegreesToRadians(90)));
  door.NumFrames = 10;
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "Door");
  // The door's own start trigger runs its events at once: it shows a lamp.
  TSceneObject& lamp = AddSceneObject("Lamp");
  lamp.Flags = 1;
  AddObjectEvent(door, "EEXECUTE_ANIMSTART", "EJOB_VISIBILITYON", "Lamp");

  TTriggerRecorder recorder;
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
  const std::vector<TSentTrigger> expected = {
      {"Button", "EEXECUTE_LEFTCLICK"}, {"Door", "EEXECUTE_ANIMPLAY"}, {"Door", "EEXECUTE_ANIMSTART"}};
  EXPECT_EQ(recorder.Sent(), expected);
  EXPECT_EQ(lamp.Flags, 0u);
  EXPECT_EQ(door.AnimWS, 1);
  EXPECT_EQ(door.CurFrame, 1);
  EXPECT_TRUE(MatricesNear(door.Matrix, PoseMatrix({0, 1, 0}, DegreesToRadians(9), {}), 1e-5f));
  UpdateAnimations(App.Objects);
  EXPECT_EQ(door.CurFrame, 2);

  // Stop, then play backward from the button.
  AddObjectEvent(button, "EEXECUTE_RIGHTCLICK", "EJOB_STOPANIM", "Door");
  AddObjectEvent(button, "EEXECUTE_TOUCHOB", "EJOB_BACKPLAYANIM", "Door");
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_RIGHTCLICK"), 0);
  EXPECT_EQ(door.AnimWS, 0);
  EXPECT_EQ(door.CurFrame, 2);
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_TOUCHOB"), 0);
  EXPECT_EQ(door.AnimWS, 2);
  EXPECT_EQ(door.CurFrame, 1);
}

TEST_F(EventsTest, JobsWithoutAnEffectChangeNothing) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& door = AddSceneObject("Door");
  door.CurFrame = 3;
  door.NumFrames = 10;
  door.Flags = 0x2;
  for (const TKindRow& row : kJobRows) {
    const std::string job = row.Name;
    if (job.find("ANIM") != std::string::npos || job.find("VISIBILITY") != std::string::npos ||
        job == "EJOB_LOADSCENE")
      continue;
    AddObjectEvent(button, "EEXECUTE_LEFTCLICK", row.Name, "Door");
  }
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
  EXPECT_EQ(door.CurFrame, 3);
  EXPECT_EQ(door.AnimWS, 0);
  EXPECT_EQ(door.Flags, 0x2u);
}

}  // namespace
