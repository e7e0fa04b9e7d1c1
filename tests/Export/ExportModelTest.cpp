// What an export of the registry holds, read back from the .glb it makes:
// poses in glTF's frame, the hierarchy, the octree merged per material,
// textures, cameras, lights, the baked animations and the extras.
#include "Core/Application.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "Pictures.h"
#include "SceneBehaviour.h"
#include "SceneFolderTest.h"
#include "SceneExport.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

using TJson = nlohmann::json;
namespace fs = std::filesystem;

// A .glb split into its JSON and its binary chunk, with accessor reads.
struct TGlb {
  TJson Json;
  std::vector<uint8_t> Bin;

  std::vector<float> Floats(int accessor) const {
    const TJson& a = Json["accessors"][accessor];
    const TJson& view = Json["bufferViews"][a["bufferView"].get<int>()];
    static const std::map<std::string, int> kWidth = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}};
    const size_t count = a["count"].get<size_t>() * static_cast<size_t>(kWidth.at(a["type"]));
    std::vector<float> values(count);
    std::memcpy(values.data(), Bin.data() + view.value("byteOffset", 0), count * sizeof(float));
    return values;
  }
  std::vector<uint32_t> Indices(int accessor) const {
    const TJson& a = Json["accessors"][accessor];
    const TJson& view = Json["bufferViews"][a["bufferView"].get<int>()];
    const uint8_t* data = Bin.data() + view.value("byteOffset", 0);
    std::vector<uint32_t> values(a["count"].get<size_t>());
    for (size_t i = 0; i < values.size(); ++i) {
      if (a["componentType"] == 5123) {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        values[i] = v;
      } else {
        std::memcpy(&values[i], data + 4 * i, 4);
      }
    }
    return values;
  }
  std::vector<uint8_t> ImageBytes(int image) const {
    const TJson& view = Json["bufferViews"][Json["images"][image]["bufferView"].get<int>()];
    const size_t offset = view.value("byteOffset", 0);
    return std::vector<uint8_t>(Bin.begin() + static_cast<long>(offset),
                                Bin.begin() + static_cast<long>(offset + view["byteLength"].get<size_t>()));
  }
  const TJson& Node(const std::string& name) const {
    for (const TJson& node : Json["nodes"])
      if (node["name"] == name) return node;
    static const TJson kNone;
    ADD_FAILURE() << "no node " << name;
    return kNone;
  }
  int NodeIndex(const std::string& name) const {
    for (size_t i = 0; i < Json["nodes"].size(); ++i)
      if (Json["nodes"][i]["name"] == name) return static_cast<int>(i);
    return -1;
  }
};

// The node's own transform as a column-major matrix.
glm::dmat4 LocalMatrix(const TJson& node) {
  glm::dvec3 t(0), s(1);
  glm::dquat r(1, 0, 0, 0);
  if (node.contains("translation")) t = {node["translation"][0], node["translation"][1], node["translation"][2]};
  if (node.contains("scale")) s = {node["scale"][0], node["scale"][1], node["scale"][2]};
  if (node.contains("rotation"))
    r = glm::dquat(node["rotation"][3], node["rotation"][0], node["rotation"][1], node["rotation"][2]);
  glm::dmat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::dvec4(t, 1.0);
  return m;
}

// The world transform: the node's parents' transforms applied after its own.
glm::dmat4 WorldMatrix(const TGlb& glb, int node) {
  glm::dmat4 world = LocalMatrix(glb.Json["nodes"][node]);
  for (bool found = true; found;) {
    found = false;
    for (size_t p = 0; p < glb.Json["nodes"].size(); ++p) {
      const TJson& children = glb.Json["nodes"][p].value("children", TJson::array());
      if (std::find(children.begin(), children.end(), node) == children.end()) continue;
      world = LocalMatrix(glb.Json["nodes"][p]) * world;
      node = static_cast<int>(p);
      found = true;
      break;
    }
  }
  return world;
}

// A viewer world point in glTF's frame: Z mirrored.
glm::dvec3 Mirrored(const TVector3& v) { return {v.x, v.y, -v.z}; }

