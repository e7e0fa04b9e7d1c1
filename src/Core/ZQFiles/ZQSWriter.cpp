#include "Core/ZQFiles/ZQSWriter.h"

#include "Core/Stream/DataFile.h"
#include "Core/ZQFiles/SettingsText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

// ---- Encodings ----------------------------------------------------------------

namespace {

// The floats' bits, little-endian, one after another.
void PutFloats(const float* values, size_t count, uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, values, count * sizeof(float));
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(bits >> (8 * k));
  }
}

// The value's bytes, little-endian.
uint8_t* PutInt(int32_t value, uint8_t* out) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) *out++ = static_cast<uint8_t>(bits >> (8 * k));
  return out;
}

// The row-major matrix column by column, as the file holds it.
uint8_t* PutMatrix(const TMatrix& m, uint8_t* out) {
  float columns[16];
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) columns[4 * column + row] = m[4 * row + column];
  PutFloats(columns, 16, out);
  return out + sizeof columns;
}

}  // namespace

void TZQSWriter::Byte(uint8_t value) { Out.push_back(value); }

void TZQSWriter::Grow(size_t bytes) {
  // Geometric, so that many small reservations stay linear.
  const size_t needed = Out.size() + bytes;
  // With 900 bytes used of a capacity of 1000, asking for 200 more gives needed = 1100 and
  // reserves 2000. Reserving exactly 1100 would copy the whole image again at nearly every later
  // request.
  if (needed > Out.capacity()) Out.reserve(std::max(needed, 2 * Out.capacity()));
}

void TZQSWriter::Int(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  // Shifting the unsigned value fixes the byte order whatever the host uses: kBlockBegin,
  // 0x01EFCDAB, is stored as AB CD EF 01.
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                            static_cast<uint8_t>(bits >> 24)};
  Out.insert(Out.end(), bytes, bytes + 4);
}

void TZQSWriter::Ints(const std::vector<int32_t>& values) {
  // In one step: an octree's lists hold millions of indices.
  const size_t at = Out.size();
  Grow(values.size() * 4);
  Out.resize(at + values.size() * 4);
  uint8_t* bytes = Out.data() + at;
  for (int32_t value : values) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) *bytes++ = static_cast<uint8_t>(bits >> (8 * k));
  }
}

void TZQSWriter::Float(float value) {
  int32_t bits = 0;
  // Copies the bit pattern rather than converting the number, so 1.0f becomes 0x3F800000 and is
  // stored as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  Int(bits);
}

void TZQSWriter::Vector(const TVector3& v) {
  Float(v.x);
  Float(v.y);
  Float(v.z);
}

void TZQSWriter::Matrix(const TMatrix& m) {
  // One insert for its 64 bytes, as an animation writes thousands of
  // matrices.
  uint8_t bytes[64];
  PutMatrix(m, bytes);
  Out.insert(Out.end(), bytes, bytes + sizeof bytes);
}

void TZQSWriter::Color(const float rgba[4]) {
  for (int i = 0; i < 4; ++i) Float(rgba[i]);
}

void TZQSWriter::MaterialColors(const float colors[17]) {
  for (int i = 0; i < 17; ++i) Float(colors[i]);
}

// The text has neither a length nor an escape, so a "|" inside it cannot be told apart from the
// end mark.
void TZQSWriter::String(const std::string& text) {
  Raw(text.data(), text.size());
  Byte('|');
}

void TZQSWriter::Raw(const void* data, size_t bytes) {
  const auto* first = static_cast<const uint8_t*>(data);
  // An empty vector may give a null pointer, so zero bytes append nothing. The data must not lie
  // inside Out itself, because the insert can move that buffer.
  if (bytes > 0) Out.insert(Out.end(), first, first + bytes);
}

void TZQSWriter::MemoryFile(const std::string& name, const std::vector<uint8_t>& data) {
  String(name);
  Int(static_cast<int32_t>(data.size()));
  Raw(data.data(), data.size());
}

