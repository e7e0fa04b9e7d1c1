// The object store: messages, check order, IDs, removal and the index.
#include "Core/MOOMS.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the TMOOMS3 store, an array of records with hash chains over their IDs, through adds,
// lookups, removals, clears and index rebuilds. The chain nodes hold positions in Items, so each
// move of a record has to be followed in the index, and most helpers here check just that. Find
// changes the order of a chain, which matters wherever chains are compared. TChainModel repeats
// the chain rules on plain vectors, and the last test runs it beside the store and compares them
// step by step. Failures show as recorded messages in Boxes.
class StoreTest : public GlobalStateTest {};

// The store needs an index first, or each named add would report a missing hash table. A failed
// ASSERT leaves only this helper, not the test that called it.
void Fill(TMOOMS3& store, const std::vector<std::string>& ids) {
  for (const auto& id : ids) ASSERT_GE(store.Add(IntPrototype, id.c_str()), 0) << id;
}

std::vector<std::string> IdsInOrder(const TMOOMS3& store) {
  std::vector<std::string> ids;
  for (int i = 0; i < store.Count; ++i) ids.emplace_back(store.Items[i]->ID);
  return ids;
}

// The IDs of the records that the nodes of one chain point at, head first.
std::vector<std::string> Chain(const TMOOMS3& store, int bucket) {
  std::vector<std::string> ids;
  // The walk reads the buckets directly and not through Find, which would reorder the chain being
  // looked at.
  for (const THashNode* node = store.Buckets[bucket]; node != nullptr; node = node->Next)
    ids.emplace_back(store.Items[node->Index]->ID);
  return ids;
}

// Every invariant of a store with an index: positions, and exactly one node
// per record with an ID, in the bucket of that ID.
void ExpectConsistent(TMOOMS3& store) {
  // The nodes are counted before the lookups below; Find may swap nodes but adds and removes none,
  // so the count stays good.
  int nodes = 0;
  for (int b = 0; b < store.BucketCount; ++b)
    for (const THashNode* node = store.Buckets[b]; node != nullptr; node = node->Next) {
      ++nodes;
      // A node outside the range would point at a record that has been removed.
      ASSERT_GE(node->Index, 0);
      ASSERT_LT(node->Index, store.Count);
    }
  int withId = 0;
  for (int i = 0; i < store.Count; ++i) {
    ASSERT_NE(store.Items[i], nullptr);
    EXPECT_EQ(store.Items[i]->Index, i);
    // A record without an ID has no node, so it takes no part in the count.
    if (store.Items[i]->ID[0] == '\0') continue;
    ++withId;
    EXPECT_EQ(store.Find(store.Items[i]->ID), store.Items[i]) << store.Items[i]->ID;
  }
  // Each ID was found above, so equal totals leave no room for a stale or second node.
  EXPECT_EQ(nodes, withId);
}

TEST_F(StoreTest, StoreErrorTextsPerCode) {
  struct Case {
    int Code;
    const char* What;
    const char* Context;
    const char* Text;
  };
  // Codes 2 to 7 have their own texts, and the others tried here share "Unresolved error". Code 5
  // ignores What, and a null What or Context prints as "(null)".
  const Case cases[] = {
      {2, "5", "ctx", "MOOMS3 has no objects, called: 5\nctx"},
      {3, "-1", nullptr, "MOOMS3 is not initialized, called: -1\n(null)"},
      {4, "7", "Loader", "Crossed MOOMS3 bounds , called : 7\nLoader"},
      {5, "ignored", "where", "Unavailable memory.\nwhere"},
      {6, "-1", nullptr, "Returning NULL object -1!\n(null)"},
      {7, "abc", nullptr, "Hash table not initialized, called: abc!\n(null)"},
      {0, "x", "c", "Unresolved error\nc"},
      {1, "x", nullptr, "Unresolved error\n(null)"},
      {99, nullptr, "z", "Unresolved error\nz"},
      {4, nullptr, nullptr, "Crossed MOOMS3 bounds , called : (null)\n(null)"},
  };
  for (const Case& c : cases) {
    Boxes.Clear();
    TMOOMS3 store;
    store.StoreError(c.Code, c.What, c.Context);
    ASSERT_EQ(Boxes.Boxes().size(), 1u) << c.Code;
    EXPECT_EQ(Boxes.Boxes()[0].Caption, "ZQ Core Message");
    EXPECT_EQ(Boxes.Boxes()[0].Text, c.Text) << c.Code;
  }
  Boxes.Clear();
  TMOOMS3 store;
  // StoreErrorAt takes the position as a number and prints it with its sign.
  store.StoreErrorAt(4, -12, "here");
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Crossed MOOMS3 bounds , called : -12\nhere"});
}