::testing::AssertionResult Near(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance) {
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class ExportModelTest : public SceneFolderTest {
 protected:
  TGlb Export(Export::TOptions options = {}) {
    std::vector<Export::TOutputFile> files;
    Export::TExportCounts counts;
    std::string error;
    Notes.clear();
    EXPECT_TRUE(Export::ExportScene(Export::TFormat::Glb, "scene.glb", options, files, counts, Notes, error)) << error;
    Counts = counts;
    TGlb glb;
    if (files.empty()) return glb;
    const std::vector<uint8_t> bytes = Export::FileContent(files[0]);
    uint32_t jsonLength = 0, binLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    glb.Json = TJson::parse(std::string(bytes.begin() + 20, bytes.begin() + 20 + jsonLength));
    if (bytes.size() > 28 + jsonLength) {
      std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
      glb.Bin.assign(bytes.begin() + 28 + jsonLength, bytes.begin() + 28 + jsonLength + binLength);
    }
    return glb;
  }

  std::vector<std::string> Notes;
  Export::TExportCounts Counts;
};

// The picture is the viewer's, not its mirror: every point of an object is
// where the viewer puts it, with Z mirrored, and a camera looks the way the
// viewer's camera looks.
TEST_F(ExportModelTest, PosesAreTheViewersWithZMirrored) {
  const struct {
    TVector3 Axis;
    float Degrees;
    TVector3 Position;
  } poses[] = {
      {{0, 1, 0}, 0, {0, 0, 0}},
      {{0, 1, 0}, 90, {1, 2, 3}},
      {{1, 0, 0}, 30, {-4, 0.5f, 2}},
      {{0.3f, 0.8f, -0.5f}, 135, {0, -1, -7}},
  };
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.Degrees);
    FreshScene();
    TSceneObject& object =
        AddTriangleObject("5", PoseMatrix(Vec3Normalize(pose.Axis), DegreesToRadians(pose.Degrees), pose.Position));
    TSceneObject& camera = AddSceneObject("6", CameraPrototype);
    camera.Matrix = object.Matrix;
    std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "6");
    const TGlb glb = Export();

    const glm::dmat4 world = WorldMatrix(glb, glb.NodeIndex("5"));
    const int positions = glb.Json["meshes"][glb.Node("5")["mesh"].get<int>()]["primitives"][0]["attributes"]["POSITION"];
    const std::vector<float> local = glb.Floats(positions);
    const auto* vertices = static_cast<const float*>(object.Vertices.Data);
    for (int v = 0; v < 3; ++v) {
      const TVector3 viewer = Vec3TransformCoord({vertices[5 * v], vertices[5 * v + 1], vertices[5 * v + 2]}, object.Matrix);
      const glm::dvec4 exported = world * glm::dvec4(local[3 * v], local[3 * v + 1], local[3 * v + 2], 1);
      EXPECT_TRUE(Near(glm::dvec3(exported), Mirrored(viewer), 1e-5)) << "vertex " << v;
    }
    // glTF's camera looks along its -Z with +Y up.
    const glm::dmat4 view = WorldMatrix(glb, glb.NodeIndex("6"));
    EXPECT_TRUE(Near(glm::dvec3(view * glm::dvec4(0, 0, -1, 0)), Mirrored(camera.GetAxisZ()), 1e-5));
    EXPECT_TRUE(Near(glm::dvec3(view * glm::dvec4(0, 1, 0, 0)), Mirrored(camera.GetAxisY()), 1e-5));
    EXPECT_TRUE(Near(glm::dvec3(view[3]), Mirrored(camera.GetPosition()), 1e-5));
  }
}

