// The zqs tool run as a program on scenes written with the ZQS writer: exit
// codes, the keys of its JSON and the values it reads from the registry.
#include "Core/ZQFiles/ZQSWriter.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using TJson = nlohmann::json;
namespace fs = std::filesystem;

using TRun = TProgramRun;

// The keys come back as a sorted set, so comparisons ignore the order of the report and fail on a
// missing key as well as on an added one. A JSON null has no items and gives an empty set.
std::set<std::string> KeysOf(const TJson& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

// A 2 x 2 BMP of 24 bits per pixel: file header, info header, two rows of
// six bytes padded to eight.
const std::vector<uint8_t> kTinyBmp = {
    'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0,
    0x28, 0, 0, 0, 0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0, 0x18, 0,
    0, 0, 0, 0, 0x10, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,
    0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,
};

// Each test builds a scene with TZQSWriter, puts it in Dir through Save, starts the tool with Run
// and checks its exit code and its two output streams. RunJson adds the parsing for tests that
// need only the report. Dir is read anew on each call, so a test that points it elsewhere moves
// both the files written and the folder handed to RunProgram.
class ZqsInfoTest : public ::testing::Test {
 protected:
  // The test's own folder (apart from runs in other build folders), or a
  // folder inside it.
  void SetUp() override { Dir = Scratch.Path; }

  // A failed write is recorded but does not stop the test. Calls with the default name share one
  // path, so a test that needs two scenes must finish with the first before it saves the second.
  std::string Save(const TZQSWriter& writer, const std::string& name = "scene.zqs") {
    const std::string path = (Dir / name).string();
    EXPECT_TRUE(writer.Save(path));
    return path;
  }

  // Only the tool's own path is quoted here. The arguments go in as they stand, so a caller puts
  // its own single quotes round a path.
  TRun Run(const std::string& arguments) {
    return RunProgram(Dir.string(), std::string("'") + NADRO_ZQS_TOOL + "' " + arguments);
  }

  // Parsing runs with exceptions off: output that is not JSON gives a discarded value, for which
  // is_object() is false. Callers assert that before they look into the report when they want a
  // clear failure. A wrong exit code prints what the tool said on standard error.
  TJson RunJson(const std::string& arguments, int expectedExit) {
    const TRun run = Run(arguments);
    EXPECT_EQ(run.Exit, expectedExit) << run.Err;
    return TJson::parse(run.Out, nullptr, false);
  }

  // Objects of every kind, a child, a material with its texture, an
  // animation key, events, an octree and the start camera.
  std::string WriteFullScene() {
    {
      // The block closes the stream, so the picture is fully written before any run of the tool
      // reads it.
      std::ofstream bmp(Dir / "wall.bmp", std::ios::binary);
      bmp.write(reinterpret_cast<const char*>(kTinyBmp.data()), static_cast<std::streamsize>(kTinyBmp.size()));
    }
    TZQSWriter w;
    w.Version(5030);
    w.BeginObject();
    // The reports show object IDs one higher than written: \"10\" here is read back as \"11\", and
    // the child's \"20\" as \"21\".
    w.ObjectId("10");
    w.ObjectType(1);
    // The translation lands in elements 12 to 14 of the sixteen, which is where the registry test
    // looks for 1 and 3.
    w.ObjectMatrix(WithTranslation(IdentityMatrix(), 1, 2, 3));
    w.FileName("box.3ds");
    w.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
    w.IndexList("wall", {0, 1, 2});
    TZQSMaterial wall;
    wall.Id = "wall";
    wall.TextureFile = "wall.bmp";
    // Halves are exact in binary, so the test can compare this colour with a plain 0.5 without any
    // tolerance.
    wall.Colors[0] = 0.5f;
    w.Material(wall);
    // The same bytes serve as the file beside the scene and as the scene's own texture, under the
    // one name wall.bmp.
    w.Texture("wall.bmp", kTinyBmp);
    // These come back as numFrames 10, animWS 1 and repeating 2; the values differ so that swapped
    // fields would show.
    w.AnimSettings(10, 0, 1, 2);
    w.AnimatePivot(1);
    w.AnimParams(3);
    TZQSAnimKey key;
    key.Frame = 5;
    key.MatName = "k";
    w.AnimKey(key);
    // The source is left empty on purpose: the report then names the object that owns the event,
    // \"11\".
    w.ObjectEvent({"open", "EEXECUTE_LEFTCLICK", "", "EJOB_PLAYANIM", "20"});
    // The child is written between its parent's begin and end, yet the report lists it as an
    // object of its own, right after the parent. That makes four objects in all: 10, 20, 30 and
    // 40.
    w.BeginChild();
    w.ObjectId("20");
    w.ObjectType(1);
    w.Parent("10");
    w.EndChild();
    w.EndObject();
    w.BeginObject();
    w.ObjectId("30");
    w.ObjectType(2);
    w.ProjMatrix(IdentityMatrix());
    w.EndObject();
    w.BeginObject();
    w.ObjectId("40");
    w.ObjectType(3);
    // Read back as falloff 90, theta 0.5 and phi 1, in that order.
    w.LightValues(90, 0.5f, 1.0f);
    w.EndObject();
    w.SceneEvent({"start", "EEXECUTE_ANIMEND", "", "EJOB_PLAYANIM", "11"});
    TZQSOctree octree;
    // No floor.png is put in the folder, and the tests still expect this scene to load with exit
    // code 0 and no messages.
    octree.Materials.push_back({"floor", {}, "floor.png"});
    octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}, {1, 0, 1, 1, 1}};
    octree.Root.BoxMin = {-1, -1, -1};
    octree.Root.BoxMax = {2, 2, 2};
    // A root with two leaves of one triangle each: the report must count 3 nodes, 2 leaves and 2
    // triangles over the 4 shared vertices.
    octree.Root.Children.resize(2);
    octree.Root.Children[0].Lists = {{"floor", {0, 1, 2}}};
    octree.Root.Children[1].Lists = {{"floor", {1, 3, 2}}};
    w.Octree(octree);
    // The camera is named by the ID it has after loading: the object written as \"30\" is \"31\"
    // by then.
    w.StartCamera("31");
    return Save(w);
  }

  TTempDir Scratch;
  fs::path Dir;
};

