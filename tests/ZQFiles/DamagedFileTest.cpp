// A scene with every kind of block, cut at every byte offset and damaged at
// every byte: each load ends by itself, closes the file and keeps what it
// read (run under AddressSanitizer too). The variants are read from memory;
// DataFileTest shows that a span reads as the same file would.
#include "SceneFixture.h"

#include "Pictures.h"

namespace {

class DamagedFileTest : public SceneLoadTest {
 protected:
  void SetUp() override {
    SceneLoadTest::SetUp();
    ASSERT_TRUE(WriteBmp(Dir.Dir() + "t.bmp", TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}})));
    Scene = FixtureScene();
  }

  // Loads bytes from memory into a scene prepared afresh from the start
  // state.
  void LoadFresh(const TBytes& bytes) {
    Fresh();
    LoadBytes(bytes, "cut.zqs");
  }

  static TBytes FixtureScene() {
    TZQSWriter w;
    w.Version(5000);
    w.SceneEvent({"start", "EEXECUTE_ANIMEND", "212474115", "EJOB_PLAYANIM", "7"});
    w.BeginBlock(77);  // unknown, with a nested block
    w.IntBlock(1, 2);
    w.EndBlock();
    WriteObject(w, "10", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
      o.ObjectMatrix(WithTranslation(IdentityMatrix(), 1, 2, 3));
      o.FileName("box.3ds");
      o.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
      o.Material({"wood", "t.bmp", {}});
      o.Texture("t.bmp", {1, 2, 3, 4});
      o.IndexList("wood", {0, 1, 2});
      o.AnimSettings(20, 0, 0, 1);
      o.AnimatePivot(0);
      o.AnimParams(0);
      TZQSAnimKey key;
      key.Frame = 10;
      key.MatName = "wood";
      o.AnimKey(key);
      o.ObjectEvent({"click", "EEXECUTE_LEFTCLICK", "", "EJOB_PLAYANIM", "10"});
      o.IntBlock(BT_OBCOLLISIONS, 1);
      o.FloatBlock(BT_OBCOLDISTANCE, 0.5f);
      o.BeginChild();
      o.ObjectId("20");
      o.ObjectType(OT_VISIBLEOBJECT);
      o.Parent("10");
      o.FileIndex("11");
      o.EndChild();
    });
    WriteObject(w, "30", OT_CAMERA, [](TZQSWriter& o) { o.ProjMatrix(IdentityMatrix()); });
    WriteObject(w, "40", OT_LIGHT, [](TZQSWriter& o) { o.LightValues(90, 10, 20); });
    TZQSOctree octree;
    octree.Materials.push_back({"floor", {}, "t.bmp"});
    octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}};
    octree.Root.BoxMax = {1, 1, 1};
    octree.Root.Children.resize(2);
    octree.Root.Children[0].Lists.push_back({"floor", {0, 1, 2}});
    w.Octree(octree);
    w.StartCamera("31");
    return w.Data();
  }

  TBytes Scene;
};

TEST_F(DamagedFileTest, TheWholeFixtureLoadsWithoutAMessage) {
  LoadFresh(Scene);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(App.Objects.Count, 4);
  EXPECT_EQ(App.Materials.Count, 2);
  EXPECT_EQ(App.Textures.Count, 1);  // the octree's material names the same file
  EXPECT_EQ(App.Octree.VertexCount, 3);
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_NE(App.Octree.Root->Children[1], nullptr);
  EXPECT_EQ(SceneEvents.Events.Count, 1);
  EXPECT_STREQ(App.CurrentCamera, "31");
  ASSERT_NE(Object("21"), nullptr);
  EXPECT_EQ(Object("21")->VertexCount(), 3);
}

// What a load left behind that a user or a test can see.
struct TLoadOutcome {
  std::vector<std::string> Boxes;
  std::vector<std::string> Log;
  std::vector<std::string> Objects;
  int Materials = 0;
  int Textures = 0;
  int OctreeVertices = 0;
  int SceneEvents = 0;
  std::string Camera;
  bool operator==(const TLoadOutcome&) const = default;
};

TEST_F(DamagedFileTest, DamagedFilesLoadTheSameFromMemoryAsFromDisk) {
  auto outcome = [this] {
    TLoadOutcome seen;
    seen.Boxes = Boxes.Texts();
    seen.Log = Log.Entries();
    for (int i = 0; i < App.Objects.Count; ++i) seen.Objects.push_back(App.Objects.Items[i]->ID);
    seen.Materials = App.Materials.Count;
    seen.Textures = App.Textures.Count;
    seen.OctreeVertices = App.Octree.VertexCount;
    seen.SceneEvents = SceneEvents.Events.Count;
    seen.Camera = App.CurrentCamera;
    return seen;
  };
  // Cuts and damaged bytes at a stride that meets every kind of block.
  std::vector<std::pair<std::string, TBytes>> variants{{"whole", Scene}};
  for (size_t at = 0; at < Scene.size(); at += 7) {
    variants.emplace_back("cut at " + std::to_string(at),
                          TBytes(Scene.begin(), Scene.begin() + static_cast<std::ptrdiff_t>(at)));
    TBytes damaged = Scene;
    damaged[at] ^= 0xFF;
    variants.emplace_back("byte " + std::to_string(at) + " flipped", damaged);
  }
  int withMessages = 0;
  for (const auto& [name, bytes] : variants) {
    SCOPED_TRACE(name);
    Fresh();
    Load(bytes, "cut.zqs");
    const TLoadOutcome fromDisk = outcome();
    LoadFresh(bytes);
    const TLoadOutcome fromMemory = outcome();
    ASSERT_EQ(fromMemory, fromDisk);
    if (!fromDisk.Boxes.empty()) ++withMessages;
  }
  // The sweep met damage, not only clean loads.
  EXPECT_GT(withMessages, static_cast<int>(variants.size()) / 2);
}

TEST_F(DamagedFileTest, ACutFileLoadsWhatComesBeforeTheCut) {
  int objectsBefore = 0;
  for (size_t length = 0; length < Scene.size(); ++length) {
    SCOPED_TRACE(length);
    LoadFresh(TBytes(Scene.begin(), Scene.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_FALSE(SceneLoader.IsOpen());
    // The same bytes are read up to the cut, so a longer piece of the file
    // never loads fewer objects, and what was made before the cut stays.
    ASSERT_GE(App.Objects.Count, objectsBefore);
    objectsBefore = App.Objects.Count;
    for (int i = 0; i < App.Objects.Count; ++i) ASSERT_EQ(App.Objects.Items[i]->Index, i);
  }
  EXPECT_EQ(objectsBefore, 4);  // the cut that leaves out only the camera's name
}

TEST_F(DamagedFileTest, AnyDamagedByteIsSurvived) {
  for (const uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x00}}) {
    for (size_t at = 0; at < Scene.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " = " << int(value));
      TBytes damaged = Scene;
      damaged[at] = value;
      LoadFresh(damaged);
      ASSERT_FALSE(SceneLoader.IsOpen());
    }
  }
}

}  // namespace
