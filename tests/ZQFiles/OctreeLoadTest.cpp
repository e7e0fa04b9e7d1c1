// The octree section read through the scene loader's stream: the tree, the
// shared vertex array, the section's materials, and damaged sections.
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The damage text of a count that cannot be right, as the user sees it.
std::string DamageText(int position) {
  // The position is a byte offset into the loaded file. LoadSection writes the section with
  // nothing in front of it, so there the offset also counts from the section's first byte.
  return "\nChyby souboru, ujistete se, ze neni poskozen!\nPozice: " + std::to_string(position);
}

// Only the boxes are set. Lists and Children stay empty, and the tags keep the writer's defaults,
// which tests overwrite when they need a wrong one.
TZQSOctreeNode Leaf(TVector3 boxMin, TVector3 boxMax) {
  TZQSOctreeNode node;
  node.BoxMin = boxMin;
  node.BoxMax = boxMax;
  return node;
}

// Offers two ways into the octree code. LoadSection calls Octree.Load directly on a bare section
// and exposes its result and end position, while LoadScene sends a framed block through the whole
// scene loader. The member LoadScene hides the free function of that name, so Prepare has to write
// ::LoadScene to reach it.
class OctreeLoadTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    Prepare();
  }

  // A fresh start for each case of a table: global state, recorded boxes,
  // and what the start-up prepares before its load.
  void Prepare() {
    ::LoadScene(TSceneSource::Empty(), StartStateOptions());
    // Comes after the load so that boxes from an earlier case, or from the preparing load itself,
    // do not count. The tests compare exact box counts.
    Boxes.Clear();
  }

  // Loads a scene from a folder with a short path: texture paths are the
  // folder followed by the name, and a material's texture field holds 63
  // characters.
  void LoadScene(const TZQSWriter& writer) {
    // A writable array, because mkdtemp replaces the six X characters in place. The folder part is
    // 15 characters with its slash, so "first.png" gives a path of 24, well within the texture
    // field.
    char folder[] = "/tmp/octXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/scene.zqs";
    ASSERT_TRUE(writer.Save(path));
    SceneLoader.LoadSceneFile(path.c_str());
    // The folder can go at once: the tests look at the registry and at the path text kept in
    // SceneLoader.Directory, not at the files.
    std::filesystem::remove_all(folder);
  }

  // Reads a bare section (no block framing) with Load through the loader's
  // stream; SectionEnd is where the loader's position stood afterwards.
  int LoadSection(const TZQSWriter& writer) {
    SceneLoader.Open(Dir.Write("section.bin", writer.Data()).c_str());
    // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this method
    // returns int.
    EXPECT_GE(SceneLoader.Handle, 0);
    const int result = App.Octree.Load(SceneLoader);
    // The position has to be taken before Close, while the stream is still open.
    SectionEnd = SceneLoader.Tell();
    SceneLoader.Close();
    return result;
  }

  TMaterial* Material(const char* id) { return static_cast<TMaterial*>(App.Materials.Find(id)); }

  // A node is itself a container of index lists keyed by material ID. A missing list comes back as
  // an empty vector, so comparing with expected indices also fails when the list is absent.
  static std::vector<uint16_t> ListOf(TOctreeNode& node, const char* materialId) {
    auto* list = static_cast<TMOOMSBuffer*>(node.Find(materialId));
    if (list == nullptr) return {};
    const auto* data = static_cast<const uint16_t*>(list->Data);
    // DataSize is in bytes and an index takes two of them: six indices are 12 bytes, and 12 / 2
    // gives 6.
    return std::vector<uint16_t>(data, data + list->DataSize / 2);
  }

  TTempDir Dir;
  // Stays -1 until LoadSection has run, a value no real position can have.
  int64_t SectionEnd = -1;
};