// The keys that objects of every type carry. Cameras and lights add their own through With, so a
// key new to all objects belongs here and a key of one type there.
const std::set<std::string> kObjectKeys = {
    "index",     "id",       "type",   "parent",     "fileName",     "matrix",     "vertexCount", "meshes",
    "children",  "numFrames", "curFrame", "animWS", "repeating", "animatePivot", "animParams", "flags",
    "keys",      "events",   "normals"};

// The base set is taken by value, so kObjectKeys stays as it is while the copy grows.
std::set<std::string> With(std::set<std::string> keys, std::initializer_list<std::string> more) {
  keys.insert(more.begin(), more.end());
  return keys;
}

// Whole key sets are compared, so adding a key to the report fails here until the schema is
// changed too. The extraOctrees key is not in the list because it is absent from a scene that has
// only one octree.
TEST_F(ZqsInfoTest, JsonHasExactlyTheKeysOfTheSchema) {
  const std::string scene = WriteFullScene();
  const TJson json = RunJson("info --json '" + scene + "'", 0);
  // Looking up a key in a constant JSON value requires that the key is there, so a report that did
  // not parse must end the test at this point.
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(KeysOf(json), (std::set<std::string>{"scene", "directory", "currentCamera", "messages", "objects",
                                                  "materials", "textures", "sceneEvents", "octree", "settings",
                                                  "notes"}));
  // The scene is loaded from its own directory, as the viewer loads it.
  EXPECT_EQ(json["scene"], "scene.zqs");
  EXPECT_EQ(json["directory"], "");
  EXPECT_EQ(json["currentCamera"], "31");
  EXPECT_EQ(json["messages"], TJson::array());

  const TJson& objects = json["objects"];
  ASSERT_EQ(objects.size(), 4u);
  const std::set<std::string> cameraKeys = With(kObjectKeys, {"projMatrix"});
  const std::set<std::string> lightKeys = With(kObjectKeys, {"lightNumber", "falloff", "phi", "theta"});
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i]["index"], i);
    const int type = objects[i]["type"];
    // Type 2 takes the camera's keys and type 3 the light's; the box and its child, both of type
    // 1, have the common ones alone.
    EXPECT_EQ(KeysOf(objects[i]), type == 2 ? cameraKeys : type == 3 ? lightKeys : kObjectKeys);
    EXPECT_EQ(objects[i]["matrix"].size(), 16u);
    // Without --full a mesh tells only how many indices it has, not the indices themselves.
    for (const TJson& mesh : objects[i]["meshes"]) EXPECT_EQ(KeysOf(mesh), (std::set<std::string>{"material", "indexCount"}));
    for (const TJson& key : objects[i]["keys"]) EXPECT_EQ(KeysOf(key), (std::set<std::string>{"frame", "delta", "matName"}));
    for (const TJson& event : objects[i]["events"])
      EXPECT_EQ(KeysOf(event), (std::set<std::string>{"label", "trigger", "source", "job", "target"}));
  }
  for (const TJson& material : json["materials"])
    EXPECT_EQ(KeysOf(material), (std::set<std::string>{"id", "texture", "diffuse", "ambient", "specular", "emission",
                                                       "shininess"}));
  // The loop below would check nothing on an empty list and still pass, hence the assertion first.
  ASSERT_FALSE(json["textures"].empty());
  for (const TJson& texture : json["textures"])
    EXPECT_EQ(KeysOf(texture), (std::set<std::string>{"id", "width", "height", "loaded"}));
  ASSERT_EQ(json["sceneEvents"].size(), 1u);
  EXPECT_EQ(KeysOf(json["sceneEvents"][0]), (std::set<std::string>{"label", "trigger", "source", "job", "target"}));
  EXPECT_EQ(KeysOf(json["octree"]),
            (std::set<std::string>{"vertexCount", "nodes", "leaves", "triangles", "normals", "boxMin", "boxMax"}));
}

