// Object blocks: creation and IDs with their renumbering, geometry, matrices,
// light and camera values, parents and children, skipped and damaged blocks.
#include "Core/Stream/LogFile.h"
#include "SceneFixture.h"

#include <cstring>

namespace {

using SceneObjectTest = SceneLoadTest;

// Shown when a type block yields no object, be it for an unknown type or for an ID that is already
// taken.
const char* const kNoType = "No known file type!";
// The byte position follows directly, so tests either append the number or compare just this
// beginning.
const std::string kDamage = "\nChyby souboru, ujistete se, ze neni poskozen!\nPozice: ";

// Sixteen different values, so a swapped or shifted element shows. Element 1 is 2 here and 0 in
// the identity, which lets tests tell from that one element whether this matrix was stored.
TMatrix Counting() {
  TMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  return m;
}

TEST_F(SceneObjectTest, AnObjectBlockWithoutSubBlocksCreatesNothing) {
  TZQSWriter w;
  w.BeginObject();
  w.EndObject();
  Load(w);
  EXPECT_EQ(App.Objects.Count, 0);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(SceneObjectTest, ObjectTypes) {
  const struct {
    int Type;
    int Created;
    std::vector<std::string> Boxes;
  } cases[] = {
      {OT_VISIBLEOBJECT, OT_VISIBLEOBJECT, {}},
      {OT_CAMERA, OT_CAMERA, {}},
      {OT_LIGHT, OT_LIGHT, {}},
      {4, 0, {kNoType}},
      {0, 0, {kNoType}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // The boxes are cleared but the scene is not: a count of 1 in the next case also relies on the
    // load emptying the store first.
    Boxes.Clear();
    TZQSWriter w;
    // With an empty ID the helper writes no ID block, so the loader has to generate one.
    WriteObject(w, "", c.Type);
    Load(w);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
    ASSERT_EQ(App.Objects.Count, c.Created != 0 ? 1 : 0);
    // A refused type leaves the store empty, and At(0) would be null.
    if (c.Created == 0) continue;
    TSceneObject* object = At(0);
    EXPECT_EQ(object->Type, c.Created);
    EXPECT_EQ(object->Owner, &App.Objects);
    EXPECT_NE(object->ID[0], '\0');  // a generated ID
    // The casts check the class that was created; the Type field alone could be right on an object
    // of the wrong class.
    EXPECT_EQ(dynamic_cast<TCameraObject*>(object) != nullptr, c.Created == OT_CAMERA);
    EXPECT_EQ(dynamic_cast<TLightObject*>(object) != nullptr, c.Created == OT_LIGHT);
  }
}

TEST_F(SceneObjectTest, CreationNotesNameTheKindAndForLightsAndCamerasTheIndex) {
  // A visible object stands first in the store, so the second object's
  // index is 1.
  const struct {
    int Type;
    std::vector<std::string> Notes;  // the notes of the second object block
  } cases[] = {
      {OT_VISIBLEOBJECT, {"Loading scene object", "Typ objektu je OT_VISIBLEOBJECT"}},
      {OT_LIGHT, {"Loading scene object", "1", "Typ objektu je OT_LIGHT"}},
      {OT_CAMERA, {"Loading scene object", "1", "Typ objektu je OT_CAMERA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Fresh();
    TZQSWriter w;
    WriteObject(w, "1", OT_VISIBLEOBJECT);
    WriteObject(w, "5", c.Type);
    Load(w);
    ASSERT_EQ(App.Objects.Count, 2);
    // The path, the first object's two notes, the second object's notes,
    // the path again.
    const std::vector<std::string> notes = Log.Notes();
    // For a visible object this is 1 + 2 + 2 + 1 = 6, for a light or a camera 7, as these also
    // note their index. The texts 1 and 5 become 2 and 6, so no note about a taken ID comes in
    // between.
    ASSERT_EQ(notes.size(), 1 + 2 + c.Notes.size() + 1);
    // Skips the path and the first object's two notes at the front, and the closing path at the
    // end.
    EXPECT_EQ(std::vector<std::string>(notes.begin() + 3, notes.end() - 1), c.Notes);
  }
}

// An object's offset starts at 1 and grows by one as long as the resulting ID is taken. For the
// third block 17 + 1 and 17 + 2 are in the store, so 17 + 3 = 20 is used, and the same offset is
// then applied to its parent text.
TEST_F(SceneObjectTest, IdsAreTheNumberOnFilePlusTheOffset) {
  // Objects 18 and 19 exist before the block with the text 17.
  TZQSWriter w;
  WriteObject(w, "17", OT_VISIBLEOBJECT);  // gets 18
  WriteObject(w, "18", OT_VISIBLEOBJECT);  // gets 19
  WriteObject(w, "17", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Parent("5"); });
  Load(w);
  ASSERT_EQ(App.Objects.Count, 3);
  EXPECT_STREQ(At(0)->ID, "18");
  EXPECT_STREQ(At(1)->ID, "19");
  EXPECT_STREQ(At(2)->ID, "20");
  // Moved twice: the offset of the third object is 3, and its parent 5 + 3.
  EXPECT_STREQ(At(2)->Parent, "8");
  int moved = 0;
  // The comparison adds 1 for a matching note and 0 for any other.
  for (const auto& note : Log.Notes()) moved += note == "Loading object already exist - incrementing";
  EXPECT_EQ(moved, 2);
  const auto plain = Log.PlainEntries();
  EXPECT_NE(std::find(plain.begin(), plain.end(), "\nEntering BT_OBSTRID"), plain.end());
  EXPECT_NE(std::find(plain.begin(), plain.end(), "\nExiting BT_OBSTRID"), plain.end());
}

// What a load shows of the free-ID search: the IDs in order, each object's
// parent (the text 0 renumbered: the final offset), the messages, the log's
// last two entries and the ring's position.
struct TIdSearchResult {
  std::vector<std::string> Ids, Parents, Boxes;
  std::string Last, Prev;
  int Ring = 0;
};

class FreeIdSearchTest : public SceneLoadTest {
 protected:
  TIdSearchResult LoadedIds(const TZQSWriter& w, bool withLog) {
    Fresh();
    if (!withLog) LogFile.Memory = nullptr;
    Load(w);
    TIdSearchResult result;
    for (int i = 0; i < App.Objects.Count; ++i) {
      result.Ids.push_back(At(i)->ID);
      result.Parents.push_back(At(i)->Parent);
    }
    result.Boxes = Boxes.Texts();
    result.Last = LastLogEntry;
    result.Prev = PrevLogEntry;
    result.Ring = StrRing.Position();
    return result;
  }
};

TEST_F(FreeIdSearchTest, TheFreeIdSearchGivesTheStepwiseIdsWithoutALog) {
  // With a log every step writes its note and is taken one at a time; without
  // one, runs found before are passed in one go. Both must show the same.
  // Bases from a small range so that searches run into each other's ends,
  // lights and cameras among them (they empty CurrentId), and blocks
  // without a type (the ID found is not taken).
  TZQSWriter mixed;
  uint32_t seed = 12345;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int base = static_cast<int>((seed >> 16) % 40);
    const int type = (seed >> 8) % 11 == 0 ? OT_LIGHT : (seed >> 8) % 13 == 0 ? OT_CAMERA : (seed >> 8) % 17 == 0 ? 9 : OT_VISIBLEOBJECT;
    WriteObject(mixed, std::to_string(base), type, [](TZQSWriter& o) { o.Parent("0"); });
  }
  TZQSWriter twice;  // one object searched from 5, a second search from 5 of 1 and 2 steps
  for (const char* id : {"5", "5", "5", "5", "9", "5"}) WriteObject(twice, id, OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Parent("0"); });
  for (const TZQSWriter* w : {&mixed, &twice}) {
    const TIdSearchResult stepwise = LoadedIds(*w, true);
    const TIdSearchResult remembered = LoadedIds(*w, false);
    EXPECT_EQ(stepwise.Ids, remembered.Ids);
    EXPECT_EQ(stepwise.Parents, remembered.Parents);
    EXPECT_EQ(stepwise.Boxes, remembered.Boxes);
    EXPECT_EQ(stepwise.Last, remembered.Last);
    EXPECT_EQ(stepwise.Prev, remembered.Prev);
    EXPECT_EQ(stepwise.Ring, remembered.Ring);
  }
  const TIdSearchResult small = LoadedIds(twice, false);
  EXPECT_EQ(small.Ids, (std::vector<std::string>{"6", "7", "8", "9", "10", "11"}));
  EXPECT_EQ(small.Parents, (std::vector<std::string>{"1", "2", "3", "4", "1", "6"}));
}

TEST_F(FreeIdSearchTest, ThirtyThousandObjectsWithOneIdTakeTheNextNumbers) {
  constexpr int kCount = 30000;
  TZQSWriter w;
  for (int i = 0; i < kCount; ++i) WriteObject(w, "5", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Parent("0"); });
  const TIdSearchResult loaded = LoadedIds(w, false);
  ASSERT_EQ(loaded.Ids.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; i += 997) {
    EXPECT_EQ(loaded.Ids[i], std::to_string(6 + i));
    EXPECT_EQ(loaded.Parents[i], std::to_string(1 + i));  // moved on i times
  }
  EXPECT_EQ(loaded.Ids.back(), std::to_string(5 + kCount));
  EXPECT_TRUE(loaded.Boxes.empty());
}

TEST_F(FreeIdSearchTest, AFreeIdSearchRoundACircleOfTakenIdsEnds) {
  // 2147483647 + 1 is -2147483648, whose digits plus one give -2147483647,
  // whose digits plus one give -2147483648 again: with both taken, a third
  // search from there has no free number to find.
  TZQSWriter w;
  WriteObject(w, "2147483647", OT_VISIBLEOBJECT);
  WriteObject(w, "-2147483648", OT_VISIBLEOBJECT);
  WriteObject(w, "2147483647", OT_VISIBLEOBJECT);
  for (bool withLog : {true, false}) {
    const TIdSearchResult loaded = LoadedIds(w, withLog);
    EXPECT_EQ(loaded.Ids, (std::vector<std::string>{"-2147483648", "-2147483647"}));
    EXPECT_EQ(loaded.Boxes, (std::vector<std::string>{"This object already exists: -2147483647\n", kNoType}));
  }
}

// The number is made of the digits in the text, with 1 added: Box12 gives 13, and Box, having no
// digits, gives 0 + 1 = 1. What stays in CurrentId matters to the next object block that has no ID
// of its own.
TEST_F(SceneObjectTest, CurrentIdIsKeptForVisibleObjectsAndEmptiedForLightsAndCameras) {
  const struct {
    const char* Text;
    int Type;
    const char* Id;
    const char* CurrentIdAfter;
  } cases[] = {
      {"17", OT_LIGHT, "18", ""},
      {"17", OT_CAMERA, "18", ""},
      {"17", OT_VISIBLEOBJECT, "18", "18"},
      {"Box", OT_VISIBLEOBJECT, "1", "1"},
      {"Box12", OT_VISIBLEOBJECT, "13", "13"},
      {"-4", OT_VISIBLEOBJECT, "5", "5"},  // only digits count
      {"4294967295", OT_VISIBLEOBJECT, "0", "0"},  // 32-bit wrap-around
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Fresh();
    TZQSWriter w;
    WriteObject(w, c.Text, c.Type);
    Load(w);
    ASSERT_EQ(App.Objects.Count, 1);
    EXPECT_STREQ(At(0)->ID, c.Id);
    EXPECT_STREQ(SceneLoader.CurrentId, c.CurrentIdAfter);
  }
}

// An object without an ID block takes the text left in CurrentId as it is, with no offset to move
// it out of the way. Here that is 18, the first object's ID, so the second one is refused with two
// boxes and the store keeps one object.
TEST_F(SceneObjectTest, CurrentIdSurvivesFromOneObjectToTheNext) {
  TZQSWriter w;
  WriteObject(w, "17", OT_VISIBLEOBJECT);
  w.BeginObject();  // no ID of its own: the kept 18 is taken already
  w.ObjectType(OT_VISIBLEOBJECT);
  w.EndObject();
  Load(w);
  EXPECT_EQ(App.Objects.Count, 1);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"This object already exists: 18\n", kNoType}));
}

