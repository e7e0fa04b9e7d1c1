// The glTF files written record by record are byte for byte the files
// tinygltf writes from the whole tree (the export's layout before): .glb and
// .gltf with its .bin and textures, on scenes that reach every record kind,
// every member left out at its default and every extras value glTF drops.
#include "Core/Application.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "GltfTreeWriter.h"
#include "Pictures.h"
#include "SceneBehaviour.h"
#include "SceneFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

class GltfStreamTest : public SceneFolderTest {};

// Textured meshes from a file: a JPEG kept as it is, a BMP made PNG, a
// material without texture, one whose colours are no numbers (their nulls
// leave the extras' lists), and an index list naming no material.
void TexturedScene(GltfStreamTest& test, const std::string& folder) {
  const TTestPicture picture = TTestPicture::Rows(2, {{255, 0, 0}, {0, 0, 255}});
  ASSERT_TRUE(WriteJpeg(folder + "/wall.jpg", picture));
  ASSERT_TRUE(WriteBmp(folder + "/floor one.BMP", picture));
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("1");
  writer.ObjectType(1);
  writer.ObjectMatrix(PoseMatrix({0, 1, 0}, 0.5f, {1, 2, 3}));
  writer.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0.25f, 1, 1}});
  writer.IndexList("Wall", {0, 1, 2});
  writer.IndexList("Floor", {0, 2, 1, 1, 2, 3});
  writer.IndexList("Plain", {1, 2, 0});
  writer.IndexList("Odd", {2, 1, 0});
  writer.IndexList("Nowhere", {0, 1, 3});
  writer.Texture("wall.jpg");
  writer.Texture("floor one.BMP");
  TZQSMaterial wall{"Wall", "wall.jpg", {}}, floor{"Floor", "floor one.BMP", {}}, plain{"Plain", "", {}},
      odd{"Odd", "", {}};
  for (TZQSMaterial* m : {&wall, &floor, &plain, &odd}) {
    for (int c = 0; c < 17; ++c) m->Colors[c] = 0.25f + 0.05f * static_cast<float>(c);
    writer.Material(*m);
  }
  writer.EndObject();
  test.LoadWritten(writer);
  TMaterial* oddMaterial = nullptr;
  for (TMaterial& material : App.AllMaterials())
    if (std::string(material.ID) == "Odd") oddMaterial = &material;
  ASSERT_NE(oddMaterial, nullptr);
  oddMaterial->Diffuse[1] = std::numeric_limits<float>::quiet_NaN();
  oddMaterial->Shininess = std::numeric_limits<float>::infinity();
  oddMaterial->Emission[0] = 1e-13f;  // within glTF's default of 0
}

// Every other record: cameras (the start camera first), lights in and
// beyond the GL's eight, a hierarchy with a child that cannot stay under its
// unevenly scaled parent, a baked track carrying a child, the carrier with
// events, the scene's events and settings, and texts that are no UTF-8.
void EverythingScene(GltfStreamTest&, const std::string&) {
  for (const char* id : {"1", "2"}) AddSceneObject(id, CameraPrototype).Matrix = PoseMatrix({0, 1, 0}, 0.3f, {0, 1, 5});
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "2");
  for (int n = 0; n < 10; ++n) {
    const std::string id = std::to_string(20 + n);
    auto& light = static_cast<TLightObject&>(AddSceneObject(id.c_str(), LightPrototype));
    light.Matrix = PoseMatrix({1, 0, 0}, 0.5f, {0, 3, 0});
    light.SetupLight(0);
    light.LightNumber = n;
  }
  TMatrix parentMatrix = PoseMatrix({0, 1, 0}, 0.7f, {3, 1, -2});
  for (int k = 0; k < 3; ++k) parentMatrix[k] *= 2;  // scaled along its own X only
  TSceneObject& parent = AddTriangleObject("10", parentMatrix);
  TSceneObject& child = AddTriangleObject("11", PoseMatrix({1, 0, 0}, -0.4f, {4, 0, 1}));
  TSceneObject& grandchild = AddTriangleObject("12", PoseMatrix({0, 0, 1}, 1.0f, {0, 5, 0}));
  parent.AddChild(&child);
  child.AddChild(&grandchild);
  TSceneObject& cart = AddTriangleObject("30", PoseMatrix({0, 1, 0}, 1.5f, {1, 0, 0}));
  TSceneObject& crate = AddTriangleObject("31", PoseMatrix({0, 1, 0}, 0, {1, 1, 0}));
  cart.AddChild(&crate);
  AddAnimKey(cart, 0, IdentityMatrix());
  AddAnimKey(cart, 6, KeyDelta({0, 1, 0}, 1.5f, {10, 0, 0}));
  cart.NumFrames = 6;
  cart.Repeating = 1;
  cart.AnimWS = 1;
  TSceneObject& carrier = AddTriangleObject(CarrierId, IdentityMatrix());
  carrier.Repeating = 3;
  carrier.Flags = 0x80000001u;
  AddObjectEvent(carrier, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "30").Label[0] = 'L';
  AddSceneEvent("EEXECUTE_ANIMEND", "EJOB_SHOWOBJECT", "5");
  TSceneObject& odd = AddTriangleObject("\xC3\x28id\xFF", IdentityMatrix());
  std::snprintf(odd.FileName, sizeof odd.FileName, "m\xE9sh.3ds");
  App.Settings.Present = true;
  App.Settings.Navigation = "walk";
}