void TZQSWriter::Vertex(const TZQSVertex& v) {
  // 22 floats: position, normal, u, v, fourteen unused.
  float record[22] = {};
  record[0] = v.x;
  record[1] = v.y;
  record[2] = v.z;
  record[kVertexRecordNormalOffset] = v.nx;
  record[kVertexRecordNormalOffset + 1] = v.ny;
  record[kVertexRecordNormalOffset + 2] = v.nz;
  record[6] = v.u;
  record[7] = v.v;
  // One insert for the whole record: scenes of a million triangles write
  // hundreds of thousands of them.
  uint8_t bytes[sizeof record];
  PutFloats(record, 22, bytes);
  Out.insert(Out.end(), bytes, bytes + sizeof bytes);
}

// ---- Framing ------------------------------------------------------------------

void TZQSWriter::BeginBlock(int32_t id) {
  Int(id);
  Int(kBlockBegin);
}

void TZQSWriter::EndBlock() { Int(kBlockEnd); }

void TZQSWriter::IntBlock(int32_t id, int32_t value) {
  BeginBlock(id);
  Int(value);
  EndBlock();
}

void TZQSWriter::FloatBlock(int32_t id, float value) {
  BeginBlock(id);
  Float(value);
  EndBlock();
}

void TZQSWriter::StringBlock(int32_t id, const std::string& text) {
  BeginBlock(id);
  String(text);
  EndBlock();
}

void TZQSWriter::MatrixBlock(int32_t id, const TMatrix& m) {
  BeginBlock(id);
  Matrix(m);
  EndBlock();
}

// ---- Top-level blocks ---------------------------------------------------------

void TZQSWriter::Version(int32_t version) { IntBlock(BT_VERSION, version); }

void TZQSWriter::StartCamera(const std::string& id) { StringBlock(BT_STARTCAMERA, id); }

bool TZQSWriter::SceneSettings(const TSceneSettings& settings) {
  std::vector<std::string> texts;
  for (const auto& [key, value] : SettingsEntries(settings)) {
    texts.push_back(EncodeSettingsText(key) + "=" + EncodeSettingsText(value));
    if (texts.back().size() > static_cast<size_t>(kMaxReadStringLength)) return false;
  }
  BeginBlock(BT_SCENESETTINGS);
  String(std::to_string(texts.size()));
  for (const std::string& text : texts) String(text);
  EndBlock();
  return true;
}

void TZQSWriter::EventRecord(const TZQSEvent& event) {
  String(event.Label);
  String(event.Trigger);
  String(event.Source);
  String(event.Job);
  String(event.Target);
  Int(0);  // read and dropped by the loader
}

void TZQSWriter::SceneEvent(const TZQSEvent& event) {
  BeginBlock(BT_EVENT);
  EventRecord(event);
  EndBlock();
}

void TZQSWriter::OctreeNode(const TZQSOctreeNode& node) {
  Int(node.Tag);
  Int(static_cast<int32_t>(node.Lists.size()));
  for (const TZQSOctreeList& list : node.Lists) {
    // Material ID first, then the count: the reverse of an object's list.
    String(list.MaterialId);
    Int(static_cast<int32_t>(list.Indices.size()));
    Ints(list.Indices);
  }
  const size_t boxMin = Out.size();
  Vector(node.BoxMin);
  NoteFloats(boxMin, -1);
  const size_t boxMax = Out.size();
  Vector(node.BoxMax);
  NoteFloats(boxMax, 1);
  Int(node.EndTag);
  Int(static_cast<int32_t>(node.Children.size()));
  for (const TZQSOctreeNode& child : node.Children) OctreeNode(child);
}

