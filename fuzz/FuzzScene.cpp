// The scene and octree targets' one-input functions, the start state every
// target loads from, and the texture files a fuzzed scene may name.
#include "FuzzInputs.h"
#include "FuzzScene.h"

#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "PictureFiles.h"
#include "Platform/Platform.h"

#include <span>
#include <vector>

namespace {

// Least significant byte first; it overwrites four existing bytes and never grows the buffer.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 24-bit BMP of width x height whose rows are there when rows is true.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, bool rows) {
  const uint32_t stride = (width * 3 + 3) & ~3u;
  // For 4 x 4 with rows this is 54 + 12 * 4 = 102 bytes; for 64 x 64 without rows it stays at 54,
  // so the file ends where its pixels should begin.
  std::vector<uint8_t> out(54 + (rows ? stride * height : 0), 0x55);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 6, 0);
  // Pixels start at 54, after the 14-byte file header and the 40-byte info header whose size goes
  // in next.
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, width);
  Put32(out, 22, height);
  Put32(out, 26, 1 | 24 << 16);  // planes, bits
  for (size_t at = 30; at < 54; at += 4) Put32(out, at, 0);
  return out;
}

}  // namespace

namespace {

// From the start state, boxes answered silently, textures from textures
// (the fuzz set when null).
TSceneLoadOptions FuzzLoadOptions(const TTextureFileSet* textures) {
  TSceneLoadOptions options;
  options.FromStartState = true;
  options.MessageBoxes = [](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; };
  options.TextureFiles = textures != nullptr ? textures : &FuzzTextureFiles();
  return options;
}

}  // namespace

void FuzzStartState() { LoadScene(TSceneSource::Empty(), FuzzLoadOptions(nullptr)); }

void FuzzLoadScene(std::span<const uint8_t> bytes, const TTextureFileSet* textures, const char* name) {
  LoadScene(TSceneSource::Bytes(bytes, name), FuzzLoadOptions(textures));
}

void FuzzSceneInput(const uint8_t* data, size_t size) {
  FuzzLoadScene(std::span<const uint8_t>(data, size), nullptr, "fuzz/scene.zqs");
}

void FuzzOctreeInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> scene;
  static size_t prefix = 0;
  if (prefix == 0) {
    TZQSWriter writer;
    writer.Version(5030);
    writer.Int(BT_OCTREE);
    writer.Int(kBlockBegin);
    scene = writer.Data();
    prefix = scene.size();
  }
  scene.resize(prefix);
  scene.insert(scene.end(), data, data + size);
  // The same body once more as an extra octree, read when the first one
  // left the stream in step.
  for (int32_t word : {static_cast<int32_t>(BT_EXTRAOCTREE), kBlockBegin})
    for (int i = 0; i < 4; ++i) scene.push_back(static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * i)));
  scene.insert(scene.end(), data, data + size);
  FuzzLoadScene(scene, nullptr, "fuzz/scene.zqs");
}

// The set is built once and lives until the program ends, so FuzzStartState can install its
// address for every input.
const TTextureFileSet& FuzzTextureFiles() {
  static const TTextureFileSet files = [] {
    TTextureFileSet set;
    TImage picture(8, 8);
    for (int i = 0; i < 64; ++i) picture.Set(i % 8, i / 8, 0.2f, 0.4f, 0.6f);
    std::vector<uint8_t> jpeg = EncodeJpeg(picture, 75);
    set["fuzz/t.jpg"] = jpeg;
    // The same JPEG bytes under another extension, so the name and the content disagree.
    set["fuzz/t.gif"] = jpeg;
    set["fuzz/t.bmp"] = Bmp(4, 4, true);
    set["fuzz/bad.jpg"] = {'n', 'o', ' ', 'j', 'p', 'e', 'g'};
    set["fuzz/cut.bmp"] = Bmp(64, 64, false);
    set["fuzz/huge.bmp"] = Bmp(40000, 40000, false);
    set["fuzz/t.png"] = {1, 2, 3};
    // The frame header's sides, big-endian after FF C0, length, precision.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
      if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
        jpeg[at + 5] = jpeg[at + 7] = 0x68;  // 26,800 a side
        jpeg[at + 6] = jpeg[at + 8] = 0xB0;
        break;
      }
    }
    set["fuzz/huge.jpg"] = jpeg;
    return set;
  }();
  return files;
}