// Children hang under their parents with transforms relative to them, so
// that a turned and scaled parent still puts the child where the viewer has
// it (the viewer keeps world matrices). Where glTF's translation, rotation
// and scale cannot say the relative transform (a parent scaled unevenly, a
// child turned against it), the child stands at the top level instead.
TEST_F(ExportModelTest, ChildrenArePlacedRelativeToTheirParents) {
  const struct {
    TVector3 ParentScale;
    bool Nested;
  } cases[] = {{{1, 1, 1}, true}, {{2, 2, 2}, true}, {{2, 1, 1}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ParentScale.x);
    FreshScene();
    TMatrix parentMatrix = PoseMatrix({0, 1, 0}, DegreesToRadians(40), {3, 1, -2});
    for (int k = 0; k < 3; ++k) {
      parentMatrix[k] *= c.ParentScale.x;
      parentMatrix[4 + k] *= c.ParentScale.y;
      parentMatrix[8 + k] *= c.ParentScale.z;
    }
    TSceneObject& parent = AddTriangleObject("10", parentMatrix);
    TSceneObject& child = AddTriangleObject("11", PoseMatrix({1, 0, 0}, DegreesToRadians(-25), {4, 0, 1}));
    TSceneObject& grandchild = AddTriangleObject("12", PoseMatrix({0, 0, 1}, DegreesToRadians(60), {0, 5, 0}));
    parent.AddChild(&child);
    child.AddChild(&grandchild);
    const TGlb glb = Export();

    const TJson& roots = glb.Json["scenes"][0]["nodes"];
    EXPECT_EQ(std::count(roots.begin(), roots.end(), glb.NodeIndex("10")), 1);
    EXPECT_EQ(std::count(roots.begin(), roots.end(), glb.NodeIndex("11")), c.Nested ? 0 : 1);
    if (c.Nested) {
      EXPECT_EQ(glb.Node("10")["children"], TJson::array({glb.NodeIndex("11")}));
    } else {
      EXPECT_FALSE(glb.Node("10").contains("children"));
      EXPECT_EQ(glb.Node("11")["extras"]["zqs"]["childOf"], "10");
    }
    EXPECT_EQ(glb.Node("11")["children"], TJson::array({glb.NodeIndex("12")}));
    for (const TSceneObject* object : {&parent, &child, &grandchild}) {
      const glm::dmat4 world = WorldMatrix(glb, glb.NodeIndex(object->ID));
      for (const TVector3 point : {TVector3{0, 0, 0}, TVector3{1, 2, 3}}) {
        const glm::dvec4 exported = world * glm::dvec4(point.x, point.y, -point.z, 1);
        EXPECT_TRUE(Near(glm::dvec3(exported), Mirrored(Vec3TransformCoord(point, object->Matrix)), 1e-4))
            << object->ID;
      }
    }
  }
}

// The octree's leaves are merged into one mesh per material; a triangle
// listed in two leaves (in any rotation of its corners) is there once,
// while the same corners in the other turning order are another face.
TEST_F(ExportModelTest, OctreeTrianglesAreMergedPerMaterialEachOnce) {
  TZQSOctree octree;
  const float grey[17] = {0.5f, 0.5f, 0.5f, 1, 0.2f, 0.2f, 0.2f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 10};
  octree.Materials = {{"Stone", {}, ""}, {"Wood", {}, ""}};
  std::memcpy(octree.Materials[0].Colors, grey, sizeof grey);
  std::memcpy(octree.Materials[1].Colors, grey, sizeof grey);
  octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, 0.25f, 0.75f}, {1, 1, 1, 1, 1}};
  TZQSOctreeNode left, right;
  left.Lists = {{"Stone", {0, 1, 2, 0, 2, 1}}, {"Wood", {1, 3, 4}}};
  right.Lists = {{"Stone", {1, 2, 0, 2, 0, 1, 0, 1, 9}}, {"Wood", {3, 4, 1, 0, 3, 4}}};
  octree.Root.Children = {left, right};
  octree.Root.BoxMax = {1, 1, 1};
  TZQSWriter writer;
  writer.Version(5030);
  writer.Octree(octree);
  LoadWritten(writer);
  const TGlb glb = Export();

  const TJson& root = glb.Node("Octree");
  ASSERT_EQ(root["children"].size(), 2u);
  std::map<std::string, std::vector<uint32_t>> triangles;
  for (const TJson& child : root["children"]) {
    const TJson& node = glb.Json["nodes"][child.get<int>()];
    const TJson& mesh = glb.Json["meshes"][node["mesh"].get<int>()];
    ASSERT_EQ(mesh["primitives"].size(), 1u);
    const TJson& primitive = mesh["primitives"][0];
    const std::string material = glb.Json["materials"][primitive["material"].get<int>()]["name"];
    const std::vector<float> positions = glb.Floats(primitive["attributes"]["POSITION"]);
    const std::vector<float> normals = glb.Floats(primitive["attributes"]["NORMAL"]);
    const std::vector<float> uv = glb.Floats(primitive["attributes"]["TEXCOORD_0"]);
    for (size_t v = 0; v < normals.size() / 3; ++v)
      EXPECT_NEAR(glm::length(glm::dvec3(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2])), 1.0, 1e-5);
    // Triangles by their corners' file positions, to compare with the lists.
    for (const uint32_t i : glb.Indices(primitive["indices"])) {
      const glm::vec3 p(positions[3 * i], positions[3 * i + 1], -positions[3 * i + 2]);
      for (uint32_t k = 0; k < octree.Vertices.size(); ++k) {
        const TZQSVertex& file = octree.Vertices[k];
        if (glm::length(p - glm::vec3(file.x, file.y, file.z)) > 1e-6f) continue;
        triangles[material].push_back(k);
        // glTF's v is the file's v: 0 at the top of the picture.
        EXPECT_FLOAT_EQ(uv[2 * i + 1], file.v);
      }
    }
  }
  EXPECT_EQ(triangles["Stone"], (std::vector<uint32_t>{0, 1, 2, 0, 2, 1}));
  EXPECT_EQ(triangles["Wood"], (std::vector<uint32_t>{1, 3, 4, 0, 3, 4}));
  EXPECT_EQ(Counts.Triangles, 4);
  EXPECT_EQ(Counts.MergedTriangles, 3);
  ASSERT_EQ(Notes.size(), 1u);  // the triangle with corner 9 of five vertices
  EXPECT_NE(Notes[0].find("1 triangles"), std::string::npos) << Notes[0];
}