// Follows single values from the writer's calls in WriteFullScene, through the loader, into the
// report. A change to a number there has to be repeated here.
TEST_F(ZqsInfoTest, JsonReportsWhatTheLoaderPutInTheRegistry) {
  const TJson json = RunJson("info --json '" + WriteFullScene() + "'", 0);
  const TJson& objects = json["objects"];
  ASSERT_EQ(objects.size(), 4u);
  const TJson& box = objects[0];
  EXPECT_EQ(box["id"], "11");
  EXPECT_EQ(box["type"], 1);
  EXPECT_EQ(box["fileName"], "box.3ds");
  EXPECT_EQ(box["matrix"][12], 1.0);
  EXPECT_EQ(box["matrix"][14], 3.0);
  EXPECT_EQ(box["vertexCount"], 3);
  EXPECT_EQ(box["meshes"], (TJson::array({{{"material", "wall"}, {"indexCount", 3}}})));
  // Children are listed by their loaded IDs, not nested as objects; the child itself stands at
  // index 1 and points back through its parent key.
  EXPECT_EQ(box["children"], TJson::array({"21"}));
  EXPECT_EQ(box["numFrames"], 10);
  EXPECT_EQ(box["animWS"], 1);
  EXPECT_EQ(box["repeating"], 2);
  EXPECT_EQ(box["animatePivot"], 1);
  EXPECT_EQ(box["animParams"], 3);
  ASSERT_EQ(box["keys"].size(), 1u);
  EXPECT_EQ(box["keys"][0]["frame"], 5);
  EXPECT_EQ(box["keys"][0]["matName"], "k");
  ASSERT_EQ(box["events"].size(), 1u);
  EXPECT_EQ(box["events"][0]["label"], "open");
  // Written as an empty source, filled in with the owner's loaded ID.
  EXPECT_EQ(box["events"][0]["source"], "11");
  EXPECT_FALSE(box.contains("vertices"));
  EXPECT_FALSE(box["meshes"][0].contains("indices"));

  EXPECT_EQ(objects[1]["id"], "21");
  EXPECT_EQ(objects[1]["parent"], "11");
  EXPECT_EQ(objects[2]["type"], 2);
  EXPECT_EQ(objects[3]["type"], 3);
  EXPECT_EQ(objects[3]["falloff"], 90.0);
  EXPECT_EQ(objects[3]["theta"], 0.5);
  EXPECT_EQ(objects[3]["phi"], 1.0);

  const std::string wallTexture = "wall.bmp";
  // The wall is searched for by ID, so its place among the octree's materials does not matter. The
  // flag catches the case where the loop never meets it.
  bool foundWall = false;
  for (const TJson& material : json["materials"]) {
    if (material["id"] != "wall") continue;
    foundWall = true;
    EXPECT_EQ(material["texture"], wallTexture);
    EXPECT_EQ(material["diffuse"][0], 0.5);
  }
  EXPECT_TRUE(foundWall);
  // The BMP really went to the (offscreen) GL context.
  bool foundTexture = false;
  for (const TJson& texture : json["textures"]) {
    if (texture["id"] != wallTexture) continue;
    foundTexture = true;
    // The size is that of the 2 x 2 picture in kTinyBmp.
    EXPECT_EQ(texture["width"], 2);
    EXPECT_EQ(texture["height"], 2);
    EXPECT_EQ(texture["loaded"], true);
  }
  EXPECT_TRUE(foundTexture);

  const TJson& octree = json["octree"];
  EXPECT_EQ(octree["vertexCount"], 4);
  EXPECT_EQ(octree["nodes"], 3);
  EXPECT_EQ(octree["leaves"], 2);
  EXPECT_EQ(octree["triangles"], 2);
  // The box is reported as the scene states it: the vertices alone would span only 0 to 1 on x and
  // z.
  EXPECT_EQ(octree["boxMin"], TJson::array({-1.0, -1.0, -1.0}));
  EXPECT_EQ(octree["boxMax"], TJson::array({2.0, 2.0, 2.0}));
}

