// Extra octree blocks: their bytes, the old loader's skip over every block
// the writer makes, the octrees a load keeps in file order, damaged blocks
// and the limits on what the octrees may hold.
#include "SceneFixture.h"

#include <cmath>
#include <cstring>

namespace {

using ExtraOctreeTest = SceneLoadTest;

const TBytes kBegin = {0xAB, 0xCD, 0xEF, 0x01};
const TBytes kEnd = {0x10, 0xFE, 0xDC, 0xBA};

float FloatOf(const TBytes& bytes) {
  float value = 0;
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

TZQSOctreeNode Leaf(TVector3 boxMin, TVector3 boxMax, std::vector<TZQSOctreeList> lists = {}) {
  TZQSOctreeNode node;
  node.BoxMin = boxMin;
  node.BoxMax = boxMax;
  node.Lists = std::move(lists);
  return node;
}

// A section of vertexCount vertices on a line and one leaf listing them.
TZQSOctree LineOctree(int vertexCount, const std::string& material = "m") {
  TZQSOctree octree;
  TZQSOctreeMaterial m;
  m.Id = material;
  octree.Materials.push_back(m);
  TZQSOctreeList list{material, {}};
  for (int i = 0; i < vertexCount; ++i) {
    octree.Vertices.push_back({static_cast<float>(i), 0, 1, 0, 0});
    list.Indices.push_back(i);
  }
  octree.Root = Leaf({0, 0, 1}, {static_cast<float>(vertexCount), 0, 1}, {list});
  return octree;
}

const std::string kDamage = "\nChyby souboru, ujistete se, ze neni poskozen!\nPozice: ";

TEST(ExtraOctreeBlock, BytesAreTheIdTheMarkersAndAnOctreeSection) {
  TZQSOctree octree;
  octree.Root = Leaf({1, 2, 3}, {4, 5, 6});
  TZQSWriter w;
  ASSERT_TRUE(w.ExtraOctree(octree));
  const TBytes expected = {
      0xC9, 0, 0, 0,    0xAB, 0xCD, 0xEF, 0x01,  // ID 201, BlockBegin
      0, 0, 0, 0,       0xFF, 0, 0, 0,           // header 0, 255
      0, 0, 0, 0,       0, 0, 0, 0,              // no materials, no vertices
      2, 0, 0, 0,       0, 0, 0, 0,              // node tag, no lists
      0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,     // 1, 2, 3
      0, 0, 0x80, 0x40, 0, 0, 0xA0, 0x40, 0, 0, 0xC0, 0x40,  // 4, 5, 6
      0xFF, 0, 0, 0,    0, 0, 0, 0,              // tag 255, no children
      0x10, 0xFE, 0xDC, 0xBA};                   // BlockEnd
  EXPECT_EQ(w.Data(), expected);
}

// Floats whose bytes hold a marker, alone or across two floats: the writer
// moves them so that no window of the payload is a marker, boxes outwards
// and vertices by the least step; the old skip then passes the block
// exactly, and the load reads the moved values.
TEST_F(ExtraOctreeTest, TheOldSkipPassesEveryBlockTheWriterWrites) {
  const float begin = FloatOf(kBegin), end = FloatOf(kEnd);
  // y's upper half and z's lower half: 10 FE | DC BA.
  const float upperHalf = FloatOf({0x00, 0x40, 0x10, 0xFE}), lowerHalf = FloatOf({0xDC, 0xBA, 0x20, 0x41});
  struct TCase {
    const char* Name;
    TZQSOctree Octree;
  };
  std::vector<TCase> cases;
  cases.push_back({"plain", LineOctree(3)});
  cases.push_back({"vertex x", LineOctree(2)});
  cases.back().Octree.Vertices[1].x = begin;
  cases.push_back({"across y and z", LineOctree(2)});
  cases.back().Octree.Vertices[0].y = upperHalf;
  cases.back().Octree.Vertices[0].z = lowerHalf;
  cases.push_back({"texture coordinates", LineOctree(2)});
  cases.back().Octree.Vertices[0].u = end;
  cases.back().Octree.Vertices[0].v = begin;
  cases.push_back({"boxes", LineOctree(1)});
  cases.back().Octree.Root.BoxMin = {begin, end, begin};
  cases.back().Octree.Root.BoxMax = {end, begin, end};
  cases.push_back({"colours", LineOctree(1)});
  for (int i = 0; i < 17; ++i) cases.back().Octree.Materials[0].Colors[i] = i % 2 != 0 ? begin : end;

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    ASSERT_TRUE(w.ExtraOctree(c.Octree));
    w.Version(5030);  // what follows is read as the next block
    const TBytes bytes = w.Data();
    const size_t blockEnd = bytes.size() - 16;
    for (size_t at = 8; at + 4 <= blockEnd - 4; ++at) {
      const TBytes window(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
      EXPECT_NE(window, kBegin) << at;
      EXPECT_NE(window, kEnd) << at;
    }
    TDataFile file;
    file.OpenBytes(bytes);
    EXPECT_EQ(file.ReadInt(), BT_EXTRAOCTREE);
    EXPECT_EQ(file.SkipBlock(), 1);
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(blockEnd));
    EXPECT_EQ(file.ReadInt(), BT_VERSION);

    LoadBytes(bytes);
    EXPECT_TRUE(Boxes.Boxes().empty());
    ASSERT_EQ(App.ExtraOctrees.size(), 1u);
    const TOctree& loaded = *App.ExtraOctrees[0];
    ASSERT_EQ(loaded.VertexCount, static_cast<int32_t>(c.Octree.Vertices.size()));
    for (size_t v = 0; v < c.Octree.Vertices.size(); ++v) {
      const TZQSVertex& written = c.Octree.Vertices[v];
      const float* read = loaded.Vertices + 5 * v;
      const float expected[5] = {written.x, written.y, written.z, written.u, 1 - written.v};
      for (int i = 0; i < 5; ++i) EXPECT_NEAR(read[i], expected[i], std::fabs(expected[i]) * 1e-6f) << v << " " << i;
    }
    ASSERT_NE(loaded.Root, nullptr);
    const float writtenMin[3] = {c.Octree.Root.BoxMin.x, c.Octree.Root.BoxMin.y, c.Octree.Root.BoxMin.z};
    const float writtenMax[3] = {c.Octree.Root.BoxMax.x, c.Octree.Root.BoxMax.y, c.Octree.Root.BoxMax.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(loaded.Root->BoxMin[axis], writtenMin[axis]) << axis;
      EXPECT_GE(loaded.Root->BoxMax[axis], writtenMax[axis]) << axis;
      EXPECT_NEAR(loaded.Root->BoxMin[axis], writtenMin[axis], std::fabs(writtenMin[axis]) * 1e-6f) << axis;
      EXPECT_NEAR(loaded.Root->BoxMax[axis], writtenMax[axis], std::fabs(writtenMax[axis]) * 1e-6f) << axis;
    }
  }
}

TEST(ExtraOctreeBlock, ANameThatHoldsAMarkerIsRefused) {
  for (const std::string& id : {std::string("\xAB\xCD\xEF\x01"), std::string("a\x10\xFE\xDC\xBA")}) {
    TZQSWriter w;
    EXPECT_FALSE(w.ExtraOctree(LineOctree(1, id)));
    EXPECT_TRUE(w.Data().empty());
  }
}

TEST_F(ExtraOctreeTest, EveryOctreeIsKeptInFileOrderWithItsMaterials) {
  TZQSWriter w;
  w.Version(5030);
  w.Octree(LineOctree(2, "first"));
  ASSERT_TRUE(w.ExtraOctree(LineOctree(3, "second")));
  ASSERT_TRUE(w.ExtraOctree(LineOctree(5, "third")));
  w.StartCamera("cam");
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(App.Octree.VertexCount, 2);
  ASSERT_EQ(App.ExtraOctrees.size(), 2u);
  EXPECT_EQ(App.ExtraOctrees[0]->VertexCount, 3);
  EXPECT_EQ(App.ExtraOctrees[1]->VertexCount, 5);
  EXPECT_EQ(App.ExtraOctrees[1]->LargestIndex, 4);
  ASSERT_NE(App.ExtraOctrees[1]->Root, nullptr);
  EXPECT_EQ(App.ExtraOctrees[1]->Root->BoxMax[0], 5.0f);
  for (const char* material : {"first", "second", "third"}) EXPECT_NE(App.Materials.Find(material), nullptr) << material;
  EXPECT_STREQ(App.CurrentCamera, "cam");
  EXPECT_EQ(App.OctreeVertexTotal(), 10);

  // The next load starts without them.
  Fresh();
  TZQSWriter empty;
  empty.Version(5030);
  Load(empty);
  EXPECT_TRUE(App.ExtraOctrees.empty());
}

// A damaged extra block gives the first section's messages with their
// positions; what was read before the damage stays, and the load ends as it
// does for the first octree.
TEST_F(ExtraOctreeTest, DamageIsReportedAsInTheFirstOctreeAndWhatWasReadStays) {
  // Version block 0-15; the extra block's ID at 16, its section from 24:
  // header 24-31, no materials 32, v = 1 at 36, the vertex 40-127, root tag
  // 128, k = 1 at 132, "m|" 136-137, n at 138.
  struct TCase {
    const char* Name;
    std::function<void(TZQSWriter&)> Section;
    std::string Message;
    bool Root;
  };
  const auto start = [](TZQSWriter& w) {
    w.Int(0), w.Int(255), w.Int(0), w.Int(1), w.Vertex({7, 8, 9, 0, 0});
    w.Int(2), w.Int(1), w.String("m");
  };
  const TCase cases[] = {
      {"index count beyond the file", [&](TZQSWriter& w) { start(w), w.Int(1000), w.Int(0); }, kDamage + "138", true},
      {"cut inside the boxes", [&](TZQSWriter& w) { start(w), w.Int(1), w.Int(0), w.Float(1); }, "", true},
      {"closing marker missing",
       [&](TZQSWriter& w) { start(w), w.Int(0), w.Vector({}), w.Vector({}), w.Int(255), w.Int(0), w.Int(5), w.Int(0),
                            w.Int(0), w.Int(0); },
       "\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 5\n0\n0\n0\nPozice: 178", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    w.Version(5030);
    w.Int(BT_EXTRAOCTREE);
    w.Int(kBlockBegin);
    c.Section(w);
    Load(w);
    if (!c.Message.empty()) {
      ASSERT_FALSE(Boxes.Boxes().empty());
      EXPECT_EQ(Boxes.Boxes()[0].Text, c.Message);
    }
    ASSERT_EQ(App.ExtraOctrees.size(), 1u);
    const TOctree& octree = *App.ExtraOctrees[0];
    ASSERT_EQ(octree.VertexCount, 1);
    EXPECT_EQ(octree.Vertices[2], 9.0f);
    EXPECT_EQ(octree.Root != nullptr, c.Root);
  }
}

TEST_F(ExtraOctreeTest, OctreesPastTheLimitsAreLeftOutWithOneMessage) {
  struct TCase {
    const char* Name;
    int OctreeLimit;
    int64_t VertexLimit;
    size_t Kept;
    int Position;  // of the first octree left out, just behind its ID
  };
  // Sections of 4 vertices each; the first octree has 4 as well.
  const TCase cases[] = {
      {"three octrees in all", 3, kOctreeVertexBudget, 2, 0},
      {"fourteen vertices in all", kMaxOctrees, 14, 2, 0},
      {"within both", 5, 20, 4, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    SceneLoader.OctreeLimit = c.OctreeLimit;
    SceneLoader.OctreeVertexLimit = c.VertexLimit;
    TZQSWriter w;
    w.Version(5030);
    w.Octree(LineOctree(4));
    std::vector<size_t> starts;
    for (int i = 0; i < 4; ++i) {
      starts.push_back(w.Data().size() + 4);
      // The last one would fit the vertex limit on its own: the limit, once
      // met, leaves every later octree out.
      ASSERT_TRUE(w.ExtraOctree(LineOctree(i == 3 ? 1 : 4)));
    }
    w.StartCamera("cam");
    Load(w);
    EXPECT_EQ(App.ExtraOctrees.size(), c.Kept);
    EXPECT_STREQ(App.CurrentCamera, "cam");
    if (c.Position < 0) {
      EXPECT_TRUE(Boxes.Boxes().empty());
      continue;
    }
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_EQ(Boxes.Texts()[0], "The scene holds more static geometry than the viewer takes (" +
                                    std::to_string(c.OctreeLimit) + " octrees, " + std::to_string(c.VertexLimit) +
                                    " vertices): the octrees from position " + std::to_string(starts[c.Kept]) +
                                    " on are left out");
  }
}

}  // namespace
