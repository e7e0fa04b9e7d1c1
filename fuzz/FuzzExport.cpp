// The export target's one-input function.
#include "FuzzInputs.h"
#include "FuzzScene.h"

#include "SceneExport.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

void FuzzExportInput(const uint8_t* data, size_t size) {
  FuzzLoadScene(std::span<const uint8_t>(data, size), nullptr, "fuzz/scene.zqs");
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
    if (made ? files.empty() || files[0].Name != name : error.empty()) __builtin_trap();
  }
}
