/*
 * Turns one byte string into one run of the scene loader, the model import, the export or a
 * picture decoder, and traps when a result contradicts itself. Scene inputs pass through
 * LoadScene, which calls StartState first so that nothing from the previous input carries over.
 * The import also calls StartState on its own, because it converts the model before any scene is
 * loaded. The export takes its scene from the global state the load leaves behind. Decode works on
 * local objects and needs no start state.
 */
#include "FuzzInputs.h"

#include "Core/Pictures/Pictures.h"
#include "Core/ZQFiles/SceneSetup.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "ModelImport.h"
#include "PictureFiles.h"
#include "Platform/Platform.h"
#include "SceneExport.h"

#include <iterator>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace {

// Writes the lowest byte first, as BMP headers need: 54 becomes 36 00 00 00 in hex. The buffer
// must already reach at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 24-bit BMP of width x height whose rows are there when rows is true.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, bool rows) {
  // Rows of a BMP are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
  // 16, while a width of 4 needs no padding at 12.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  // Without rows only the 54 header bytes exist, though the header still claims the full width and
  // height. With rows, 0x55 is the value of every pixel byte.
  std::vector<uint8_t> out(54 + (rows ? stride * height : 0), 0x55);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 6, 0);
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, width);
  Put32(out, 22, height);
  // The shift binds before the or, so two 16-bit fields are written at once: 1 in the low half and
  // 24 in the high half.
  Put32(out, 26, 1 | 24 << 16);  // planes, bits
  // Clears the rest of the header, which would otherwise keep the 0x55 fill; the zero at 30 means
  // uncompressed.
  for (size_t at = 30; at < 54; at += 4) Put32(out, at, 0);
  return out;
}

// The reset comes first, so that the hook and the texture files are installed on top of the fresh
// state.
void StartState() {
  ResetGlobalState();
  Platform::SetMessageBoxHook([](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; });
  UseTextureFiles(&FuzzTextureFiles());
}

// Loads the scene from the start state; its textures stay installed until
// the next start.
void LoadScene(std::span<const uint8_t> bytes, const TTextureFileSet* textures = nullptr,
               const char* name = "fuzz/scene.zqs") {
  StartState();
  // Has to follow StartState, which installs the fuzz texture files and would replace this set.
  if (textures != nullptr) UseTextureFiles(textures);
  PrepareSceneLoad();
  SceneLoader.LoadSceneBytes(bytes, name);
}

using TDecode = Pictures::TDecodeResult (*)(const uint8_t*, size_t, const Pictures::TPictureLimits&,
                                            Pictures::TPicture&, std::string&);

void Decode(TDecode decode, const uint8_t* data, size_t size) {
  Pictures::TPictureLimits limits;
  limits.MaxBytes = 4u << 20;
  Pictures::TPicture picture;
  std::string error;
  const Pictures::TDecodeResult result = decode(data, size, limits, picture, error);
  // A picture that decodes holds exactly its rows; a refused one nothing,
  // and says why.
  if (result == Pictures::TDecodeResult::Ok) {
    // The sides are widened to size_t before they are multiplied, so large ones cannot overflow
    // int; 8 x 8 must give 192 bytes.
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 3) {
      __builtin_trap();
    }
  } else if (!picture.Rgb.empty() || error.empty()) {
    __builtin_trap();
  }
}

}  // namespace

void FuzzSceneInput(const uint8_t* data, size_t size) { LoadScene(std::span<const uint8_t>(data, size)); }

void FuzzOctreeInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> scene;
  static size_t prefix = 0;
  // The prefix is written on the first call only; a prefix of zero means it is not built yet.
  if (prefix == 0) {
    TZQSWriter writer;
    writer.Version(5030);
    writer.Int(BT_OCTREE);
    writer.Int(kBlockBegin);
    scene = writer.Data();
    prefix = scene.size();
  }
  // Cuts off the previous input's bytes and keeps the prefix, so each input follows the same
  // opening bytes.
  scene.resize(prefix);
  scene.insert(scene.end(), data, data + size);
  LoadScene(scene);
}

const char* const kImportFormats[14] = {"obj", "ply", "stl", "off", "gltf", "glb", "3ds",
                                        "dae", "x",   "ase", "md2", "ms3d", "ac",  "fbx"};

void FuzzImportInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  TImportOptions options;
  options.MaxTexture = 64;
  TImportResult result;
  std::string error;
  StartState();
  // The first byte selects the format modulo 14, so any value is valid: 20 gives index 6, "3ds".
  if (!ImportModelMemory(data + 1, size - 1, kImportFormats[data[0] % std::size(kImportFormats)], options, result, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return;
  }
  TTextureFileSet textures;
  // The "import/" prefix matches the folder of the scene name passed to LoadScene below.
  for (const TImportedFile& texture : result.Textures) textures["import/" + texture.Name] = texture.Bytes;
  LoadScene(result.Scene, &textures, "import/scene.zqs");
  UseTextureFiles(nullptr);
}

void FuzzExportInput(const uint8_t* data, size_t size) {
  LoadScene(std::span<const uint8_t>(data, size));
  const std::pair<Export::TFormat, const char*> formats[] = {
      {Export::TFormat::Gltf, "out.gltf"}, {Export::TFormat::Glb, "out.glb"}, {Export::TFormat::Obj, "out.obj"}};
  for (const auto& [format, name] : formats) {
    std::vector<Export::TOutputFile> files;
    Export::TExportCounts counts;
    std::vector<std::string> notes;
    std::string error;
    // Long tracks cost a playback step a frame, which the sanitizers make
    // slow; the budget's logic is what is fuzzed here, not its size.
    Export::TOptions options;
    options.MaxBakedFrames = 2000;
    const bool made = Export::ExportScene(format, name, options, files, counts, notes, error);
    // On success the first file must bear the requested name; on failure there must be an error
    // text.
    if (made ? files.empty() || files[0].Name != name : error.empty()) __builtin_trap();
  }
}

void FuzzJpegInput(const uint8_t* data, size_t size) { Decode(Pictures::DecodeJpeg, data, size); }
void FuzzBmpInput(const uint8_t* data, size_t size) { Decode(Pictures::DecodeBmp, data, size); }

const TTextureFileSet& FuzzTextureFiles() {
  static const TTextureFileSet files = [] {
    TTextureFileSet set;
    TImage picture(8, 8);
    for (int i = 0; i < 64; ++i) picture.Set(i % 8, i / 8, 0.2f, 0.4f, 0.6f);
    std::vector<uint8_t> jpeg = EncodeJpeg(picture, 75);
    set["fuzz/t.jpg"] = jpeg;
    set["fuzz/t.gif"] = jpeg;
    set["fuzz/t.bmp"] = Bmp(4, 4, true);
    set["fuzz/bad.jpg"] = {'n', 'o', ' ', 'j', 'p', 'e', 'g'};
    set["fuzz/cut.bmp"] = Bmp(64, 64, false);
    // Claims 4.8 billion bytes of rows in a 54-byte file. It relies on rows being false, as stride
    // * height would not fit in 32 bits.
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
    // The loop changed jpeg only after t.jpg and t.gif had taken their copies, so those keep the
    // true 8 x 8 sides.
    set["fuzz/huge.jpg"] = jpeg;
    return set;
  }();
  return files;
}
