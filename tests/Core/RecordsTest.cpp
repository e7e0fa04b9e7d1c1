// The records of events and keys: prototypes and copies.
#include "Core/Animations/Animations.h"
#include "Core/Events/Events.h"
#include "TestSupport.h"

#include <cstring>

namespace {

// Checks the global prototype records and what a copy of one carries over. The tests change a
// shared prototype by hand, add it to a store and read the record back from Items, so the stored
// record must be separate from the prototype.
class RecordsTest : public GlobalStateTest {};

// The diagonal of a flat 4x4 matrix sits at 0, 5, 10 and 15, the multiples of 5.
bool IsIdentity(const TMatrix& m) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

TEST_F(RecordsTest, EventPrototypeAndCopies) {
  EXPECT_STREQ(EventPrototype.Trigger, "EEXECUTE_NONE");
  EXPECT_STREQ(EventPrototype.Job, "EJOB_NONE");
  EXPECT_STREQ(EventPrototype.Source, "");
  EXPECT_STREQ(EventPrototype.Target, "");
  EXPECT_STREQ(EventPrototype.Label, "");
  EXPECT_EQ(EventPrototype.Size, static_cast<int32_t>(sizeof(TEvent)));

  TEventList list;
  EXPECT_EQ(list.Events.KeepOrder, 1);
  EXPECT_EQ(list.Events.BucketCount, 0);
  EXPECT_EQ(list.Owner, nullptr);
  EXPECT_EQ(list.JobCaptions, nullptr);
  EXPECT_EQ(list.TriggerCaptions, nullptr);
  std::strcpy(EventPrototype.Target, "door");
  ASSERT_EQ(list.Events.Add(EventPrototype), 0);
  auto* event = static_cast<TEvent*>(list.Events.Items[0]);
  EXPECT_STREQ(event->Trigger, "EEXECUTE_NONE");
  EXPECT_STREQ(event->Target, "door");
  // The list has no hash index, so an unnamed record keeps an empty ID and no generated one is
  // drawn.
  EXPECT_STREQ(event->ID, "");

  TEventList copy(list);
  // A copied list takes over the ordering policy but none of the records.
  EXPECT_EQ(copy.Events.Count, 0);
  EXPECT_EQ(copy.Events.KeepOrder, 1);
}

TEST_F(RecordsTest, EventKindCopiesStartWithEmptyLists) {
  EXPECT_EQ(EventKindPrototype.ParamKind, 1);
  EXPECT_EQ(EventKindPrototype.Option, 0);
  EXPECT_EQ(EventKindPrototype.Texts.BucketCount, 0);

  TEventKind filled;
  filled.ParamKind = 3;
  filled.Option = 1;
  filled.Texts.AddString("name");
  filled.ObjectTypes.AddInt(2);
  TMOOMS3 table;
  table.Reset(128);
  // The record takes the plain fields of filled, while its two lists start empty and without an
  // index.
  ASSERT_EQ(table.Add(filled, "EJOB_X"), 0);
  auto* kind = static_cast<TEventKind*>(table.Items[0]);
  EXPECT_EQ(kind->ParamKind, 3);
  EXPECT_EQ(kind->Option, 1);
  EXPECT_EQ(kind->Texts.Count, 0);
  EXPECT_EQ(kind->Texts.BucketCount, 0);
  EXPECT_EQ(kind->ObjectTypes.Count, 0);
  kind->Texts.AddString("own");
  kind->ObjectTypes.AddInt(1);
  // The text added to the record's own list must not reach filled, which keeps its single "name".
  EXPECT_EQ(filled.Texts.Count, 1);
  // Removing the kind frees its lists (the sanitizer build checks it).
  EXPECT_EQ(table.Remove(0), 0);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(RecordsTest, AnimKeyPrototype) {
  EXPECT_TRUE(IsIdentity(AnimKeyPrototype.Delta));
  EXPECT_TRUE(IsIdentity(AnimKeyPrototype.Unused));
  EXPECT_EQ(AnimKeyPrototype.Frame, -1);
  EXPECT_EQ(AnimKeyPrototype.Size, static_cast<int32_t>(sizeof(TAnimKey)));
  for (float c : AnimKeyPrototype.MatColors) EXPECT_EQ(c, 0.0f);

  AnimKeyPrototype.Frame = 12;
  TMOOMS3 keys;
  ASSERT_EQ(keys.Add(AnimKeyPrototype), 0);
  EXPECT_EQ(static_cast<TAnimKey*>(keys.Items[0])->Frame, 12);
  // The stored key kept 12 as its own copy; the reset only brings the prototype back to -1.
  ResetAnimKeyPrototype();
  EXPECT_EQ(AnimKeyPrototype.Frame, -1);
}

}  // namespace
