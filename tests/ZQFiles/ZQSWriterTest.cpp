// Pins the byte layout of the ZQS writer. Every expected byte below is
// written out by hand from the format's tables (little-endian ints, IEEE
// single floats, "|"-terminated strings, AB CD EF 01 / 10 FE DC BA markers).
#include "Core/ZQFiles/ZQSWriter.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using TBytes = std::vector<uint8_t>;

// Joins the pieces in the order given, so an expected image can be written as one piece per format
// field. A bare braced list among the arguments becomes a TBytes of its own, which is why literals
// mix freely with kBegin or Zeros(4).
TBytes Cat(std::initializer_list<TBytes> pieces) {
  TBytes all;
  for (const TBytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

// The parentheses matter: they pick the constructor taking a count and a value, where braces would
// ask for a list of elements.
TBytes Zeros(size_t n) { return TBytes(n, 0); }

// Follows a block's tag. Read as a little-endian int it is 0x01EFCDAB, and the IntMarker case ties
// kBlockBegin to the same four bytes.
const TBytes kBegin = {0xAB, 0xCD, 0xEF, 0x01};
// Closes a block, after its payload and any nested blocks. As a little-endian int it is
// 0xBADCFE10, which has the sign bit set, so it is negative in a signed 32-bit int.
const TBytes kEnd = {0x10, 0xFE, 0xDC, 0xBA};

// Floats 1.0 .. 16.0 as the file stores them.
const TBytes kOneToSixteen = {
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40,
    0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40, 0x00, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 0x41,
    0x00, 0x00, 0x10, 0x41, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x30, 0x41, 0x00, 0x00, 0x40, 0x41,
    0x00, 0x00, 0x50, 0x41, 0x00, 0x00, 0x60, 0x41, 0x00, 0x00, 0x70, 0x41, 0x00, 0x00, 0x80, 0x41,
};
// The ones are floats 0, 5, 10 and 15. An identity reads the same by rows and by columns, so these
// bytes can't show a swapped order; the cases built on RowsOneFiveNineThirteen do that.
const TBytes kIdentityOnFile = {
    0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,
};

// The vertex (1, 2, 3) with u 0.25 and v 0.75: floats 0-2, three zeros,
// u, v, fourteen zeros; 88 bytes.
const TBytes kVertexRecord = Cat({
    {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40},
    Zeros(12),
    {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F},
    Zeros(56),
});

// The same vertex with the normal (0, 0.6, -0.8) in floats 3-5.
const TBytes kVertexRecordWithNormal = Cat({
    {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40},
    {0x00, 0x00, 0x00, 0x00, 0x9A, 0x99, 0x19, 0x3F, 0xCD, 0xCC, 0x4C, 0xBF},
    {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F},
    Zeros(56),
});

// Chosen so that reading it by columns counts up: m[0], m[4], m[8], m[12] are 1, 2, 3, 4 and m[1]
// is 5. A writer that copied the elements in memory order would give 1, 5, 9, 13 and miss
// kOneToSixteen.
TMatrix RowsOneFiveNineThirteen() {
  // Rows (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15), (4, 8, 12, 16).
  TMatrix m;
  const float rows[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
  for (int i = 0; i < 16; ++i) m[i] = rows[i];
  return m;
}

// One layout check: the calls to make on a new writer and the complete image they must leave, with
// nothing before or after it.
struct TWriterCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold just
  // letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  std::function<void(TZQSWriter&)> Write;
  TBytes Expected;
};

// GoogleTest finds this through the type's namespace and prints the case by name in its messages;
// without it, it would fall back to dumping the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const TWriterCase& c) { return out << c.Name; }

// Built at program start from the constants above. Within one source file these are initialized in
// order of definition, so a constant used here must stay above the table, or it would be copied
// while still empty. In IndexListCountBeforeMaterial the index 65537 must come out as 01 00 01 00,
// which shows that indices keep all 32 bits.
const TWriterCase kCases[] = {
    {"IntMarker", [](TZQSWriter& w) { w.Int(kBlockBegin); }, {0xAB, 0xCD, 0xEF, 0x01}},
    {"IntNegative", [](TZQSWriter& w) { w.Int(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
    {"IntEndMarker", [](TZQSWriter& w) { w.Int(kBlockEnd); }, {0x10, 0xFE, 0xDC, 0xBA}},
    {"Float", [](TZQSWriter& w) { w.Float(-1.0f); }, {0x00, 0x00, 0x80, 0xBF}},
    {"Byte", [](TZQSWriter& w) { w.Byte(0x7F); }, {0x7F}},
    {"String", [](TZQSWriter& w) { w.String("ab"); }, {0x61, 0x62, 0x7C}},
    {"EmptyString", [](TZQSWriter& w) { w.String(""); }, {0x7C}},
    {"Vector", [](TZQSWriter& w) { w.Vector({1, 2, 3}); },
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40}},
    {"MatrixColumnByColumn", [](TZQSWriter& w) { w.Matrix(RowsOneFiveNineThirteen()); }, kOneToSixteen},
    {"Color", [](TZQSWriter& w) { const float c[4] = {1, 2, 3, 4}; w.Color(c); },
     TBytes(kOneToSixteen.begin(), kOneToSixteen.begin() + 16)},
    {"MemoryFile", [](TZQSWriter& w) { w.MemoryFile("t.bmp", {1, 2, 3}); },
     {0x74, 0x2E, 0x62, 0x6D, 0x70, 0x7C, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}},
    {"EmptyMemoryFile", [](TZQSWriter& w) { w.MemoryFile("", {}); }, {0x7C, 0x00, 0x00, 0x00, 0x00}},
    {"VertexRecord", [](TZQSWriter& w) { w.Vertex({1, 2, 3, 0.25f, 0.75f}); }, kVertexRecord},
    {"VertexRecordWithNormal", [](TZQSWriter& w) { w.Vertex({1, 2, 3, 0.25f, 0.75f, 0.0f, 0.6f, -0.8f}); },
     kVertexRecordWithNormal},
    {"Version", [](TZQSWriter& w) { w.Version(3144); },
     Cat({{0x01, 0x00, 0x00, 0x00}, kBegin, {0x48, 0x0C, 0x00, 0x00}, kEnd})},
    {"StartCamera", [](TZQSWriter& w) { w.StartCamera("5"); },
     Cat({{0x7D, 0x00, 0x00, 0x00}, kBegin, {0x35, 0x7C}, kEnd})},
    {"SceneEvent", [](TZQSWriter& w) { w.SceneEvent({"a", "T", "1", "J", "2"}); },
     Cat({{0x21, 0x00, 0x00, 0x00}, kBegin, {0x61, 0x7C, 0x54, 0x7C, 0x31, 0x7C, 0x4A, 0x7C, 0x32, 0x7C},
          Zeros(4), kEnd})},
    {"ObjectWithIdAndType",
     [](TZQSWriter& w) {
       // The ID and type blocks sit between the object's begin and end markers, each with markers
       // of its own, so the image ends with two end markers in a row.
       w.BeginObject();
       w.ObjectId("17");
       w.ObjectType(3);
       w.EndObject();
     },
     Cat({{0x3B, 0x00, 0x00, 0x00}, kBegin,
          {0x79, 0x00, 0x00, 0x00}, kBegin, {0x31, 0x37, 0x7C}, kEnd,
          {0x06, 0x00, 0x00, 0x00}, kBegin, {0x03, 0x00, 0x00, 0x00}, kEnd,
          kEnd})},
    {"NestedChild",
     [](TZQSWriter& w) {
       w.BeginObject();
       // Writes two block openings, tag 0x38 and inside it a new object's 0x3B. EndChild therefore
       // owes two end markers, and with the one from EndObject the image closes with three.
       w.BeginChild();
       w.EndChild();
       w.EndObject();
     },
     Cat({{0x3B, 0x00, 0x00, 0x00}, kBegin, {0x38, 0x00, 0x00, 0x00}, kBegin, {0x3B, 0x00, 0x00, 0x00}, kBegin,
          kEnd, kEnd, kEnd})},
    {"ObjectMatrix", [](TZQSWriter& w) { w.ObjectMatrix(RowsOneFiveNineThirteen()); },
     Cat({{0x0A, 0x00, 0x00, 0x00}, kBegin, kOneToSixteen, kEnd})},
    {"ProjMatrix", [](TZQSWriter& w) { w.ProjMatrix(IdentityMatrix()); },
     Cat({{0x12, 0x00, 0x00, 0x00}, kBegin, kIdentityOnFile, kEnd})},
    {"FileName", [](TZQSWriter& w) { w.FileName("a"); }, Cat({{0x0E, 0x00, 0x00, 0x00}, kBegin, {0x61, 0x7C}, kEnd})},
    {"FileIndex", [](TZQSWriter& w) { w.FileIndex("9"); }, Cat({{0x18, 0x00, 0x00, 0x00}, kBegin, {0x39, 0x7C}, kEnd})},
    {"Parent", [](TZQSWriter& w) { w.Parent("5"); }, Cat({{0x39, 0x00, 0x00, 0x00}, kBegin, {0x35, 0x7C}, kEnd})},
    {"VertexBuffer", [](TZQSWriter& w) { w.Vertices({{1, 2, 3, 0.25f, 0.75f}}); },
     Cat({{0x0F, 0x00, 0x00, 0x00}, kBegin, {0x01, 0x00, 0x00, 0x00}, kVertexRecord, kEnd})},
    {"EmptyVertexBuffer", [](TZQSWriter& w) { w.Vertices({}); },
     Cat({{0x0F, 0x00, 0x00, 0x00}, kBegin, Zeros(4), kEnd})},
    {"IndexListCountBeforeMaterial", [](TZQSWriter& w) { w.IndexList("M", {0, 1, 65537}); },
     Cat({{0x10, 0x00, 0x00, 0x00}, kBegin, {0x03, 0x00, 0x00, 0x00}, {0x4D, 0x7C},
          {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}, kEnd})},
    {"LightValues", [](TZQSWriter& w) { w.LightValues(180.0f, 1.0f, 2.0f); },
     Cat({{0x59, 0x00, 0x00, 0x00}, kBegin, {0x00, 0x00, 0x34, 0x43}, kEnd,
          {0x5D, 0x00, 0x00, 0x00}, kBegin, {0x00, 0x00, 0x80, 0x3F}, kEnd,
          {0x5E, 0x00, 0x00, 0x00}, kBegin, {0x00, 0x00, 0x00, 0x40}, kEnd})},
    {"AnimSettings", [](TZQSWriter& w) { w.AnimSettings(100, 1, 2, 3); },
     Cat({{0x1A, 0x00, 0x00, 0x00}, kBegin, {0x64, 0x00, 0x00, 0x00}, kEnd,
          {0x1B, 0x00, 0x00, 0x00}, kBegin, {0x01, 0x00, 0x00, 0x00}, kEnd,
          {0x1C, 0x00, 0x00, 0x00}, kBegin, {0x02, 0x00, 0x00, 0x00}, kEnd,
          {0x1D, 0x00, 0x00, 0x00}, kBegin, {0x03, 0x00, 0x00, 0x00}, kEnd})},
    {"AnimatePivotAndParams",
     [](TZQSWriter& w) {
       // No enclosing object is opened here: the writer puts out property blocks wherever it is
       // called, so placing them inside an object is up to the caller.
       w.AnimatePivot(1);
       w.AnimParams(7);
     },
     Cat({{0x1E, 0x00, 0x00, 0x00}, kBegin, {0x01, 0x00, 0x00, 0x00}, kEnd,
          {0x36, 0x00, 0x00, 0x00}, kBegin, {0x07, 0x00, 0x00, 0x00}, kEnd})},
    {"ObjectEvent", [](TZQSWriter& w) { w.ObjectEvent({"", "T", "", "J", "3"}); },
     Cat({{0x21, 0x00, 0x00, 0x00}, kBegin, {0x7C, 0x54, 0x7C, 0x7C, 0x4A, 0x7C, 0x33, 0x7C}, Zeros(4), kEnd})},
    {"AnimKeyElevenFields",
     [](TZQSWriter& w) {
       TZQSAnimKey key;
       key.Frame = 25;
       // The 5 lands in m[12], the first element of the fourth row. Written by columns, it becomes
       // the fourth float of the matrix, after 1, 0, 0.
       key.Delta = WithTranslation(IdentityMatrix(), 5, 0, 0);
       // Four different values, so a swapped pair would show in field 4.
       key.Params[0] = 1;
       key.Params[1] = 2;
       key.Params[2] = 3;
       key.Params[3] = 4;
       key.MatNameKey = 0;
       key.MatName = "m";
       // Fields 5 and 6 are not set above and come out as identity matrices, while the dropped
       // fields still take their full space as zeros or an empty string. Leaving one out would
       // shift all that follows it.
       w.AnimKey(key);
     },
     Cat({{0x7E, 0x00, 0x00, 0x00}, kBegin,
          {0x19, 0x00, 0x00, 0x00},                                          // 1 frame
          {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xA0, 0x40,  // 2 delta: column 0
           0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
           0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,
           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F},
          Zeros(64),                                                         // 3 dropped matrix
          TBytes(kOneToSixteen.begin(), kOneToSixteen.begin() + 16),         // 4 params
          kIdentityOnFile, kIdentityOnFile,                                  // 5, 6
          {0x00, 0x00, 0x00, 0x00},                                          // 7 key index
          {0x6D, 0x7C},                                                      // 8 MatName
          {0x7C},                                                            // 9 dropped string
          Zeros(16), Zeros(64),                                              // 10, 11 dropped
          kEnd})},
    {"MaterialEightLayers",
     [](TZQSWriter& w) {
       TZQSMaterial material;
       material.Id = "m";
       // Fills the first of eight layer slots. The other seven are still written, each as an empty
       // name and 48 zero bytes, 49 bytes in all.
       material.TextureFile = "t.bmp";
       // Counts 1 to 16 so that the four color groups differ and any change of order shows;
       // element 16 follows them as the shininess.
       for (int i = 0; i < 16; ++i) material.Colors[i] = static_cast<float>(i + 1);
       material.Colors[16] = 0.5f;
       w.Material(material);
     },
     Cat({{0x7C, 0x00, 0x00, 0x00}, kBegin, {0x6D, 0x7C},
          {0x74, 0x2E, 0x62, 0x6D, 0x70, 0x7C}, Zeros(48),  // first layer: name, 10 ints, 2 floats
          {0x7C}, Zeros(48), {0x7C}, Zeros(48), {0x7C}, Zeros(48), {0x7C}, Zeros(48),
          {0x7C}, Zeros(48), {0x7C}, Zeros(48), {0x7C}, Zeros(48),
          kOneToSixteen, {0x00, 0x00, 0x00, 0x3F},  // diffuse .. emission, shininess
          kEnd})},
    {"TextureWithEmbeddedCopy", [](TZQSWriter& w) { w.Texture("t.bmp", {0xAA}); },
     Cat({{0x7B, 0x00, 0x00, 0x00}, kBegin, {0x74, 0x2E, 0x62, 0x6D, 0x70, 0x7C},
          {0x74, 0x2E, 0x62, 0x6D, 0x70, 0x7C, 0x01, 0x00, 0x00, 0x00, 0xAA}, kEnd})},
    {"OctreeWithOneNode",
     [](TZQSWriter& w) {
       // The octree block opens with tag 0x7B, the same as the texture block in the case before;
       // the two differ in what follows the begin marker.
       TZQSOctree octree;
       TZQSOctreeMaterial material;
       material.Id = "m";
       // The sixteen colors before it stay zero, hence 64 zero bytes and then 2.0 as 00 00 00 40.
       // In this record the texture name comes after the colors, not before them as in the
       // material block.
       material.Colors[16] = 2.0f;
       material.TextureFile = "t.bmp";
       octree.Materials.push_back(material);
       octree.Vertices.push_back({1, 2, 3, 0.25f, 0.75f});
       // 70000 is 0x11170, stored as 70 11 01 00; an index cut to 16 bits would lose the 01. The
       // list's ID precedes its count here, the reverse of an object's index list.
       octree.Root.Lists.push_back({"m", {0, 1, 70000}});
       // Six different values, so swapped corners or axes would show.
       octree.Root.BoxMin = {1, 2, 3};
       octree.Root.BoxMax = {4, 5, 6};
       w.Octree(octree);
     },
     Cat({{0x7B, 0x00, 0x00, 0x00}, kBegin,
          {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // header 0, 255
          {0x01, 0x00, 0x00, 0x00},                          // one material
          {0x01, 0x00, 0x00, 0x00}, {0x6D, 0x7C}, Zeros(64), {0x00, 0x00, 0x00, 0x40},
          {0x74, 0x2E, 0x62, 0x6D, 0x70, 0x7C}, {0xFF, 0x00, 0x00, 0x00},
          {0x01, 0x00, 0x00, 0x00}, kVertexRecord,           // one vertex
          {0x02, 0x00, 0x00, 0x00},                          // node tag
          {0x01, 0x00, 0x00, 0x00},                          // one list: ID, count, indices
          {0x6D, 0x7C}, {0x03, 0x00, 0x00, 0x00},
          {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x70, 0x11, 0x01, 0x00},
          {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40},  // BoxMin
          {0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40},  // BoxMax
          {0xFF, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00},  // tag, no children
          kEnd})},
    {"OctreeNodeWithChildrenAndDamagedTags",
     [](TZQSWriter& w) {
       TZQSOctreeNode node;
       // Replaces the usual 255 after the box. The writer stores the tags a node holds without
       // correcting them, which lets a test build damaged files.
       node.EndTag = 7;
       // Both children keep their defaults apart from the tag set below: no lists, a zero box, end
       // tag 255 and no children, which makes 40 bytes each.
       node.Children.resize(2);
       node.Children[1].Tag = 3;
       // A node has no block markers of its own. Its child count comes last and the children
       // follow directly, in order, so the image is 3 * 40 = 120 bytes.
       w.OctreeNode(node);
     },
     Cat({{0x02, 0x00, 0x00, 0x00}, Zeros(4), Zeros(24), {0x07, 0x00, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00},
          {0x02, 0x00, 0x00, 0x00}, Zeros(4), Zeros(24), {0xFF, 0x00, 0x00, 0x00}, Zeros(4),
          {0x03, 0x00, 0x00, 0x00}, Zeros(4), Zeros(24), {0xFF, 0x00, 0x00, 0x00}, Zeros(4)})},
};

// Needs no state of its own; it exists to hand a TWriterCase to the test body through GetParam.
class ZQSWriterBytes : public ::testing::TestWithParam<TWriterCase> {};

TEST_P(ZQSWriterBytes, MatchesTheFormatTables) {
  // A new writer for each case, and it must start out empty: IntNegative, for one, expects four
  // bytes and no header before them.
  TZQSWriter writer;
  GetParam().Write(writer);
  // Vector equality compares the sizes too, so missing or surplus bytes at the end fail as well as
  // wrong ones.
  EXPECT_EQ(writer.Data(), GetParam().Expected);
}

// The lambda names each test after its case instead of by index, giving for example
// Layouts/ZQSWriterBytes.MatchesTheFormatTables/IntMarker.
INSTANTIATE_TEST_SUITE_P(Layouts, ZQSWriterBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TWriterCase>& info) { return std::string(info.param.Name); });

TEST(ZQSWriterSave, WritesTheImageAndReportsAnUnwritablePath) {
  TZQSWriter writer;
  // Gives the file something to hold: a single block of 16 bytes, made of tag, begin marker,
  // number and end marker.
  writer.Version(5030);
  const TTempDir folder;
  // A reference into folder, which must therefore outlive it.
  const std::filesystem::path& dir = folder.Path;
  const std::filesystem::path path = dir / "scene.zqs";
  // Stops the test on failure, since the comparison below would have no file to read.
  ASSERT_TRUE(writer.Save(path.string()));
  // Binary mode keeps the bytes as they are; text mode may translate line ends on Windows.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const TBytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, writer.Data());
  // The folder "missing" was never made, and Save is expected to return false rather than create
  // it or throw.
  EXPECT_FALSE(writer.Save((dir / "missing" / "scene.zqs").string()));
}

}  // namespace