TEST_F(ZqsInfoTest, SceneInADeepDirectoryKeepsItsTextures) {
  // Texture IDs are the scene's directory followed by the name and hold 63
  // characters at most: a scene opened by a long path must still find them.
  const fs::path top = Dir;
  // WriteFullScene and Save follow Dir, so both the scene and its picture land in the deep folder.
  Dir = top / "a_folder_with_a_rather_long_name" / "and_one_more_level_below_it";
  fs::create_directories(Dir);
  // Guards the premise: with a shorter path the 63-character limit would not be reached and the
  // test would prove nothing.
  ASSERT_GT(Dir.string().size(), 63u);
  const std::string scene = WriteFullScene();
  const TJson json = RunJson("info --json '" + scene + "'", 0);
  Dir = top;
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["messages"], TJson::array());
  // Stays false both when the texture is missing from the report and when it is listed but not
  // loaded.
  bool loaded = false;
  for (const TJson& texture : json["textures"])
    if (texture["id"] == "wall.bmp") loaded = texture["loaded"] == true;
  EXPECT_TRUE(loaded);
}

TEST_F(ZqsInfoTest, FullAddsVerticesAndIndices) {
  const TJson json = RunJson("info --json --full '" + WriteFullScene() + "'", 0);
  const TJson& box = json["objects"][0];
  ASSERT_TRUE(box.contains("vertices"));
  ASSERT_EQ(box["vertices"].size(), 3u);
  // v as the loader keeps it: 1 - v of the file.
  EXPECT_EQ(box["vertices"][2], TJson::array({0.0, 1.0, 0.0, 0.0, 0.0}));
  // This vertex was written with v 0, so 1 - 0 = 1 comes back; the one above was written with 1
  // and gives 0.
  EXPECT_EQ(box["vertices"][1], TJson::array({1.0, 0.0, 0.0, 1.0, 1.0}));
  EXPECT_EQ(box["meshes"][0]["indices"], TJson::array({0, 1, 2}));
}