// Extra octrees export after the first, each a node of its own with one
// mesh per material, named by their place in the file.
TEST_F(ExportModelTest, ExtraOctreesExportAsNodesOfTheirOwn) {
  TZQSOctree octree;
  octree.Materials = {{"Stone", {}, ""}};
  octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
  octree.Root.Lists = {{"Stone", {0, 1, 2}}};
  octree.Root.BoxMax = {1, 1, 0};
  TZQSWriter writer;
  writer.Version(5030);
  writer.Octree(octree);
  for (float x : {5.0f, 9.0f}) {
    for (TZQSVertex& v : octree.Vertices) v.x += x;
    octree.Root.BoxMin.x += x;
    octree.Root.BoxMax.x += x;
    ASSERT_TRUE(writer.ExtraOctree(octree));
  }
  LoadWritten(writer);
  const TGlb glb = Export();
  EXPECT_EQ(Counts.Triangles, 3);
  float lowest = 0;
  for (const char* name : {"Octree", "Octree 2", "Octree 3"}) {
    SCOPED_TRACE(name);
    const TJson& root = glb.Node(name);
    ASSERT_EQ(root["children"].size(), 1u);
    const TJson& node = glb.Json["nodes"][root["children"][0].get<int>()];
    EXPECT_EQ(node["name"], std::string(name) + " Stone");
    const TJson& primitive = glb.Json["meshes"][node["mesh"].get<int>()]["primitives"][0];
    const std::vector<float> positions = glb.Floats(primitive["attributes"]["POSITION"]);
    ASSERT_EQ(positions.size(), 9u);
    EXPECT_GE(positions[0], lowest);
    lowest = positions[0] + 1;
  }
}

// Indices are 16-bit numbers while every vertex has one below 65535 (the
// highest is primitive restart), else 32-bit numbers, with the same values.
TEST_F(ExportModelTest, IndicesAreWideOnlyWhereTheVerticesNeedIt) {
  const struct {
    int Vertices;
    int ComponentType;
  } cases[] = {{3, 5123}, {65534, 5123}, {65535, 5125}, {70000, 5125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Vertices);
    FreshScene();
    TSceneObject& object = AddSceneObject("5");
    auto* vertices = static_cast<float*>(object.AllocVertices(c.Vertices));
    for (int v = 0; v < c.Vertices; ++v) {
      const float vertex[5] = {static_cast<float>(v % 300), static_cast<float>(v / 300), 0, 0, 0};
      std::memcpy(vertices + 5 * v, vertex, sizeof vertex);
    }
    // Odd counts of indices: the 16-bit view ends off a 4-byte boundary.
    const uint16_t last = static_cast<uint16_t>(c.Vertices - 1);
    const std::vector<uint16_t> indices = {0, 1, 2, last, static_cast<uint16_t>(last - 1), 0,
                                           static_cast<uint16_t>(last - 2), last, 1};
    const int mesh = object.AddMesh(static_cast<int>(indices.size()));
    std::memcpy(object.MeshIndices(mesh), indices.data(), indices.size() * 2);
    const TGlb glb = Export();

    const TJson& primitive = glb.Json["meshes"][glb.Node("5")["mesh"].get<int>()]["primitives"][0];
    const TJson& accessor = glb.Json["accessors"][primitive["indices"].get<int>()];
    EXPECT_EQ(accessor["componentType"], c.ComponentType);
    EXPECT_EQ(glb.Json["bufferViews"][accessor["bufferView"].get<int>()]["byteLength"],
              indices.size() * (c.ComponentType == 5123 ? 2 : 4));
    EXPECT_EQ(glb.Indices(primitive["indices"]), std::vector<uint32_t>(indices.begin(), indices.end()));
    // The view that follows starts at a 4-byte boundary.
    for (const TJson& view : glb.Json["bufferViews"]) EXPECT_EQ(view.value("byteOffset", 0) % 4, 0);
  }
}