void TZQSWriter::OctreeSection(const TZQSOctree& octree) {
  Int(kOctreeHeaderTag);
  Int(kOctreeEndTag);
  Int(static_cast<int32_t>(octree.Materials.size()));
  for (const TZQSOctreeMaterial& material : octree.Materials) {
    Int(kOctreeMaterialTag);
    String(material.Id);
    const size_t colors = Out.size();
    MaterialColors(material.Colors);
    NoteFloats(colors, 0);
    String(material.TextureFile);
    Int(kOctreeEndTag);
  }
  Int(static_cast<int32_t>(octree.Vertices.size()));
  Grow(octree.Vertices.size() * kVertexRecordBytes);
  const size_t vertices = Out.size();
  for (const TZQSVertex& v : octree.Vertices) Vertex(v);
  NoteFloats(vertices, 0);
  OctreeNode(octree.Root);
}

void TZQSWriter::NoteFloats(size_t start, int direction) {
  if (FloatRuns != nullptr && Out.size() > start) FloatRuns->push_back({start, Out.size() - start, direction});
}

namespace {

constexpr uint8_t kBeginBytes[4] = {0xAB, 0xCD, 0xEF, 0x01};
constexpr uint8_t kEndBytes[4] = {0x10, 0xFE, 0xDC, 0xBA};

bool IsMarkerAt(const std::vector<uint8_t>& bytes, size_t at) {
  return std::memcmp(&bytes[at], kBeginBytes, 4) == 0 || std::memcmp(&bytes[at], kEndBytes, 4) == 0;
}

// Moves the float at bytes[at] by one unit of its byte `place` in the given
// direction (or the one that keeps it finite); false when it would leave
// the finite floats.
bool MoveFloat(std::vector<uint8_t>& bytes, size_t at, int place, int direction) {
  uint32_t bits = 0;
  std::memcpy(&bits, &bytes[at], 4);
  const uint32_t step = 1u << (8 * place);
  const bool negative = (bits & 0x80000000u) != 0;
  const uint32_t magnitude = bits & 0x7FFFFFFFu;
  // Moving up is a larger magnitude for a positive float, a smaller one for
  // a negative float.
  bool grow = direction == 0 || (direction > 0) != negative;
  if (direction == 0 && magnitude + step >= 0x7F800000u) grow = false;
  uint32_t moved = 0;
  if (grow) {
    if (magnitude + step >= 0x7F800000u) return false;
    moved = (bits & 0x80000000u) | (magnitude + step);
  } else if (magnitude >= step) {
    moved = (bits & 0x80000000u) | (magnitude - step);
  } else {
    // Past zero: the same small step on the other side.
    moved = ((bits & 0x80000000u) ^ 0x80000000u) | (step - magnitude);
  }
  std::memcpy(&bytes[at], &moved, 4);
  return true;
}

}  // namespace