TEST_F(SceneObjectTest, ASecondTypeBlockMakesASecondObject) {
  TZQSWriter w;
  w.BeginObject();
  w.ObjectType(OT_VISIBLEOBJECT);
  w.FileName("first");
  // From here on the sub-blocks go to the new object; the first one keeps the file name it was
  // given before.
  w.ObjectType(OT_CAMERA);
  w.FileName("second");
  w.EndObject();
  Load(w);
  ASSERT_EQ(App.Objects.Count, 2);
  EXPECT_STREQ(At(0)->FileName, "first");
  EXPECT_STREQ(At(1)->FileName, "second");
}

// Block 8 creates a visible object if the block has none yet and shows its value, 3, inside the
// message. The second block 8 adds neither an object nor a box.
TEST_F(SceneObjectTest, OlderFilesCreateAVisibleObjectWithBlock8) {
  TZQSWriter w;
  w.BeginObject();
  w.IntBlock(8, 3);
  w.FileName("old");
  w.IntBlock(8, 3);  // an object exists now: nothing more
  w.EndObject();
  Load(w);
  EXPECT_EQ(Boxes.Texts(),
            std::vector<std::string>{"Mate zrejme novejsi verzi Zoquenu3 nezjaka je verze nahravaneho souboru, mohou\n"
                                     "se vyskytnout potize"});
  ASSERT_EQ(App.Objects.Count, 1);
  EXPECT_EQ(At(0)->Type, OT_VISIBLEOBJECT);
  EXPECT_STREQ(At(0)->FileName, "old");
  EXPECT_STREQ(At(0)->ID, "5374116");  // the first generated ID
}