// The failures of GetAt in their order of checking; the store is put into
// the states that the checks look at.
TEST_F(StoreTest, GetAtChecksInOrder) {
  // NoItems takes the array away while Count stays, and NullSlot empties position 1 only.
  enum class Damage { None, NoItems, NullSlot };
  struct Case {
    int Records;
    Damage Damaged;
    int Index;
    const char* Context;
    const char* Text;  // null: no message, the record is returned
  };
  // The order is count, array, bounds, slot. With 2 records, no array and index 9 the array
  // message wins over the bounds message. Only the bounds message passes on the caller's context;
  // the others print "(null)" even when "ctx" was given, and the array and slot messages name -1
  // instead of the index asked for.
  const Case cases[] = {
      {0, Damage::None, 0, "ctx", "MOOMS3 has no objects, called: 0\n(null)"},
      {0, Damage::None, -5, nullptr, "MOOMS3 has no objects, called: -5\n(null)"},
      {0, Damage::NoItems, 3, "ctx", "MOOMS3 has no objects, called: 3\n(null)"},  // Count first
      {2, Damage::NoItems, 9, "ctx", "MOOMS3 is not initialized, called: -1\n(null)"},
      {2, Damage::None, -1, "ctx", "Crossed MOOMS3 bounds , called : -1\nctx"},
      {2, Damage::None, 2, nullptr, "Crossed MOOMS3 bounds , called : 2\n(null)"},
      {2, Damage::NullSlot, 5, "ctx", "Crossed MOOMS3 bounds , called : 5\nctx"},  // bounds before slot
      {2, Damage::NullSlot, 1, "ctx", "Returning NULL object -1!\n(null)"},
      {2, Damage::None, 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TMOOMS3 store;
    for (int i = 0; i < c.Records; ++i) store.Add(IntPrototype);
    // The array and the slot are kept aside so that the damage can be undone at the end of the
    // case.
    TMOOMSObject** items = store.Items;
    TMOOMSObject* slot = c.Records > 1 ? store.Items[1] : nullptr;
    if (c.Damaged == Damage::NoItems) store.Items = nullptr;
    if (c.Damaged == Damage::NoItems && c.Records == 0) store.Count = 0;
    if (c.Damaged == Damage::NullSlot) store.Items[1] = nullptr;

    Boxes.Clear();
    // With a null second argument a failure is reported and answered with the fallback record, so
    // the caller gets something to read.
    TMOOMSObject* loud = store.GetAt(c.Index, nullptr, c.Context);
    if (c.Text == nullptr) {
      EXPECT_EQ(loud, store.Items[c.Index]);
      EXPECT_TRUE(Boxes.Boxes().empty());
    } else {
      EXPECT_EQ(loud, &store.NullObject) << c.Text;
      EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{c.Text});
      Boxes.Clear();
      // Any text as the second argument makes the same failure silent and turns the answer into
      // null.
      EXPECT_EQ(store.GetAt(c.Index, "quiet", c.Context), nullptr) << c.Text;
      EXPECT_TRUE(Boxes.Boxes().empty()) << c.Text;
    }
    // The store must have its array and records back before it goes out of scope, or it couldn't
    // free them.
    store.Items = items;
    if (c.Damaged == Damage::NullSlot) store.Items[1] = slot;
  }
}

TEST_F(StoreTest, FallbackRecordPerStoreKind) {
  TMOOMS3 plain;
  TIntMOOMS3 ints;
  TStringMOOMS3 strings;
  EXPECT_EQ(plain.GetAt(0), &plain.NullObject);
  EXPECT_EQ(plain.NullObject.Size, static_cast<int32_t>(sizeof(TMOOMSObject)));
  EXPECT_STREQ(plain.NullObject.ID, "");
  // The typed stores fall back to their own prototype, which makes the cast to TIntObject or
  // TStringObject valid on a failed lookup too.
  EXPECT_EQ(ints.GetAt(0), &IntPrototype);
  EXPECT_EQ(static_cast<TIntObject*>(ints.GetAt(3))->Value, 0);
  EXPECT_EQ(strings.GetAt(0), &StringPrototype);
  EXPECT_EQ(static_cast<TStringObject*>(strings.GetAt(0))->Text, nullptr);
  // One message for each GetAt: one on plain, two on ints and two on strings.
  EXPECT_EQ(Boxes.Boxes().size(), 5u);
}