TEST_F(OctreeLoadTest, EmptySectionGivesOneEmptyLeafWithItsBox) {
  TZQSOctree octree;
  octree.Root = Leaf({1, 2, 3}, {4, 5, 6});
  TZQSWriter writer;
  writer.OctreeSection(octree);
  EXPECT_EQ(LoadSection(writer), 1);
  // The end position proves that the section was read completely and not beyond. Here that is 56
  // bytes: 8 of header, two counts of 4, then the root's tag, list count, boxes (24), end tag and
  // child count.
  EXPECT_EQ(SectionEnd, static_cast<int64_t>(writer.Data().size()));
  ASSERT_NE(App.Octree.Root, nullptr);
  TOctreeNode& root = *App.Octree.Root;
  EXPECT_EQ(root.Count, 0);
  EXPECT_EQ(root.BoxMin[0], 1.0f);
  EXPECT_EQ(root.BoxMin[1], 2.0f);
  EXPECT_EQ(root.BoxMin[2], 3.0f);
  EXPECT_EQ(root.BoxMax[0], 4.0f);
  EXPECT_EQ(root.BoxMax[1], 5.0f);
  EXPECT_EQ(root.BoxMax[2], 6.0f);
  for (TOctreeNode* child : root.Children) EXPECT_EQ(child, nullptr);
  EXPECT_EQ(App.Octree.VertexCount, 0);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(OctreeLoadTest, VerticesTurnVAndIndicesKeepTheirLowSixteenBits) {
  TZQSOctree octree;
  octree.Vertices = {{1, 2, 3, 0.25f, 1.0f}, {-1, 0.5f, 8, 0.5f, 0.25f}};
  // The file stores 32-bit indices and the loader keeps 16 bits: 70000 - 65536 = 4464 and 65537 -
  // 65536 = 1. Indices beyond the two vertices are kept as well, not refused.
  octree.Root.Lists = {{"m", {0, 1, 70000, 65537, 1, 0}}};
  TZQSWriter writer;
  writer.OctreeSection(octree);
  EXPECT_EQ(LoadSection(writer), 1);
  ASSERT_EQ(App.Octree.VertexCount, 2);
  // V is stored as 1 - v: 1.0 becomes 0.0 and 0.25 becomes 0.75, while U is unchanged. These
  // values are exact in binary, so plain equality works on the floats.
  const float expected[10] = {1, 2, 3, 0.25f, 0.0f, -1, 0.5f, 8, 0.5f, 0.75f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(App.Octree.Vertices[i], expected[i]) << i;
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_EQ(ListOf(*App.Octree.Root, "m"), (std::vector<uint16_t>{0, 1, 4464, 1, 1, 0}));
  // The largest index is taken after the cut to 16 bits, so it is 4464 and not 70000.
  EXPECT_EQ(App.Octree.LargestIndex, 4464);
}

TEST_F(OctreeLoadTest, ChildrenFillTheSlotsInFileOrder) {
  TZQSOctree octree;
  // The minimum x of each box equals its place in the file (0, 1, 2), which lets the check below
  // tell the slots apart.
  for (int i = 0; i < 3; ++i) octree.Root.Children.push_back(Leaf({float(i), 0, 0}, {float(i) + 1, 1, 1}));
  // A grandchild makes the reader go down a level and come back. If it lost its place there, the
  // end position would be wrong.
  octree.Root.Children[2].Children.push_back(Leaf({7, 7, 7}, {8, 8, 8}));
  TZQSWriter writer;
  writer.OctreeSection(octree);
  EXPECT_EQ(LoadSection(writer), 1);
  EXPECT_EQ(SectionEnd, static_cast<int64_t>(writer.Data().size()));
  TOctreeNode& root = *App.Octree.Root;
  for (int i = 0; i < 8; ++i) {
    if (i < 3) {
      ASSERT_NE(root.Children[i], nullptr) << i;
      EXPECT_EQ(root.Children[i]->BoxMin[0], float(i));
    } else {
      EXPECT_EQ(root.Children[i], nullptr) << i;
    }
  }
  ASSERT_NE(root.Children[2]->Children[0], nullptr);
  EXPECT_EQ(root.Children[2]->Children[0]->BoxMax[2], 8.0f);
  EXPECT_EQ(root.Children[2]->Children[1], nullptr);
}

// A wrong header or material tag makes Load return 0 before the tree. A wrong root tag still
// returns 1, so callers cannot take 1 to mean that a root exists.
TEST_F(OctreeLoadTest, WrongTags) {
  struct TCase {
    const char* Name;
    std::function<void(TZQSWriter&)> Write;
    int Result;
    bool HasRoot;
    int Materials;
    int Vertices;
  };
  // Writes one material record with its tags open to change. The accepted values are 1 in front
  // and 255 behind.
  const auto material = [](TZQSWriter& w, int tag, int endTag) {
    w.Int(tag);
    w.String("m");
    const float colors[17] = {};
    w.MaterialColors(colors);
    w.String("t.png");
    w.Int(endTag);
  };
  // A valid remainder, so that the wrong tag is the only reason for a case to fail.
  const auto emptyRest = [](TZQSWriter& w) {
    w.Int(0);  // no vertices
    w.OctreeNode(Leaf({}, {}));
  };
  const TCase cases[] = {
      {"first header value", [&](TZQSWriter& w) { w.Int(1); w.Int(255); w.Int(0); emptyRest(w); }, 0, false, 0, 0},
      {"second header value", [&](TZQSWriter& w) { w.Int(0); w.Int(254); w.Int(0); emptyRest(w); }, 0, false, 0, 0},
      {"material tag", [&](TZQSWriter& w) { w.Int(0); w.Int(255); w.Int(1); material(w, 2, 255); emptyRest(w); },
       0, false, 0, 0},
      // The material is added before its closing tag is read.
      {"material end tag", [&](TZQSWriter& w) { w.Int(0); w.Int(255); w.Int(1); material(w, 1, 7); emptyRest(w); },
       0, false, 1, 0},
      // Vertices and materials stay; the tree is not made.
      {"root tag 3", [&](TZQSWriter& w) {
         w.Int(0); w.Int(255); w.Int(1); material(w, 1, 255);
         w.Int(1); w.Vertex({});
         TZQSOctreeNode root;
         // A node starts with tag 2. The vertex before it is already stored when the 3 is met,
         // hence one vertex and no root.
         root.Tag = 3;
         w.OctreeNode(root);
       }, 1, false, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without a fresh start, the material "m" left by one case could satisfy the count expected in
    // the next.
    Prepare();
    TZQSWriter writer;
    c.Write(writer);
    EXPECT_EQ(LoadSection(writer), c.Result);
    EXPECT_EQ(App.Octree.Root != nullptr, c.HasRoot);
    EXPECT_EQ(App.Materials.Count, c.Materials);
    EXPECT_EQ(App.Octree.VertexCount, c.Vertices);
    EXPECT_TRUE(Boxes.Boxes().empty());  // wrong tags are not reported by the section itself
  }
}

TEST_F(OctreeLoadTest, EndTagAfterTheBoxesOtherThan255KeepsTheNodeWithoutChildren) {
  TZQSOctree octree;
  octree.Root = Leaf({1, 1, 1}, {2, 2, 2});
  octree.Root.Lists = {{"m", {0, 0, 0}}};
  octree.Root.EndTag = 254;
  // The child is really written, so an empty slot 0 shows that the wrong end tag stopped the
  // reading, not that the file had no child.
  octree.Root.Children.push_back(Leaf({}, {}));
  TZQSWriter writer;
  writer.OctreeSection(octree);
  EXPECT_EQ(LoadSection(writer), 1);
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_EQ(App.Octree.Root->Count, 1);
  EXPECT_EQ(App.Octree.Root->BoxMax[0], 2.0f);
  EXPECT_EQ(App.Octree.Root->Children[0], nullptr);
}

// Counts that cannot be right: the user sees the damage text with the
// position of the count, nothing is allocated for it and the tree keeps
// what was read before it.
TEST_F(OctreeLoadTest, DamagedCountsAreReportedWithTheirPosition) {
  // Position is the offset of the bad count itself, not of the place where reading stopped. Result
  // is 0 for a bad material count and 1 for the others.
  struct TCase {
    const char* Name;
    std::function<void(TZQSWriter&)> Write;
    int Position;
    int Result;
  };
  const auto header = [](TZQSWriter& w) { w.Int(0); w.Int(255); };
  // Header (0-7), no materials (8), no vertices (12), root tag (16), k (20).
  const auto rootStart = [&](TZQSWriter& w) { header(w); w.Int(0); w.Int(0); w.Int(2); };
  // 28 bytes: two vectors of 12 and the tag. After a list count of 0 at 20 they fill 24 to 51,
  // which puts the child count at 52.
  const auto boxesAndTag = [](TZQSWriter& w) { w.Vector({}); w.Vector({}); w.Int(255); };
  // Each kind of count is tried as negative and as more than the remaining bytes can hold. The
  // vertex count 0x7FFFFFFF also tests the size arithmetic: times 20 bytes per vertex it would
  // wrap to -20 in 32 bits.
  const TCase cases[] = {
      {"negative material count", [&](TZQSWriter& w) { header(w); w.Int(-1); }, 8, 0},
      {"material count beyond the file", [&](TZQSWriter& w) { header(w); w.Int(1000000); w.Int(0); }, 8, 0},
      {"negative vertex count", [&](TZQSWriter& w) { header(w); w.Int(0); w.Int(-1); w.OctreeNode({}); }, 12, 1},
      {"vertex count beyond the file",
       [&](TZQSWriter& w) { header(w); w.Int(0); w.Int(0x7FFFFFFF); w.Vertex({}); w.OctreeNode({}); }, 12, 1},
      {"negative list count", [&](TZQSWriter& w) { rootStart(w); w.Int(-1); boxesAndTag(w); w.Int(0); }, 20, 1},
      {"list count beyond the file", [&](TZQSWriter& w) { rootStart(w); w.Int(50); boxesAndTag(w); w.Int(0); }, 20, 1},
      // k = 1 at 20, the ID "m|" at 24-25, n at 26.
      {"negative index count",
       [&](TZQSWriter& w) { rootStart(w); w.Int(1); w.String("m"); w.Int(-5); boxesAndTag(w); w.Int(0); }, 26, 1},
      {"index count beyond the file",
       [&](TZQSWriter& w) { rootStart(w); w.Int(1); w.String("m"); w.Int(1000); w.Int(0); boxesAndTag(w); w.Int(0); },
       26, 1},
      // k = 0 at 20, boxes 24-47, tag 48, c at 52.
      {"nine children",
       [&](TZQSWriter& w) {
         // All nine nodes are present, so the file's length does not rule the count out; the eight
         // child slots do. The last case is the reverse: 8 fits the slots, but no bytes follow.
         rootStart(w); w.Int(0); boxesAndTag(w); w.Int(9);
         for (int i = 0; i < 9; ++i) w.OctreeNode({});
       }, 52, 1},
      {"negative child count", [&](TZQSWriter& w) { rootStart(w); w.Int(0); boxesAndTag(w); w.Int(-1); }, 52, 1},
      {"child count beyond the file", [&](TZQSWriter& w) { rootStart(w); w.Int(0); boxesAndTag(w); w.Int(8); }, 52, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    TZQSWriter writer;
    c.Write(writer);
    EXPECT_EQ(LoadSection(writer), c.Result);
    // Exactly one box: after the first bad count the section must not report follow-up errors from
    // misread bytes.
    ASSERT_EQ(Boxes.Boxes().size(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Caption, "ZQ Core Message");
    EXPECT_EQ(Boxes.Boxes()[0].Text, DamageText(c.Position));
    EXPECT_EQ(App.Octree.VertexCount, 0);
    // The root may be missing, as when the material count is refused, so it is tested before its
    // children are visited.
    if (App.Octree.Root != nullptr) {
      for (TOctreeNode* child : App.Octree.Root->Children) EXPECT_EQ(child, nullptr);
    }
  }
}

// A section whose tree is a chain of nodes, each the only child of the one
// before.
TZQSWriter ChainSection(int length) {
  // Built from the deepest node upwards. The first node counts as one and the loop adds length - 1
  // parents, so 3 gives three nodes. Moving avoids copying the growing chain at each step.
  TZQSOctreeNode chain;
  for (int depth = 1; depth < length; ++depth) {
    TZQSOctreeNode parent;
    parent.Children.push_back(std::move(chain));
    chain = std::move(parent);
  }
  TZQSOctree octree;
  octree.Root = std::move(chain);
  TZQSWriter writer;
  writer.OctreeSection(octree);
  return writer;
}

// Follows slot 0 only, which is enough because an only child lands there. A null root gives 0.
int ChainLength(const TOctreeNode* node) {
  int length = 0;
  for (; node != nullptr; node = node->Children[0]) ++length;
  return length;
}

TEST_F(OctreeLoadTest, TheDepthOfTheTreeIsBounded) {
  // Far deeper than any tree of float boxes can be split.
  EXPECT_EQ(LoadSection(ChainSection(200)), 1);
  ASSERT_EQ(Boxes.Boxes().size(), 1u);
  // rfind with start 0 is a "starts with" test. The position after the prefix is left open, since
  // it depends on the exact depth limit.
  EXPECT_EQ(Boxes.Boxes()[0].Text.rfind("\nChyby souboru, ujistete se, ze neni poskozen!\nPozice: ", 0), 0u);
  const int length = ChainLength(App.Octree.Root);
  // The limits are loose on purpose: the nodes read before the bound must stay, but the chain must
  // be cut somewhere. Together with the next test, the bound has to lie from 20 up to below 200.
  EXPECT_GT(length, 16);
  EXPECT_LT(length, 200);
}

TEST_F(OctreeLoadTest, ATreeTwentyLevelsDeepLoadsWhole) {
  EXPECT_EQ(LoadSection(ChainSection(20)), 1);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(ChainLength(App.Octree.Root), 20);
}

TEST_F(OctreeLoadTest, ARepeatedMaterialInOneNodeKeepsTheFirstListAndTheStreamInStep) {
  TZQSOctree octree;
  octree.Root = Leaf({1, 2, 3}, {4, 5, 6});
  // The second "m" list is dropped but its indices must still be consumed. Otherwise they would be
  // taken for the next list's ID, and "n", the boxes and the child would be misread.
  octree.Root.Lists = {{"m", {1, 2, 3}}, {"m", {4, 5, 6}}, {"n", {7, 8, 9}}};
  octree.Root.Children.push_back(Leaf({9, 9, 9}, {10, 10, 10}));
  TZQSWriter writer;
  writer.OctreeSection(octree);
  EXPECT_EQ(LoadSection(writer), 1);
  EXPECT_EQ(SectionEnd, static_cast<int64_t>(writer.Data().size()));
  TOctreeNode& root = *App.Octree.Root;
  EXPECT_EQ(root.Count, 2);
  EXPECT_EQ(ListOf(root, "m"), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(ListOf(root, "n"), (std::vector<uint16_t>{7, 8, 9}));
  EXPECT_EQ(root.BoxMax[2], 6.0f);
  ASSERT_NE(root.Children[0], nullptr);
  EXPECT_EQ(root.Children[0]->BoxMin[0], 9.0f);
}

TEST_F(OctreeLoadTest, SectionMaterialsAreAddedWithTheirColoursAndTexturePath) {
  TZQSOctreeMaterial material{"oct", {}, "wall.png"};
  // Colour i is i + 0.5, so each value names its source: diffuse takes 0-3, ambient 4-7, specular
  // 8-11, emission 12-15 and shininess 16. Emission[3] is therefore 15.5.
  for (int i = 0; i < 17; ++i) material.Colors[i] = 0.5f + i;
  TZQSOctree octree;
  octree.Materials.push_back(material);
  TZQSWriter writer;
  // Octree writes the section as a framed block, which the scene loader needs; OctreeSection
  // writes the bare form for LoadSection.
  writer.Octree(octree);
  LoadScene(writer);
  TMaterial* loaded = Material("oct");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(loaded->Texture), SceneLoader.Directory + std::string("wall.png"));
  EXPECT_EQ(loaded->Diffuse[0], 0.5f);
  EXPECT_EQ(loaded->Ambient[0], 4.5f);
  EXPECT_EQ(loaded->Specular[0], 8.5f);
  EXPECT_EQ(loaded->Emission[3], 15.5f);
  EXPECT_EQ(loaded->Shininess, 16.5f);
  // "wall.png" does not exist in the folder, yet no box appears: adding the material only records
  // the path.
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(OctreeLoadTest, AMaterialDefinedEarlierIsLeftAsItIs) {
  TZQSWriter writer;
  TZQSMaterial first;
  first.Id = "m";
  first.TextureFile = "first.png";
  first.Colors[0] = 0.25f;
  // The object's material has to come first in the file. An octree material with a known ID is
  // skipped, unlike a later material block in an object, which redefines it.
  writer.BeginObject();
  writer.ObjectType(1);
  writer.Material(first);
  writer.EndObject();
  TZQSOctree octree;
  TZQSOctreeMaterial second{"m", {}, "second.png"};
  second.Colors[0] = 0.75f;
  octree.Materials.push_back(second);
  writer.Octree(octree);
  LoadScene(writer);
  TMaterial* loaded = Material("m");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Diffuse[0], 0.25f);
  EXPECT_EQ(std::string(loaded->Texture), SceneLoader.Directory + std::string("first.png"));
  EXPECT_EQ(App.Materials.Count, 1);
}

TEST_F(OctreeLoadTest, TheLoaderReadsOnWhereTheSectionEnded) {
  TZQSOctree octree;
  octree.Vertices = {{0, 0, 0, 0, 0}};
  octree.Root.Lists = {{"m", {0, 0, 0}}};
  octree.Root.Children.push_back(Leaf({}, {}));
  TZQSWriter writer;
  writer.Version(5030);
  writer.Octree(octree);
  // The start camera stands right after the octree, so it is read correctly only if the section
  // left the stream exactly at its end.
  writer.StartCamera("7");
  LoadScene(writer);
  EXPECT_EQ(std::string(App.CurrentCamera), "7");
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_EQ(App.Octree.VertexCount, 1);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(OctreeLoadTest, ASecondSectionReplacesTheFirst) {
  TZQSOctree first;
  // The first tree has more of everything, a child and two vertices, so that leftovers would show:
  // an occupied slot 0, or three vertices instead of one.
  first.Vertices = {{1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}};
  first.Root.Children.push_back(Leaf({}, {}));
  TZQSOctree second;
  second.Vertices = {{3, 3, 3, 0, 0}};
  second.Root = Leaf({5, 5, 5}, {6, 6, 6});
  TZQSWriter writer;
  writer.Octree(first);
  writer.Octree(second);
  LoadScene(writer);
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_EQ(App.Octree.Root->BoxMin[0], 5.0f);
  EXPECT_EQ(App.Octree.Root->Children[0], nullptr);
  EXPECT_EQ(App.Octree.VertexCount, 1);
  EXPECT_EQ(App.Octree.Vertices[0], 3.0f);
}

// Every prefix of a scene with an octree loads without a crash, an overrun
// or a hang (run under AddressSanitizer in the sanitizer build).
TEST_F(OctreeLoadTest, EveryTruncationOfASectionLoadsSafely) {
  TZQSOctree octree;
  octree.Materials.push_back({"m", {}, "t.png"});
  octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
  octree.Root.Lists = {{"m", {0, 1, 2}}};
  octree.Root.Children.push_back(Leaf({}, {}));
  // Lists in both root and child, plus a second child, let the cuts fall inside nested nodes and
  // between siblings too.
  octree.Root.Children[0].Lists = {{"m", {2, 1, 0}}};
  octree.Root.Children.push_back(Leaf({}, {}));
  TZQSWriter writer;
  writer.Octree(octree);
  writer.StartCamera("1");
  const TBytes& whole = writer.Data();
  // Runs from the empty input up to and including the whole scene.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Prepare();
    const TBytes piece(whole.begin(), whole.begin() + static_cast<long>(cut));
    // Loaded from memory; "cut.zqs" only serves as the scene's name and is not written here.
    SceneLoader.LoadSceneBytes(piece, (Dir.Dir() + "cut.zqs").c_str());
    // The vertex count is checked before anything is read for it: all
    // three vertices or none.
    EXPECT_TRUE(App.Octree.VertexCount == 0 || App.Octree.VertexCount == 3) << App.Octree.VertexCount;
  }
  // The state is that of the last pass, where the cut equals the full size, so these lines check
  // that the uncut scene loads completely.
  ASSERT_NE(App.Octree.Root, nullptr);
  EXPECT_NE(App.Octree.Root->Children[1], nullptr);
  EXPECT_EQ(std::string(App.CurrentCamera), "1");
}

}  // namespace
