// Walking's collision and gravity per frame against the frame it runs in:
// the demo in walk mode, where each iteration walks one frame (W held, the
// way turned round every second) and draws one frame, reporting both times
// and their ratio; and the walk alone over a 1,000,000-triangle octree.
#include "Core/Application.h"
#include "Core/Navigation/Navigation.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "DemoScene.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "Shell/Shell.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

fs::path CollisionBenchDir() {
  static const fs::path dir = fs::temp_directory_path() / ("nadro_collision_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Rolling ground of 256 x 256 vertices (130,050 triangles) under a tree of
// 16 x 16 cells whose leaves list their triangles once per material, 8
// materials: 1,040,400 triangles in the octree, as the frame benchmark's.
std::string WriteHillsScene() {
  const fs::path path = CollisionBenchDir() / "hills_1m.zqs";
  if (fs::exists(path)) return path.string();
  constexpr int kSide = 256, kLeaves = 16;
  constexpr float kSize = 64, kSpacing = kSize / (kSide - 1);
  const auto height = [](float x, float z) { return 0.4f * std::sin(x * 0.3f) * std::cos(z * 0.25f); };
  TZQSOctree octree;
  for (int m = 0; m < 8; ++m) octree.Materials.push_back({"ground" + std::to_string(m), {}, ""});
  for (int z = 0; z < kSide; ++z)
    for (int x = 0; x < kSide; ++x) {
      const float wx = x * kSpacing - kSize / 2, wz = z * kSpacing - kSize / 2;
      octree.Vertices.push_back({wx, height(wx, wz), wz, 0, 0});
    }
  std::vector<std::vector<int32_t>> cells(kLeaves * kLeaves);
  for (int z = 0; z + 1 < kSide; ++z)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int32_t a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      auto& cell = cells[static_cast<size_t>((z * kLeaves / (kSide - 1)) * kLeaves + x * kLeaves / (kSide - 1))];
      cell.insert(cell.end(), {a, c, b, b, c, d});
    }
  // Quadrants of eight rows of eight cells: a node has at most eight
  // children. Each box is the ground's extent in it (the heights stay
  // within +-0.5), a hair wider than its cells for the vertices on edges.
  const float cellSize = kSize / kLeaves;
  const auto box = [&](TZQSOctreeNode& node, int x0, int z0, int cellsX, int cellsZ) {
    node.BoxMin = {-kSize / 2 + x0 * cellSize - 0.01f, -1, -kSize / 2 + z0 * cellSize - 0.01f};
    node.BoxMax = {node.BoxMin.x + cellsX * cellSize + 0.02f, 1, node.BoxMin.z + cellsZ * cellSize + 0.02f};
  };
  box(octree.Root, 0, 0, kLeaves, kLeaves);
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int qx = (quadrant % 2) * 8, qz = (quadrant / 2) * 8;
    TZQSOctreeNode quarter;
    box(quarter, qx, qz, 8, 8);
    for (int row = 0; row < 8; ++row) {
      TZQSOctreeNode strip;
      box(strip, qx, qz + row, 8, 1);
      for (int column = 0; column < 8; ++column) {
        TZQSOctreeNode leaf;
        box(leaf, qx + column, qz + row, 1, 1);
        for (int copy = 0; copy < 8; ++copy)
          leaf.Lists.push_back(
              {"ground" + std::to_string(copy), cells[static_cast<size_t>((qz + row) * kLeaves + qx + column)]});
        strip.Children.push_back(leaf);
      }
      quarter.Children.push_back(strip);
    }
    octree.Root.Children.push_back(quarter);
  }
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("99");
  writer.ObjectType(OT_CAMERA);
  writer.ObjectMatrix(WithTranslation(IdentityMatrix(), 0.3f, 1.6f, 0.2f));
  writer.EndObject();
  writer.Octree(octree);
  writer.StartCamera("100");  // the loader moves object IDs on by one
  writer.Save(path.string());
  return path.string();
}

bool OpenScene(const std::string& scene) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Platform::SetHeadless(true);
  static std::string kept;
  kept = scene;
  RunOptions.ScenePath = kept.c_str();
  RunOptions.Navigate = "walk";
  return OpenGLWindow("OpenGL Nadro Project", 640, 480, 16, false);
}

// One frame of walking: W held, and every second of frames the way turned
// half round, so that the walk keeps meeting walls and floors.
double WalkFrame(int frame) {
  TNavigationInput input;
  input.WalkForward = true;
  input.TurnRight = frame % 120 < 60 && frame % 60 < 20;
  input.Run = frame % 180 < 90;
  const auto start = TClock::now();
  NavigateScene(input, 1.0f / 60);
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_CollisionDemo(benchmark::State& state) {
  Demo::TSceneSummary summary;
  std::string error;
  const fs::path demo = CollisionBenchDir() / "demo";
  if (!Demo::WriteDemoScene(demo.string(), summary, error)) {
    state.SkipWithError("no demo");
    return;
  }
  // From the demo's folder, as the viewer is started there: its textures'
  // names stay short.
  const fs::path before = fs::current_path();
  fs::current_path(demo);
  const bool open = OpenScene("nadro/nadro22h.zqs");
  fs::current_path(before);
  if (!open) {
    state.SkipWithError("no GL window");
    return;
  }
  RenderFrame();
  glFinish();
  double walkSeconds = 0, frameSeconds = 0;
  int frame = 0;
  for (auto _ : state) {
    walkSeconds += WalkFrame(frame++);
    const auto start = TClock::now();
    RenderFrame();
    glFinish();
    frameSeconds += std::chrono::duration<double>(TClock::now() - start).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["walkMs"] = walkSeconds / frames * 1000;
  state.counters["frameMs"] = frameSeconds / frames * 1000;
  state.counters["walkShare"] = frameSeconds > 0 ? walkSeconds / frameSeconds : 0;
  CloseGLWindow();
  RunOptions = TRunOptions{};
}
BENCHMARK(BM_CollisionDemo)->Iterations(240)->Unit(benchmark::kMillisecond);

void BM_CollisionOctree1M(benchmark::State& state) {
  if (!OpenScene(WriteHillsScene())) {
    state.SkipWithError("no GL window");
    return;
  }
  // The first frame also readies the walk (the eye height, the scene's
  // bounds): it is reported on its own.
  double walkSeconds = 0, slowest = 0, first = 0;
  int frame = 0;
  for (auto _ : state) {
    const double seconds = WalkFrame(frame);
    walkSeconds += seconds;
    if (frame == 0) first = seconds;
    if (frame > 0) slowest = std::max(slowest, seconds);
    ++frame;
  }
  state.counters["walkMs"] = walkSeconds / static_cast<double>(state.iterations()) * 1000;
  state.counters["firstMs"] = first * 1000;
  state.counters["slowestLaterMs"] = slowest * 1000;
  CloseGLWindow();
  RunOptions = TRunOptions{};
}
BENCHMARK(BM_CollisionOctree1M)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