// Until a type block has created the object there is nothing to store values in. The blocks are
// still read through to their end markers, so the type block behind them is found and the object
// starts with its default values.
TEST_F(SceneObjectTest, FieldBlocksBeforeTheTypeAreDropped) {
  TZQSWriter w;
  w.BeginObject();
  w.ObjectMatrix(Counting());
  w.FileName("early");
  w.Vertices({{1, 2, 3, 0, 0}});
  w.IndexList("m", {0, 0, 0});
  w.Parent("4");
  w.AnimSettings(10, 1, 1, 0);
  w.ObjectType(OT_VISIBLEOBJECT);
  w.EndObject();
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  ASSERT_EQ(App.Objects.Count, 1);
  TSceneObject* object = At(0);
  EXPECT_EQ(object->Matrix.m[1], 0.0f);  // identity
  EXPECT_STREQ(object->FileName, "");
  EXPECT_EQ(object->VertexCount(), 0);
  EXPECT_EQ(object->Meshes.Count, 0);
  EXPECT_STREQ(object->Parent, "");
  EXPECT_EQ(object->NumFrames, 0);
}

TEST_F(SceneObjectTest, MatricesAndFileName) {
  TZQSWriter w;
  WriteObject(w, "1", OT_CAMERA, [](TZQSWriter& o) {
    o.ObjectMatrix(Counting());
    // The translation lies in elements 12 to 14, so 7 is expected at 12 and 9 at 14.
    o.ProjMatrix(WithTranslation(IdentityMatrix(), 7, 8, 9));
    o.FileName(std::string(300, 'f'));
  });
  WriteObject(w, "5", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.ProjMatrix(Counting()); });
  Load(w);
  ASSERT_EQ(App.Objects.Count, 2);
  auto* camera = dynamic_cast<TCameraObject*>(At(0));
  ASSERT_NE(camera, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(camera->Matrix.m[i], static_cast<float>(i + 1));
  EXPECT_EQ(camera->ProjMatrix.m[12], 7.0f);
  EXPECT_EQ(camera->ProjMatrix.m[14], 9.0f);
  // 300 characters are cut to 255.
  EXPECT_EQ(std::string(camera->FileName), std::string(255, 'f'));
  // A projection matrix on a visible object is read and dropped.
  EXPECT_TRUE(Boxes.Boxes().empty());
  // Had the projection matrix been written over the object matrix, this element would be 2.
  EXPECT_EQ(At(1)->Matrix.m[1], 0.0f);
}