bool TZQSWriter::ExtraOctree(const TZQSOctree& octree) {
  // The section is written in place and its payload scanned there; a block
  // that cannot be made free of markers is taken back whole.
  const size_t blockStart = Out.size();
  BeginBlock(BT_EXTRAOCTREE);
  const size_t payload = Out.size();
  std::vector<TFloatRun> runs;
  FloatRuns = &runs;
  OctreeSection(octree);
  FloatRuns = nullptr;
  std::vector<uint8_t>& bytes = Out;
  // Runs stand in writing order, so the run of a byte is found by search.
  auto runOf = [&runs](size_t at) -> const TFloatRun* {
    auto after = std::upper_bound(runs.begin(), runs.end(), at, [](size_t a, const TFloatRun& r) { return a < r.Start; });
    if (after == runs.begin()) return nullptr;
    const TFloatRun& run = *(after - 1);
    return at < run.Start + run.Bytes ? &run : nullptr;
  };
  // Every move changes a byte of the window, and a float only ever moves one
  // way, so the moves end; the bound guards the loop all the same.
  size_t moves = 0;
  size_t at = payload;
  // A window can be a marker only where a marker's first byte stands: the
  // next of each is found by memchr, and kept while the scan stands between
  // where it was searched from and where it was found (a move clears both).
  struct TNext {
    uint8_t Value;
    size_t From = SIZE_MAX, Found = 0;
  };
  TNext begins{kBeginBytes[0]}, ends{kEndBytes[0]};
  const auto firstFrom = [&bytes](TNext& next, size_t from) {
    if (next.From <= from && from <= next.Found) return next.Found;
    const size_t windows = bytes.size() - 3;  // the last window starts before this
    const void* found = std::memchr(bytes.data() + from, next.Value, windows - from);
    next.From = from;
    next.Found = found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data()) : bytes.size();
    return next.Found;
  };
  while (at + 4 <= bytes.size()) {
    at = std::min(firstFrom(begins, at), firstFrom(ends, at));
    if (at + 4 > bytes.size()) break;
    if (!IsMarkerAt(bytes, at)) {
      ++at;
      continue;
    }
    // The float whose lowest byte in the window is its lowest of all.
    size_t floatAt = 0;
    int place = 4;
    int direction = 0;
    for (size_t byte = at; byte < at + 4; ++byte) {
      const TFloatRun* run = runOf(byte);
      if (run == nullptr) continue;
      const int bytePlace = static_cast<int>((byte - run->Start) % 4);
      if (bytePlace < place) {
        place = bytePlace;
        floatAt = byte - static_cast<size_t>(bytePlace);
        direction = run->Direction;
      }
    }
    // The highest byte holds the sign and most of the exponent.
    if (place > 2 || ++moves > bytes.size() || !MoveFloat(bytes, floatAt, place, direction)) {
      Out.resize(blockStart);
      return false;
    }
    // The move may have made a marker of a window that starts before it.
    at = std::max(payload, floatAt >= 3 ? floatAt - 3 : 0);
    begins.From = ends.From = SIZE_MAX;
  }
  EndBlock();
  return true;
}

void TZQSWriter::Octree(const TZQSOctree& octree) {
  BeginBlock(BT_OCTREE);
  OctreeSection(octree);
  EndBlock();
}

// ---- Object blocks ------------------------------------------------------------

void TZQSWriter::BeginObject() { BeginBlock(BT_OBJECT); }

void TZQSWriter::EndObject() { EndBlock(); }

// Opens two blocks, giving 56, begin, 59, begin. EndChild must therefore write two end markers,
// the inner one for the object and the outer one for the child block.
void TZQSWriter::BeginChild() {
  BeginBlock(BT_OBCHILD);
  BeginObject();
}

void TZQSWriter::EndChild() {
  EndObject();
  EndBlock();
}

void TZQSWriter::ObjectId(const std::string& id) { StringBlock(BT_OBSTRID, id); }

void TZQSWriter::ObjectType(int32_t type) { IntBlock(BT_OBTYPE, type); }

void TZQSWriter::ObjectMatrix(const TMatrix& m) { MatrixBlock(BT_OBMATRIX, m); }

void TZQSWriter::FileName(const std::string& name) { StringBlock(BT_OBFILENAME, name); }

void TZQSWriter::Vertices(const std::vector<TZQSVertex>& vertices) {
  BeginBlock(BT_OBVERTEXBUFFER);
  Int(static_cast<int32_t>(vertices.size()));
  Grow(vertices.size() * kVertexRecordBytes);
  for (const TZQSVertex& v : vertices) Vertex(v);
  EndBlock();
}

// The count is the number of indices, not of triangles, and it stands before the material ID.
void TZQSWriter::IndexList(const std::string& materialId, const std::vector<int32_t>& indices) {
  BeginBlock(BT_OBINDEXBUFFER);
  Int(static_cast<int32_t>(indices.size()));
  String(materialId);
  Grow(indices.size() * 4);
  for (int32_t index : indices) Int(index);
  EndBlock();
}

void TZQSWriter::ProjMatrix(const TMatrix& m) { MatrixBlock(BT_CAMPROJMATRIX, m); }

void TZQSWriter::FileIndex(const std::string& objectId) { StringBlock(BT_OBFILEINDEX, objectId); }

void TZQSWriter::Parent(const std::string& parentId) { StringBlock(BT_OBPARENT, parentId); }

void TZQSWriter::LightValues(float falloff, float theta, float phi) {
  FloatBlock(BT_LIFALLOFF, falloff);
  FloatBlock(BT_LITHETA, theta);
  FloatBlock(BT_LIPHI, phi);
}

