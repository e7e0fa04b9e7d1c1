// Writes the seed corpora of the fuzz targets into DIR/<target>/: small
// scenes from the project's own writer (every block kind the loader reads,
// with and without an octree, naming the in-memory textures), octree
// section bodies, and JPEG and BMP files of each variant the decoders read.
//   fuzz_seeds DIR
#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "PictureFiles.h"


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// True only when every byte reached the file and the close succeeded. An empty vector skips
// fwrite, since its data pointer may be null, and still leaves an empty file.
bool Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close stands first in the condition so that it also runs after a short write. It is
  // checked because buffered bytes may fail to reach the disk only then.
  return std::fclose(file) == 0 && written;
}

// Red repeats every four columns as 0, 1/3, 2/3, 1, and green rises by row without reaching 1: a
// height of 3 gives 0, 1/3, 2/3. No randomness enters, so the picture seeds start from the same
// pixels on each run.
TImage Stripes(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.Set(x, y, (x % 4) / 3.0f, y / float(height), 0.5f);
  return image;
}

// ---- Scenes ---------------------------------------------------------------------

const std::vector<TZQSVertex> kSquare = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};

// A list finds its material by name, so "stone" and "glass" must match the entries in Materials.
// Both nodes index the one shared vertex array, which limits their indices to 0 to 3.
TZQSOctree SmallOctree() {
  TZQSOctree octree;
  octree.Materials.push_back({"stone", {1, 1, 1, 1}, "t.bmp"});
  octree.Materials.push_back({"glass", {0.5f, 0.5f, 0.5f, 1}, "huge.jpg"});
  octree.Vertices = kSquare;
  octree.Root.Lists.push_back({"stone", {0, 1, 2, 0, 2, 3}});
  octree.Root.BoxMin = {0, 0, 0};
  octree.Root.BoxMax = {1, 1, 1};
  TZQSOctreeNode child;
  child.Lists.push_back({"glass", {0, 1, 2}});
  child.BoxMin = {0, 0, 0};
  child.BoxMax = {0.5f, 0.5f, 0.5f};
  // The child is copied into the root here, so its lists and box have to be filled in before this
  // line.
  octree.Root.Children.push_back(child);
  return octree;
}

// The id has to be the one the scene gives to StartCamera; the scenes below pass "100" to both.
void Camera(TZQSWriter& w, const std::string& id) {
  w.BeginObject();
  w.ObjectId(id);
  w.ObjectType(OT_CAMERA);
  w.ObjectMatrix(IdentityMatrix());
  w.ProjMatrix(IdentityMatrix());
  w.EndObject();
}

// The name "m" + id ties the index list to the material written before it, and keeps materials
// apart when one scene holds several meshes.
void Mesh(TZQSWriter& w, const std::string& id, const std::string& texture) {
  w.BeginObject();
  w.ObjectId(id);
  w.ObjectType(OT_VISIBLEOBJECT);
  w.ObjectMatrix(IdentityMatrix());
  w.Material({"m" + id, texture, {1, 1, 1, 1, 0.2f, 0.2f, 0.2f, 1}});
  w.Texture(texture, {1, 2, 3});
  w.Vertices(kSquare);
  w.IndexList("m" + id, {0, 1, 2, 0, 2, 3});
  w.EndObject();
}