// JPEG textures keep their bytes; a BMP becomes a PNG of the same picture.
TEST_F(ExportModelTest, TexturesKeepJpegBytesAndTurnBmpIntoPng) {
  const TTestPicture picture = TTestPicture::Rows(2, {{255, 0, 0}, {0, 0, 255}});
  ASSERT_TRUE(WriteJpeg(Folder + "/wall.jpg", picture));
  ASSERT_TRUE(WriteBmp(Folder + "/floor.BMP", picture));
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("1");
  writer.ObjectType(1);
  writer.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
  writer.IndexList("Wall", {0, 1, 2});
  writer.IndexList("Floor", {0, 2, 1});
  writer.IndexList("Plain", {1, 2, 0});
  writer.Texture("wall.jpg");
  writer.Texture("floor.BMP");
  TZQSMaterial wall{"Wall", "wall.jpg", {}}, floor{"Floor", "floor.BMP", {}}, plain{"Plain", "", {}};
  for (TZQSMaterial* m : {&wall, &floor, &plain}) {
    m->Colors[0] = m->Colors[1] = m->Colors[2] = 0.5f;
    m->Colors[3] = 1;
    writer.Material(*m);
  }
  writer.EndObject();
  LoadWritten(writer);
  const TGlb glb = Export();

  ASSERT_EQ(glb.Json["images"].size(), 2u) << ::testing::PrintToString(Notes) << ::testing::PrintToString(Boxes.Texts());
  std::ifstream jpeg(Folder + "/wall.jpg", std::ios::binary);
  const std::vector<uint8_t> jpegBytes((std::istreambuf_iterator<char>(jpeg)), std::istreambuf_iterator<char>());
  std::map<std::string, int> imageOf;
  for (size_t i = 0; i < glb.Json["materials"].size(); ++i) {
    const TJson& material = glb.Json["materials"][i];
    EXPECT_EQ(material["doubleSided"], true);
    const TJson& pbr = material["pbrMetallicRoughness"];
    EXPECT_EQ(pbr["baseColorFactor"], TJson::array({0.5, 0.5, 0.5, 1.0}));
    imageOf[material["name"]] =
        pbr.contains("baseColorTexture") ? glb.Json["textures"][pbr["baseColorTexture"]["index"].get<int>()]["source"].get<int>() : -1;
  }
  EXPECT_EQ(imageOf["Plain"], -1);
  ASSERT_GE(imageOf["Wall"], 0);
  ASSERT_GE(imageOf["Floor"], 0);
  EXPECT_EQ(glb.Json["images"][imageOf["Wall"]]["mimeType"], "image/jpeg");
  EXPECT_EQ(glb.ImageBytes(imageOf["Wall"]), jpegBytes);
  EXPECT_EQ(glb.Json["images"][imageOf["Floor"]]["mimeType"], "image/png");
  EXPECT_EQ(glb.Json["images"][imageOf["Floor"]]["name"], "floor.png");
  // PNG signature, then the IHDR chunk with width and height (big-endian).
  const std::vector<uint8_t> png = glb.ImageBytes(imageOf["Floor"]);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(png[19], 2);  // width
  EXPECT_EQ(png[23], 2);  // height
  EXPECT_TRUE(Notes.empty());
}