// A vertex has 22 floats on file and 5 in memory: floats 0 to 2 are the position, 6 is u and 7 is
// v, stored as 1 - v. The 0.25 written here therefore comes back as 0.75.
TEST_F(SceneObjectTest, VerticesKeepPositionAndUAndTurnV) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    // Written float by float, so that the fields the loader ignores can carry values too.
    o.BeginBlock(BT_OBVERTEXBUFFER);
    o.Int(2);
    for (int v = 0; v < 2; ++v) {
      // Floats 3-5 and 8-21 carry values that must have no effect.
      for (int f = 0; f < 22; ++f) {
        // The filler runs from 103 upwards, far from the expected values, so a float taken from
        // the wrong place shows at once.
        float value = 100.0f + static_cast<float>(f);
        if (f < 3) value = static_cast<float>(10 * v + f);
        if (f == 6) value = 0.5f;
        if (f == 7) value = 0.25f;
        o.Float(value);
      }
    }
    o.EndBlock();
  });
  Load(w);
  ASSERT_EQ(App.Objects.Count, 1);
  TSceneObject* object = At(0);
  ASSERT_EQ(object->VertexCount(), 2);
  const auto* v = static_cast<const float*>(object->Vertices.Data);
  const float expected[10] = {0, 1, 2, 0.5f, 0.75f, 10, 11, 12, 0.5f, 0.75f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

TEST_F(SceneObjectTest, IndexListsKeepTheLow16Bits) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.IndexList("wood", {0, 65537, 70000, -1, 2, 3});
    o.IndexList("stone", {});
    o.IndexList("tail", {1, 2, 0, 40000});
  });
  Load(w);
  TSceneObject* object = At(0);
  ASSERT_EQ(object->Meshes.Count, 3);
  // The largest index of the whole triangles, found at load.
  EXPECT_EQ(object->GetMesh(0)->LargestIndex, 65535);
  EXPECT_EQ(object->GetMesh(1)->LargestIndex, -1);
  EXPECT_EQ(object->GetMesh(2)->LargestIndex, 2);
  EXPECT_STREQ(object->GetMesh(0)->MaterialID, "wood");
  EXPECT_EQ(object->GetMesh(0)->Indices.DataSize, 12);
  const uint16_t* indices = object->MeshIndices(0);
  const uint16_t expected[6] = {0, 1, 4464, 65535, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], expected[i]) << i;
  EXPECT_STREQ(object->GetMesh(1)->MaterialID, "stone");
  EXPECT_EQ(object->GetMesh(1)->Indices.DataSize, 0);
}

