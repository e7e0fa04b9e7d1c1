// The string store: texts by position and by ID, and its messages.
#include "Core/MOOMS.h"
#include "TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class StringStoreTest : public GlobalStateTest {};

TEST_F(StringStoreTest, AddStringCopiesEveryText) {
  TStringMOOMS3 store;
  // The store starts with no hash buckets, and AddString works all the same: positions need no
  // index, only lookup by ID does.
  EXPECT_EQ(store.BucketCount, 0);
  char source[] = "walk";
  const char* texts[] = {source, "", "walk", "a longer text with | bars |"};
  // AddString returns the new record's position, so four adds to an empty store give 0 to 3. The
  // second "walk" gets position 2 rather than being merged with position 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(store.AddString(texts[i]), i);
  source[0] = 't';  // the store keeps its own copy
  const char* expected[] = {"walk", "", "walk", "a longer text with | bars |"};
  for (int i = 0; i < 4; ++i) {
    auto* record = static_cast<TStringObject*>(store.GetAt(i));
    ASSERT_NE(record->Text, nullptr);
    EXPECT_STREQ(record->Text, expected[i]);
    EXPECT_STREQ(record->ID, "");  // no ID, no duplicate test
  }
  // Equal texts still get a buffer each.
  EXPECT_NE(static_cast<TStringObject*>(store.GetAt(0))->Text, static_cast<TStringObject*>(store.GetAt(2))->Text);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(StringStoreTest, GetStringMessages) {
  // Texts is the complete, ordered list of messages expected from one lookup. A nonzero Quiet
  // drops only the "Returning NULL" message: "key" with Quiet 1 and no index still reports the
  // missing hash table.
  struct Case {
    const char* Id;
    int Quiet;
    bool Indexed;
    const char* Result;
    std::vector<std::string> Texts;
  };
  const std::string missing = "Returning NULL for nope in TStringMOOMS3::GetString()";
  const Case cases[] = {
      {nullptr, 0, true, nullptr, {"Got request on NULL id!"}},
      {"", 1, true, nullptr, {"Got request on NULL id!"}},
      {"nope", 0, true, nullptr, {missing}},
      {"nope", 1, true, nullptr, {}},
      {"key", 0, true, "value", {}},
      {"key", 1, false, nullptr, {"Hash table not initialized, called: key!\n(null)"}},
      {"nope", 0, false, nullptr, {"Hash table not initialized, called: nope!\n(null)", missing}},
  };
  for (const Case& c : cases) {
    TStringMOOMS3 store;
    store.AddString("value");
    if (c.Indexed) store.RebuildIndex(8);
    store.IndexID("key", 0);
    // Messages raised during setup are dropped here, so the comparison below sees only those from
    // GetString.
    Boxes.Clear();
    const char* result = store.GetString(c.Id, c.Quiet);
    if (c.Result == nullptr)
      EXPECT_EQ(result, nullptr);
    else
      EXPECT_STREQ(result, c.Result);
    EXPECT_EQ(Boxes.Texts(), c.Texts) << (c.Id != nullptr ? c.Id : "(null)") << " quiet " << c.Quiet;
  }
}

TEST_F(StringStoreTest, RemovedTextsAreFreedAndTheFallbackHasNone) {
  TStringMOOMS3 store;
  store.AddString("one");
  store.AddString("two");
  // The result matches the number of records left: 1, then 0. The later record moves down, so
  // "two" is found at position 0.
  EXPECT_EQ(store.Remove(0), 1);
  EXPECT_STREQ(static_cast<TStringObject*>(store.GetAt(0))->Text, "two");
  EXPECT_EQ(store.Remove(0), 0);
  // On an empty store GetAt reports a message and returns the shared StringPrototype instead of
  // null, so callers can't detect emptiness by a null check.
  auto* fallback = static_cast<TStringObject*>(store.GetAt(0));
  EXPECT_EQ(fallback, &StringPrototype);
  EXPECT_EQ(fallback->Text, nullptr);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"MOOMS3 has no objects, called: 0\n(null)"});
}

TEST_F(StringStoreTest, CopiedStringRecordOwnsItsText) {
  TStringObject original;
  // Four bytes hold "abc" and its terminator.
  original.Text = static_cast<char*>(std::malloc(4));
  std::strcpy(original.Text, "abc");
  TStringObject copy(original);
  ASSERT_NE(copy.Text, nullptr);
  EXPECT_NE(copy.Text, original.Text);
  EXPECT_STREQ(copy.Text, "abc");
  // Releasing the copy also nulls its pointer.
  copy.Release();
  EXPECT_EQ(copy.Text, nullptr);
}

using StringStoreDeathTest = StringStoreTest;

TEST_F(StringStoreDeathTest, NullTextEndsTheProgram) {
  // The threadsafe style runs the test binary again for the child process instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TStringMOOMS3 store;
  // Exit code 0 means that the program must end by an orderly exit, not by a crash or a signal.
  EXPECT_EXIT(
      {
        TMessageBoxRecorder boxes;
        store.AddString(nullptr);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