// The octree key must be there with the value null rather than be left out, so readers can look it
// up in every report. An empty object list is likewise an empty array.
TEST_F(ZqsInfoTest, OctreeIsNullWithoutASection) {
  TZQSWriter w;
  w.Version(5030);
  const TJson json = RunJson("info --json '" + Save(w) + "'", 0);
  EXPECT_TRUE(json["octree"].is_null());
  EXPECT_EQ(json["objects"], TJson::array());
}

// The second octree is the first one enlarged: 4 vertices and 6 indices, thus 2 triangles against
// 1. The differing counts show which octree each part of the report describes.
TEST_F(ZqsInfoTest, ExtraOctreesAreReportedAfterTheFirst) {
  TZQSWriter w;
  w.Version(5030);
  TZQSOctree octree;
  octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}};
  octree.Root.BoxMin = {0, 0, 0};
  octree.Root.BoxMax = {1, 0, 1};
  octree.Root.Lists = {{"floor", {0, 1, 2}}};
  w.Octree(octree);
  octree.Vertices.push_back({1, 0, 1, 1, 1});
  octree.Root.Lists[0].Indices.insert(octree.Root.Lists[0].Indices.end(), {1, 3, 2});
  ASSERT_TRUE(w.ExtraOctree(octree));
  const std::string scene = Save(w);
  const TJson json = RunJson("info --json '" + scene + "'", 0);
  EXPECT_EQ(json["octree"]["triangles"], 1);
  ASSERT_EQ(json["extraOctrees"].size(), 1u);
  EXPECT_EQ(json["extraOctrees"][0]["vertexCount"], 4);
  EXPECT_EQ(json["extraOctrees"][0]["triangles"], 2);
  const TRun run = Run("info '" + scene + "'");
  // The text form repeats the same line for further octrees, indented by two spaces under their
  // count.
  EXPECT_NE(run.Out.find("octree: 3 vertices, 1 nodes, 1 leaves, 1 triangles"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("extra octrees: 1\n  octree: 4 vertices, 1 nodes, 1 leaves, 2 triangles"), std::string::npos)
      << run.Out;
}

// A scene that loads with a message still gives its full report, but with exit code 1. Run is used
// instead of RunJson because the message has to be found on standard error as well as in the JSON.
TEST_F(ZqsInfoTest, MessagesOfTheLoadGoToStandardErrorAndTheExitCode) {
  TZQSWriter w;
  w.Version(3143);
  const TRun run = Run("info --json '" + Save(w) + "'");
  EXPECT_EQ(run.Exit, 1);
  const std::string text = "Soubor byl vytvoren starou verzi Zoquenu (3143), .";
  EXPECT_NE(run.Err.find(text), std::string::npos) << run.Err;
  const TJson json = TJson::parse(run.Out, nullptr, false);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["messages"], (TJson::array({{{"caption", "ZQ Core Message"}, {"text", text}}})));
}

// Code 0 is for a scene loaded without messages, and 2 for a wrong command line or a scene that
// cannot be opened. Code 1, for trouble with a file that did open, is covered by the tests around
// this one.
TEST_F(ZqsInfoTest, ExitCodes) {
  TZQSWriter versionOnly;
  // Unlike 3143 in the test above, this version loads without a message, so the good cases give 0.
  versionOnly.Version(4000);
  const std::string scene = Save(versionOnly);
  struct TCase {
    std::string Arguments;
    int Exit;
  };
  const TCase cases[] = {
      {"info '" + scene + "'", 0},
      {"info --json '" + scene + "'", 0},
      {"info '" + (Dir / "missing.zqs").string() + "'", 2},
      {"info '" + Dir.string() + "'", 2},  // a directory is no scene file
      {"info", 2},
      {"info --bogus '" + scene + "'", 2},
      {"info '" + scene + "' '" + scene + "'", 2},
      {"frobnicate", 2},
      {"", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments);
    EXPECT_EQ(Run(c.Arguments).Exit, c.Exit);
  }
}