// The copy is looked up by the ID an object has in the store, not by its text on file. A name that
// is not found leaves the object without vertices, and an object naming itself keeps its own;
// neither shows a box.
TEST_F(SceneObjectTest, FileIndexCopiesTheVerticesOfTheNamedObject) {
  TZQSWriter w;
  WriteObject(w, "9", OT_VISIBLEOBJECT, [](TZQSWriter& o) {  // gets 10
    o.Vertices({{1, 2, 3, 0.5f, 0.0f}, {4, 5, 6, 0, 1}});
    o.IndexList("m", {0, 1, 0});
  });
  // The ID is not renumbered: "10" is the object above, "9" none.
  WriteObject(w, "20", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.FileIndex("10"); });
  WriteObject(w, "30", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.FileIndex("9"); });
  WriteObject(w, "40", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Vertices({{7, 7, 7, 0, 0}});
    o.FileIndex("41");  // itself
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* copy = Object("21");
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->VertexCount(), 2);
  // The copy must own its data; a shared pointer would tie the two objects' vertices together.
  EXPECT_NE(copy->Vertices.Data, Object("10")->Vertices.Data);
  // Two vertices of five 4-byte floats are 40 bytes.
  EXPECT_EQ(std::memcmp(copy->Vertices.Data, Object("10")->Vertices.Data, 40), 0);
  // The source has an index list, but vertices are all that is copied.
  EXPECT_EQ(copy->Meshes.Count, 0);
  EXPECT_EQ(Object("31")->VertexCount(), 0);
  ASSERT_EQ(Object("41")->VertexCount(), 1);
  EXPECT_EQ(static_cast<const float*>(Object("41")->Vertices.Data)[0], 7.0f);
}

// The values arrive in the order falloff, theta, phi. On a visible object the block is read and
// dropped without a box, and the object itself is still created.
TEST_F(SceneObjectTest, LightValuesReachLightsOnly) {
  TZQSWriter w;
  WriteObject(w, "1", OT_LIGHT, [](TZQSWriter& o) { o.LightValues(45.0f, 10.0f, 20.0f); });
  WriteObject(w, "3", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.LightValues(1, 2, 3); });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  auto* light = dynamic_cast<TLightObject*>(At(0));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Falloff, 45.0f);
  EXPECT_EQ(light->Theta, 10.0f);
  EXPECT_EQ(light->Phi, 20.0f);
  EXPECT_EQ(App.Objects.Count, 2);
}