void TZQSWriter::AnimSettings(int32_t numFrames, int32_t curFrame, int32_t animWS, int32_t repeating) {
  IntBlock(BT_ANIMNUMFRAMES, numFrames);
  IntBlock(BT_ANIMCURFRAME, curFrame);
  IntBlock(BT_ANIMWS, animWS);
  IntBlock(BT_ANIMREPEATING, repeating);
}

void TZQSWriter::AnimatePivot(int32_t value) { IntBlock(BT_ANIMATEPIVOT, value); }

void TZQSWriter::AnimParams(int32_t value) { IntBlock(BT_ANIMPARAMS, value); }

void TZQSWriter::AnimKey(const TZQSAnimKey& key) {
  // Written in one step: an animation writes thousands of keys.
  static const TMatrix kZero;
  const size_t bytes = 8 + 4 + 64 + 64 + sizeof key.Params + 64 + 64 + 4 + key.MatName.size() + 1 + 1 + 16 + 64 + 4;
  const size_t at = Out.size();
  Grow(bytes);
  Out.resize(at + bytes);
  uint8_t* out = Out.data() + at;
  out = PutInt(BT_ANIMKEYv5, out);
  out = PutInt(kBlockBegin, out);
  out = PutInt(key.Frame, out);
  out = PutMatrix(key.Delta, out);
  out = PutMatrix(kZero, out);  // read and dropped
  PutFloats(key.Params, std::size(key.Params), out);
  out += sizeof key.Params;
  out = PutMatrix(key.MatrixB, out);
  out = PutMatrix(key.MatrixC, out);
  out = PutInt(key.MatNameKey, out);
  if (!key.MatName.empty()) std::memcpy(out, key.MatName.data(), key.MatName.size());
  out += key.MatName.size();
  *out++ = '|';
  *out++ = '|';  // an empty text, read and dropped
  float zeros[4] = {};
  PutFloats(zeros, 4, out);  // read and dropped
  out += sizeof zeros;
  out = PutMatrix(kZero, out);  // read and dropped
  PutInt(kBlockEnd, out);
}

void TZQSWriter::ObjectEvent(const TZQSEvent& event) {
  BeginBlock(BT_EVENT);
  EventRecord(event);
  EndBlock();
}

void TZQSWriter::Material(const TZQSMaterial& material) {
  BeginBlock(BT_MATERIAL);
  String(material.Id);
  // No layer count is written, so all eight layers must be present. Each takes 48 bytes after its
  // name, ten ints and two floats, and the colours can only be found behind the last one.
  for (int layer = 0; layer < kMaterialLayers; ++layer) {
    // Only the first layer's name is used; the other layers stay empty.
    String(layer == 0 ? material.TextureFile : std::string());
    for (int i = 0; i < kLayerInts; ++i) Int(0);
    for (int i = 0; i < kLayerFloats; ++i) Float(0.0f);
  }
  MaterialColors(material.Colors);
  EndBlock();
}

void TZQSWriter::Texture(const std::string& fileName, const std::vector<uint8_t>& embedded) {
  BeginBlock(BT_TEXTURE);
  String(fileName);
  // Writes the name a second time, then the byte count and the bytes. Without embedded data the
  // count is 0 and no bytes follow.
  MemoryFile(fileName, embedded);
  EndBlock();
}

// ---- Output -------------------------------------------------------------------

bool TZQSWriter::Save(const std::string& path) const {
  // Binary mode keeps Windows from turning each 0A byte into 0D 0A. Opening also empties an
  // existing file, so a write that fails later does not leave the old contents.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t written = Out.empty() ? 0 : std::fwrite(Out.data(), 1, Out.size(), file);
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
  // The file is closed before the count is compared, so a short write does not leak the handle. An
  // empty image leaves an empty file and counts as success.
  const bool closed = std::fclose(file) == 0;
  return closed && written == Out.size();
}