TEST_F(StoreTest, AddChecksTheId) {
  const std::string id63(63, 'x');
  const std::string id64(64, 'y');
  struct Case {
    const char* Id;
    const char* Context;
    int Result;
    const char* Text;  // the one message, or null for none
  };
  // "a" and "z" take positions 0 and 1, so an accepted ID lands at 2. 63 characters are accepted
  // and 64 are not. The text for the long ID is left null here because it is built at run time; it
  // is checked after the loop.
  const Case cases[] = {
      {"b", nullptr, 2, nullptr},
      {"a", "ctx", -1, "This object already exists: a\nctx"},
      {"a", nullptr, -1, "This object already exists: a\n"},
      {id63.c_str(), nullptr, 2, nullptr},
      {id64.c_str(), "ctx", -1, nullptr},
      {"5374116", nullptr, 2, nullptr},
  };
  for (const Case& c : cases) {
    TMOOMS3 store;
    store.Reset(8);
    Fill(store, {"a", "z"});
    Boxes.Clear();
    EXPECT_EQ(store.Add(IntPrototype, c.Id, c.Context), c.Result) << c.Id;
    if (c.Result < 0) {
      // A refused add leaves the count as it was.
      EXPECT_EQ(store.Count, 2) << c.Id;
      ASSERT_EQ(Boxes.Boxes().size(), 1u) << c.Id;
      if (c.Text != nullptr) {
        EXPECT_EQ(Boxes.Boxes()[0].Text, c.Text);
      }
    } else {
      EXPECT_TRUE(Boxes.Boxes().empty()) << c.Id;
      EXPECT_STREQ(store.Items[c.Result]->ID, c.Id);
      // The new ID must be in the index as well as in the record.
      EXPECT_EQ(store.Find(c.Id), store.Items[c.Result]);
    }
  }
  TMOOMS3 store;
  store.Reset(8);
  Boxes.Clear();
  EXPECT_EQ(store.Add(IntPrototype, id64.c_str(), "ctx"), -1);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Too long ID string: " + id64 + "\nctx"});
}

TEST_F(StoreTest, GeneratedIdsFollowTheSharedGenerator) {
  TMOOMS3 first;
  first.Reset(64);
  TMOOMS3 second;
  second.Reset(32);
  TMOOMS3 unindexed;
  // The first generator value is 41, and 41 * 2^17 + 41 * 4 = 5373952 + 164 = 5374116.
  ASSERT_EQ(first.Add(IntPrototype), 0);
  ASSERT_EQ(unindexed.Add(IntPrototype), 0);  // no index: draws nothing
  // The second value is 18467, giving 2420506624 + 73868 = 2420580492. That is beyond the signed
  // 32-bit range, so the ID is printed as an unsigned number.
  ASSERT_EQ(second.Add(IntPrototype), 0);
  // An empty ID is treated like none at all, so this add draws from the generator too.
  ASSERT_EQ(first.Add(IntPrototype, ""), 1);
  EXPECT_STREQ(first.Items[0]->ID, "5374116");
  EXPECT_STREQ(unindexed.Items[0]->ID, "");
  EXPECT_STREQ(second.Items[0]->ID, "2420580492");
  // Third generator value 6334: 6334 * 2^17 * (1 + 2^-15) = 830210048 + 25336.
  EXPECT_STREQ(first.Items[1]->ID, "830235384");
  EXPECT_EQ(first.Find("5374116"), first.Items[0]);
  EXPECT_TRUE(Boxes.Boxes().empty());

  // The generator belongs to no store, so its restart has to be asked for; the first three values
  // are the ones behind the IDs above.
  ResetIdGenerator();
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(NextGeneratorValue(), value);
}

TEST_F(StoreTest, GeneratedIdThatExistsIsRefused) {
  TMOOMS3 store;
  store.Reset(16);
  // An explicit ID draws nothing, so the generator's first value is still to come and will produce
  // this very text.
  Fill(store, {"5374116"});
  EXPECT_EQ(store.Add(IntPrototype, nullptr, "ctx"), -1);
  EXPECT_EQ(store.Count, 1);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"This object already exists: 5374116\nctx"});
  // The refused draw is spent: the next record gets the second value's ID.
  EXPECT_EQ(store.Add(IntPrototype), 1);
  EXPECT_STREQ(store.Items[1]->ID, "2420580492");
}