// Numbers count lights, not places in the store: the visible object takes index 1 but no number,
// so the last light has index 3 and number 2.
TEST_F(SceneObjectTest, LightsAreNumberedInReadingOrder) {
  TZQSWriter w;
  WriteObject(w, "1", OT_LIGHT);
  WriteObject(w, "10", OT_VISIBLEOBJECT);
  WriteObject(w, "2", OT_LIGHT);
  WriteObject(w, "3", OT_LIGHT);
  Load(w);
  std::vector<int> numbers;
  for (int i = 0; i < App.Objects.Count; ++i) {
    if (auto* light = dynamic_cast<TLightObject*>(At(i))) numbers.push_back(light->LightNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
  // A second set-up keeps the number.
  auto* last = dynamic_cast<TLightObject*>(At(3));
  EXPECT_EQ(last->SetupLight(1), 0);
  EXPECT_EQ(last->LightNumber, 2);
}

// Parent texts go through the same digits-plus-offset rule as IDs, here with offset 1: Box7 gives
// 8, and none, without digits, gives 0 + 1 = 1. An empty text is not turned into a number, so an
// object without a parent stays without one.
TEST_F(SceneObjectTest, ParentsAreRenumberedAndEmptyParentsLeftAlone) {
  const struct {
    const char* Text;
    const char* Parent;
  } cases[] = {{"5", "6"}, {"", ""}, {"Box7", "8"}, {"none", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Fresh();
    TZQSWriter w;
    WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) { o.Parent(c.Text); });
    Load(w);
    EXPECT_STREQ(At(0)->Parent, c.Parent);
  }
}

TEST_F(SceneObjectTest, ChildrenTakeTheirParentsOffset) {
  // The parent's text 17 meets 18 in the store: its offset becomes 2, and
  // its child (text 30, free after adding 1) gets 31 with parent 17 + 2.
  TZQSWriter w;
  WriteObject(w, "17", OT_VISIBLEOBJECT);  // 18
  WriteObject(w, "17", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.BeginChild();
    o.ObjectId("30");
    o.ObjectType(OT_VISIBLEOBJECT);
    o.Parent("17");
    // Its own ID is 40 + 1 = 41, since that is free, but its parent text gets the offset handed
    // down from the top: 30 + 2 = 32.
    o.BeginChild();  // a grandchild with the same offset
    o.ObjectId("40");
    o.ObjectType(OT_LIGHT);
    o.Parent("30");
    o.EndChild();
    o.EndChild();
    // Written after the children, so it reaches the parent only if the loader goes back to the
    // parent's own object once a child is done.
    o.FileName("parent goes on");
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  TSceneObject* parent = Object("19");
  ASSERT_NE(parent, nullptr);
  EXPECT_STREQ(parent->FileName, "parent goes on");
  ASSERT_EQ(parent->Children.Count, 1);
  TSceneObject* child = parent->GetChild(0);
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->ID, "31");
  EXPECT_STREQ(child->Parent, "19");
  ASSERT_EQ(child->Children.Count, 1);
  EXPECT_STREQ(child->GetChild(0)->ID, "41");
  EXPECT_STREQ(child->GetChild(0)->Parent, "32");
  // Children are objects of the store, in the order they were created.
  ASSERT_EQ(App.Objects.Count, 4);
  // A parent is created by its type block before its children are read, which gives the order 18,
  // 19, 31, 41.
  EXPECT_EQ(At(2), child);
  const auto plain = Log.PlainEntries();
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nEntering BT_OBCHILD"), 2);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nExiting BT_OBCHILD"), 2);
}

TEST_F(SceneObjectTest, AChildThatIsNoObjectBlockIsReportedAndTheParentGoesOn) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.BeginBlock(BT_OBCHILD);
    // An object block starts with 59, so 58 is refused and shown in the second box. The end marker
    // behind it still closes the child block, and the parent reads on with its file name.
    o.Int(58);
    o.EndBlock();
    o.FileName("after");
  });
  Load(w);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Bad scene object file!", "58"}));
  ASSERT_EQ(App.Objects.Count, 1);
  EXPECT_EQ(At(0)->Children.Count, 0);
  EXPECT_STREQ(At(0)->FileName, "after");
}

TEST_F(SceneObjectTest, AFailureInsideAChildEndsOnlyTheChild) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.BeginChild();
    o.ObjectId("7");
    o.ObjectType(OT_VISIBLEOBJECT);
    o.Int(BT_OBFILENAME);
    o.Int(kBlockBegin);
    o.String("child");
    // The marker check takes this 6 and the 1, 2, 3 behind it, which the box lists as 6, 3, 2, 1.
    // The next word is then the end marker the parent expects, so the parent stays in step with
    // the file.
    o.Int(6);  // no marker: the child ends here, after reading three more ints
    o.Int(1);
    o.Int(2);
    o.Int(3);
    o.Int(kBlockEnd);  // the BT_OBCHILD block's end, checked by the parent
    o.FileName("after");
  });
  Load(w);
  ASSERT_EQ(Boxes.Texts().size(), 1u);
  // rfind with position 0 tests the beginning only; the byte position at the end of the text is
  // not compared.
  EXPECT_EQ(Boxes.Texts()[0].rfind("\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 6\n3\n2\n1\n", 0),
            0u);
  ASSERT_EQ(App.Objects.Count, 2);
  // The name was stored before its closing marker was checked. The child also stays in the store,
  // though the parent does not list it.
  EXPECT_STREQ(At(1)->FileName, "child");
  EXPECT_EQ(At(0)->Children.Count, 0);  // the child came back as none
}

