// Export time against load time: the demo scene, and a scene of a million
// triangles that the import makes from a generated OBJ grid. Each iteration
// loads the scene (with the start-up's preparation, no GL context) and then
// exports it to .glb, files written; the iteration's time is the export's,
// and the counters give the load's time and the ratio of the two.
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "DemoScene.h"
#include "ModelImport.h"
#include "SceneExport.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kGridSide = 709;  // 709 x 709 vertices: 2 * 708 * 708 = 1 002 528 triangles

// The scenes and exports of this run, removed when the program ends.
struct TBenchFolders {
  fs::path Root = fs::temp_directory_path() / ("nadro_export_bench_" + std::to_string(::getpid()));
  ~TBenchFolders() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

fs::path BenchFolder(const char* name) {
  static const TBenchFolders folders;
  const fs::path folder = folders.Root / name;
  fs::create_directories(folder);
  return folder;
}

std::string DemoScenePath() {
  static const std::string path = [] {
    Demo::TSceneSummary summary;
    std::string error;
    if (!Demo::WriteDemoScene(BenchFolder("demo").string(), summary, error)) return std::string();
    return summary.ScenePath;
  }();
  return path;
}

// A flat grid of a million triangles as OBJ text, imported as `zqs import`
// imports it (octree, and the pieces beyond its 65,536 vertices as objects).
std::string MillionScenePath() {
  static const std::string path = []() -> std::string {
    std::string obj;
    obj.reserve(64u << 20);
    char line[96];
    for (int z = 0; z < kGridSide; ++z)
      for (int x = 0; x < kGridSide; ++x) {
        std::snprintf(line, sizeof line, "v %d 0 %d\nvt %g %g\n", x, z, x / 16.0, z / 16.0);
        obj += line;
      }
    for (int z = 0; z + 1 < kGridSide; ++z)
      for (int x = 0; x + 1 < kGridSide; ++x) {
        const int a = z * kGridSide + x + 1, b = a + 1, c = a + kGridSide, d = c + 1;
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, c, c, b, b, b, b, c, c,
                      d, d);
        obj += line;
      }
    TImportResult result;
    std::string error;
    if (!ImportModelMemory(reinterpret_cast<const uint8_t*>(obj.data()), obj.size(), "obj", TImportOptions{}, result,
                           error))
      return std::string();
    const std::string scene = (BenchFolder("million") / "million.zqs").string();
    if (!WriteImportedScene(scene, result, error)) return std::string();
    return scene;
  }();
  return path;
}

void ExportAgainstLoad(benchmark::State& state, const std::string& scene) {
  if (scene.empty()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  const fs::path out = BenchFolder("out");
  const fs::path previous = fs::current_path();
  // Loaded from its own folder, as the viewer and the tool load a scene.
  fs::current_path(fs::path(scene).parent_path());
  const std::string name = fs::path(scene).filename().string();
  double loadSeconds = 0, exportSeconds = 0;
  for (auto _ : state) {
    // The start state is restored outside the load's time, as before.
    LoadScene(TSceneSource::Empty(), StartStateOptions());
    const auto loadStart = TClock::now();
    LoadScene(TSceneSource::File(name.c_str()));
    const auto exportStart = TClock::now();
    std::vector<Export::TOutputFile> files;
    Export::TExportCounts counts;
    std::vector<std::string> notes;
    std::string error;
    const bool done = Export::ExportScene(Export::TFormat::Glb, "scene.glb", Export::TOptions{}, files, counts,
                                          notes, error) &&
                      Export::WriteOutputFiles(out.string(), files, error);
    // The files' parts hold the export's model: letting it go is part of
    // the export.
    files.clear();
    const auto end = TClock::now();
    if (!done) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double exported = std::chrono::duration<double>(end - exportStart).count();
    loadSeconds += std::chrono::duration<double>(exportStart - loadStart).count();
    exportSeconds += exported;
    state.SetIterationTime(exported);
    state.counters["triangles"] = counts.Triangles;
  }
  fs::current_path(previous);
  LoadScene(TSceneSource::Empty(), StartStateOptions());
  if (state.iterations() > 0 && loadSeconds > 0) {
    state.counters["load_ms"] = 1000 * loadSeconds / static_cast<double>(state.iterations());
    state.counters["export_per_load"] = exportSeconds / loadSeconds;
  }
}

void BM_ExportDemo(benchmark::State& state) { ExportAgainstLoad(state, DemoScenePath()); }
void BM_ExportMillionTriangles(benchmark::State& state) { ExportAgainstLoad(state, MillionScenePath()); }

}  // namespace

BENCHMARK(BM_ExportDemo)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMillionTriangles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
