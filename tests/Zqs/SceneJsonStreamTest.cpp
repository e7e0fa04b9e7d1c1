// The report of zqs info --json is written record by record; it must be the
// very bytes of the whole tree's dump, for every shape the layout takes:
// empty lists, one record and many, nested records, a value null, texts
// that are not UTF-8, the lists that only some scenes have.
#include "SceneJson.h"

#include "Core/SceneSettings.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace {

TZQSWriter EmptyScene() {
  TZQSWriter w;
  w.Version(5030);
  return w;
}

// Every kind of object, a child, a mesh, keys, a material, a scene event
// and texts whose bytes are not UTF-8.
TZQSWriter ObjectsScene() {
  TZQSWriter w;
  w.Version(5030);
  w.BeginObject();
  w.ObjectId("40");
  w.ObjectType(3);
  w.LightValues(90, 0.35f, 1.0f);
  w.EndObject();
  w.BeginObject();
  w.ObjectId("30");
  w.ObjectType(2);
  w.ProjMatrix(IdentityMatrix());
  w.EndObject();
  w.BeginObject();
  w.ObjectId("1\xFF");
  w.ObjectType(1);
  w.FileName("b\xFFx.3ds");
  w.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
  w.IndexList("wall", {0, 1, 2});
  TZQSAnimKey key;
  key.Frame = 5;
  w.AnimKey(key);
  w.AnimKey(key);
  w.BeginChild();
  w.ObjectId("20");
  w.ObjectType(1);
  w.EndChild();
  w.EndObject();
  TZQSMaterial wall;
  wall.Id = "wall";
  w.Material(wall);
  w.SceneEvent({"st\xC3", "EEXECUTE_ANIMEND", "", "EJOB_PLAYANIM", "11"});
  w.StartCamera("31");
  return w;
}

// Settings, a list whose normals are rejected (a note) and a further octree.
TZQSWriter OctreesScene() {
  TZQSWriter w;
  TSceneSettings settings;
  settings.VertexNormals = true;
  settings.Extra = {{"Sky", "blue"}};
  w.SceneSettings(settings);
  w.BeginObject();
  w.ObjectId("6");
  w.ObjectType(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  w.Vertices({{0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0, nan}});
  w.IndexList("m", {0, 1, 2});
  w.EndObject();
  TZQSOctree octree;
  octree.Vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}};
  octree.Root.BoxMin = {0, 0, 0};
  octree.Root.BoxMax = {1, 0, 1};
  octree.Root.Lists = {{"floor", {0, 1, 2}}};
  w.Octree(octree);
  octree.Vertices.push_back({1, 0, 1, 1, 1});
  w.ExtraOctree(octree);
  return w;
}

TEST(SceneJsonStreamTest, WrittenReportIsTheDumpOfTheTree) {
  const struct {
    const char* Name;
    TZQSWriter (*Scene)();
    TJson Messages;
  } kCases[] = {
      {"empty", EmptyScene, TJson::array()},
      {"objects", ObjectsScene, TJson::array()},
      {"octrees", OctreesScene, TJson::array()},
      {"messages", EmptyScene,
       TJson::array({TJson{{"caption", "Chyba"}, {"text", "bad \xFE"}}, TJson{{"caption", "b"}, {"text", ""}}})},
  };
  for (const auto& scene : kCases) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::string(scene.Name) + (full ? " full" : ""));
      ResetViewerState();
      TMessageBoxRecorder boxes;
      const TZQSWriter writer = scene.Scene();
      LoadScene(TSceneSource::Bytes(writer.Data(), "scene.zqs"));
      const TSceneJsonOptions options{full, false};
      std::ostringstream written;
      WriteSceneJson(options, scene.Messages, written);
      EXPECT_EQ(written.str(), SceneJson(options, scene.Messages).dump(2, ' ', false, TJson::error_handler_t::replace) + "\n");
    }
  }
  ResetViewerState();
}

}  // namespace