TEST_F(SceneObjectTest, UnknownSubBlocksAreSkipped) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    // An unknown block with another block and a loose float inside; the skip has to pass all of it
    // as one.
    o.BeginBlock(99);
    o.IntBlock(3, 1);
    o.Float(2.0f);
    o.EndBlock();
    o.IntBlock(1, 5);  // the unused blocks
    o.IntBlock(7, 5);
    o.IntBlock(BT_OBCOLLISIONS, 5);
    o.FloatBlock(BT_OBCOLDISTANCE, 5);
    o.FileName("after");
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_STREQ(At(0)->FileName, "after");
  const auto plain = Log.PlainEntries();
  // The full list in order. Block 99 is the one that goes through the skip; blocks 1 and 7 are
  // passed without a plain entry, while the collision blocks leave their own.
  const std::vector<std::string> expected = {
      "\nEntering BT_OBSTRID",      "\nExiting BT_OBSTRID",         "\nEntering Skip alghoritm",
      "\nExiting Skip alghoritm",   "\nEntering BT_OBCOLLISIONS",   "\nExiting BT_OBCOLLISIONS",
      "\nEntering BT_OBCOLDISTANCE", "\nExiting BT_OBCOLDISTANCE", "\nEntering BT_OBFILENAME",
      "\nExiting BT_OBFILENAME"};
  EXPECT_EQ(plain, expected);
}

TEST_F(SceneObjectTest, AnUnskippableSubBlockIsReportedWithItsIdAndADumpWord) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Int(99);
    o.Int(kBlockEnd);
    // Inside an object one dump step follows, against three at the top level. It takes these eight
    // bytes and shows the last four, big-endian: 00 00 01 00 is 256. The file name then starts
    // where the next sub-block is expected.
    o.Raw(std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 1, 0}.data(), 8);
    o.FileName("after");
  });
  Load(w);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Chyba pri Skipu", "99", "256"}));
  EXPECT_STREQ(At(0)->FileName, "after");
}

// With no log sink a run of unknown sub-blocks is passed at once; what the
// load leaves (objects, boxes, the last two entries, the error place) is
// that of the load whose log is kept, which skips them one by one, whatever
// ID and word end the run.
TEST_F(SceneObjectTest, RunsOfUnknownSubBlocksLoadTheSameWithoutALog) {
  // The defaulted comparison covers all the members, so a field added here is compared as well.
  // They hold copies of the texts, because the scene they come from is reset before the second
  // load.
  struct TOutcome {
    std::vector<std::string> boxes;
    std::vector<std::string> objects;
    std::string last, previous, place, fileName;
    bool operator==(const TOutcome&) const = default;
  };
  // Both markers, one more unknown ID and the IDs 0 to 130 make 134 ends. With three words for
  // each that is 402 files, each loaded twice.
  std::vector<int32_t> ends{kBlockBegin, kBlockEnd, 1000};
  for (int32_t id = 0; id <= 130; ++id) ends.push_back(id);
  for (const int32_t end : ends) {
    for (const int32_t word : {5, kBlockBegin, kBlockEnd}) {
      SCOPED_TRACE("run ended by " + std::to_string(end) + ", " + std::to_string(word));
      TZQSWriter w;
      WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
        for (int32_t i = 0; i < 300; ++i) {
          o.Int(1000 + i);
          o.Int(i);
        }
        o.Int(end);
        o.Int(word);
        // Filler for whatever the pair above sets off, such as a marker check that reads three
        // ints more or a dump step that reads two.
        for (int32_t i = 0; i < 4; ++i) o.Int(i + 2);
        o.FileName("after");
        // A second, short run, ended by the object's own end marker, which must not be passed as
        // part of it.
        for (int32_t i = 0; i < 3; ++i) {
          o.Int(300 + i);
          o.Int(i);
        }
      });
      WriteObject(w, "2", OT_CAMERA);
      TOutcome seen[2];
      for (const bool withLog : {true, false}) {
        Fresh();
        // Has to come after Fresh, which attaches the sink again.
        if (!withLog) LogFile.Memory = nullptr;
        LoadBytes(w.Data());
        TOutcome& outcome = seen[withLog ? 0 : 1];
        outcome.boxes = Boxes.Texts();
        for (int i = 0; i < App.Objects.Count; ++i) outcome.objects.push_back(App.Objects.Items[i]->ID);
        outcome.last = LastLogEntry;
        outcome.previous = PrevLogEntry;
        outcome.place = ErrorPlace;
        outcome.fileName = App.Objects.Count > 0 ? At(0)->FileName : "";
      }
      ASSERT_EQ(seen[1], seen[0]);
    }
  }
}