// Cameras take the viewer's projection, the start camera first; lights are
// spots with the viewer's cones along the light's third axis.
TEST_F(ExportModelTest, CamerasAndLightsAreTheViewers) {
  for (const char* id : {"1", "2"}) AddSceneObject(id, CameraPrototype).Matrix = IdentityMatrix();
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "2");
  for (const char* id : {"20", "21", "22", "23", "24"}) {
    auto& light = static_cast<TLightObject&>(AddSceneObject(id, LightPrototype));
    light.Matrix = PoseMatrix({1, 0, 0}, DegreesToRadians(30), {0, 3, 0});
    light.SetupLight(0);
  }
  const TGlb glb = Export();

  ASSERT_EQ(glb.Json["cameras"].size(), 2u);
  EXPECT_EQ(glb.Node("2")["camera"], 0);
  EXPECT_EQ(glb.Node("1")["camera"], 1);
  const TJson& perspective = glb.Json["cameras"][0]["perspective"];
  EXPECT_DOUBLE_EQ(perspective["yfov"].get<double>(), 45.0 * M_PI / 180.0);
  EXPECT_DOUBLE_EQ(perspective["aspectRatio"].get<double>(), 640.0 / 480.0);
  EXPECT_DOUBLE_EQ(perspective["znear"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(perspective["zfar"].get<double>(), 100.0);

  const TJson& lights = glb.Json["extensions"]["KHR_lights_punctual"]["lights"];
  ASSERT_EQ(lights.size(), 5u);
  const double cones[] = {20, 20, 90, 90, 20};  // by light number
  for (int n = 0; n < 5; ++n) {
    const TJson& node = glb.Node(std::to_string(20 + n));
    const TJson& light = lights[node["extensions"]["KHR_lights_punctual"]["light"].get<int>()];
    EXPECT_EQ(light["type"], "spot");
    EXPECT_NEAR(light["spot"]["outerConeAngle"].get<double>(), cones[n] * M_PI / 180.0, 1e-9);
    EXPECT_LT(light["spot"]["innerConeAngle"].get<double>(), light["spot"]["outerConeAngle"].get<double>());
    // A spot shines along its node's -Z.
    const glm::dmat4 world = WorldMatrix(glb, glb.NodeIndex(std::to_string(20 + n)));
    const TSceneObject& object = *App.FindObject(std::to_string(20 + n).c_str());
    EXPECT_TRUE(Near(glm::dvec3(world * glm::dvec4(0, 0, -1, 0)), Mirrored(object.GetAxisZ()), 1e-5));
  }
}

// A track is baked by the viewer's own steps, one sample a frame at --fps,
// from frame 0 to its end; a child that the parent carries but does not
// turn gets a track of its own. The registry is left as it was.
TEST_F(ExportModelTest, AnimationsAreBakedFromTheViewersSteps) {
  TSceneObject& cart = AddTriangleObject("30", PoseMatrix({0, 1, 0}, DegreesToRadians(90), {1, 0, 0}));
  TSceneObject& crate = AddTriangleObject("31", PoseMatrix({0, 1, 0}, 0, {1, 1, 0}));
  AddTriangleObject("32", IdentityMatrix());  // not moved by the track
  cart.AddChild(&crate);
  AddAnimKey(cart, 0, IdentityMatrix());
  AddAnimKey(cart, 10, KeyDelta({0, 1, 0}, DegreesToRadians(90), {10, 0, 0}));
  cart.NumFrames = 10;
  cart.CurFrame = 4;  // loaded part-way: the bake starts from frame 0
  cart.Repeating = 1;
  cart.AnimWS = 1;
  // Stepped to frame 4 first, as a scene file saved at frame 4 would hold it.
  for (int f = 0; f < 4; ++f) Anim_Move(cart, +1);
  cart.CurFrame = 4;
  const TMatrix loadedCart = cart.Matrix, loadedCrate = crate.Matrix;

  Export::TOptions options;
  options.FramesPerSecond = 50;
  const TGlb glb = Export(options);
  EXPECT_TRUE(MatricesNear(cart.Matrix, loadedCart, 0));
  EXPECT_TRUE(MatricesNear(crate.Matrix, loadedCrate, 0));
  EXPECT_EQ(cart.CurFrame, 4);

  ASSERT_EQ(glb.Json["animations"].size(), 1u);
  const TJson& animation = glb.Json["animations"][0];
  EXPECT_EQ(animation["name"], "30");
  EXPECT_EQ(animation["extras"]["zqs"]["repeat"], "pingpong");
  std::set<int> targets;
  for (const TJson& channel : animation["channels"]) targets.insert(channel["target"]["node"].get<int>());
  EXPECT_EQ(targets, (std::set<int>{glb.NodeIndex("30"), glb.NodeIndex("31")}));
  EXPECT_EQ(targets.count(glb.NodeIndex("32")), 0u);
  EXPECT_EQ(animation["channels"].size(), 6u);

  // The samples against the viewer's own poses, stepped here from frame 0.
  Anim_StepInto(cart, 0);
  for (const TJson& channel : animation["channels"]) {
    if (channel["target"]["node"] != glb.NodeIndex("30") || channel["target"]["path"] != "translation") continue;
    const TJson& sampler = animation["samplers"][channel["sampler"].get<int>()];
    const std::vector<float> times = glb.Floats(sampler["input"]);
    const std::vector<float> translations = glb.Floats(sampler["output"]);
    ASSERT_EQ(times.size(), 11u);
    for (int frame = 0; frame <= 10; ++frame) {
      if (frame > 0) Anim_Move(cart, +1);
      EXPECT_FLOAT_EQ(times[static_cast<size_t>(frame)], frame / 50.0f);
      const glm::dvec3 sample(translations[3 * frame], translations[3 * frame + 1], translations[3 * frame + 2]);
      EXPECT_TRUE(Near(sample, Mirrored(cart.GetPosition()), 1e-5)) << "frame " << frame;
    }
  }
}

// Tracks are baked a step a frame: the frames of all tracks together stay
// within the budget, and a track beyond it is noted and left out (a file of
// a few bytes may claim 100,000 frames for each of many objects).
TEST_F(ExportModelTest, TracksBeyondTheSceneBakeBudgetAreLeftOut) {
  for (const char* id : {"40", "41"}) {
    TSceneObject& object = AddTriangleObject(id, IdentityMatrix());
    AddAnimKey(object, 0, IdentityMatrix());
    AddAnimKey(object, 10, KeyDelta({0, 1, 0}, 0, {1, 0, 0}));
    object.NumFrames = 10;
  }
  Export::TOptions options;
  options.MaxBakedFrames = 21;  // the first track's 11 frames fit, the second's do not
  TGlb glb = Export(options);
  ASSERT_EQ(glb.Json["animations"].size(), 1u);
  EXPECT_EQ(glb.Json["animations"][0]["name"], "40");
  EXPECT_EQ(Notes, std::vector<std::string>{
                       "object '41': its track of 10 frames passes the 21 frames baked for the whole scene and is not "
                       "exported"});
  options.MaxBakedFrames = 22;
  glb = Export(options);
  EXPECT_EQ(glb.Json["animations"].size(), 2u);
  EXPECT_TRUE(Notes.empty());
}

// What glTF cannot say stands in the extras: events, the carrier, repeat
// modes, the start camera, the scene's events.
TEST_F(ExportModelTest, ExtrasKeepWhatGltfCannotSay) {
  TSceneObject& carrier = AddTriangleObject(CarrierId, IdentityMatrix());
  carrier.Repeating = 3;
  carrier.NumFrames = 60;
  AddObjectEvent(carrier, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", CarrierId).Label[0] = 'L';
  AddSceneObject("7", CameraPrototype);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "7");
  AddSceneEvent("EEXECUTE_ANIMEND", "EJOB_SHOWOBJECT", "5");
  const TGlb glb = Export();

  const TJson& zqs = glb.Node(CarrierId)["extras"]["zqs"];
  EXPECT_EQ(zqs["carrier"], true);
  EXPECT_EQ(zqs["animation"]["repeat"], "rewind");
  EXPECT_EQ(zqs["animation"]["numFrames"], 60);
  ASSERT_EQ(zqs["events"].size(), 1u);
  EXPECT_EQ(zqs["events"][0]["trigger"], "EEXECUTE_LEFTCLICK");
  EXPECT_EQ(zqs["events"][0]["job"], "EJOB_PLAYANIM");
  EXPECT_EQ(zqs["events"][0]["target"], CarrierId);
  EXPECT_EQ(zqs["events"][0]["label"], "L");
  const TJson& scene = glb.Json["scenes"][0]["extras"]["zqs"];
  EXPECT_EQ(scene["startCamera"], "7");
  EXPECT_EQ(scene["startCameraNode"], glb.NodeIndex("7"));
  EXPECT_EQ(scene["carrierId"], CarrierId);
  EXPECT_EQ(scene["carrierNode"], glb.NodeIndex(CarrierId));
  ASSERT_EQ(scene["sceneEvents"].size(), 1u);
  EXPECT_EQ(scene["sceneEvents"][0]["job"], "EJOB_SHOWOBJECT");
}

// The settings block reaches the scene's extras, for players that walk and
// draw as the viewer does; a scene without one has none there.
TEST_F(ExportModelTest, SceneSettingsStandInTheExtras) {
  AddSceneObject("7", CameraPrototype);
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "7");
  EXPECT_FALSE(Export().Json["scenes"][0]["extras"]["zqs"].contains("settings"));

  App.Settings.Present = true;
  App.Settings.MetresPerUnit = 0.5f;
  App.Settings.OctreeRange = 40;
  App.Settings.FieldOfView = 60;
  App.Settings.EyeHeight = 3.2f;
  App.Settings.Navigation = "walk";
  const TJson settings = Export().Json["scenes"][0]["extras"]["zqs"]["settings"];
  EXPECT_EQ(settings, (TJson{{"metresPerUnit", 0.5}, {"octreeRange", 40.0}, {"farPlane", 100.0}, {"fieldOfView", 60.0},
                             {"walkSpeed", 0.1f}, {"eyeHeight", 3.2f}, {"navigation", "walk"}}));
}

}  // namespace

