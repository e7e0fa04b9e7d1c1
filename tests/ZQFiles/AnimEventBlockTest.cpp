// Animation settings, keys and events as the loader stores them.
#include "SceneFixture.h"

#include "Core/Animations/Animations.h"

#include <cstring>

namespace {

using AnimEventBlockTest = SceneLoadTest;

// Sixteen consecutive values, so a shifted or transposed element shows up. Filled(1), Filled(20)
// and Filled(40) cover 1 to 16, 20 to 35 and 40 to 55; as the ranges don't overlap, mixed-up
// matrices show too.
TMatrix Filled(float first) {
  TMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = first + static_cast<float>(i);
  return m;
}

// Neither this helper nor Event checks the index, so callers assert the store's Count first.
TAnimKey* Key(TSceneObject* object, int i) { return static_cast<TAnimKey*>(object->Keys.Items[i]); }
TEvent* Event(TMOOMS3& store, int i) { return static_cast<TEvent*>(store.Items[i]); }

TEST_F(AnimEventBlockTest, AnimationSettingsAreStoredWithANote) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    // One call yields four blocks in the file: frame count, current frame, AnimWS and repeating,
    // as the expected log below shows.
    o.AnimSettings(100, 7, 1, 3);
    o.AnimatePivot(-2);
    o.AnimParams(65536);
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* object = At(0);
  EXPECT_EQ(object->NumFrames, 100);
  EXPECT_EQ(object->CurFrame, 7);
  EXPECT_EQ(object->AnimWS, 1);
  EXPECT_EQ(object->Repeating, 3);
  EXPECT_EQ(object->AnimatePivot, -2);
  EXPECT_EQ(object->AnimParams, 65536);
  const auto notes = Log.Notes();
  // Only the presence of each value among the notes is checked, not its order or how often it
  // occurs.
  for (const char* value : {"100", "7", "1", "3", "-2", "65536"}) {
    EXPECT_NE(std::find(notes.begin(), notes.end(), value), notes.end()) << value;
  }
  const std::vector<std::string> expected = {
      "\nEntering BT_OBSTRID",       "\nExiting BT_OBSTRID",       "\nEntering BT_ANIMNUMFRAMES",
      "\nExiting BT_ANIMNUMFRAMES",  "\nEntering BT_ANIMCURFRAME",  "\nExiting BT_ANIMCURFRAME",
      "\nEntering BT_ANIMWS",        "\nExiting BT_ANIMWS",        "\nEntering BT_ANIMREPEATING",
      "\nExiting BT_ANIMREPEATING",  "\nEntering BT_ANIMATEPIVOT", "\nExiting BT_ANIMATEPIVOT",
      "\nEntering BT_ANIMPARAMS",    "\nExiting BT_ANIMPARAMS"};
  // The whole list is compared, so an additional, missing or reordered plain entry fails the test.
  EXPECT_EQ(Log.PlainEntries(), expected);
}