TEST_F(SceneObjectTest, ADamagedMarkerEndsTheObjectAndTheFileGoesOn) {
  TZQSWriter w;
  w.BeginObject();
  w.ObjectId("1");
  w.ObjectType(OT_VISIBLEOBJECT);
  w.Int(BT_OBMATRIX);
  // After the failed check the reading position is just behind the three zeros, where the next
  // object block begins. The damaged object has no end marker and needs none: the top-level loop
  // carries on from there.
  w.Int(3);  // no marker; the check reads three ints more
  w.Int(0);
  w.Int(0);
  w.Int(0);
  WriteObject(w, "5", OT_VISIBLEOBJECT);  // read by the top-level loop
  Load(w);
  ASSERT_EQ(Boxes.Texts().size(), 1u);
  EXPECT_EQ(Boxes.Texts()[0].rfind("\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 3\n", 0), 0u);
  // The damaged object stays in the store with what was read before the bad marker.
  EXPECT_NE(Object("2"), nullptr);
  EXPECT_NE(Object("6"), nullptr);
}

// A count is checked against what is left of the file before memory is taken. For a count of 2 the
// vertices need 2 * 88 = 176 bytes, but one vertex and two end markers leave 96. With 0x7FFFFFFF
// the size in bytes no longer fits 32 bits, so it must not be worked out in an int.
TEST_F(SceneObjectTest, DamagedCountsAreNotAllocated) {
  const struct {
    const char* Name;
    int32_t Block;
    int32_t Count;
  } cases[] = {
      {"negative vertex count", BT_OBVERTEXBUFFER, -1},
      {"vertex count beyond the file", BT_OBVERTEXBUFFER, 0x7FFFFFFF},
      {"vertices for one more than is there", BT_OBVERTEXBUFFER, 2},
      {"negative index count", BT_OBINDEXBUFFER, -5},
      {"index count beyond the file", BT_OBINDEXBUFFER, 1 << 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
      o.BeginBlock(c.Block);
      const size_t countAt = o.Data().size();
      // 59 and marker (8), the ID block (14), the type block (16), ID and marker.
      EXPECT_EQ(countAt, 46u);
      o.Int(c.Count);
      if (c.Block == BT_OBVERTEXBUFFER) o.Vertex({});
      o.EndBlock();
    });
    Load(w);
    // What follows the count is read as top-level blocks again, as after a
    // failed marker check.
    ASSERT_FALSE(Boxes.Texts().empty());
    // The position is that of the count itself, not the place behind it. Just the first box is
    // compared, as reading the remains at the top level may bring more.
    EXPECT_EQ(Boxes.Texts()[0], kDamage + "46");
    ASSERT_EQ(App.Objects.Count, 1);
    EXPECT_EQ(At(0)->VertexCount(), 0);
    EXPECT_EQ(At(0)->Meshes.Count, 0);
  }
}

// The limit counts the levels below the top object. Of the 99 children written, 64 are created;
// the 65th is reported once and passed together with all it holds.
TEST_F(SceneObjectTest, ChildrenNestToABoundedDepth) {
  constexpr int kLevels = 100;
  TZQSWriter w;
  w.BeginObject();
  w.ObjectType(OT_VISIBLEOBJECT);
  for (int level = 1; level < kLevels; ++level) {
    w.BeginChild();
    w.ObjectType(OT_VISIBLEOBJECT);
  }
  for (int level = 1; level < kLevels; ++level) w.EndChild();
  // Reaches the top object only if the end markers of the passed levels were paired correctly.
  w.FileName("top");
  w.EndObject();
  WriteObject(w, "500", OT_VISIBLEOBJECT);
  Load(w);
  // The top object and 64 levels of children; the rest is passed as one.
  ASSERT_EQ(Boxes.Texts().size(), 1u);
  EXPECT_EQ(Boxes.Texts()[0].rfind(kDamage, 0), 0u);
  // The top object, its 64 levels and the separate object behind them, whose text 500 becomes 501.
  EXPECT_EQ(App.Objects.Count, 1 + 64 + 1);
  EXPECT_STREQ(At(0)->FileName, "top");
  EXPECT_NE(Object("501"), nullptr);
}

// In the child case both the child and its parent run out of data at the same place, and still one
// box is expected. Its position is the file's size, and the objects created so far stay in the
// store.
TEST_F(SceneObjectTest, TheEndOfTheFileInsideAnObjectIsReportedOnce) {
  const struct {
    const char* Name;
    bool Child;
  } cases[] = {{"object", false}, {"child", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    w.BeginObject();
    w.ObjectId("1");
    w.ObjectType(OT_VISIBLEOBJECT);
    if (c.Child) {
      w.BeginChild();
      w.ObjectId("5");
      w.ObjectType(OT_VISIBLEOBJECT);
    }
    // The file ends where the next sub-block ID would stand.
    Load(w);
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{kDamage + std::to_string(w.Data().size())});
    EXPECT_EQ(App.Objects.Count, c.Child ? 2 : 1);
    // The file is closed on this way out too.
    EXPECT_EQ(SceneLoader.Handle, -1);
  }
}

}  // namespace
