// zqs import on small models written in code for the cases real models do
// not pin down: more vertices than a 16-bit index reaches, no camera or
// light, a Z-up model, a missing texture, a texture with alpha, bad input;
// and the model reader contained in its child process.
#include "ContainedRun.h"
#include "ImportTestSupport.h"
#include "ModelImport.h"

#include "CaseName.h"
#include "Math/ZQMath.h"

#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A flat grid of n x n quads in the XZ plane, 10 units wide, textured by
// material m.
std::string GridObj(int n, const std::string& mtl = "") {
  std::ostringstream obj;
  if (!mtl.empty()) obj << "mtllib " << mtl << "\nusemtl m\n";
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) obj << "v " << 10.0 * x / n << " 0 " << 10.0 * z / n << "\nvt " << 1.0 * x / n << " " << 1.0 * z / n << "\n";
  // OBJ counts vertices from 1, row by row, so the corner below a lies n + 1 further on. With n =
  // 2, the quad at x = 1, z = 1 has a = 5, b = 6, c = 9 and d = 8. One number serves for position
  // and texture coordinate because the two were written in pairs.
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const int a = z * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      obj << "f " << a << "/" << a << " " << b << "/" << b << " " << c << "/" << c << "\n";
      obj << "f " << a << "/" << a << " " << c << "/" << c << " " << d << "/" << d << "\n";
    }
  return obj.str();
}

// A box's corners, i's bits choosing the far side along x, y and z; its six
// faces by corner numbers from 1.
constexpr int kBoxFaces[6][4] = {{1, 2, 4, 3}, {5, 7, 8, 6}, {1, 5, 6, 2}, {3, 4, 8, 7}, {1, 3, 7, 5}, {2, 6, 8, 4}};

// A box from (0, 0, 0) to size, twelve triangles.
std::string BoxObj(float sx, float sy, float sz, const std::string& mtl = "") {
  std::ostringstream obj;
  if (!mtl.empty()) obj << "mtllib " << mtl << "\nusemtl m\n";
  for (int i = 0; i < 8; ++i) obj << "v " << (i & 1 ? sx : 0) << " " << (i & 2 ? sy : 0) << " " << (i & 4 ? sz : 0) << "\n";
  obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  for (const auto& f : kBoxFaces)
    obj << "f " << f[0] << "/1 " << f[1] << "/2 " << f[2] << "/3\nf " << f[0] << "/1 " << f[2] << "/3 " << f[3] << "/4\n";
  return obj.str();
}

// Cubes of the given side with their low corners at the given points.
std::string CubesObj(const std::vector<TVector3>& corners, float side) {
  std::ostringstream obj;
  for (size_t c = 0; c < corners.size(); ++c) {
    const TVector3& at = corners[c];
    for (int i = 0; i < 8; ++i)
      obj << "v " << at.x + (i & 1 ? side : 0) << " " << at.y + (i & 2 ? side : 0) << " " << at.z + (i & 4 ? side : 0) << "\n";
    const size_t first = 8 * c;
    for (const auto& f : kBoxFaces) obj << "f " << first + f[0] << " " << first + f[1] << " " << first + f[2] << " " << first + f[3] << "\n";
  }
  return obj.str();
}

// An uncompressed 32-bit TGA, rows bottom to top, BGRA.
std::string Tga32(int width, int height, uint8_t alpha) {
  // The header is 18 bytes; those left at zero mean no image id and no colour map. Sizes are
  // stored low byte first.
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<char>(width), bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height), bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // eight alpha bits
  // Pixels with an odd index get the given alpha, the others 255, so the alpha really varies over
  // the picture. A 3 x 5 image has 15 pixels, seven of them with the given alpha.
  for (int i = 0; i < width * height; ++i) bytes += std::string{'\x20', '\x80', '\xE0', static_cast<char>(i % 2 ? alpha : 255)};
  return bytes;
}

