// The trigger and job kind tables, and what a scene author sees when a
// trigger reaches an object with events.
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/ZQFiles/SceneSetup.h"
#include "Diagnostics/Diagnostics.h"
#include "SceneBehaviour.h"
#include "TestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Drives the global SceneEvents tables and SendZQEvent, then checks the results in object state,
// return codes and the last two log entries. The first tests compare the trigger and job tables
// with expected rows, before and after lookups, rebuilds and global resets. The later ones add
// objects to a scene, attach events made of a trigger, a job and a target id, send a trigger and
// read the target's Flags, AnimWS and CurFrame. Tables, scene and log are global, so the tests
// that loop over cases begin each case from a reset or a fresh scene.
class EventsTest : public PreparedSceneTest {};

// One expected kind. A row has no index field: its place in the vector is the index that the table
// must give the kind, so rows stand in registration order.
struct TKindRow {
  const char* Name;
  int ParamKind;
  int Option;
  std::vector<int> ObjectTypes;
};

// These lists are compared as vectors, so the order of the codes counts as well as their values.
const std::vector<int> kListA = {1, 8, 10, 12, 14};
const std::vector<int> kListB = {1, 2, 3, 5, 8, 9, 10, 11, 12, 14, 15};
const std::vector<int> kListC = {1, 5, 8, 10, 11, 12, 14, 15};
const std::vector<int> kListS = {9};
const std::vector<int> kListG = {8};
const std::vector<int> kListK = {2};
const std::vector<int> kListD = {12};
const std::vector<int> kNone = {};

// Position matters beyond the table comparison: the caption test reads Texts(1) and expects the
// texts of EEXECUTE_LEFTCLICK, the second row here.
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

// JobsWithoutAnEffectChangeNothing also walks these rows. A row added here is run there and must
// leave its target unchanged, unless its name is one that the loop there skips.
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

// Takes the table by non-const reference because Find may move a kind within its hash chain. After
// this call a table may therefore no longer count as built, so TablesAsBuilt has to be checked
// first.
void ExpectTable(TKindTable& table, const std::vector<TKindRow>& rows) {
  // A wrong count leaves this helper at once, which keeps rows[i] below within range. The calling
  // test still goes on.
  ASSERT_EQ(table.Count(), static_cast<int>(rows.size()));
  for (int i = 0; i < table.Count(); ++i) {
    const TKindRow& row = rows[i];
    SCOPED_TRACE(row.Name);
    EXPECT_STREQ(table.Name(i), row.Name);
    // A lookup may change the chain's order, but the index it returns stays the registration
    // position.
    EXPECT_EQ(table.Find(row.Name), i);
    EXPECT_EQ(table.ParamKind(i), row.ParamKind);
    EXPECT_EQ(table.Option(i), row.Option);
    EXPECT_EQ(table.ObjectTypes(i), row.ObjectTypes);
    // Two texts: the name and the name with CAP.
    EXPECT_EQ(table.Texts(i), (std::vector<std::string>{row.Name, std::string(row.Name) + "CAP"}));
  }
  // An unknown name, an empty one and a null pointer are all plain misses.
  EXPECT_EQ(table.Find("EJOB_UNKNOWN"), -1);
  EXPECT_EQ(table.Find(""), -1);
  EXPECT_EQ(table.Find(nullptr), -1);
}

