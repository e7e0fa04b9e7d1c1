// The peak resident memory of the viewer and of the zqs commands on the two
// scenes that the README's bound on a scene's memory is stated with: a file
// of about 20 MB of nothing but minimal object blocks (an ID and a type
// each, and a start camera), and five 4096 x 4096 textures (JPEG files,
// within the texture budget). Each program runs in a process of its own:
// the viewer showing one frame, zqs info (text and --json), zqs export to
// .glb, .gltf and .obj, and zqs web. Counters are MB; *_per_viewer is a
// program's peak over the viewer's own in the same run.
#include "ChildPeak.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "PictureFiles.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMinimalObjects = 430000;  // 46 to 47 bytes each: 20 MB
constexpr int kTextureSide = 4096;
constexpr int kTextures = 5;

// The run's scenes and outputs, removed when the program ends.
struct TPeakFolder {
  fs::path Root = fs::temp_directory_path() / ("nadro_peak_bench_" + std::to_string(::getpid()));
  TPeakFolder() { fs::create_directories(Root); }
  ~TPeakFolder() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

const fs::path& PeakFolder() {
  static const TPeakFolder folder;
  return folder.Root;
}

std::string MinimalObjectsScene() {
  TZQSWriter writer;
  writer.Version(5030);
  for (int i = 0; i < kMinimalObjects; ++i) {
    writer.BeginObject();
    writer.ObjectId(std::to_string(i));
    writer.ObjectType(i == 0 ? OT_CAMERA : OT_VISIBLEOBJECT);
    writer.EndObject();
  }
  writer.StartCamera("0");
  const std::string path = (PeakFolder() / "objects.zqs").string();
  return writer.Save(path) ? path : std::string();
}

// One object whose five index lists each draw with a texture of its own.
std::string TexturesScene() {
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("1");
  writer.ObjectType(OT_VISIBLEOBJECT);
  writer.Vertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
  for (int t = 0; t < kTextures; ++t) {
    const std::string name = "picture" + std::to_string(t) + ".jpg";
    TImage image(kTextureSide, kTextureSide);
    for (int y = 0; y < kTextureSide; ++y)
      for (int x = 0; x < kTextureSide; ++x)
        image.Set(x, y, static_cast<float>(x) / kTextureSide, static_cast<float>(y) / kTextureSide,
                  static_cast<float>(t) / kTextures);
    std::string error;
    if (!WriteJpeg((PeakFolder() / name).string(), image, 90, error)) return std::string();
    const std::string material = "M" + std::to_string(t);
    writer.IndexList(material, {0, 1, 2});
    writer.Texture(name);
    TZQSMaterial made{material, name, {}};
    for (float& colour : made.Colors) colour = 1;
    writer.Material(made);
  }
  writer.EndObject();
  writer.BeginObject();
  writer.ObjectId("2");
  writer.ObjectType(OT_CAMERA);
  writer.EndObject();
  writer.StartCamera("2");
  const std::string path = (PeakFolder() / "textures.zqs").string();
  return writer.Save(path) ? path : std::string();
}

void PeaksOn(benchmark::State& state, const std::string& scene) {
  if (scene.empty()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  const std::string out = (PeakFolder() / "out").string();
  fs::create_directories(out);
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
  } runs[] = {
      {"viewer", {NADRO_VIEWER, scene, "--headless", "--frames", "1"}},
      {"info", {NADRO_ZQS_TOOL, "info", scene}},
      {"info_json", {NADRO_ZQS_TOOL, "info", "--json", scene}},
      {"export_glb", {NADRO_ZQS_TOOL, "export", scene, "-o", out + "/scene.glb"}},
      {"export_gltf", {NADRO_ZQS_TOOL, "export", scene, "-o", out + "/scene.gltf"}},
      {"export_obj", {NADRO_ZQS_TOOL, "export", scene, "-o", out + "/scene.obj"}},
      {"web", {NADRO_ZQS_TOOL, "web", scene, "-o", out + "/web"}},
  };
  for (auto _ : state) {
    double viewerMb = 0;
    for (const auto& run : runs) {
      const double mb = static_cast<double>(ChildPeakKb(run.Arguments)) / 1024.0;
      if (mb <= 0) {
        state.SkipWithError((std::string("cannot run ") + run.Name).c_str());
        return;
      }
      state.counters[std::string(run.Name) + "_MB"] = mb;
      if (viewerMb == 0) {
        viewerMb = mb;
      } else {
        state.counters[std::string(run.Name) + "_per_viewer"] = mb / viewerMb;
      }
    }
  }
  state.counters["scene_MB"] = static_cast<double>(fs::file_size(scene)) / 1e6;
}

void BM_PeakMemoryMinimalObjects(benchmark::State& state) {
  static const std::string scene = MinimalObjectsScene();
  PeaksOn(state, scene);
}
void BM_PeakMemoryFiveTextures(benchmark::State& state) {
  static const std::string scene = TexturesScene();
  PeaksOn(state, scene);
}

}  // namespace

BENCHMARK(BM_PeakMemoryMinimalObjects)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryFiveTextures)->Iterations(1)->Unit(benchmark::kMillisecond);