// A scene that cannot be opened gets its error alone: no summary of an
// empty scene on standard output, no message of a load.
TEST_F(ZqsInfoTest, SceneThatCannotBeOpenedGivesOnlyItsError) {
  const struct {
    std::string Scene;
    std::string Says;
  } cases[] = {
      {(Dir / "missing.zqs").string(), ": cannot open the scene: No such file or directory\n"},
      {Dir.string(), ": cannot open the scene: not a file\n"},
  };
  for (const auto& c : cases) {
    // Both forms must keep standard output empty, so a program reading the JSON never gets half a
    // report.
    for (const char* json : {"", "--json "}) {
      const TRun run = Run(std::string("info ") + json + "'" + c.Scene + "'");
      EXPECT_EQ(run.Exit, 2) << c.Scene;
      EXPECT_EQ(run.Out, "") << c.Scene;
      // The whole stream is compared, so any further line on standard error fails the test.
      EXPECT_EQ(run.Err, "zqs info: " + c.Scene + c.Says);
    }
  }
}

// Files without a single block are named for what they are, not listed as
// a clean empty scene.
TEST_F(ZqsInfoTest, FileWithoutABlockIsNotAZqsScene) {
  // The bytes are held in a std::string because content may include zeros; a literal with zeros
  // needs its length given, as in the last case, or it would end at the first one.
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"empty.zqs", ""},
      {"notes.txt", "a text file\nwith two lines\n"},
      {"passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"},
      {"model.obj", "# a model\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"marker-first.bin", std::string("\xAB\xCD\xEF\x01\x00\x00\x00\x00", 8)},  // a marker but no ID before it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // Closed at the end of the block, so the tool finds the bytes on disk.
      std::ofstream file(Dir / c.Name, std::ios::binary);
      file << c.Bytes;
    }
    for (const char* option : {"", "--json "}) {
      const TRun run = Run(std::string("info ") + option + "'" + (Dir / c.Name).string() + "'");
      // Not 2, since the file itself could be opened; it is the content that is refused.
      EXPECT_EQ(run.Exit, 1);
      EXPECT_EQ(run.Err, "zqs info: " + (Dir / c.Name).string() + ": not a ZQS scene\n");
      EXPECT_EQ(run.Out, "");
    }
  }
  // One framed block is enough, even one the loader does not know.
  const std::string unknownBlock("\x07\x00\x00\x00\xAB\xCD\xEF\x01\x10\xFE\xDC\xBA", 12);
  {
    // Here the marker follows four other bytes, where marker-first.bin starts with it. That
    // difference alone turns the refusal into exit code 0.
    std::ofstream file(Dir / "unknown.zqs", std::ios::binary);
    file << unknownBlock;
  }
  EXPECT_EQ(Run("info '" + (Dir / "unknown.zqs").string() + "'").Exit, 0);
}