TEST_F(EventsTest, KindTablesHoldEveryKindInRegistrationOrder) {
  EXPECT_EQ(SceneEvents.Owner, &App);
  EXPECT_EQ(SceneEvents.Events.BucketCount, 32);
  EXPECT_EQ(SceneEvents.Triggers.BucketCount(), 128);
  EXPECT_EQ(SceneEvents.Jobs.BucketCount(), 128);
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
std::string Shape(const TKindTable& table) {
  // The text holds chains first, then kinds. A bucket 5 whose chain holds kinds 3 and 1 adds
  // "5:3,1,", and a kind adds its name, parameter kind, option, texts and type codes, separated by
  // slashes. Two tables with the same kinds but another chain order thus give different texts.
  // Nothing here calls Find, so taking the shape does not disturb the order.
  std::string shape;
  for (int b = 0; b < table.BucketCount(); ++b) {
    const std::vector<int32_t> chain = table.Chain(b);
    if (chain.empty()) continue;
    shape += std::to_string(b) + ":";
    for (const int32_t position : chain) shape += std::to_string(position) + ",";
  }
  for (int i = 0; i < table.Count(); ++i) {
    shape += std::string(" ") + table.Name(i) + "/" + std::to_string(table.ParamKind(i)) + "/" + std::to_string(table.Option(i));
    for (const std::string& text : table.Texts(i)) shape += "/" + text;
    for (const int32_t code : table.ObjectTypes(i)) shape += "/" + std::to_string(code);
  }
  return shape;
}

// A kind at (or behind) the head of a hash chain with two kinds or more (a
// hit behind the head moves up).
const char* KindInASharedChain(const TKindTable& table, size_t place) {
  // Place 0 is the head and place 1 the kind behind it; the size check below guarantees just these
  // two. The answer depends on the current order, so the same call can name another kind after a
  // lookup.
  for (int b = 0; b < table.BucketCount(); ++b) {
    const std::vector<int32_t> chain = table.Chain(b);
    if (chain.size() > 1) return table.Name(chain[place]);
  }
  return nullptr;
}

// Readers cannot reach a kind table's store, records or chain nodes: the
// only change they can make is a lookup's move, which the table notes.
template <typename T>
concept ReachesTheStore = requires(T& table) { table.Store; };
// Being a template on T, the concept turns a call that does not compile into false instead of a
// build error.
template <typename T>
concept TakesKinds = requires(TEventList& list, T& table) { list.AddEventKind(table, "X", 1, 0, -1); };
static_assert(!ReachesTheStore<TKindTable>);
static_assert(!TakesKinds<TKindTable>);
// The positive case gives the assertion above its meaning: the same call is well formed for
// TMOOMS3, so it is the table type that is refused.
static_assert(TakesKinds<TMOOMS3>);
static_assert(std::is_same_v<decltype(std::declval<const TKindTable&>().Name(0)), const char*>);

TEST_F(EventsTest, AResetKeepsTheKindTablesForTheNextBuildOnlyWhileTheyAreAsBuilt) {
  // A list of its own supplies the reference shapes, taken before any lookup could reorder its
  // chains.
  TEventList fresh;
  fresh.BuildEventTables();
  EXPECT_TRUE(fresh.TablesAsBuilt());
  const std::string triggers = Shape(fresh.Triggers);
  const std::string jobs = Shape(fresh.Jobs);
  // Without a shared chain KindInASharedChain returns null, and looking that up is just a miss, so
  // the reordering case would test nothing.
  ASSERT_NE(KindInASharedChain(SceneEvents.Jobs, 1), nullptr) << "no two jobs share a chain";

  const struct {
    const char* Change;
    std::function<void()> Apply;
    bool Kept;  // the same records come back
  } cases[] = {
      {"nothing", [] {}, true},
      {"a lookup of an unknown kind", [] { SceneEvents.Jobs.Find("EJOB_UNKNOWN"); }, true},
      {"a lookup of a kind at its chain's head", [] { SceneEvents.Jobs.Find(KindInASharedChain(SceneEvents.Jobs, 0)); }, true},
      {"a lookup that reorders a chain", [] { SceneEvents.Jobs.Find(KindInASharedChain(SceneEvents.Jobs, 1)); }, false},
      {"two lookups that reorder a chain and back",
       [] {
         // Both names are copied before the first lookup, because places 0 and 1 mean other kinds
         // once the chain has moved. With a chain A, B, finding B gives B, A and finding A gives
         // A, B again. The order is restored, yet Kept is false: a move counts even when it is
         // undone.
         const std::string second = KindInASharedChain(SceneEvents.Triggers, 1);
         const std::string first = KindInASharedChain(SceneEvents.Triggers, 0);
         SceneEvents.Triggers.Find(second.c_str());
         SceneEvents.Triggers.Find(first.c_str());
       },
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Change);
    ResetGlobalState();
    PrepareSceneLoad();
    // Kept as an address, not as a copy of the text, for the comparison after the reset.
    const char* first = SceneEvents.Jobs.Name(0);
    test.Apply();
    EXPECT_EQ(SceneEvents.TablesAsBuilt(), test.Kept);
    ResetGlobalState();
    // Between a reset and the next build the list is as at start.
    EXPECT_EQ(SceneEvents.Triggers.Count(), 0);
    EXPECT_EQ(SceneEvents.Jobs.Count(), 0);
    EXPECT_EQ(SceneEvents.Jobs.BucketCount(), 0);
    EXPECT_EQ(SceneEvents.Jobs.Find("EJOB_NONE"), -1);
    EXPECT_EQ(SceneEvents.Owner, nullptr);
    EXPECT_FALSE(SceneEvents.TablesAsBuilt());
    PrepareSceneLoad();
    EXPECT_TRUE(SceneEvents.TablesAsBuilt());
    // The shape must match whether the records were kept or built anew, so a reordered chain must
    // not carry over into the next build.
    EXPECT_EQ(Shape(SceneEvents.Triggers), triggers);
    EXPECT_EQ(Shape(SceneEvents.Jobs), jobs);
    if (test.Kept) {
      // EXPECT_EQ on two char pointers compares addresses, which shows that the same record came
      // back. The other cases make no claim about the address, since new records could happen to
      // land at the old one.
      EXPECT_EQ(SceneEvents.Jobs.Name(0), first);
    }
  }
  // Two resets in a row.
  ResetGlobalState();
  ResetGlobalState();
  PrepareSceneLoad();
  EXPECT_EQ(Shape(SceneEvents.Jobs), jobs);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(EventsTest, TablesBuiltFromCaptionSourcesAreBuiltAgainEveryTime) {
  TStringMOOMS3 captions;
  captions.Reset(16);
  const int name = captions.AddString("Click");
  // Stops before SceneEvents is given the address of the local caption table, so a failure here
  // leaves no pointer to it behind.
  ASSERT_GE(name, 0);
  captions.IndexID("EEXECUTE_LEFTCLICK", name);
  const int caption = captions.AddString("Click the object");
  // A kind's second text is found under its name with CAP added, the same key that serves as the
  // text when there is no caption source.
  captions.IndexID("EEXECUTE_LEFTCLICKCAP", caption);

  SceneEvents.TriggerCaptions = &captions;
  // Setting a source is enough to make the answer false, even though the tables themselves have
  // not been rebuilt yet.
  EXPECT_FALSE(SceneEvents.TablesAsBuilt());
  SceneEvents.BuildEventTables();
  EXPECT_FALSE(SceneEvents.TablesAsBuilt());
  EXPECT_EQ(SceneEvents.Triggers.Texts(1), (std::vector<std::string>{"Click", "Click the object"}));
  // The source changes behind the tables' back: the next build sees it.
  static_cast<TStringObject*>(captions.Items[name])->Release();
  // strdup gives Text heap memory of its own instead of the address of a literal.
  static_cast<TStringObject*>(captions.Items[name])->Text = strdup("Press");
  SceneEvents.BuildEventTables();
  EXPECT_EQ(SceneEvents.Triggers.Texts(1), (std::vector<std::string>{"Press", "Click the object"}));

  // A reset drops the caption source, and the tables come back as built
  // without one.
  ResetGlobalState();
  PrepareSceneLoad();
  // Checked before ExpectTable, whose lookups may reorder chains and turn the answer to false.
  EXPECT_TRUE(SceneEvents.TablesAsBuilt());
  ExpectTable(SceneEvents.Triggers, kTriggerRows);
}

TEST_F(EventsTest, AddEventKindReturnsTheIndexAndTakesTypesUpToMinusOne) {
  // A table of the test's own takes the new kinds, so those of SceneEvents keep their rows.
  TMOOMS3 table;
  table.Reset(8);
  EXPECT_EQ(SceneEvents.AddEventKind(table, "FIRST", 2, 1, -1), 0);
  // The type codes are a variable argument list that ends at -1. Here 7, 0 and 9 are taken, which
  // makes three: 0 is an ordinary code and not an end, and the 5 behind the -1 is not read as a
  // type.
  EXPECT_EQ(SceneEvents.AddEventKind(table, "SECOND", 3, 0, 7, 0, 9, -1, 5), 1);
  auto* second = static_cast<TEventKind*>(table.GetAt(1));
  EXPECT_EQ(second->ObjectTypes.Count, 3);
  EXPECT_EQ(static_cast<TIntObject*>(second->ObjectTypes.GetAt(1))->Value, 0);
  EXPECT_EQ(second->ParamKind, 3);
  EXPECT_EQ(second->Option, 0);
}

// Flags are compared as a whole word, so a job that disturbed another bit would fail. Hiding sets
// bit 0: 0x6 becomes 0x7, and two toggles take 0x3 to 0x2 and back to 0x3.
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
    // Each case needs a scene of its own, or the jobs added to Button by the case before would run
    // again.
    FreshScene();
    TSceneObject& button = AddSceneObject("Button");
    TSceneObject& lamp = AddSceneObject("Lamp");
    lamp.Flags = test.FlagsBefore;
    // Each job becomes a separate event with the same trigger and target, so the order of these
    // calls is the order under test.
    for (const char* job : test.Jobs) AddObjectEvent(button, "EEXECUTE_LEFTCLICK", job, "Lamp");
    EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
    EXPECT_EQ(lamp.Flags, test.FlagsAfter) << test.Jobs.size() << " jobs, first " << test.Jobs[0];
  }
}

