/*
 * Runs one scene load under the caller's options and reports what the global stores hold
 * afterwards. LoadScene first installs the message hook, texture set and log memory, since loading
 * reaches them through global state, then prepares and runs the loader, detaches them and counts.
 * SceneOpensWithSettings stands apart: it reads a file's first six words through its own reader
 * and leaves the loader alone.
 */
#include "Core/ZQFiles/LoadScene.h"

#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Scene.h"
#include "Core/Stream/DataFile.h"
#include "Core/Stream/LogFile.h"
#include "Core/Stream/ZQSFormat.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/SceneSetup.h"

#include <utility>

namespace {

Platform::TBoxAnswer DefaultAnswer(Platform::TBoxButtons buttons) {
  return buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
}

// The type counts are incremented, so report must come in fresh.
void CountRecords(TSceneLoadReport& report) {
  report.Objects = App.Objects.Count;
  for (TSceneObject& object : App.AllObjects()) {
    if (object.Type == OT_VISIBLEOBJECT) ++report.VisibleObjects;
    if (object.Type == OT_CAMERA) ++report.Cameras;
    if (object.Type == OT_LIGHT) ++report.Lights;
  }
  report.Materials = App.Materials.Count;
  report.Textures = App.Textures.Count;
  report.SceneEvents = SceneEvents.Events.Count;
  report.OctreeVertices = App.Octree.VertexCount;
  report.Camera = App.CurrentCamera;
}

}  // namespace

TSceneLoadReport LoadScene(const TSceneSource& source, const TSceneLoadOptions& options) {
  TSceneLoadReport report;
  if (options.FromStartState) ResetGlobalState();
  if (options.MessageBoxes) Platform::SetMessageBoxHook(options.MessageBoxes);
  // Read after MessageBoxes is installed, so the collector passes boxes on to that hook, and it is
  // the one put back at the end.
  const Platform::TMessageBoxHook installedHook = options.CollectMessages ? Platform::InstalledMessageBoxHook() : nullptr;
  if (options.CollectMessages) {
    // The lambda refers to locals of this call, so it must be uninstalled before the return.
    Platform::SetMessageBoxHook([&report, &installedHook](const Platform::TMessageBoxRecord& box) {
      report.Messages.push_back(box);
      return installedHook ? installedHook(box) : DefaultAnswer(box.Buttons);
    });
  }
  const TTextureFileSet* installedFiles = InstalledTextureFiles();
  if (options.TextureFiles != nullptr) UseTextureFiles(options.TextureFiles);
  if (options.Log != nullptr) LogFile.Memory = options.Log;

  PrepareSceneLoad();
  SceneLoader.NormalsMode = options.Normals;
  switch (source.Kind) {
    case TSceneSource::TKind::File: SceneLoader.LoadSceneFile(source.Path); break;
    case TSceneSource::TKind::Bytes: SceneLoader.LoadSceneBytes(source.Data, source.Path); break;
    // Nothing is read, yet the steps below still run and the report counts what preparation left.
    case TSceneSource::TKind::Empty: break;
  }

  // After the textures were loaded and the normals made, which read the
  // full vertices.
  if (options.DropUnusedTextureCoordinates)
    App.ForEachOctree([](TOctree& octree) {
      if (!App.OctreeDrawsTextures(octree)) octree.DropTextureCoordinates();
    });

  if (options.Log != nullptr) LogFile.Memory = nullptr;
  if (options.TextureFiles != nullptr) UseTextureFiles(installedFiles);
  if (options.CollectMessages) Platform::SetMessageBoxHook(installedHook);
  CountRecords(report);
  return report;
}

bool SceneOpensWithSettings(const char* path) {
  if (path == nullptr) return false;
  TDataFile file;
  if (file.Open(path) < 0) return false;
  // Braced initialisers run left to right, so the words land in file order. A file under 24 bytes
  // fills up with zeros, which match none of the constants tested.
  const int32_t head[6] = {file.ReadInt(), file.ReadInt(), file.ReadInt(),
                           file.ReadInt(), file.ReadInt(), file.ReadInt()};
  // Matches 1, begin, any version value, end, 200, begin; head[2] is left unchecked.
  const bool opens = head[0] == BT_VERSION && head[1] == kBlockBegin && head[3] == kBlockEnd &&
                     head[4] == BT_SCENESETTINGS && head[5] == kBlockBegin;
  file.Close();
  return opens;
}
