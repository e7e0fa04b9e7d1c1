/*
 * Turns a layout into scene bytes in memory and hands them to the loader, so a test needs no scene
 * file on disk. The static boxes and the extra triangles are merged into one octree, then the
 * camera and the objects follow as records of their own. Navigation is reset last, once the new
 * camera is current, so that each load starts from its pose.
 */
#include "NavigationScene.h"

#include "Core/Application.h"
#include "Core/Navigation/Navigation.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "OctreeBuilder.h"

#include <gtest/gtest.h>

void AddFloor(TMeshBuilder& mesh, float y) { mesh.AddBox({-20, y - 0.2f, -20}, {20, y, 20}, "Floor", 40.0f); }

void LoadNavigationScene(const TNavigationSceneLayout& layout) {
  TZQSWriter writer;
  writer.Version(5000);
  writer.StartCamera("1");  // the loaded ID of the camera written as 0
  if (layout.HasSettings) {
    TSceneSettings settings = layout.Settings;
    // HasSettings alone decides, whatever Present the test left in its layout.
    settings.Present = true;
    EXPECT_TRUE(writer.SceneSettings(settings));
  }

  TZQSOctree octree;
  octree.Materials.push_back({"Floor", {}, ""});
  TMeshBuilder geometry = layout.Static;
  geometry.MaterialIndex("Floor");
  // Corners left over after the last full triangle are dropped: of 7 vertices, 0 to 5 give two
  // triangles.
  for (size_t i = 0; i + 2 < layout.ExtraTriangles.size(); i += 3) {
    TBuildTriangle triangle;
    for (int corner = 0; corner < 3; ++corner) {
      // Taken before the push, so it is the index the new vertex is about to get.
      triangle.Index[corner] = static_cast<int32_t>(geometry.Vertices.size());
      geometry.Vertices.push_back(layout.ExtraTriangles[i + static_cast<size_t>(corner)]);
    }
    triangle.Material = geometry.MaterialIndex("Floor");
    geometry.Triangles.push_back(triangle);
  }
  octree.Vertices = geometry.Vertices;
  TOctreeBuildOptions options;
  options.MaxTrianglesPerLeaf = 16;
  octree.Root = BuildOctree(geometry.Vertices, geometry.Triangles, geometry.Materials, options);
  writer.Octree(octree);

  writer.BeginObject();
  writer.ObjectId("0");
  writer.ObjectType(2);
  writer.ObjectMatrix(layout.Camera);
  if (layout.CameraDistance != 0) writer.FloatBlock(BT_OBCOLDISTANCE, layout.CameraDistance);
  writer.EndObject();

  for (const TSceneBox& box : layout.Objects) {
    writer.BeginObject();
    writer.ObjectId(box.FileId);
    writer.ObjectType(1);
    writer.ObjectMatrix(box.Matrix);
    if (box.HasCollisions) writer.IntBlock(BT_OBCOLLISIONS, box.Collisions);
    writer.Vertices(box.Mesh.Vertices);
    for (const auto& [material, indices] : box.Mesh.IndexLists()) writer.IndexList(material, indices);
    if (box.AnimFrames > 0) {
      writer.AnimSettings(box.AnimFrames, 0, 0, 0);
      for (const TZQSAnimKey& key : box.Keys) writer.AnimKey(key);
    }
    for (const TZQSEvent& event : box.Events) writer.ObjectEvent(event);
    writer.EndObject();
  }

  LoadScene(TSceneSource::Bytes(writer.Data(), "navigation.zqs"));
  // A failure leaves only this function: the reset below is skipped and the calling test runs on.
  ASSERT_STREQ(App.CurrentCamera, "1");
  ResetNavigation();
}

TNavigationInput Keys(bool forward, bool run) {
  TNavigationInput input;
  input.WalkForward = forward;
  input.Run = run;
  return input;
}