TEST_F(EventsTest, OnlyTheExactTriggerNameRunsEvents) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& lamp = AddSceneObject("Lamp");
  // A toggle makes an extra run visible: if one more of the events below acted on the lamp, its
  // flag would be back at 0.
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddObjectEvent(button, "EEXECUTE_RIGHTCLICK", "EJOB_TOGGLEVISIBILITY", "Lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "ejob_toggleVisibility", "Lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "lamp");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_TOGGLEVISIBILITY", "Nowhere");
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_UNHEARDOF", "Lamp");

  // Near misses: another case, a trailing space, a missing last letter and an empty name. None is
  // an error; SendZQEvent returns 0 and runs nothing.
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
  // "button" differs from the existing id only in case, so ids are matched exactly. The empty
  // string is an id that is not found, unlike a null id, which addresses the scene itself.
  for (const char* id : {"button", "Nowhere", ""}) {
    EXPECT_EQ(SendZQEvent(id, "EEXECUTE_LEFTCLICK"), 1) << id;
    const std::string entry = LastLogEntry;
    // rfind from position 0 can match only at the start, so this tests the prefix. The line number
    // after it is left open, and the check survives edits that move the logging call.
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

  // 1 is also the result for an unknown object; the log entries tell the two apart.
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 1);
  EXPECT_EQ(first.Flags, 1u);
  EXPECT_EQ(second.Flags, 0u);
  const std::string prefix = "\nTue Nov 11 10:58:48 2003 Events.cpp Line: ";
  // The job's own note comes first and the note about the broken processing last, so no Exiting
  // entry follows as it does after a normal run.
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

  // An object's id does not reach the scene's events, even for a trigger name that they use.
  EXPECT_EQ(SendZQEvent("Lamp", "EEXECUTE_APPSTART"), 0);
  EXPECT_EQ(lamp.Flags, 0u);
  // The first toggle sets the flag, then EJOB_LOADSCENE ends the run with 1. Had the last event
  // run too, the flag would be 0 again.
  EXPECT_EQ(SendZQEvent(nullptr, "EEXECUTE_APPSTART"), 1);
  EXPECT_EQ(lamp.Flags, 1u);
  // The break lasts for one trigger only: the next one runs its event, toggles the flag back to 0
  // and returns 0.
  EXPECT_EQ(SendZQEvent(nullptr, "EEXECUTE_LEFTCLICK"), 0);
  EXPECT_EQ(lamp.Flags, 0u);
  EXPECT_TRUE(std::string(LastLogEntry).ends_with(" - Exiting: SendZQEvent(...)")) << LastLogEntry;
}