// The order matters outside this function: main numbers the files by position, so a scene inserted
// in the middle renames every seed after it.
std::vector<std::vector<uint8_t>> Scenes() {
  std::vector<std::vector<uint8_t>> scenes;
  {
    TZQSWriter w;  // a camera only
    w.Version(5030);
    w.StartCamera("100");
    Camera(w, "100");
    scenes.push_back(w.Data());
  }
  {
    TZQSWriter w;  // the settings block, vertices with normals, an octree with them
    w.Version(5030);
    TSceneSettings settings;
    settings.VertexNormals = true;
    settings.FieldOfView = 60.0f;
    settings.Extra = {{"Sky", "blue|%"}};
    w.SceneSettings(settings);
    w.StartCamera("100");
    Camera(w, "100");
    std::vector<TZQSVertex> lit = kSquare;
    // Normals go into a copy, as kSquare also serves the scenes without them.
    for (TZQSVertex& v : lit) v.nz = -1.0f;
    w.BeginObject();
    w.ObjectId("200");
    w.ObjectType(OT_VISIBLEOBJECT);
    w.Vertices(lit);
    w.IndexList("none", {0, 1, 2, 0, 2, 3});
    w.EndObject();
    TZQSOctree octree = SmallOctree();
    // Only the vertices are replaced. The index lists stay valid because the copy keeps the four
    // corners in their order.
    octree.Vertices = lit;
    w.Octree(octree);
    scenes.push_back(w.Data());
  }
  {
    TZQSWriter w;  // meshes naming each texture of the set
    w.Version(5030);
    w.StartCamera("100");
    Camera(w, "100");
    int id = 200;
    // The ids run from 200 to 208, one mesh a name. The last name is absent from the in-memory
    // set, which covers a texture that cannot be found.
    for (const char* texture : {"t.jpg", "t.bmp", "bad.jpg", "cut.bmp", "huge.bmp", "huge.jpg", "t.gif", "t.png", "missing.jpg"})
      Mesh(w, std::to_string(id++), texture);
    scenes.push_back(w.Data());
  }
  {
    TZQSWriter w;  // animation, events, children and a light
    w.Version(4000);
    w.StartCamera("100");
    Camera(w, "100");
    w.SceneEvent({"start", "EEXECUTE_APPSTART", "212474114", "EJOB_PLAYANIM", "212474114"});
    w.BeginObject();
    w.ObjectId("212474114");
    w.ObjectType(OT_VISIBLEOBJECT);
    w.ObjectMatrix(IdentityMatrix());
    w.Vertices(kSquare);
    w.IndexList("none", {0, 1, 2});
    w.AnimSettings(10, 0, 1, 2);
    w.AnimatePivot(1);
    w.AnimParams(1);
    TZQSAnimKey key;
    key.Frame = 0;
    w.AnimKey(key);
    // The same key object is written twice, so the second key differs from the first only in its
    // frame and texture name.
    key.Frame = 9;
    key.MatName = "t.jpg";
    w.AnimKey(key);
    // This event names object 300 before the child with that id has been written, so the seed
    // holds a forward reference.
    w.ObjectEvent({"click", "EEXECUTE_LEFTCLICK", "212474114", "EJOB_TOGGLEVISIBILITY", "300"});
    w.ObjectEvent({"end", "EEXECUTE_ANIMEND", "212474114", "EJOB_PLAYANIMREVERSED", "212474114"});
    w.BeginChild();
    w.ObjectId("300");
    w.ObjectType(OT_VISIBLEOBJECT);
    w.Parent("212474114");
    w.FileIndex("212474114");
    w.EndChild();
    w.EndObject();
    w.BeginObject();
    w.ObjectId("400");
    w.ObjectType(OT_LIGHT);
    w.LightValues(1, 0.5f, 1);
    w.EndObject();
    scenes.push_back(w.Data());
  }
  {
    TZQSWriter w;  // an octree and a camera
    w.Version(5030);
    // Here the octree comes before the camera, while in the second scene it comes last, so the
    // seeds hold both orders.
    w.Octree(SmallOctree());
    w.StartCamera("100");
    Camera(w, "100");
    scenes.push_back(w.Data());
  }
  return scenes;
}

// ---- Pictures ---------------------------------------------------------------------

// components: 1 grey, 3 RGB, 4 CMYK.
std::vector<uint8_t> Jpeg(int width, int height, int components, bool progressive, int restart, int sampling) {
  const TImage image = Stripes(width, height);
  // Each component takes the stripe colour of its place, the fourth the red.
  std::vector<uint8_t> samples;
  // Samples are interleaved pixel by pixel, width * height * components bytes in all: the 8 x 8
  // CMYK seed takes 256.
  for (int y = 0; y < height; ++y) {
    const uint8_t* rgb = image.At(0, y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) samples.push_back(rgb[3 * x + c % 3]);
  }
  TJpegOptions options;
  options.Quality = 75;
  options.FirstSampling = sampling;
  options.RestartInterval = static_cast<unsigned>(restart);
  options.Progressive = progressive;
  std::vector<uint8_t> out;
  std::string error;
  EncodeJpegSamples({width, height, components, samples.data()}, options, out, error);
  return out;
}

