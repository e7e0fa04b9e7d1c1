// Loading speed of a large scene: an octree of about 50 000 triangles over a
// shared grid of vertices, plus a few hundred small objects, written once
// with the ZQS writer and loaded with the start-up's preparation (no GL
// context, no texture files).
#include "BoxCounter.h"
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/ZQSWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <string>

namespace {

constexpr int kGridSide = 160;  // 160 x 160 vertices: 2 * 159 * 159 = 50 562 triangles
constexpr int kTreeDepth = 3;   // 1 + 8 + 64 + 512 nodes; the ground lies in 64 of the leaves
constexpr int kObjectCount = 300;

// A cube of the tree split in 2 x 2 x 2 down to kTreeDepth. The ground's
// triangles (y = 0) go to the leaves of the lower layer, by their x and z cell.
TZQSOctreeNode BuildNode(int depth, int cellX, int cellY, int cellZ, int cells,
                         const std::vector<std::vector<int32_t>>& lists) {
  TZQSOctreeNode node;
  const float step = static_cast<float>(kGridSide) / static_cast<float>(cells);
  const float yStep = 2.0f / static_cast<float>(cells);
  node.BoxMin = {cellX * step, -1 + cellY * yStep, cellZ * step};
  node.BoxMax = {(cellX + 1) * step, -1 + (cellY + 1) * yStep, (cellZ + 1) * step};
  if (depth == kTreeDepth) {
    const auto& list = lists[static_cast<size_t>(cellZ * cells + cellX)];
    if (cellY == cells / 2 - 1 && !list.empty()) node.Lists.push_back({"Ground", list});
    return node;
  }
  for (int q = 0; q < 8; ++q)
    node.Children.push_back(BuildNode(depth + 1, cellX * 2 + (q & 1), cellY * 2 + (q >> 1 & 1),
                                      cellZ * 2 + (q >> 2 & 1), cells * 2, lists));
  return node;
}

// With normals, every vertex carries one (unit length) and the settings
// block says so; the bytes are the same but for that block.
std::string WriteLargeScene(bool normals = false) {
  TZQSWriter writer;
  writer.Version(5030);
  if (normals) {
    TSceneSettings settings;
    settings.VertexNormals = true;
    writer.SceneSettings(settings);
  }
  for (int i = 0; i < kObjectCount; ++i) {
    writer.BeginObject();
    writer.ObjectId(std::to_string(1000 + i));
    writer.ObjectType(1);
    writer.ObjectMatrix(WithTranslation(IdentityMatrix(), static_cast<float>(i), 0, 0));
    std::vector<TZQSVertex> box;
    for (int k = 0; k < 24; ++k) {
      box.push_back({static_cast<float>(k & 1), static_cast<float>(k >> 1 & 1), static_cast<float>(k >> 2 & 1), 0, 1});
      if (normals) box.back().nz = (k & 4) != 0 ? 1.0f : -1.0f;
    }
    writer.Vertices(box);
    std::vector<int32_t> indices;
    for (int k = 0; k < 36; ++k) indices.push_back(k % 24);
    writer.IndexList("Box", indices);
    writer.EndObject();
  }

  TZQSOctree octree;
  TZQSOctreeMaterial ground;
  ground.Id = "Ground";
  ground.Colors[3] = 1;
  octree.Materials.push_back(ground);
  for (int z = 0; z < kGridSide; ++z)
    for (int x = 0; x < kGridSide; ++x)
      octree.Vertices.push_back(
          {static_cast<float>(x), 0, static_cast<float>(z), x / 16.0f, z / 16.0f, 0, normals ? 1.0f : 0.0f, 0});
  const int leafCells = 1 << kTreeDepth;
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(leafCells * leafCells));
  for (int z = 0; z + 1 < kGridSide; ++z) {
    for (int x = 0; x + 1 < kGridSide; ++x) {
      const int32_t a = z * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
      auto& list = lists[static_cast<size_t>((z * leafCells / kGridSide) * leafCells + x * leafCells / kGridSide)];
      list.insert(list.end(), {a, b, c, b, d, c});
    }
  }
  octree.Root = BuildNode(0, 0, 0, 0, 1, lists);
  writer.Octree(octree);
  writer.StartCamera("1000");

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("load_bench_" + std::to_string(getpid()) + (normals ? "_normals" : "") + ".zqs"))
                               .string();
  writer.Save(path);
  return path;
}