namespace {

// Values that are no numbers (a damaged file) do not reach the file, where
// glTF has no such numbers: vertices get 0, a matrix the identity.
TEST_F(ExportModelTest, ValuesThatAreNoNumbersAreWrittenAsNumbers) {
  TMatrix broken = IdentityMatrix();
  broken[13] = std::nanf("");
  TSceneObject& object = AddTriangleObject("40", broken);
  static_cast<float*>(object.Vertices.Data)[5] = std::numeric_limits<float>::infinity();
  const TGlb glb = Export();

  const TJson& node = glb.Node("40");
  EXPECT_FALSE(node.contains("translation")) << node.dump();
  const int positions = glb.Json["meshes"][node["mesh"].get<int>()]["primitives"][0]["attributes"]["POSITION"];
  for (const float value : glb.Floats(positions)) EXPECT_TRUE(std::isfinite(value));
  for (const TJson& bound : glb.Json["accessors"][positions]["max"]) EXPECT_TRUE(bound.is_number()) << bound;
  ASSERT_EQ(Notes.size(), 1u);
  EXPECT_NE(Notes[0].find("1 vertices"), std::string::npos) << Notes[0];
}

}  // namespace

namespace {

// A scene with normals of its own exports those (z mirrored), not normals
// made from the triangles, as glTF NORMAL and as OBJ vn; its settings give
// the cameras their field of view and far plane.
TEST_F(ExportModelTest, TheScenesNormalsAndProjectionAreExported) {
  TZQSWriter w;
  TSceneSettings settings;
  settings.VertexNormals = true;
  settings.FieldOfView = 70.0f;
  settings.FarPlane = 400.0f;
  ASSERT_TRUE(w.SceneSettings(settings));
  w.BeginObject();
  w.ObjectId("1");
  w.ObjectType(OT_CAMERA);
  w.EndObject();
  // A flat triangle whose normals lean apart, as a smooth surface's would.
  const float lean = std::sqrt(0.5f);
  const std::vector<TZQSVertex> vertices = {
      {0, 0, 0, 0, 0, -lean, 0, -lean}, {1, 0, 0, 1, 0, lean, 0, -lean}, {0, 1, 0, 0, 1, 0, lean, -lean}};
  w.BeginObject();
  w.ObjectId("4");
  w.ObjectType(OT_VISIBLEOBJECT);
  w.Vertices(vertices);
  w.IndexList("m", {0, 1, 2});
  w.EndObject();
  TZQSOctree octree;
  octree.Vertices = vertices;
  octree.Root.Lists = {{"m", {0, 1, 2}}};
  w.Octree(octree);
  LoadWritten(w);
  ASSERT_EQ(App.FindObject("5")->NormalsSource, TNormalsSource::File);

  const TGlb glb = Export();
  const std::vector<float> expected = {-lean, 0, lean, lean, 0, lean, 0, lean, lean};
  int meshesSeen = 0;
  for (const TJson& mesh : glb.Json["meshes"]) {
    SCOPED_TRACE(mesh["name"].get<std::string>());
    const std::vector<float> normals = glb.Floats(mesh["primitives"][0]["attributes"]["NORMAL"].get<int>());
    ASSERT_EQ(normals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(normals[i], expected[i]) << i;
    ++meshesSeen;
  }
  EXPECT_EQ(meshesSeen, 2);  // the object and the octree's one material
  const TJson& perspective = glb.Json["cameras"][0]["perspective"];
  EXPECT_NEAR(perspective["yfov"].get<double>(), 70.0 * M_PI / 180.0, 1e-6);
  EXPECT_DOUBLE_EQ(perspective["zfar"].get<double>(), 400.0);
  EXPECT_DOUBLE_EQ(perspective["znear"].get<double>(), 0.4);

  std::vector<Export::TOutputFile> files;
  Export::TExportCounts counts;
  std::string error;
  ASSERT_TRUE(Export::ExportScene(Export::TFormat::Obj, "scene.obj", {}, files, counts, Notes, error)) << error;
  const std::vector<uint8_t> bytes = Export::FileContent(files[0]);
  const std::string obj(bytes.begin(), bytes.end());
  EXPECT_NE(obj.find("vn -0.707107 0 0.707107"), std::string::npos) << obj;
  EXPECT_NE(obj.find("vn 0 0.707107 0.707107"), std::string::npos) << obj;
}

}  // namespace