TEST_F(StoreTest, StoreWithoutIndex) {
  TIntObject named;
  std::strcpy(named.ID, "proto");
  TMOOMS3 store;
  // Zero buckets mean that the store works as a plain array without lookups by ID.
  store.Reset(0);
  EXPECT_EQ(store.Add(IntPrototype), 0);
  EXPECT_EQ(store.Add(named), 1);
  EXPECT_STREQ(store.Items[1]->ID, "proto");  // keeps the prototype's ID
  EXPECT_TRUE(Boxes.Boxes().empty());

  EXPECT_EQ(store.Find("proto"), nullptr);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Hash table not initialized, called: proto!\n(null)"});
  Boxes.Clear();
  // Empty and null IDs are turned away before the index is looked at, so they give no message even
  // here.
  EXPECT_EQ(store.Find(""), nullptr);
  EXPECT_EQ(store.Find(nullptr), nullptr);
  EXPECT_TRUE(Boxes.Boxes().empty());

  // An ID given to a store without index: the duplicate test and the entry
  // each report the missing index, and the record still takes the ID.
  EXPECT_EQ(store.Add(IntPrototype, "k"), 2);
  EXPECT_STREQ(store.Items[2]->ID, "k");
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>(2, "Hash table not initialized, called: k!\n(null)"));
  Boxes.Clear();
  // HashID needs the bucket count, so without an index it reports the same message and answers 0.
  EXPECT_EQ(store.HashID("k"), 0);
  EXPECT_EQ(Boxes.Boxes().size(), 1u);

  // An index built later takes in every record that has an ID.
  store.RebuildIndex(4);
  EXPECT_EQ(store.Find("k"), store.Items[2]);
  EXPECT_EQ(store.Find("proto"), store.Items[1]);
  // A negative bucket count is taken as none and removes the index.
  store.RebuildIndex(-3);
  EXPECT_EQ(store.BucketCount, 0);
  EXPECT_EQ(store.Buckets, nullptr);
}