// Numbers read as a person wrote them: the shortest decimal that reads back
// as the same float.
TEST_F(ZqsInfoTest, NumbersInTheirShortestForm) {
  TZQSWriter w;
  w.Version(4000);
  TZQSMaterial material;
  material.Id = "m";
  // As a double this float is 0.34999999..., which is what a report that merely widened it would
  // print. The other colours cover an exponent and a number with many digits.
  material.Colors[0] = 0.35f;
  material.Colors[1] = 0.1f;
  material.Colors[2] = 1e-7f;
  material.Colors[3] = 123456.7f;
  w.BeginObject();
  w.ObjectId("10");
  w.ObjectType(1);
  // 16777216 is 2 to the power of 24, the end of the range in which a float holds every whole
  // number.
  w.ObjectMatrix(WithTranslation(IdentityMatrix(), 0.3f, -2.5f, 16777216.0f));
  w.Material(material);
  w.EndObject();
  const std::string scene = Save(w);

  const TRun text = Run("info '" + scene + "'");
  EXPECT_EQ(text.Exit, 0) << text.Err;
  // The space after the last number matters: it makes sure that no more digits follow 123456.7.
  EXPECT_NE(text.Out.find("diffuse 0.35 0.1 1e-07 123456.7 "), std::string::npos) << text.Out;
  EXPECT_EQ(text.Out.find("directory:"), std::string::npos) << "no empty directory line";

  const TRun json = Run("info --json '" + scene + "'");
  // The comma ends the number in the same way, so 0.3500001 would not match.
  EXPECT_NE(json.Out.find("0.35,"), std::string::npos) << json.Out;
  EXPECT_EQ(json.Out.find("0.3499999"), std::string::npos) << json.Out;
  const TJson parsed = TJson::parse(json.Out, nullptr, false);
  ASSERT_TRUE(parsed.is_object());
  const TJson& matrix = parsed["objects"][0]["matrix"];
  // Each number reads back as the very float that was written.
  EXPECT_EQ(static_cast<float>(matrix[12].get<double>()), 0.3f);
  EXPECT_EQ(static_cast<float>(matrix[13].get<double>()), -2.5f);
  EXPECT_EQ(static_cast<float>(matrix[14].get<double>()), 16777216.0f);
  for (const TJson& material : parsed["materials"]) {
    if (material["id"] != "m") continue;
    // The double read from 0.35 is not equal to 0.35f widened to double; narrowing it to float
    // first is what makes an exact comparison right.
    EXPECT_EQ(static_cast<float>(material["diffuse"][0].get<double>()), 0.35f);
    EXPECT_EQ(static_cast<float>(material["diffuse"][2].get<double>()), 1e-7f);
  }
}

// Help, version and usage for every command the overview lists: each
// command's own help text, whichever way it is asked for.
TEST_F(ZqsInfoTest, HelpForEveryCommand) {
  const TRun overview = Run("--help");
  EXPECT_EQ(overview.Exit, 0);
  EXPECT_EQ(Run("help").Out, overview.Out);
  std::vector<std::string> commands;
  std::istringstream lines(overview.Out);
  for (std::string line; std::getline(lines, line);) {
    // Keeps the lines that begin with two spaces and the program's name, and leaves out those for
    // help itself and for options, which have no help topic to ask for.
    if (line.rfind("  zqs ", 0) != 0 || line.rfind("  zqs help", 0) == 0 || line.rfind("  zqs --", 0) == 0) continue;
    // The prefix is six characters long. In a line starting with \"  zqs info \" the next space is
    // at 10, so 10 - 6 = 4 characters are taken: info. With no further space the rest of the line
    // is the name.
    commands.push_back(line.substr(6, line.find(' ', 6) - 6));
  }
  // If the overview changed its layout, the list could come out empty and the loop below would
  // pass without testing anything; these two names prevent that.
  for (const char* required : {"info", "demo"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), required), commands.end()) << overview.Out;
  }
  // The conversion to unsigned char is needed because std::tolower is undefined for negative
  // values, which a plain char can have.
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const TRun help = Run("help " + command);
    EXPECT_EQ(help.Exit, 0);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(lower(help.Out).rfind("usage: zqs " + command, 0), 0u) << help.Out;
    EXPECT_NE(lower(help.Out).find("exit code"), std::string::npos) << help.Out;
    for (const char* form : {" --help", " -h"}) {
      const TRun asked = Run(command + form);
      EXPECT_EQ(asked.Exit, 0) << form;
      EXPECT_EQ(asked.Out, help.Out) << form;
    }
  }
  // A request for help wins over the other options and over the missing scene, which by itself
  // would be a usage error.
  EXPECT_EQ(Run("info --json --help").Out, Run("help info").Out);
  const TRun version = Run("--version");
  EXPECT_EQ(version.Exit, 0);
  EXPECT_EQ(version.Out.rfind("zqs ", 0), 0u) << version.Out;
  // The first line break must be the last character, so the version is exactly one line. Empty
  // output would satisfy this comparison too, and is caught by the prefix check before it.
  EXPECT_EQ(version.Out.find('\n'), version.Out.size() - 1) << version.Out;
  EXPECT_EQ(Run("help frobnicate").Exit, 2);
  EXPECT_EQ(Run("help info demo").Exit, 2);
}

