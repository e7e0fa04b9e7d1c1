// zqs import against Assimp's own read of the same model (the read the
// import starts with, same post-processing, and the bare read), on models
// without textures and on a generated 1,000,000-triangle terrain; and the
// viewer's octree pass inside that terrain once imported: the faces the
// overlay counts in a view from inside against the whole, and the frame
// time for several leaf sizes.
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "ModelImport.h"
#include "Platform/Platform.h"
#include "Render/OctreeView.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr int kTerrainQuadsX = 1000, kTerrainQuadsZ = 500;  // 1,000,000 triangles
constexpr float kTerrainCell = 0.5f;                          // metres: 500 m x 250 m

// The flags the import reads with (kept in step with ModelImport.cpp).
const unsigned kImportReadFlags = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenUVCoords |
                                  aiProcess_TransformUVCoords | aiProcess_ValidateDataStructure;

// A rolling terrain as a binary PLY with shared vertices.
std::string TerrainModel() {
  const fs::path path = fs::temp_directory_path() / ("nadro_bench_terrain_" + std::to_string(getpid()) + ".ply");
  if (fs::exists(path)) return path.string();
  std::ofstream out(path, std::ios::binary);
  const int vertices = (kTerrainQuadsX + 1) * (kTerrainQuadsZ + 1), faces = 2 * kTerrainQuadsX * kTerrainQuadsZ;
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << faces
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int z = 0; z <= kTerrainQuadsZ; ++z)
    for (int x = 0; x <= kTerrainQuadsX; ++x) {
      const float p[3] = {x * kTerrainCell, 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f), z * kTerrainCell};
      out.write(reinterpret_cast<const char*>(p), sizeof p);
    }
  for (int z = 0; z < kTerrainQuadsZ; ++z)
    for (int x = 0; x < kTerrainQuadsX; ++x) {
      const int32_t a = z * (kTerrainQuadsX + 1) + x, b = a + 1, c = a + kTerrainQuadsX + 2, d = a + kTerrainQuadsX + 1;
      const int32_t tris[2][3] = {{a, c, b}, {a, d, c}};
      for (const auto& t : tris) {
        const uint8_t three = 3;
        out.write(reinterpret_cast<const char*>(&three), 1);
        out.write(reinterpret_cast<const char*>(t), sizeof t);
      }
    }
  return path.string();
}

std::string ModelPath(int which) {
  static const char* kModels[] = {"PLY/Wuson.ply", "STL/Spider_binary.stl", "IFC/AC14-FZK-Haus.ifc",
                                  "BLEND/HUMAN.blend"};
  if (which < 4) return std::string("/usr/share/assimp/models/") + kModels[which];
  return TerrainModel();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration: Assimp's bare read, the read with the import's
// post-processing, then the whole import (read, conversion, octree, scene
// bytes, texture files in memory). The counters are the mean seconds and
// the ratio of the import to the read it starts with.
void BM_ImportVsAssimpRead(benchmark::State& state) {
  const std::string model = ModelPath(static_cast<int>(state.range(0)));
  if (!fs::exists(model)) {
    state.SkipWithError("assimp-testmodels is not installed");
    return;
  }
  double bare = 0, read = 0, welded = 0, import = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      Assimp::Importer importer;
      benchmark::DoNotOptimize(importer.ReadFile(model, 0));
    }
    bare += Seconds(start);
    start = std::chrono::steady_clock::now();
    {
      Assimp::Importer importer;
      benchmark::DoNotOptimize(importer.ReadFile(model, kImportReadFlags));
    }
    read += Seconds(start);
    // The import welds the vertices of models whose faces repeat them (STL).
    start = std::chrono::steady_clock::now();
    {
      Assimp::Importer importer;
      benchmark::DoNotOptimize(importer.ReadFile(model, kImportReadFlags | aiProcess_JoinIdenticalVertices));
    }
    welded += Seconds(start);
    start = std::chrono::steady_clock::now();
    TImportResult result;
    std::string error;
    if (!ImportModelFile(model, TImportOptions(), result, error)) state.SkipWithError(error.c_str());
    import += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["assimp_bare_s"] = bare / n;
  state.counters["assimp_read_s"] = read / n;
  state.counters["assimp_read_welded_s"] = welded / n;
  state.counters["import_s"] = import / n;
  state.counters["import_per_read"] = read > 0 ? import / read : 0;
  state.SetLabel(fs::path(model).filename().string());
}
BENCHMARK(BM_ImportVsAssimpRead)->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kMillisecond);

// The terrain at its own size (1 unit = 1 m, no automatic scale), loaded as
// the viewer loads it, seen by a camera standing on it at eye height in its
// middle: the octree pass, drawn into an offscreen GL window, per frame.
// faces_in_view is the overlay's count (the gathered draw lists), whole the
// model's triangles.
void BM_TerrainFrameFromInside(benchmark::State& state) {
  const std::string dir = (fs::temp_directory_path() / ("nadro_bench_import_" + std::to_string(getpid()))).string();
  const std::string scene = dir + "/terrain.zqs";
  TImportOptions options;
  options.LeafTriangles = static_cast<int>(state.range(0));
  options.Scale = 1;
  options.TextureFolder = "terrain_textures";
  TImportResult result;
  std::string error;
  if (!ImportModelFile(TerrainModel(), options, result, error) || !WriteImportedScene(scene, result, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Platform::SetHeadless(true);
  const Platform::TGLWindowContext context("bench", 640, 480);
  if (!context.Ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  const std::string name = Platform::EnterSceneDirectory(scene);
  LoadScene(TSceneSource::File(name.c_str()), StartStateOptions());
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr || App.Octree.Root == nullptr) {
    state.SkipWithError("the imported terrain did not load");
    return;
  }
  // Inside the octree's piece, the largest, looking along it: the piece's
  // box from the root node.
  const float* min = App.Octree.Root->BoxMin;
  const float* max = App.Octree.Root->BoxMax;
  TMatrix view = IdentityMatrix();
  view[12] = 0.5f * (min[0] + max[0]);
  view[13] = 3.5f;
  view[14] = 0.5f * (min[2] + max[2]);
  camera->Matrix = view;  // looking along +Z, Y up
  auto& projection = static_cast<TCameraObject*>(camera)->ProjMatrix;
  long faces = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CullOctree(App.Octree, App.Octree.Root, camera->Matrix, projection, 0);
    DrawOctree(App.Octree, *camera);
    glFinish();
  }
  for (int i = 0; i < App.Octree.DrawLists.Count; ++i)
    faces += TStoreView<TMOOMSBuffer>(App.Octree.DrawLists)[i].DataSize / 2 / 3;
  const double whole = result.Summary.OctreeTriangles + result.Summary.ObjectTriangles;
  state.counters["faces_in_view"] = static_cast<double>(faces);
  state.counters["whole"] = whole;
  state.counters["share_in_view"] = whole > 0 ? faces / whole : 0;
  state.counters["octree_triangles"] = result.Summary.OctreeTriangles;
  state.counters["leaves"] = result.Summary.OctreeLeaves;
  LoadScene(TSceneSource::Empty(), StartStateOptions());
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_TerrainFrameFromInside)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