TEST_F(StoreTest, RemovalKeepsFindRightForEveryRemainingId) {
  struct Case {
    int KeepOrder;
    int Removed;
    std::vector<std::string> Order;
  };
  // With KeepOrder 0 the last record fills the hole: removing "a" puts "e" first. With KeepOrder 1
  // the later records move down by one. Removing the last record gives the same order either way.
  const Case cases[] = {
      {0, 0, {"e", "b", "c", "d"}}, {0, 2, {"a", "b", "e", "d"}}, {0, 4, {"a", "b", "c", "d"}},
      {1, 0, {"b", "c", "d", "e"}}, {1, 2, {"a", "b", "d", "e"}}, {1, 4, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    // One bucket puts all IDs into one chain, two mix them, and with 64 the letters fall into
    // separate buckets, 97 % 64 = 33 up to 101 % 64 = 37.
    for (int buckets : {1, 2, 64}) {
      TMOOMS3 store;
      store.Reset(buckets);
      store.KeepOrder = c.KeepOrder;
      Fill(store, {"a", "b", "c", "d", "e"});
      // Remove returns the number of records left, here 5 - 1 = 4.
      EXPECT_EQ(store.Remove(c.Removed), 4);
      EXPECT_EQ(IdsInOrder(store), c.Order) << c.KeepOrder << " " << c.Removed;
      ExpectConsistent(store);
      const std::string removed(1, static_cast<char>('a' + c.Removed));
      EXPECT_EQ(store.Find(removed.c_str()), nullptr);
    }
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(StoreTest, RemoveFailures) {
  struct Case {
    int Records;
    int Index;
    int Result;
    const char* Text;
  };
  // On an empty store Remove answers 0 without a message, whatever the index. Otherwise a bad
  // index is reported and the unchanged count comes back.
  const Case cases[] = {
      {0, 0, 0, nullptr},
      {0, -1, 0, nullptr},
      {2, 2, 2, "Crossed MOOMS3 bounds , called : 2\nctx"},
      {2, -1, 2, "Crossed MOOMS3 bounds , called : -1\nctx"},
  };
  for (const Case& c : cases) {
    TMOOMS3 store;
    store.Reset(4);
    for (int i = 0; i < c.Records; ++i) store.Add(IntPrototype);
    Boxes.Clear();
    EXPECT_EQ(store.Remove(c.Index, "ctx"), c.Result);
    EXPECT_EQ(store.Count, c.Records);
    if (c.Text == nullptr)
      EXPECT_TRUE(Boxes.Boxes().empty());
    else
      EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{c.Text});
  }
}

// Random adds and removals under both policies, against the invariants.
TEST_F(StoreTest, MixedAddRemoveKeepsTheIndex) {
  for (int keepOrder : {0, 1}) {
    // The seeds are fixed, so a failing run can be repeated exactly.
    std::mt19937 random(7 + keepOrder);
    TMOOMS3 store;
    // Three buckets for many records make long chains, where a wrong node position would be
    // noticed.
    store.Reset(3);
    store.KeepOrder = keepOrder;
    int next = 0;
    for (int step = 0; step < 400; ++step) {
      // About two steps in three add, so the store grows over the run; an empty store must add
      // because there is nothing to remove.
      if (store.Count == 0 || random() % 3 != 0) {
        const bool named = random() % 4 != 0;
        // The counter keeps the given names unique. An empty name asks for a generated ID, about
        // once in four adds.
        const std::string id = named ? "id" + std::to_string(next++) : "";
        ASSERT_GE(store.Add(IntPrototype, id.c_str()), 0);
      } else {
        const int index = static_cast<int>(random() % static_cast<unsigned>(store.Count));
        std::vector<std::string> expected = IdsInOrder(store);
        if (keepOrder == 1) {
          expected.erase(expected.begin() + index);
        } else {
          // The last ID is written over the removed one and then dropped. If the removed record is
          // the last, it is copied onto itself and the pop alone does the work.
          expected[index] = expected.back();
          expected.pop_back();
        }
        ASSERT_EQ(store.Remove(index), static_cast<int>(expected.size()));
        ASSERT_EQ(IdsInOrder(store), expected);
      }
      // The check runs after each step, so a failure points at the operation that broke the index.
      ExpectConsistent(store);
    }
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(StoreTest, FindMovesAHitOneStepToTheHead) {
  TMOOMS3 store;
  // A single bucket makes the chain order visible: it starts as a, b, c, d in the order of the
  // adds.
  store.Reset(1);
  Fill(store, {"a", "b", "c", "d"});
  struct Step {
    const char* Id;
    std::vector<std::string> ChainAfter;
  };
  // A hit swaps with the node before it. "c" passes "b", then "a", and then stays at the head. "d"
  // passes "b", the miss on "x" changes nothing, and "a" passes "c".
  const Step steps[] = {
      {"c", {"a", "c", "b", "d"}}, {"c", {"c", "a", "b", "d"}}, {"c", {"c", "a", "b", "d"}},
      {"d", {"c", "a", "d", "b"}}, {"x", {"c", "a", "d", "b"}}, {"a", {"a", "c", "d", "b"}},
  };
  for (const Step& s : steps) {
    TMOOMSObject* found = store.Find(s.Id);
    if (std::strcmp(s.Id, "x") == 0)
      EXPECT_EQ(found, nullptr);
    else
      ASSERT_NE(found, nullptr) << s.Id;
    if (found != nullptr) {
      EXPECT_STREQ(found->ID, s.Id);
    }
    EXPECT_EQ(Chain(store, 0), s.ChainAfter) << s.Id;
  }
  ExpectConsistent(store);
}

TEST_F(StoreTest, IndexIdAppendsNewEntriesAtTheChainEnd) {
  TMOOMS3 store;
  for (int i = 0; i < 3; ++i) store.Add(IntPrototype);  // no index, no IDs
  // No record has an ID yet, so the new index has nothing to take in.
  store.RebuildIndex(1);
  EXPECT_EQ(store.Buckets[0], nullptr);
  store.IndexID("x", 2);
  store.IndexID("y", 0);
  store.IndexID("w", 1);
  // The chain follows the order of the calls, not the positions 2, 0, 1.
  EXPECT_EQ(Chain(store, 0), (std::vector<std::string>{"x", "y", "w"}));
  EXPECT_STREQ(store.Items[0]->ID, "y");
  ExpectConsistent(store);
  // The ID of a record is cut to what the field holds.
  const std::string longId(80, 'q');
  store.IndexID(longId.c_str(), 1);
  EXPECT_EQ(std::string(store.Items[1]->ID), std::string(63, 'q'));
  // The lookup has to use the cut ID, because the record is entered under the 63 characters it
  // holds.
  EXPECT_EQ(store.Find(std::string(63, 'q').c_str()), store.Items[1]);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(StoreTest, HashBucketsStayInRange) {
  struct Case {
    const char* Id;
    int Buckets;
    int Bucket;
  };
  // The bucket is the sum of the bytes modulo the bucket count: "ab" gives 195 % 7 = 6. Bytes
  // above 127 count as unsigned, so the last case is 195 + 169 + 255 = 619, and 619 % 32 = 11.
  const Case cases[] = {
      {"", 64, 0}, {"a", 64, 97 % 64}, {"ab", 7, (97 + 98) % 7}, {"\xC3\xA9\xFF", 32, (0xC3 + 0xA9 + 0xFF) % 32},
  };
  for (const Case& c : cases) {
    TMOOMS3 store;
    store.Reset(c.Buckets);
    EXPECT_EQ(store.HashID(c.Id), c.Bucket) << c.Id;
  }
  TMOOMS3 store;
  store.Reset(5);
  EXPECT_EQ(store.HashID(nullptr), 0);
  // Read as signed characters these bytes would give negative sums and a bucket outside the array.
  // As unsigned values they give 678 and 128, both in bucket 3 of 5.
  Fill(store, {"\xE1\xE2\xE3", "\x80"});
  ExpectConsistent(store);
}

TEST_F(StoreTest, ClearWithAndWithoutTheIndex) {
  for (int keep : {0, 1}) {
    TMOOMS3 store;
    store.Reset(16);
    Fill(store, {"a", "b", "c"});
    store.Clear(keep);
    EXPECT_EQ(store.Count, 0);
    EXPECT_EQ(store.Items, nullptr);
    // A kept index stays at its 16 buckets with empty chains; otherwise it is dropped and Find
    // reports the missing table.
    EXPECT_EQ(store.BucketCount, keep != 0 ? 16 : 0);
    Boxes.Clear();
    EXPECT_EQ(store.Find("a"), nullptr);
    EXPECT_EQ(Boxes.Boxes().size(), keep != 0 ? 0u : 1u);
    if (keep != 0) {
      for (int b = 0; b < store.BucketCount; ++b) EXPECT_EQ(store.Buckets[b], nullptr);
      // Positions start again at 0, and the old ID is free for use.
      EXPECT_EQ(store.Add(IntPrototype, "a"), 0);
      EXPECT_EQ(store.Find("a"), store.Items[0]);
    }
  }
}

TEST_F(StoreTest, CopyOfAStoreIsEmpty) {
  TMOOMS3 store;
  store.Reset(8);
  store.KeepOrder = 1;
  Fill(store, {"a"});
  TMOOMS3 copy(store);
  EXPECT_EQ(copy.Count, 0);
  EXPECT_EQ(copy.Items, nullptr);
  EXPECT_EQ(copy.BucketCount, 0);
  // The copy takes the ordering policy only. Sharing records or nodes would make both stores free
  // them.
  EXPECT_EQ(copy.KeepOrder, 1);
}

TEST_F(StoreTest, IntStoreAndBuffers) {
  TIntMOOMS3 ints;
  EXPECT_EQ(ints.AddInt(5), 0);
  EXPECT_EQ(ints.AddInt(-9), 1);
  EXPECT_EQ(static_cast<TIntObject*>(ints.GetAt(1))->Value, -9);
  EXPECT_EQ(ints.Items[0]->Size, static_cast<int32_t>(sizeof(TIntObject)));

  TMOOMS3 buffers;
  buffers.Reset(8);
  // This memory isn't on the heap, so freeing it by mistake would be caught in a sanitizer build.
  static char external[8];
  // The last argument becomes Owned: 1 makes the record free its block, and 0 leaves the block to
  // the caller.
  const int owned = buffers.AddBuffer(12, "own", 1);
  const int attached = buffers.AttachBuffer(external, 8, "ext", 0);
  ASSERT_EQ(owned, 0);
  ASSERT_EQ(attached, 1);
  auto* first = static_cast<TMOOMSBuffer*>(buffers.Items[0]);
  auto* second = static_cast<TMOOMSBuffer*>(buffers.Items[1]);
  EXPECT_NE(first->Data, nullptr);
  EXPECT_EQ(first->DataSize, 12);
  EXPECT_EQ(first->Owned, 1);
  EXPECT_EQ(second->Data, external);
  EXPECT_EQ(second->Owned, 0);
  // All 12 bytes are written, so a block shorter than DataSize would be noticed.
  std::memset(first->Data, 0xAB, 12);
  // Alloc replaces an owned block; a negative size leaves no block.
  void* grown = first->Alloc(40);
  EXPECT_EQ(first->Data, grown);
  EXPECT_EQ(first->DataSize, 40);
  // The failed request has already let go of the 40 bytes, so the record is left with no block,
  // size 0 and nothing owned.
  EXPECT_EQ(first->Alloc(-1), nullptr);
  EXPECT_EQ(first->DataSize, 0);
  EXPECT_EQ(first->Owned, 0);
  // The record gets an owned block again, so that the clear below has one to free beside the
  // attached one.
  first->Alloc(4);
  // Without its memory the buffer isn't kept, so the count stays at 2.
  EXPECT_EQ(buffers.AddBuffer(-1, "neg", 1), -1);
  EXPECT_EQ(buffers.Count, 2);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Unavailable memory.\n(null)"});
  // Removing frees the owned block and leaves the attached one alone (the
  // sanitizer build checks both).
  buffers.Clear(0);

  TMOOMSBuffer original;
  original.Alloc(16);
  TMOOMSBuffer copy(original);
  // The copy doesn't share the block, so the 16 bytes are freed only once, by the original.
  EXPECT_EQ(copy.Data, nullptr);
  EXPECT_EQ(copy.Owned, 0);
}

TEST_F(StoreTest, RecordsAreCopiesOfTheirPrototype) {
  TIntObject prototype;
  prototype.Value = 77;
  // The record's Index comes from its place in the store, so this 9 must not be copied: the second
  // record gets 1.
  prototype.Index = 9;
  TIntMOOMS3 store;
  store.Add(prototype);
  store.Add(prototype);
  auto* record = static_cast<TIntObject*>(store.Items[1]);
  EXPECT_NE(record, &prototype);
  EXPECT_EQ(record->Value, 77);
  EXPECT_EQ(record->Index, 1);
  EXPECT_EQ(record->Size, static_cast<int32_t>(sizeof(TIntObject)));
  EXPECT_EQ(prototype.Index, 9);
  TMOOMSObject released;
  released.Release();
  // Release sets Size to 0, which sets a released record apart from a live one.
  EXPECT_EQ(released.Size, 0);
}


// The store's chains written out as plainly as they are defined: IDs by
// position and, per bucket, the positions its nodes hold, head first. Every
// operation walks the chains; the store must end up with the same chains,
// positions and answers.
class TChainModel {
 public:
  explicit TChainModel(int keepOrder) : KeepOrder(keepOrder) {}

  // Needs at least one chain, since the sum is taken modulo their number; callers test for an
  // empty Chains first.
  int Hash(const std::string& id) const {
    unsigned sum = 0;
    for (unsigned char c : id) sum += c;
    return static_cast<int>(sum % Chains.size());
  }
  // The position Find answers, or -1; a hit moves one step to the head.
  int Find(const std::string& id) {
    if (id.empty() || Chains.empty()) return -1;
    auto& chain = Chains[static_cast<std::size_t>(Hash(id))];
    for (std::size_t k = 0; k < chain.size(); ++k) {
      // A node is matched through the ID now at its position, so a record renamed in place changes
      // what its old node answers to.
      if (Ids[static_cast<std::size_t>(chain[k])] != id) continue;
      // The position is read before the swap, after which chain[k] belongs to another record.
      const int position = chain[k];
      if (k > 0) std::swap(chain[k - 1], chain[k]);
      return position;
    }
    return -1;
  }
  void IndexID(const std::string& id, int index) {
    if (id.empty()) return;
    // 63 characters are what a record can hold, and the bucket is taken from the cut key, so later
    // lookups with that key agree.
    const std::string key = id.substr(0, 63);
    // The name is stored before the chain walk and even without an index, so a node that already
    // points at this position also matches.
    Ids[static_cast<std::size_t>(index)] = key;
    if (Chains.empty()) return;
    auto& chain = Chains[static_cast<std::size_t>(Hash(key))];
    for (int& node : chain)
      if (Ids[static_cast<std::size_t>(node)] == key) {
        // An ID already in the chain has its node pointed at the new position and keeps its place,
        // so one chain never gets two nodes through this call for the same key.
        node = index;
        return;
      }
    chain.push_back(index);
  }
  int Add(const std::string& id) {
    // The duplicate test is a real Find, so a refused add still moves the existing node one step
    // to the head. Without an index Find answers -1 and duplicates get in.
    if (Find(id) >= 0 || id.size() >= 64) return -1;
    Ids.emplace_back();
    IndexID(id, static_cast<int>(Ids.size()) - 1);
    return static_cast<int>(Ids.size()) - 1;
  }
  void Remove(int index) {
    const int count = static_cast<int>(Ids.size());
    if (index < 0 || index >= count) return;
    if (!Chains.empty()) {
      auto& chain = Chains[static_cast<std::size_t>(Hash(Ids[static_cast<std::size_t>(index)]))];
      // The node is looked up by position, not by ID. If records share an ID, the only node may
      // belong to another one, and then nothing is erased.
      const auto node = std::find(chain.begin(), chain.end(), index);
      if (node != chain.end()) chain.erase(node);
    }
    if (KeepOrder == 1) {
      // Going upwards matters: after node 0 of a, b, c is erased, b's node changes from 1 to 0,
      // which frees 1 for c's node.
      for (int i = index; i < count - 1; ++i) {
        Ids[static_cast<std::size_t>(i)] = Ids[static_cast<std::size_t>(i) + 1];
        IndexID(Ids[static_cast<std::size_t>(i)], i);
      }
    } else if (index < count - 1) {
      // The last record takes over the hole and its node is pointed there; the last record itself
      // needs no move.
      Ids[static_cast<std::size_t>(index)] = Ids.back();
      IndexID(Ids[static_cast<std::size_t>(index)], index);
    }
    Ids.pop_back();
  }
  void RebuildIndex(int buckets) {
    // All old nodes go, stale ones included. Zero buckets leave Chains empty, which stands for a
    // store without an index.
    Chains.assign(static_cast<std::size_t>(buckets), {});
    if (buckets == 0) return;
    // Records go in by position, so of two with the same ID the later one ends up in the shared
    // node.
    for (std::size_t i = 0; i < Ids.size(); ++i) IndexID(Ids[i], static_cast<int>(i));
  }

  int KeepOrder;
  std::vector<std::string> Ids;
  std::vector<std::vector<int>> Chains;
};

// The store is const because only direct reads are allowed here: a Find would reorder the chains
// of one side only.
void ExpectSameAsModel(const TMOOMS3& store, const TChainModel& model, int step) {
  ASSERT_EQ(store.Count, static_cast<int>(model.Ids.size())) << step;
  for (int i = 0; i < store.Count; ++i) {
    ASSERT_EQ(store.Items[i]->Index, i) << step;
    ASSERT_EQ(store.Items[i]->ID, model.Ids[static_cast<std::size_t>(i)]) << step;
  }
  ASSERT_EQ(store.BucketCount, static_cast<int>(model.Chains.size())) << step;
  for (int b = 0; b < store.BucketCount; ++b) {
    std::vector<int> positions;
    for (const THashNode* node = store.Buckets[b]; node != nullptr; node = node->Next) positions.push_back(node->Index);
    // The order within a chain has to match too, not just the set of positions.
    ASSERT_EQ(positions, model.Chains[static_cast<std::size_t>(b)]) << "step " << step << " bucket " << b;
  }
}

// Random work on a few numeric IDs that share buckets, duplicates, cut
// IDs, rebuilt indexes, IDs given without an index and records renamed in
// place: the store's chains, positions and answers match the plain chain
// walk after every step, with the side lookup and (IndexByChains after each
// index is built) without it.
TEST_F(StoreTest, LookupGivesExactlyWhatTheChainsGive) {
  std::vector<std::string> pool;
  // The numbers 1000, 1009 and so on up to 1351 have digit sums of 1, 10 or 19, so their bytes add
  // up to 193, 202 or 211. That crowds forty IDs into at most three buckets.
  for (int i = 0; i < 40; ++i) pool.push_back(std::to_string(1000 + i * 9));
  pool.push_back(std::string(63, '7'));
  // Add refuses this one, while IndexID cuts it to the 63 sevens of the entry before, so both
  // paths meet on one key.
  pool.push_back(std::string(64, '7'));
  for (const auto& [keepOrder, chainsOnly] : {std::pair{0, false}, {1, false}, {0, true}, {1, true}}) {
    SCOPED_TRACE(testing::Message() << "KeepOrder " << keepOrder << (chainsOnly ? ", chains only" : ""));
    std::mt19937 random(11 + keepOrder);
    TMOOMS3 store;
    TChainModel model(keepOrder);
    store.KeepOrder = keepOrder;
    store.Reset(4);
    model.RebuildIndex(4);
    if (chainsOnly) store.IndexByChains();
    for (int step = 0; step < 6000; ++step) {
      const std::string& id = pool[random() % pool.size()];
      // Out of 100, 40 are adds, 30 lookups, 20 removals, 5 rebuilds, 2 renames and 3 clears.
      const unsigned action = random() % 100;
      if (action < 40) {
        // Each step goes to both sides, since even a refused add or a lookup can reorder a chain.
        const int expected = model.Add(id);
        ASSERT_EQ(store.Add(IntPrototype, id.c_str()), expected) << step;
      } else if (action < 70) {
        const int expected = model.Find(id);
        if (model.Chains.empty()) continue;  // store message 7; the model has no index
        const TMOOMSObject* found = store.Find(id.c_str());
        ASSERT_EQ(found, expected < 0 ? nullptr : store.Items[expected]) << step;
      } else if (action < 90) {
        if (store.Count == 0) continue;
        const int index = static_cast<int>(random() % static_cast<unsigned>(store.Count));
        model.Remove(index);
        store.Remove(index);
      } else if (action < 95) {
        // Sometimes without an index for a while: IDs given then may repeat.
        const int buckets = static_cast<int>(random() % 4) * 3;
        model.RebuildIndex(buckets);
        store.RebuildIndex(buckets);
        if (chainsOnly) store.IndexByChains();
      } else if (action < 97) {
        if (store.Count == 0 || store.BucketCount == 0) continue;
        // A record renamed in place: its old node stays behind. Removing
        // from such chains is not defined, so the index is rebuilt next.
        const int index = static_cast<int>(random() % static_cast<unsigned>(store.Count));
        model.IndexID(id, index);
        store.IndexID(id.c_str(), index);
        ExpectSameAsModel(store, model, step);
        for (const std::string& probe : pool) {
          // The probes reorder chains as they go, so both sides must see the same IDs in the same
          // order.
          const int expected = model.Find(probe);
          ASSERT_EQ(store.Find(probe.c_str()), expected < 0 ? nullptr : store.Items[expected]) << step;
        }
        // The rebuild must come before any removal, and it gives both sides fresh chains in
        // position order.
        model.RebuildIndex(5);
        store.RebuildIndex(5);
        if (chainsOnly) store.IndexByChains();
      } else {
        while (!model.Ids.empty()) model.Remove(static_cast<int>(model.Ids.size()) - 1);
        // Clear(1) keeps the bucket count, so the model gets the same number of empty chains.
        model.RebuildIndex(static_cast<int>(model.Chains.size()));
        store.Clear(1);
        if (chainsOnly) store.IndexByChains();
      }
      ExpectSameAsModel(store, model, step);
    }
  }
}

}  // namespace