// Low byte first, as BMP fields are stored: 40 in 4 bytes becomes 28 00 00 00. The count must not
// exceed 4, the width of the value.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A BMP file of the 40-byte header: extra (masks, palette) and the pixel
// data as stored.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t colours,
                         const std::vector<uint8_t>& extra, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out{'B', 'M'};
  // The pixels follow 14 bytes of file header, 40 of picture header and whatever extra holds. Four
  // palette entries put them at 54 + 16 = 70.
  const uint32_t offset = 54 + static_cast<uint32_t>(extra.size());
  Put(out, offset + static_cast<uint32_t>(pixels.size()), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, static_cast<uint32_t>(width), 4);
  // A negative height keeps its two's complement bits through the cast, so -2 is stored as FE FF
  // FF FF and marks rows stored top to bottom.
  Put(out, static_cast<uint32_t>(height), 4);
  Put(out, 1, 2);
  Put(out, static_cast<uint32_t>(bits), 2);
  Put(out, compression, 4);
  Put(out, static_cast<uint32_t>(pixels.size()), 4);
  Put(out, 2835, 4);
  Put(out, 2835, 4);
  Put(out, colours, 4);
  Put(out, 0, 4);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> Gradient(size_t entries) {
  std::vector<uint8_t> palette;
  // Entry i becomes blue 3i, green 2i, red i and a zero byte, so entry 2 is 06 04 02 00. Channels
  // stay apart up to entry 85; the palettes here have at most 16 entries.
  for (size_t i = 0; i < entries; ++i) Put(palette, static_cast<uint32_t>(i * 0x010203u), 4);
  return palette;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Bmps() {
  std::vector<uint8_t> masks;
  for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) Put(masks, mask, 4);
  // Uncompressed rows are padded to 4 bytes: nine 1-bit pixels need A5 80 and two zeros. The
  // colour count must match the palette passed beside it. In rle8, 3 1 is a run of three, 0 0 ends
  // the row, and 0 3 2 1 2 0 gives three literal pixels and a pad byte. In rle4, 4 0x12 alternates
  // the two halves as 1 2 1 2. Both streams close with 0 1.
  return {
      {"rgb24.bmp", EncodeBmp(Stripes(5, 3))},
      {"top-down.bmp", Bmp(2, -2, 24, 0, 0, {}, std::vector<uint8_t>(16, 0x80))},
      {"pal8.bmp", Bmp(3, 2, 8, 0, 4, Gradient(4), {0, 1, 2, 0, 3, 2, 1, 0})},
      {"pal4.bmp", Bmp(5, 1, 4, 0, 16, Gradient(16), {0x12, 0x34, 0x50, 0})},
      {"pal1.bmp", Bmp(9, 1, 1, 0, 2, Gradient(2), {0xA5, 0x80, 0, 0})},
      {"x555.bmp", Bmp(2, 1, 16, 0, 0, {}, {0x00, 0x7C, 0x1F, 0x00})},
      {"565.bmp", Bmp(2, 1, 16, 3, 0, masks, {0xE0, 0x07, 0x1F, 0xF8})},
      {"xrgb.bmp", Bmp(1, 2, 32, 0, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0})},
      {"rle8.bmp", Bmp(4, 2, 8, 1, 3, Gradient(3), {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 1, 0, 1, 2, 0, 1})},
      {"rle4.bmp", Bmp(4, 2, 4, 2, 3, Gradient(3), {4, 0x12, 0, 0, 0, 4, 0x21, 0x12, 0, 1})},
  };
}

}  // namespace

// Returns 2 for wrong arguments, 1 when some seed could not be saved and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  // The folders must exist before the first Save, since fopen creates none. Existing ones are
  // accepted, so the tool can run again over the same DIR.
  for (const char* target : {"scene", "octree", "jpeg", "bmp"}) fs::create_directories(root / target);
  bool saved = true;
  int n = 0;
  // The &= still evaluates Save after an earlier failure, so one bad file does not stop the rest.
  for (const auto& scene : Scenes()) saved &= Save(root / "scene" / ("seed" + std::to_string(n++) + ".zqs"), scene);
  {
    TZQSWriter w;  // the section body and the closing marker, as octree_fuzz frames it
    // The version block, octree ID and opening marker are left out because FuzzOctreeInput puts
    // them in front of its input. The closing marker must be present for the second copy's ID to
    // be read in step.
    w.OctreeSection(SmallOctree());
    w.Int(kBlockEnd);
    saved &= Save(root / "octree" / "small.bin", w.Data());
    TZQSWriter empty;
    empty.OctreeSection(TZQSOctree{});
    empty.Int(kBlockEnd);
    saved &= Save(root / "octree" / "empty.bin", empty.Data());
  }
  saved &= Save(root / "jpeg" / "baseline.jpg", EncodeJpeg(Stripes(16, 16), 75));
  saved &= Save(root / "jpeg" / "subsampled.jpg", Jpeg(24, 16, 3, false, 0, 2));
  saved &= Save(root / "jpeg" / "progressive.jpg", Jpeg(16, 16, 3, true, 0, 2));
  // An interval of 1 asks for restart markers as often as possible; the other JPEG seeds have none
  // requested.
  saved &= Save(root / "jpeg" / "restarts.jpg", Jpeg(32, 16, 3, false, 1, 1));
  saved &= Save(root / "jpeg" / "grey.jpg", Jpeg(8, 8, 1, false, 0, 1));
  // This seed combines four components with progressive coding, while the grey one pairs a single
  // component with baseline coding.
  saved &= Save(root / "jpeg" / "cmyk.jpg", Jpeg(8, 8, 4, true, 0, 1));
  for (const auto& [name, bytes] : Bmps()) saved &= Save(root / "bmp" / name, bytes);
  return saved ? 0 : 1;
}