// State is 0 for stopped, 1 for playing forward and 2 for playing backward. FrameAfter already
// includes one step, because the job moves the object by a frame at once.
struct TReverseCase {
  const char* Name;
  int State;
  int Frame;
  int NumFrames;
  int StateAfter;
  int FrameAfter;
};

// A stopped object plays forward from any frame up to the middle and backward from beyond it, so
// it heads for the farther end. With 20 frames, 10 goes to 11 and 11 goes to 10; with 21, the
// change also falls between 10 and 11. A playing object just turns round, wherever it is.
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
  // A quarter turn over ten frames is 9 degrees a frame, the pose expected below after one step.
  AddAnimKey(door, 10, KeyDelta({0, 1, 0}, DegreesToRadians(90)));
  door.NumFrames = 10;
  AddObjectEvent(button, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "Door");
  // The door's own start trigger runs its events at once: it shows a lamp.
  TSceneObject& lamp = AddSceneObject("Lamp");
  lamp.Flags = 1;
  AddObjectEvent(door, "EEXECUTE_ANIMSTART", "EJOB_VISIBILITYON", "Lamp");

  // The recorder has to exist before the trigger is sent, since the animation's triggers are sent
  // within that same call.
  TTriggerRecorder recorder;
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
  const std::vector<TSentTrigger> expected = {
      {"Button", "EEXECUTE_LEFTCLICK"}, {"Door", "EEXECUTE_ANIMPLAY"}, {"Door", "EEXECUTE_ANIMSTART"}};
  EXPECT_EQ(recorder.Sent(), expected);
  EXPECT_EQ(lamp.Flags, 0u);
  EXPECT_EQ(door.AnimWS, 1);
  // The first frame was taken inside SendZQEvent, without a call to UpdateAnimations; the update
  // below makes the second step.
  EXPECT_EQ(door.CurFrame, 1);
  EXPECT_TRUE(MatricesNear(door.Matrix, PoseMatrix({0, 1, 0}, DegreesToRadians(9), {}), 1e-5f));
  UpdateAnimations(App.Objects);
  EXPECT_EQ(door.CurFrame, 2);

  // Stop, then play backward from the button.
  AddObjectEvent(button, "EEXECUTE_RIGHTCLICK", "EJOB_STOPANIM", "Door");
  AddObjectEvent(button, "EEXECUTE_TOUCHOB", "EJOB_BACKPLAYANIM", "Door");
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_RIGHTCLICK"), 0);
  EXPECT_EQ(door.AnimWS, 0);
  // Stopping keeps the frame, so playing backward continues from 2 and is at 1 after its immediate
  // step.
  EXPECT_EQ(door.CurFrame, 2);
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_TOUCHOB"), 0);
  EXPECT_EQ(door.AnimWS, 2);
  EXPECT_EQ(door.CurFrame, 1);
}

TEST_F(EventsTest, JobsWithoutAnEffectChangeNothing) {
  TSceneObject& button = AddSceneObject("Button");
  TSceneObject& door = AddSceneObject("Door");
  // Starting values away from zero, and a flag other than the hidden bit, let a change in either
  // direction show.
  door.CurFrame = 3;
  door.NumFrames = 10;
  door.Flags = 0x2;
  for (const TKindRow& row : kJobRows) {
    // Jobs that act on animation or visibility are left out by name. EJOB_LOADSCENE is left out
    // because it would stop the events after it, and the remaining jobs would never run.
    const std::string job = row.Name;
    if (job.find("ANIM") != std::string::npos || job.find("VISIBILITY") != std::string::npos ||
        job == "EJOB_LOADSCENE")
      continue;
    AddObjectEvent(button, "EEXECUTE_LEFTCLICK", row.Name, "Door");
  }
  // One click runs all the collected jobs, and the result 0 shows that none of them broke off the
  // processing.
  EXPECT_EQ(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"), 0);
  EXPECT_EQ(door.CurFrame, 3);
  EXPECT_EQ(door.AnimWS, 0);
  EXPECT_EQ(door.Flags, 0x2u);
}

}  // namespace
