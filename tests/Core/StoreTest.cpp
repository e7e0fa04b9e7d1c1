// The object store: messages, check order, IDs, removal and the index.
#include "Core/MOOMS.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace {

class StoreTest : public GlobalStateTest {};

// A store with an index and records under the given IDs, in order.
void Fill(TMOOMS3& store, const std::vector<std::string>& ids) {
  for (const auto& id : ids) ASSERT_GE(store.Add(IntPrototype, id.c_str()), 0) << id;
}

std::vector<std::string> IdsInOrder(const TMOOMS3& store) {
  std::vector<std::string> ids;
  for (int i = 0; i < store.Count; ++i) ids.emplace_back(store.Items[i]->ID);
  return ids;
}

TEST_F(StoreTest, StoreErrorTextsPerCode) {
  struct Case {
    int Code;
    const char* What;
    const char* Context;
    const char* Text;
  };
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
}

TEST_F(StoreTest, GeneratedIdsFollowTheSharedGenerator) {
  TMOOMS3 first;
  first.Reset(64);
  TMOOMS3 second;
  second.Reset(32);
  ASSERT_EQ(first.Add(IntPrototype), 0);
  ASSERT_EQ(second.Add(IntPrototype), 0);
  ASSERT_EQ(first.Add(IntPrototype, ""), 1);
  EXPECT_STREQ(first.Items[0]->ID, "5374116");
  EXPECT_STREQ(second.Items[0]->ID, "2420580492");
  // Third generator value 6334: 6334 * 2^17 * (1 + 2^-15) = 830210048 + 25336.
  EXPECT_STREQ(first.Items[1]->ID, "830235384");
  EXPECT_EQ(first.Find("5374116"), first.Items[0]);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(StoreTest, RemovalKeepsFindRightForEveryRemainingId) {
  struct Case {
    int KeepOrder;
    int Removed;
    std::vector<std::string> Order;
  };
  const Case cases[] = {
      {0, 0, {"e", "b", "c", "d"}}, {0, 2, {"a", "b", "e", "d"}}, {0, 4, {"a", "b", "c", "d"}},
      {1, 0, {"b", "c", "d", "e"}}, {1, 2, {"a", "b", "d", "e"}}, {1, 4, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    TMOOMS3 store;
    store.Reset(2);  // two buckets: long chains, so the moved nodes matter
    store.KeepOrder = c.KeepOrder;
    Fill(store, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(store.Remove(c.Removed), 4);
    EXPECT_EQ(IdsInOrder(store), c.Order) << c.KeepOrder << " " << c.Removed;
    for (int i = 0; i < store.Count; ++i) {
      EXPECT_EQ(store.Items[i]->Index, i);
      EXPECT_EQ(store.Find(c.Order[i].c_str()), store.Items[i]) << c.Order[i];
    }
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

}  // namespace