void PrepareAndLoad(const std::string& path) { LoadScene(TSceneSource::File(path.c_str())); }

void BM_LoadLargeScene(benchmark::State& state) {
  // A clean load shows no message; the counter proves it.
  TBoxCounter messages;
  const std::string path = WriteLargeScene();
  for (auto _ : state) {
    PrepareAndLoad(path);
    benchmark::DoNotOptimize(App.Octree.Root);
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["objects"] = App.Objects.Count;
  state.counters["octreeVertices"] = App.Octree.VertexCount;
  state.counters["messages"] = messages.Count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadLargeScene)->Unit(benchmark::kMillisecond);

// The same scene read from a byte span (as the fuzz target and the damage
// sweeps read): the difference to BM_LoadLargeScene is the descriptor's cost.
void BM_LoadLargeSceneFromMemory(benchmark::State& state) {
  TBoxCounter messages;
  const std::string path = WriteLargeScene();
  TMemoryFile bytes;
  bytes.LoadFile(path.c_str());
  std::filesystem::remove(path);
  for (auto _ : state) {
    LoadScene(TSceneSource::Bytes(std::span<const uint8_t>(bytes.Data, bytes.Size), path.c_str()));
    benchmark::DoNotOptimize(App.Octree.Root);
  }
  state.counters["objects"] = App.Objects.Count;
  state.counters["messages"] = messages.Count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.Size);
}
BENCHMARK(BM_LoadLargeSceneFromMemory)->Unit(benchmark::kMillisecond);

// The cost of normals per byte loaded, from memory, all in one run: the
// scene with normals (kept and checked), the same scene without (its floats
// 3-5 read and dropped at the end, as for every old file), and that scene
// with --normals off (the load of old, which reads no normals at all).
void BM_LoadNormalsPerByte(benchmark::State& state) {
  TBoxCounter messages;
  std::vector<uint8_t> scenes[2];
  for (int normals = 0; normals < 2; ++normals) {
    const std::string path = WriteLargeScene(normals == 1);
    TMemoryFile bytes;
    bytes.LoadFile(path.c_str());
    scenes[normals].assign(bytes.Data, bytes.Data + bytes.Size);
    std::filesystem::remove(path);
  }
  // The fastest load of each kind: the least disturbed by the machine.
  double seconds[3] = {1e9, 1e9, 1e9};
  bool kept = true;  // every load with normals ended drawing them
  const auto load = [&](int which, TNormalsMode mode) {
    const std::vector<uint8_t>& bytes = scenes[which == 1 ? 1 : 0];
    TSceneLoadOptions options;
    options.Normals = mode;
    // The previous scene goes outside the time; the timed load's own
    // preparation then meets empty stores.
    LoadScene(TSceneSource::Empty(), options);
    const auto start = std::chrono::steady_clock::now();
    LoadScene(TSceneSource::Bytes(bytes, "scene.zqs"), options);
    seconds[which] =
        std::min(seconds[which], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (which == 1) kept = kept && App.Octree.NormalsSource == TNormalsSource::File;
    benchmark::DoNotOptimize(App.Octree.Root);
  };
  // Each kind takes each place in the order in turn, so that none always
  // follows the same other.
  const std::pair<int, TNormalsMode> kinds[3] = {{1, TNormalsMode::Auto}, {0, TNormalsMode::Auto}, {2, TNormalsMode::Off}};
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) load(kinds[(turn + k) % 3].first, kinds[(turn + k) % 3].second);
    ++turn;
  }
  const double withPerByte = seconds[1] / static_cast<double>(scenes[1].size());
  const double withoutPerByte = seconds[0] / static_cast<double>(scenes[0].size());
  const double offPerByte = seconds[2] / static_cast<double>(scenes[0].size());
  state.counters["withNormalsRatio"] = withPerByte / withoutPerByte;
  state.counters["withAgainstOffRatio"] = withPerByte / offPerByte;
  state.counters["withoutAgainstOffRatio"] = withoutPerByte / offPerByte;
  state.counters["withNormalsKept"] = kept ? 1 : 0;
  state.counters["messages"] = messages.Count;
}
BENCHMARK(BM_LoadNormalsPerByte)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_WriteLargeScene(benchmark::State& state) {
  for (auto _ : state) {
    const std::string path = WriteLargeScene();
    std::filesystem::remove(path);
  }
}
BENCHMARK(BM_WriteLargeScene)->Unit(benchmark::kMillisecond);

}  // namespace