void EmptyScene(GltfStreamTest&, const std::string&) {}

// Extensions of the document's own beside KHR_lights_punctual, as a
// behaviour graph comes: nested, with nulls, and one with nothing in it.
void WithDocumentExtensions(Export::TModel& model) {
  model.DocumentExtensions = Export::TJson::parse(R"({
      "KHR_interactivity": {"graphs": [{"nodes": [{"declaration": 0, "values": {"a": {"value": [1.5, null, 3]}}}],
                                        "types": [], "events": [{"id": "click", "values": null}]}],
                            "graph": 0},
      "EXT_nothing": null})");
  model.ExtensionsUsed = {"KHR_interactivity", "EXT_nothing"};
}

TEST_F(GltfStreamTest, FilesAreTheTreesByteForByte) {
  const struct {
    const char* Name;
    std::function<void(GltfStreamTest&, const std::string&)> Build;
    std::vector<std::string> Holds;  // in the .gltf: what shows the scene reaches its records
    std::function<void(Export::TModel&)> Extend = {};
  } scenes[] = {
      {"empty", EmptyScene, {"\"asset\"", "\"scenes\""}},
      {"textured",
       TexturedScene,
       {"\"images\"", "wall.jpg", "floor%20one.png", "\"samplers\"", "\"baseColorTexture\"", "\"emissiveFactor\"",
        "(no material)", "\"bufferViews\"", "scene.bin"}},
      {"everything",
       EverythingScene,
       {"\"cameras\"", "KHR_lights_punctual", "beyond the eight OpenGL lights", "\"cutoff\"", "\"childOf\"",
        "\"animations\"", "\"channels\"", "\"events\"", "\"sceneEvents\"", "\"settings\"", "\xEF\xBF\xBD",
        "\"children\"", "\"rotation\"", "\"scale\""}},
      {"extensions", EverythingScene, {"KHR_interactivity", "EXT_nothing", "\"declaration\""}, WithDocumentExtensions},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.Name);
    FreshScene();
    scene.Build(*this, Folder);
    Export::TModel collected = Export::CollectScene(Export::TOptions{});
    if (scene.Extend) scene.Extend(collected);
    const auto model = std::make_shared<const Export::TModel>(std::move(collected));
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(binary ? "glb" : "gltf");
      const std::string name = binary ? "scene.glb" : "scene.gltf";
      std::vector<Export::TOutputFile> streamed, tree;
      std::string error;
      ASSERT_TRUE(Export::WriteGltf(model, binary, name, streamed, error)) << error;
      ASSERT_TRUE(Export::WriteGltfTree(model, binary, name, tree, error)) << error;
      ASSERT_EQ(streamed.size(), tree.size());
      for (size_t f = 0; f < tree.size(); ++f) {
        EXPECT_EQ(streamed[f].Name, tree[f].Name);
        const std::vector<uint8_t> want = Export::FileContent(tree[f]);
        const std::vector<uint8_t> got = Export::FileContent(streamed[f]);
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end())) << tree[f].Name;
      }
      if (binary || streamed.empty()) continue;
      const std::vector<uint8_t> main = Export::FileContent(streamed[0]);
      const std::string text(main.begin(), main.end());
      for (const std::string& part : scene.Holds) EXPECT_NE(text.find(part), std::string::npos) << part;
    }
  }
}

}  // namespace