// MatNameKey is the index of the key that receives MatName, which need not be the key being read.
// Key 0 first names itself "own", then the second block overwrites that with "for the first" and
// leaves its own name empty. Index 7 matches none of the keys, so that name is lost while the key
// itself is kept.
TEST_F(AnimEventBlockTest, KeysAreAddedInBlockOrderWithTheirFields) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    TZQSAnimKey first;
    first.Frame = 25;
    first.Delta = Filled(1);
    first.Params[0] = 0.5f;
    first.Params[3] = 4.0f;
    first.MatrixB = Filled(20);
    first.MatrixC = Filled(40);
    first.MatNameKey = 0;  // its own name
    first.MatName = "own";
    o.AnimKey(first);
    TZQSAnimKey second;
    second.Frame = 5;  // out of frame order: kept in block order
    second.MatNameKey = 0;  // names the first key
    second.MatName = "for the first";
    o.AnimKey(second);
    TZQSAnimKey third;
    third.Frame = 9;
    third.MatNameKey = 7;  // no such key: dropped
    third.MatName = "dropped";
    o.AnimKey(third);
    TZQSAnimKey fourth;
    fourth.MatNameKey = 3;
    // 300 characters exceed what the key holds: 255 are kept, and the loader still adds the key.
    fourth.MatName = std::string(300, 'n');
    o.AnimKey(fourth);
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* object = At(0);
  ASSERT_EQ(object->Keys.Count, 4);
  TAnimKey* first = Key(object, 0);
  EXPECT_EQ(first->Frame, 25);
  EXPECT_STREQ(first->ID, "");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(first->Delta.m[i], 1.0f + static_cast<float>(i));
    EXPECT_EQ(first->MatrixB.m[i], 20.0f + static_cast<float>(i));
    EXPECT_EQ(first->MatrixC.m[i], 40.0f + static_cast<float>(i));
  }
  // The matrix after Delta does not reach the key.
  EXPECT_EQ(std::memcmp(&first->Unused, &AnimKeyPrototype.Unused, sizeof(TMatrix)), 0);
  EXPECT_EQ(first->Params[0], 0.5f);
  EXPECT_EQ(first->Params[3], 4.0f);
  EXPECT_STREQ(first->MatName, "for the first");
  EXPECT_EQ(Key(object, 1)->Frame, 5);
  EXPECT_STREQ(Key(object, 1)->MatName, "");
  EXPECT_EQ(Key(object, 2)->Frame, 9);
  EXPECT_STREQ(Key(object, 2)->MatName, "");
  EXPECT_EQ(std::string(Key(object, 3)->MatName), std::string(255, 'n'));
  const auto plain = Log.PlainEntries();
  // Four entries and four exits: a dropped or shortened name does not end its block early.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nEntering BT_ANIMKEYv5"), 4);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nExiting BT_ANIMKEYv5"), 4);
}

// The object is stored as "1" and loaded as "2", an offset of 1. A target moves by that offset
// only when the job refers to an object: "41" becomes "42" for EJOB_PLAYANIM but stays "41" for
// EJOB_LOADSCENE. In "Box7" only the digits count, so 7 + 1 gives "8".
TEST_F(AnimEventBlockTest, ObjectEventsRenumberByKindAndStartFromTheObject) {
  const struct {
    const char* Name;
    TZQSEvent Event;
    const char* Target;
  } cases[] = {
      {"object job", {"door", "EEXECUTE_LEFTCLICK", "41", "EJOB_PLAYANIM", "41"}, "42"},
      {"other parameter", {"load", "EEXECUTE_LEFTCLICK", "41", "EJOB_LOADSCENE", "41"}, "41"},
      {"unknown job", {"x", "EEXECUTE_NOTHING", "41", "EJOB_UNKNOWN", "41"}, "41"},
      {"names are case-sensitive", {"x", "EEXECUTE_LEFTCLICK", "41", "ejob_playanim", "41"}, "41"},
      {"digits only", {"x", "EEXECUTE_LEFTCLICK", "", "EJOB_PLAYANIM", "Box7"}, "8"},
  };
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
    // Events are written in table order, which lets index i below pair each loaded event with its
    // case.
    for (const auto& c : cases) o.ObjectEvent(c.Event);
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* object = At(0);
  // The count also shows that an event with an unknown job or trigger is stored, not rejected.
  ASSERT_EQ(object->Events.Events.Count, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const TEvent* event = Event(object->Events.Events, static_cast<int>(i));
    EXPECT_EQ(event->Label, cases[i].Event.Label);
    EXPECT_EQ(event->Trigger, cases[i].Event.Trigger);
    EXPECT_STREQ(event->Source, "2");  // the owner's ID, not 42
    EXPECT_EQ(event->Job, cases[i].Event.Job);
    EXPECT_STREQ(event->Target, cases[i].Target);
  }
  const auto plain = Log.PlainEntries();
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nEntering object BT_EVENT"), 5);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nExiting object BT_EVENT"), 5);
}

// Both objects are stored as "1", but the first has already taken "2", so the second becomes "3".
// Its offset is 3 - 1 = 2, and target "10" turns into "12". The offset therefore belongs to each
// object, not to the load as a whole.
TEST_F(AnimEventBlockTest, AMovedObjectRenumbersItsEventsWithItsOffset) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT);  // 2
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {  // 3, offset 2
    o.ObjectEvent({"", "EEXECUTE_LEFTCLICK", "", "EJOB_PLAYANIM", "10"});
  });
  Load(w);
  TSceneObject* object = Object("3");
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->Events.Events.Count, 1);
  EXPECT_STREQ(Event(object->Events.Events, 0)->Target, "12");
}

