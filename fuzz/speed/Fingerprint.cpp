// Prints one line for every input of a folder: a hash of everything a load
// of it shows (every message box's caption and text, every log entry in
// order, the object IDs in order, the texture, material and event counts,
// the current camera, the last two log entries and the error place), as
// the scene target loads it. Two builds that print the same lines load
// those inputs the same way; a speed change must keep them:
//   scene_fingerprint FOLDER [octree]
// "octree" loads each input as the octree target does, behind a version
// block and the octree ID. Every input is loaded twice in one process
// (rounds 0 and 1), so that state one load leaves behind shows too, and a
// third time (round 2) as the fuzz targets load it, with no log sink: that
// line hashes all of the above but the log's entries, which reach no one.
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Stream/DataFile.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "Diagnostics/Diagnostics.h"
#include "FuzzInputs.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [octree]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> prefix;
  if (argc > 2 && std::strcmp(argv[2], "octree") == 0) {
    TZQSWriter writer;
    writer.Version(5030);
    writer.Int(BT_OCTREE);
    writer.Int(kBlockBegin);
    prefix = writer.Data();
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (int round = 0; round < 3; ++round) {
    const bool withLog = round < 2;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes = prefix;
      bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::string boxes;
      TMemoryFile log;
      TSceneLoadOptions options;
      options.FromStartState = true;
      options.MessageBoxes = [&boxes](const Platform::TMessageBoxRecord& box) {
        boxes += box.Caption + "\x01" + box.Text + "\x02";
        return Platform::TBoxAnswer::Ok;
      };
      options.Log = withLog ? &log : nullptr;
      options.TextureFiles = &FuzzTextureFiles();
      LoadScene(TSceneSource::Bytes(bytes, "fuzz/scene.zqs"), options);
      // The hook goes before boxes does.
      Platform::SetMessageBoxHook({});
      std::string seen = boxes + "\x03" + std::string(reinterpret_cast<const char*>(log.Data), log.Size) + "\x03";
      for (const TSceneObject& object : App.AllObjects()) seen += std::string(object.ID) + ",";
      seen += "|" + std::to_string(App.Textures.Count) + "|" + std::to_string(App.Materials.Count) + "|" +
              std::to_string(SceneEvents.Events.Count) + "|" + std::to_string(App.Octree.VertexCount) + "|" +
              App.CurrentCamera + "|" + LastLogEntry + "|" + PrevLogEntry + "|" + ErrorPlace;
      std::printf("%d %s %zu %016zx boxes %zu log %zu\n", round, path.filename().c_str(), bytes.size(),
                  std::hash<std::string>{}(seen), boxes.size(), static_cast<size_t>(log.Size));
    }
  }
  LoadScene(TSceneSource::Empty(), StartStateOptions());
  return 0;
}