// The text form must agree with the counts the JSON test derives from the same scene, child object
// included.
TEST_F(ZqsInfoTest, TextOutputSummarisesTheRegistry) {
  const TRun run = Run("info '" + WriteFullScene() + "'");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("objects: 4\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("current camera: 31\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("octree: 4 vertices, 3 nodes, 2 leaves, 2 triangles"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("messages: 0\n"), std::string::npos) << run.Out;
}

}  // namespace

namespace {

// Normals are judged list by list: one object keeps those of the file, the other has them rejected
// with a note, and the octree has its own verdict.
TEST_F(ZqsInfoTest, SaysWhichListsCarryNormalsAndPrintsTheSettings) {
  TZQSWriter w;
  TSceneSettings settings;
  settings.FieldOfView = 60.0f;
  settings.VertexNormals = true;
  settings.Extra = {{"Sky", "blue"}};
  ASSERT_TRUE(w.SceneSettings(settings));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The two objects differ only in the last vertex's nz. One NaN among three normals is enough to
  // have the whole list rejected.
  for (const auto& [id, nz] : {std::pair{"4", 1.0f}, {"6", nan}}) {
    w.BeginObject();
    w.ObjectId(id);
    w.ObjectType(1);
    // Eight numbers per vertex: position, texture u and v, then the normal.
    w.Vertices({{0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0, nz}});
    w.IndexList("m", {0, 1, 2});
    w.EndObject();
  }
  TZQSOctree octree;
  octree.Vertices = {{0, 0, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 0, 1, 0}};
  octree.Root.Lists = {{"m", {0, 1, 2}}};
  w.Octree(octree);
  const std::string scene = Save(w);

  const TJson json = RunJson("info --json '" + scene + "'", 0);
  ASSERT_TRUE(json.is_object());
  ASSERT_EQ(json["objects"].size(), 2u);
  EXPECT_EQ(json["objects"][0]["normals"], "file");
  EXPECT_EQ(json["objects"][1]["normals"], "rejected");
  EXPECT_EQ(json["octree"]["normals"], "file");
  EXPECT_EQ(json["settings"]["fieldOfView"], 60);
  // Not set above, so this is the default of TSceneSettings coming through the file.
  EXPECT_EQ(json["settings"]["octreeRange"], 10);
  EXPECT_EQ(json["settings"]["vertexNormals"], true);
  // Extra settings are reported as an array of name and value pairs, not as an object.
  EXPECT_EQ(json["settings"]["extra"], TJson::parse(R"([["Sky", "blue"]])"));
  ASSERT_EQ(json["notes"].size(), 1u);
  // The object written as \"6\" is called 7 after loading. Only the start of the note is fixed
  // here, so the rest of its wording may change.
  EXPECT_EQ(json["notes"][0].get<std::string>().rfind("object 7: normals not all of unit length", 0), 0u);

  // This run has to come before the end of the test, where WriteFullScene saves another scene
  // under the same name.
  const TRun text = Run("info '" + scene + "'");
  EXPECT_EQ(text.Exit, 0);
  for (const char* line : {"      normals: file\n", "      normals: rejected\n", "normals file\n",
                           "settings: metres per unit 1.0, octree range 10.0, far plane 100.0, field of view 60.0, walk "
                           "speed 0.1, eye height 0.0, navigation '', vertex normals yes\n",
                           "  Sky=blue\n", "note: object 7: normals not all of unit length"})
    EXPECT_NE(text.Out.find(line), std::string::npos) << line << text.Out;

  // A scene without the block says so and has no notes.
  EXPECT_TRUE(RunJson("info --json '" + WriteFullScene() + "'", 0)["settings"].is_null());
}

}  // namespace