// Scene events have no owning object, so no offset applies: "41" survives as both source and
// target, even with a job that would renumber an object's event.
TEST_F(AnimEventBlockTest, SceneEventsKeepTheirTexts) {
  TZQSWriter w;
  w.SceneEvent({"first", "EEXECUTE_LEFTCLICK", "41", "EJOB_PLAYANIM", "41"});
  w.SceneEvent({std::string(200, 'l'), "EEXECUTE_ANIMEND", "Box", "EJOB_HIDE", ""});
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  ASSERT_EQ(SceneEvents.Events.Count, 2);
  const TEvent* first = Event(SceneEvents.Events, 0);
  EXPECT_STREQ(first->Label, "first");
  EXPECT_STREQ(first->Source, "41");
  EXPECT_STREQ(first->Target, "41");
  const TEvent* second = Event(SceneEvents.Events, 1);
  // The label is cut from 200 characters to 127, and the fields after it still arrive whole, so
  // the cut does not disturb the reading position.
  EXPECT_EQ(std::string(second->Label), std::string(127, 'l'));
  EXPECT_STREQ(second->Trigger, "EEXECUTE_ANIMEND");
  EXPECT_STREQ(second->Source, "Box");
  EXPECT_STREQ(second->Job, "EJOB_HIDE");
  EXPECT_STREQ(second->Target, "");
  // No plain texts for scene events.
  EXPECT_TRUE(Log.PlainEntries().empty());
}

// The object here has no ID block, and its type comes after the behaviour blocks. Settings, key
// and event are therefore read while there is no object to hold them.
TEST_F(AnimEventBlockTest, BehaviourBlocksWithoutAnObjectAreDropped) {
  TZQSWriter w;
  w.BeginObject();
  w.AnimSettings(10, 1, 1, 1);
  w.AnimKey(TZQSAnimKey{});
  w.ObjectEvent({"e", "t", "s", "j", "t"});
  w.ObjectType(OT_VISIBLEOBJECT);
  w.EndObject();
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  // The object still appears once its type is read, with zero frames instead of the 10 written and
  // with empty key and event lists.
  ASSERT_EQ(App.Objects.Count, 1);
  EXPECT_EQ(At(0)->NumFrames, 0);
  EXPECT_EQ(At(0)->Keys.Count, 0);
  EXPECT_EQ(At(0)->Events.Events.Count, 0);
}

// Trigger, source and target are the same in each row, so the job alone decides the outcome: "42"
// means the offset of 1 was added, "41" that the text was kept.
TEST_F(AnimEventBlockTest, TheEventTablesDecideWhatIsRenumbered) {
  const struct {
    const char* Job;
    const char* Target;
  } cases[] = {
      {"EJOB_VISIBILITYON", "42"}, {"EJOB_PLAYANIM", "42"},  {"EJOB_NONE", "41"},
      {"EJOB_CHANGETEXTURE", "41"}, {"EJOB_LOADSCENE", "41"}, {"EJOB_FREEEZE", "41"},
  };
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
    for (const auto& c : cases) o.ObjectEvent({"", "EEXECUTE_APPSTART", "41", c.Job, "41"});
  });
  // The same target and a job that is renumbered in the object above, now as a scene event: both
  // IDs must stay "41".
  w.SceneEvent({"", "EEXECUTE_LEFTCLICK", "41", "EJOB_PLAYANIM", "41"});
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* object = At(0);
  ASSERT_EQ(object->Events.Events.Count, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Job);
    EXPECT_STREQ(Event(object->Events.Events, static_cast<int>(i))->Target, cases[i].Target);
  }
  ASSERT_EQ(SceneEvents.Events.Count, 1);
  EXPECT_STREQ(Event(SceneEvents.Events, 0)->Source, "41");
  EXPECT_STREQ(Event(SceneEvents.Events, 0)->Target, "41");
}

}  // namespace