// Adds up the triangles in the meshes of all objects. largestVertices is only ever raised, so the
// caller has to start it at 0.
int ObjectTriangles(const TJson& info, size_t& largestVertices) {
  int triangles = 0;
  for (const TJson& object : info["objects"]) {
    largestVertices = std::max(largestVertices, object["vertexCount"].get<size_t>());
    for (const TJson& mesh : object["meshes"]) triangles += mesh["indexCount"].get<int>() / 3;
  }
  return triangles;
}

// Counts line ends, not lines: a last line without its newline is not counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(ImportDirTest, MoreVerticesThanSixteenBitsReachAreSplitWithoutLoss) {
  constexpr int kQuads = 260;  // 261 x 261 = 68,121 vertices, 135,200 triangles
  WriteText("grid.obj", GridObj(kQuads));
  const TProgramRun run = RunZqsImport("grid.obj", "grid.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const TJson info = SceneInfo("grid.zqs");
  EXPECT_TRUE(info["messages"].empty());
  // Every piece an octree within 16-bit indices, the pieces side by side:
  // their boxes overlap only where a triangle crosses the cut.
  ASSERT_TRUE(info.contains("extraOctrees"));
  std::vector<TJson> octrees{info["octree"]};
  for (const TJson& extra : info["extraOctrees"]) octrees.push_back(extra);
  int triangles = 0;
  double area = 0;
  double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
  for (const TJson& octree : octrees) {
    EXPECT_LE(octree["vertexCount"].get<int>(), 65536);
    triangles += octree["triangles"].get<int>();
    const TJson& min = octree["boxMin"];
    const TJson& max = octree["boxMax"];
    area += (max[0].get<double>() - min[0].get<double>()) * (max[2].get<double>() - min[2].get<double>());
    for (int i = 0; i < 2; ++i) {
      low[i] = std::min(low[i], min[2 * i].get<double>());
      high[i] = std::max(high[i], max[2 * i].get<double>());
    }
  }
  EXPECT_LT(area, 1.1 * (high[0] - low[0]) * (high[1] - low[1]));
  size_t largest = 0;
  EXPECT_EQ(ObjectTriangles(info, largest), 0);
  EXPECT_EQ(triangles, 2 * kQuads * kQuads);
  EXPECT_NE(run.Out.find("split into"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("octrees: " + std::to_string(octrees.size())), std::string::npos) << run.Out;
}

TEST_F(ImportDirTest, AModelWithoutCameraOrLightGetsBothAndShows) {
  WriteText("box.obj", BoxObj(1, 1, 1));
  const TProgramRun run = RunZqsImport("box.obj", "box.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("1 added (the start camera)"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("2 added"), std::string::npos) << run.Out;
  const TJson info = SceneInfo("box.zqs");
  EXPECT_TRUE(info["messages"].empty());
  // The added camera has to be the first object as well as the current one.
  EXPECT_EQ(info["currentCamera"], info["objects"][0]["id"]);
  // The lower bound fails on a picture that is all but black, the upper one when the box fills
  // nearly the whole view.
  const double covered = CoveredShare(Screenshot("box.zqs"));
  EXPECT_GT(covered, 0.02);
  EXPECT_LT(covered, 0.9);
}

TEST_F(ImportDirTest, AModelOfSmallPiecesFarApartStartsOnAViewThatShowsIt) {
  // Framed whole, each of these covers well under a percent of the picture;
  // the first two are walked through, the last is orbited.
  struct TCase {
    const char* Name;
    std::vector<TVector3> Corners;
    float Side;
  };
  std::vector<TVector3> coreAndSpecks;
  for (int i = 0; i < 27; ++i) coreAndSpecks.push_back({0.6f * (i % 3), 0.6f * (i / 3 % 3), 0.6f * (i / 9)});
  for (int i = 0; i < 8; ++i) coreAndSpecks.push_back({i & 1 ? 150.0f : -150.0f, i & 2 ? 60.0f : -60.0f, i & 4 ? 150.0f : -150.0f});
  const TCase cases[] = {
      {"three cubes a hundred metres apart", {{0, 0, 0}, {100, 0, 0}, {40, 0, 90}}, 0.5f},
      {"a dense core and specks all round", coreAndSpecks, 0.4f},
      // Orbited: the viewer turns the camera to the part it frames.
      {"three boxes on a table", {{0, 0, 0}, {4, 0, 0}, {1.5f, 0, 4}}, 0.2f},
  };
  for (const TCase& c : cases) {
    WriteText("spread.obj", CubesObj(c.Corners, c.Side));
    const TProgramRun run = RunZqsImport("spread.obj", "spread.zqs");
    ASSERT_EQ(run.Exit, 0) << c.Name << ": " << run.Err;
    EXPECT_NE(run.Out.find("frames its densest part"), std::string::npos) << c.Name << ": " << run.Out;
    // The orbit turns about the framed part, not the empty middle.
    EXPECT_TRUE(SceneInfo("spread.zqs")["settings"].contains("orbitCentre")) << c.Name;
    const double covered = CoveredShare(Screenshot("spread.zqs"));
    EXPECT_GE(covered, 0.01) << c.Name;
    EXPECT_LE(covered, 0.95) << c.Name;
  }
}

TEST_F(ImportDirTest, TwoSheetsCloseTogetherInALargeSceneDoNotShowThroughEachOther) {
  // A red sheet 400 wide and a green one 0.25 behind it (the model's +Z is
  // the scene's front, where the added camera stands), seen from a few
  // hundred units off: with the viewer's 16-bit depth buffer and near at a
  // thousandth of the far plane the depth steps there are units long and the
  // green one shows through in bands; the import's scenes get 24 bits.
  WriteText("sheets.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
  WriteText("sheets.obj",
            "mtllib sheets.mtl\n"
            "v -200 -150 0\nv 200 -150 0\nv 200 150 0\nv -200 150 0\n"
            "v -200 -150 0.25\nv 200 -150 0.25\nv 200 150 0.25\nv -200 150 0.25\n"
            "usemtl red\nf 5 6 7 8\nf 8 7 6 5\nusemtl green\nf 1 2 3 4\nf 4 3 2 1\n");
  const TProgramRun run = RunZqsImport("sheets.obj", "sheets.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const TImage picture = Screenshot("sheets.zqs");
  ASSERT_GT(picture.Width, 0);
  int red = 0, green = 0;
  for (int y = picture.Height / 16; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = picture.At(x, y);
      red += p[0] > p[1] + 20;
      green += p[1] > p[0] + 20;
    }
  EXPECT_GT(red, picture.Width * picture.Height / 10) << "the red sheet in view";
  EXPECT_EQ(green, 0) << "pixels of the sheet behind";
}

struct TUpCase {
  const char* Name;
  const char* Option;
  bool TallInY;
};

// GoogleTest finds this by argument lookup and prints the name in its messages in place of the
// struct's raw bytes.
void PrintTo(const TUpCase& c, std::ostream* out) { *out << c.Name; }

class UpAxisTest : public ImportDirTest, public ::testing::WithParamInterface<TUpCase> {};

TEST_P(UpAxisTest, AColumnAlongTheModelsUpStandsUpright) {
  // A column 2 long along the model's Z: upright only when Z is up.
  WriteText("column.obj", BoxObj(0.2f, 0.2f, 2));
  ASSERT_EQ(RunZqsImport("column.obj", "column.zqs", GetParam().Option).Exit, 0);
  const TJson octree = SceneInfo("column.zqs")["octree"];
  // The box is 0.2 x 0.2 x 2. With Z up the long side becomes the height, 2 against a depth of
  // 0.2; with Y up it stays the depth. Comparing the two sides, not their lengths, keeps the test
  // free of any uniform scaling.
  const float height = octree["boxMax"][1].get<float>() - octree["boxMin"][1].get<float>();
  const float depth = octree["boxMax"][2].get<float>() - octree["boxMin"][2].get<float>();
  EXPECT_EQ(height > depth, GetParam().TallInY) << octree.dump();
}

const TUpCase kUpCases[] = {
    {"Z up by option", "--up z", true},
    {"OBJ is Y up", "", false},
    {"Y up by option", "--up y", false},
};

INSTANTIATE_TEST_SUITE_P(Axes, UpAxisTest, ::testing::ValuesIn(kUpCases), TCaseName());

TEST_F(ImportDirTest, AMissingTextureIsReportedOnceAndTheColourStays) {
  WriteText("box.mtl", "newmtl m\nKd 0.9 0.2 0.1\nmap_Kd nothere.png\n");
  WriteText("box.obj", BoxObj(1, 1, 1, "box.mtl"));
  const TProgramRun run = RunZqsImport("box.obj", "box.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  size_t reports = 0;
  // Searching on from at + 1 finds each mention once; a second report of the same file would make
  // the count 2.
  for (size_t at = run.Out.find("nothere.png"); at != std::string::npos; at = run.Out.find("nothere.png", at + 1)) ++reports;
  EXPECT_EQ(reports, 1u) << run.Out;
  const TJson info = SceneInfo("box.zqs");
  EXPECT_TRUE(info["messages"].empty()) << info["messages"].dump();
  EXPECT_TRUE(info["textures"].empty());
  ASSERT_EQ(info["materials"].size(), 1u);
  EXPECT_EQ(info["materials"][0]["texture"], "");
  // The value is the Kd red of box.mtl: losing the texture must not reset the material's colour.
  EXPECT_FLOAT_EQ(info["materials"][0]["diffuse"][0].get<float>(), 0.9f);
}

TEST_F(ImportDirTest, ATextureNamedFromARootTwoFoldersUpIsFound) {
  // Named as a content tool writes it: from the root, with Windows slashes,
  // another letter case and the extension of the picture before it was
  // converted; and as the material's emissive texture, its only one.
  fs::create_directories(fs::path(Dir) / "root/models/crate");
  fs::create_directories(fs::path(Dir) / "root/textures/wood");
  WriteText("root/textures/wood/Crate.tga", Tga32(4, 4, 255));
  WriteText("root/models/crate/box.mtl", "newmtl m\nKd 1 1 1\nmap_Ke textures\\WOOD\\crate.png\n");
  WriteText("root/models/crate/box.obj", BoxObj(1, 1, 1, "box.mtl"));
  const TProgramRun run = RunZqsImport("root/models/crate/box.obj", "box.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out.find("cannot be read"), std::string::npos) << run.Out;
  const TJson info = SceneInfo("box.zqs");
  ASSERT_EQ(info["textures"].size(), 1u);
  EXPECT_TRUE(info["textures"][0]["loaded"].get<bool>());

  // Not under the root: found only through --textures.
  fs::rename(fs::path(Dir) / "root/textures", fs::path(Dir) / "elsewhere");
  const TProgramRun missing = RunZqsImport("root/models/crate/box.obj", "lost.zqs");
  ASSERT_EQ(missing.Exit, 0) << missing.Err;
  EXPECT_NE(missing.Out.find("crate.png cannot be read"), std::string::npos) << missing.Out;
  const TProgramRun given = RunZqsImport("root/models/crate/box.obj", "given.zqs", "--textures elsewhere/wood");
  ASSERT_EQ(given.Exit, 0) << given.Err;
  EXPECT_EQ(SceneInfo("given.zqs")["textures"].size(), 1u) << given.Out;
}

TEST_F(ImportDirTest, ATextureWithAlphaIsWrittenOpaqueWithPowerOfTwoSides) {
  WriteText("glass.tga", Tga32(3, 5, 100));
  WriteText("box.mtl", "newmtl m\nKd 1 1 1\nmap_Kd glass.tga\n");
  WriteText("box.obj", BoxObj(1, 1, 1, "box.mtl"));
  const TProgramRun run = RunZqsImport("box.obj", "box.zqs");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("alpha channel dropped"), std::string::npos) << run.Out;
  const TJson info = SceneInfo("box.zqs");
  EXPECT_TRUE(info["messages"].empty()) << info["messages"].dump();
  ASSERT_EQ(info["textures"].size(), 1u);
  EXPECT_TRUE(info["textures"][0]["loaded"].get<bool>());
  // Both sides of the 3 x 5 source become 4: one grows and the other shrinks, so this is not a
  // plain rounding up.
  EXPECT_EQ(info["textures"][0]["width"], 4);
  EXPECT_EQ(info["textures"][0]["height"], 4);
  // Two colours only: kept exact as a BMP.
  EXPECT_NE(info["textures"][0]["id"].get<std::string>().find(".bmp"), std::string::npos);
}

struct TBadCase {
  const char* Name;
  const char* Model;     // written into the folder unless empty
  const char* Contents;
  const char* Output;
  const char* Says;
  int Exit = 1;  // 2: refused before any work
};

void PrintTo(const TBadCase& c, std::ostream* out) { *out << c.Name; }

const TBadCase kBadCases[] = {
    {"missing model", "", "", "out.zqs", "cannot open"},
    {"unsupported format", "model.xyz123", "not a model at all", "out.zqs", "cannot read the model"},
    {"model of lines only", "lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n", "out.zqs", "no triangles"},
    {"model without faces", "empty.obj", "# nothing here\nv 0 0 0\n", "out.zqs", "no triangles"},
    // The output's folder is never made, and its ending must be .zqs.
    {"missing output folder", "box.obj", nullptr, "missing-folder/sub\x01/../../nowhere/\x01.zqs",
     "the folder missing-folder/sub\x01/../../nowhere does not exist", 2},
    {"output folder a file", "box.obj", nullptr, "nowhere/out.zqs", "nowhere is not a folder", 2},
    {"output not a scene", "box.obj", nullptr, "duck.obj", "the output must end in .zqs", 2},
};

class BadInputTest : public ImportDirTest, public ::testing::WithParamInterface<TBadCase> {};

TEST_P(BadInputTest, OneClearLineNonZeroExitAndNoSceneLeft) {
  const TBadCase& c = GetParam();
  std::string model = "absent.obj";
  if (*c.Model != '\0') {
    model = c.Model;
    WriteText(model, c.Contents != nullptr ? c.Contents : BoxObj(1, 1, 1));
  }
  // An output folder that is a file cannot be written into.
  WriteText("nowhere", "a file, not a folder");
  const TProgramRun run = RunZqsImport(model, c.Output);
  EXPECT_EQ(run.Exit, c.Exit);
  EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
  EXPECT_EQ(run.Err.rfind("zqs import: ", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".zqs"), std::string::npos) << "left behind: " << name;
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left behind: " << name;
    EXPECT_EQ(name.find("missing-folder"), std::string::npos) << "made: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Bad, BadInputTest, ::testing::ValuesIn(kBadCases), TCaseName());

TEST(ImportMemoryTest, ReadsAModelFromBytesAndRefusesGarbage) {
  const std::string obj = BoxObj(1, 2, 3);
  TImportResult result;
  std::string error;
  ASSERT_TRUE(ImportModelMemory(reinterpret_cast<const uint8_t*>(obj.data()), obj.size(), "obj", TImportOptions(),
                                result, error))
      << error;
  EXPECT_FALSE(result.Scene.empty());
  // A box has six faces of two triangles, and all twelve are expected in the octree.
  EXPECT_EQ(result.Summary.OctreeTriangles, 12);
  const std::string garbage = "\x01\x02 definitely not a model";
  EXPECT_FALSE(ImportModelMemory(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(), "glb",
                                 TImportOptions(), result, error));
  EXPECT_FALSE(error.empty());
}

// ---- The reader's child process ---------------------------------------------------------

struct TRunawayCase {
  const char* Name;
  TImportJob Job;
  const char* Says;
};

void PrintTo(const TRunawayCase& c, std::ostream* out) { *out << c.Name; }

volatile unsigned gSink = 0;  // wraps: the endless loop must never end on an overflow

const TRunawayCase kRunaways[] = {
    // A sanitizer's own handler would turn the signal into an exit code: the
    // case wants the death by signal that a release build's crash gives.
    {"a crash",
     [](TImportResult&, std::string&) {
       std::signal(SIGSEGV, SIG_DFL);
       // raise gives 0 on success, so a job that outlived the signal would report success and fail
       // the test.
       return std::raise(SIGSEGV) == 0;
     },
     "crashed (Segmentation fault)"},
    {"an abort", [](TImportResult&, std::string&) { std::abort(); return false; }, "crashed (Aborted)"},
    {"an endless loop", [](TImportResult&, std::string&) { for (;;) gSink = gSink + 1; return false; },
     "took longer than 1 s"},
    {"a reader error", [](TImportResult&, std::string& error) { error = "the model is odd"; return false; },
     "the model is odd"},
};

class ContainedRunTest : public ::testing::TestWithParam<TRunawayCase> {};

TEST_P(ContainedRunTest, EndsInOneLineAndThisProcessGoesOn) {
  TReaderLimits limits;
  // The endless loop's expected text names this limit, so the two must change together.
  limits.Seconds = 1;
  TImportResult result;
  std::string error;
  // The crash and the abort would end the whole test program if the job ran in this process;
  // reaching the next line is part of the check.
  EXPECT_FALSE(RunContained(GetParam().Job, limits, result, error));
  EXPECT_NE(error.find(GetParam().Says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Runaways, ContainedRunTest, ::testing::ValuesIn(kRunaways), TCaseName());

// A scene several times the pipe's width, so that it comes in many reads.
std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 % 251);
  return bytes;
}

TEST(ContainedRunResultTest, AResultComesBackWhole) {
  TImportResult result;
  std::string error;
  const bool ok = RunContained(
      [](TImportResult& out, std::string&) {
        out.Scene = PatternBytes(5 << 20);
        out.Textures.push_back({"t/a.jpg", std::vector<uint8_t>(100000, 7)});
        out.Summary.OctreeTriangles = 42;
        out.Summary.Notes = {"one", "two"};
        out.Summary.Up = 'z';
        out.Summary.View = "walk";
        return true;
      },
      TReaderLimits(), result, error);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(result.Scene == PatternBytes(5 << 20));
  ASSERT_EQ(result.Textures.size(), 1u);
  EXPECT_EQ(result.Textures[0].Name, "t/a.jpg");
  EXPECT_EQ(result.Textures[0].Bytes.size(), 100000u);
  EXPECT_EQ(result.Summary.OctreeTriangles, 42);
  EXPECT_EQ(result.Summary.Notes, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(result.Summary.Up, 'z');
  EXPECT_EQ(result.Summary.View, "walk");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(ContainedRunMemoryTest, AReaderThatRunsOutOfMemoryIsStopped) {
  TReaderLimits limits;
  limits.MemoryMB = 256;
  TImportResult result;
  std::string error;
  EXPECT_FALSE(RunContained(
      [](TImportResult& out, std::string&) {
        for (;;) out.Textures.push_back({"x", std::vector<uint8_t>(16 << 20, 1)});
        return true;
      },
      limits, result, error));
  EXPECT_NE(error.find("ran out of memory"), std::string::npos) << error;
}
#endif

}  // namespace
