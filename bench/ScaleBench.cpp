// Big models, generated and imported by `zqs import`: a building walked
// through from inside along a fixed path, and a compact object fully in
// view, each at 250,000, 1,000,000 and 4,000,000 triangles. Every frame of
// the viewer (RenderFrame) is timed in turn with a reference that draws the
// same triangles on the same GL context from buffer objects: for the walk
// the reference's own 4-unit chunks culled to the view and the octree range,
// for the compact object everything. Beside them: the import against
// Assimp's own read, the load, and the viewer's peak memory, per million
// triangles; and `zqs import` against `assimp info` on the same models.
//
// The models are generated once and kept, imported, in NADRO_BENCH_CACHE
// (the build tree's bench-cache by default). Without NADRO_BIG_MODELS=1 the
// sizes are divided by 64, so that a short run stays quick.
#define GL_GLEXT_PROTOTYPES 1

#include "ChildPeak.h"
#include "Core/Application.h"
#include "Core/Octree.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Math/ZQMath.h"
#include "ModelImport.h"
#include "Platform/Platform.h"
#include "Render/OctreeView.h"
#include "Render/Render.h"
#include "Shell/Shell.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr float kRoom = 4.0f;    // a room's side, metres
constexpr float kHeight = 3.0f;  // a storey
constexpr int kRoomsPerSide = 8;
constexpr int kStoreys = 2;
constexpr float kEye = 1.6f;
constexpr int kWalkFrames = 48;

double Seconds(TClock::time_point since) { return std::chrono::duration<double>(TClock::now() - since).count(); }

int64_t ModelTriangles(int64_t full) {
  const char* big = std::getenv("NADRO_BIG_MODELS");
  return big != nullptr && std::string(big) == "1" ? full : full / 64;
}

fs::path CacheDir() {
  const char* given = std::getenv("NADRO_BENCH_CACHE");
  const fs::path dir = given != nullptr ? fs::path(given) : fs::path(NADRO_BENCH_CACHE_DIR);
  fs::create_directories(dir);
  return dir;
}

// An OBJ writer for generated surfaces: vertices and faces per material.
class TObjOut {
 public:
  explicit TObjOut(const fs::path& path) : Out(path) {
    Out << "mtllib " << path.stem().string() << ".mtl\n";
    std::ofstream mtl(fs::path(path).replace_extension(".mtl"));
    const float colours[4][3] = {{0.6f, 0.55f, 0.5f}, {0.9f, 0.9f, 0.85f}, {0.7f, 0.3f, 0.25f}, {0.3f, 0.4f, 0.7f}};
    for (int m = 0; m < 4; ++m)
      mtl << "newmtl m" << m << "\nKd " << colours[m][0] << " " << colours[m][1] << " " << colours[m][2] << "\n";
  }
  // A grid of n x n cells over point(s, t) for s, t in 0..1, two triangles a
  // cell, except the cells whose centre hole(s, t) names.
  template <typename Point, typename Hole>
  void Grid(int material, int n, Point point, Hole hole) {
    Out << "usemtl m" << material << "\n";
    const int64_t first = Vertices + 1;
    char line[128];
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const TVector3 p = point(static_cast<float>(i) / n, static_cast<float>(j) / n);
        Out.write(line, std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", p.x, p.y, p.z));
        ++Vertices;
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (hole((i + 0.5f) / n, (j + 0.5f) / n)) continue;
        const long long v00 = first + j * (n + 1) + i, v10 = v00 + 1, v01 = v00 + n + 1, v11 = v01 + 1;
        Out.write(line, std::snprintf(line, sizeof line, "f %lld %lld %lld\nf %lld %lld %lld\n", v00, v01, v10, v10,
                                      v01, v11));
        Triangles += 2;
      }
  }
  // The parallelogram origin + s * a + t * b.
  template <typename Hole>
  void Surface(int material, TVector3 origin, TVector3 a, TVector3 b, int n, Hole hole) {
    Grid(material, n, [&](float s, float t) { return Vec3Add(origin, Vec3Add(Vec3Scale(a, s), Vec3Scale(b, t))); },
         hole);
  }
  int64_t Triangles = 0;

 private:
  std::ofstream Out;
  int64_t Vertices = 0;
};

constexpr auto kNoHole = [](float, float) { return false; };

// Rooms of kRoom x kHeight x kRoom on a grid, kStoreys high, each with its
// floor, ceiling and four walls; the walls across X have a doorway, so that
// a row of rooms is a passage. n is chosen for the triangle count.
fs::path BuildingModel(int64_t triangles) {
  const fs::path path = CacheDir() / ("building_" + std::to_string(triangles) + ".obj");
  if (fs::exists(path)) return path;
  const int64_t surfaces = int64_t{kRoomsPerSide} * kRoomsPerSide * kStoreys * 6;
  const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / surfaces / 2))));
  TObjOut obj(path);
  // s runs along the wall, t up.
  const auto door = [](float s, float t) { return std::fabs(s - 0.5f) < 0.15f && t < 0.7f; };
  for (int storey = 0; storey < kStoreys; ++storey)
    for (int rz = 0; rz < kRoomsPerSide; ++rz)
      for (int rx = 0; rx < kRoomsPerSide; ++rx) {
        const TVector3 o = {rx * kRoom, storey * kHeight, rz * kRoom};
        const TVector3 x = {kRoom, 0, 0}, y = {0, kHeight, 0}, z = {0, 0, kRoom};
        obj.Surface(0, o, x, z, n, kNoHole);              // floor
        obj.Surface(1, Vec3Add(o, y), z, x, n, kNoHole);  // ceiling
        obj.Surface(2, o, z, y, n, door);                 // the walls across X, with doors
        obj.Surface(2, Vec3Add(o, x), z, y, n, door);
        obj.Surface(3, o, y, x, n, kNoHole);              // the walls across Z
        obj.Surface(3, Vec3Add(o, z), y, x, n, kNoHole);
      }
  return path;
}

// A compact closed blob: a rippled sphere, its two halves of different
// materials.
fs::path CompactModel(int64_t triangles) {
  const fs::path path = CacheDir() / ("compact_" + std::to_string(triangles) + ".obj");
  if (fs::exists(path)) return path;
  const int n = std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles) / 4))));
  TObjOut obj(path);
  for (int half = 0; half < 2; ++half)
    obj.Grid(half, n, [&](float s, float t) {
      const float around = 2 * 3.14159265f * s, up = 3.14159265f * 0.5f * (t + static_cast<float>(half));
      const float r = 1.0f + 0.05f * std::sin(9 * around) * std::sin(7 * up);
      return TVector3{r * std::sin(up) * std::cos(around), r * std::cos(up), r * std::sin(up) * std::sin(around)};
    }, kNoHole);
  return path;
}

// Imports the model once into a scene beside it (1 unit = 1 m for the
// building, the automatic scale for the object) and gives its path.
fs::path ImportedScene(const fs::path& model, bool realSize, double* importSeconds = nullptr) {
  const fs::path scene = fs::path(model).replace_extension(".zqs");
  if (fs::exists(scene) && importSeconds == nullptr) return scene;
  // An import that fails says why on standard error; the benchmark then
  // reports it as skipped.
  const auto fail = [](const std::string& error) {
    std::fprintf(stderr, "scale benchmark: %s\n", error.c_str());
    return fs::path();
  };
  TImportOptions options;
  if (realSize) options.Scale = 1;
  options.TextureFolder = "textures";
  TImportResult result;
  std::string error;
  const auto start = TClock::now();
  if (!ImportModelFile(model.string(), options, result, error)) return fail(error);
  if (importSeconds != nullptr) *importSeconds = Seconds(start);
  if (!WriteImportedScene(scene.string(), result, error)) return fail(error);
  return scene;
}

bool OpenViewer(const fs::path& scene) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Platform::SetHeadless(true);
  static std::string kept;
  kept = scene.string();
  RunOptions.ScenePath = kept.c_str();
  return OpenGLWindow("OpenGL Nadro Project", 640, 480, 16, false);
}

// The reference: every octree's vertices in a buffer object, its triangles
// sorted into chunks (4-unit cells by centroid, or one chunk for all) and
// within a chunk by material, each material's run one glDrawElements.
class TReference {
 public:
  struct TRun {
    const TMaterial* Material;
    uint32_t Texture;
    int First;  // in indices
    int Count;
  };
  struct TChunk {
    TBox Box;
    std::vector<TRun> Runs;
  };
  struct TPiece {
    GLuint VertexBuffer = 0, IndexBuffer = 0;
    int VertexFloats = kVertexFloats;  // the octree's: without u, v when it has none
    std::vector<TChunk> Chunks;
  };

  TReference(float chunkSide) {
    App.ForEachOctree([&](const TOctree& octree) { Add(octree, chunkSide); });
  }
  ~TReference() {
    for (TPiece& piece : Pieces) {
      glDeleteBuffers(1, &piece.VertexBuffer);
      glDeleteBuffers(1, &piece.IndexBuffer);
    }
  }
  TReference(const TReference&) = delete;
  TReference& operator=(const TReference&) = delete;

  // Draws the chunks in view (all when cull is false) from the camera.
  void Draw(const TSceneObject& camera, const TMatrix& projection, bool cull) const {
    SetCameraView(camera);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (const TPiece& piece : Pieces) {
      glBindBuffer(GL_ARRAY_BUFFER, piece.VertexBuffer);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, piece.IndexBuffer);
      const int stride = piece.VertexFloats * static_cast<int>(sizeof(float));
      glVertexPointer(3, GL_FLOAT, stride, nullptr);
      if (piece.VertexFloats == kVertexFloats) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(kVertexUVOffset * sizeof(float)));
      } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      for (const TChunk& chunk : piece.Chunks) {
        if (cull && !BoxInFrustum(chunk.Box, camera.Matrix, projection)) continue;
        for (const TRun& run : chunk.Runs) {
          glBindTexture(GL_TEXTURE_2D, run.Texture);
          if (run.Material != nullptr) ApplyMaterial(*run.Material);
          glDrawElements(GL_TRIANGLES, run.Count, GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void*>(static_cast<size_t>(run.First) * 2));
        }
      }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  int64_t Triangles = 0;

 private:
  void Add(const TOctree& octree, float side) {
    if (octree.Root == nullptr || octree.Vertices == nullptr) return;
    struct TKey {
      int64_t Cell;
      std::string Material;
      bool operator<(const TKey& o) const { return Cell != o.Cell ? Cell < o.Cell : Material < o.Material; }
    };
    std::map<TKey, std::vector<uint16_t>> runs;
    std::vector<const TOctreeNode*> pending{octree.Root};
    while (!pending.empty()) {
      const TOctreeNode* node = pending.back();
      pending.pop_back();
      for (const TOctreeNode* child : node->Children)
        if (child != nullptr) pending.push_back(child);
      for (int l = 0; l < node->Count; ++l) {
        const auto* list = static_cast<const TMOOMSBuffer*>(node->Items[l]);
        const auto* indices = static_cast<const uint16_t*>(list->Data);
        for (int t = 0; t + 3 <= list->DataSize / 2; t += 3) {
          float c[3] = {};
          for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) c[a] += octree.Position(indices[t + k])[a] / 3;
          int64_t cell = 0;
          if (side > 0)
            for (float v : c) cell = cell * 100003 + static_cast<int64_t>(std::floor(v / side));
          auto& run = runs[{cell, list->ID}];
          run.insert(run.end(), indices + t, indices + t + 3);
          ++Triangles;
        }
      }
    }
    TPiece piece;
    std::vector<uint16_t> all;
    int64_t lastCell = INT64_MIN;
    for (const auto& [key, indices] : runs) {
      if (key.Cell != lastCell || piece.Chunks.empty()) {
        piece.Chunks.push_back({{{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}}, {}});
        piece.Chunks.back().Box.Min = {1e30f, 1e30f, 1e30f};
        piece.Chunks.back().Box.Max = {-1e30f, -1e30f, -1e30f};
        lastCell = key.Cell;
      }
      TChunk& chunk = piece.Chunks.back();
      for (uint16_t v : indices) {
        const float* p = octree.Position(v);
        chunk.Box.Min = {std::min(chunk.Box.Min.x, p[0]), std::min(chunk.Box.Min.y, p[1]), std::min(chunk.Box.Min.z, p[2])};
        chunk.Box.Max = {std::max(chunk.Box.Max.x, p[0]), std::max(chunk.Box.Max.y, p[1]), std::max(chunk.Box.Max.z, p[2])};
      }
      const TMaterial* material = FindMaterial(key.Material.c_str());
      chunk.Runs.push_back({material, MaterialTexture(material), static_cast<int>(all.size()), static_cast<int>(indices.size())});
      all.insert(all.end(), indices.begin(), indices.end());
    }
    glGenBuffers(1, &piece.VertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, piece.VertexBuffer);
    piece.VertexFloats = octree.VertexFloats;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(octree.VertexCount) * octree.VertexFloats * 4, octree.Vertices,
                 GL_STATIC_DRAW);
    glGenBuffers(1, &piece.IndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, piece.IndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * 2), all.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    Pieces.push_back(std::move(piece));
  }
  std::vector<TPiece> Pieces;
};

// The box around every octree of the loaded scene.
TBox SceneBox() {
  TBox box{{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}};
  box.Max = {-1e30f, -1e30f, -1e30f};
  box.Min = {1e30f, 1e30f, 1e30f};
  App.ForEachOctree([&](const TOctree& octree) {
    if (octree.Root == nullptr) return;
    box.Min = {std::min(box.Min.x, octree.Root->BoxMin[0]), std::min(box.Min.y, octree.Root->BoxMin[1]),
               std::min(box.Min.z, octree.Root->BoxMin[2])};
    box.Max = {std::max(box.Max.x, octree.Root->BoxMax[0]), std::max(box.Max.y, octree.Root->BoxMax[1]),
               std::max(box.Max.z, octree.Root->BoxMax[2])};
  });
  return box;
}

// The camera's pose on frame f of the walk: through a row of rooms of the
// ground floor (every row has its doorways), at eye height, turning left
// and right. The import mirrors Z, so the rows are found from the box.
TMatrix WalkPose(const TBox& building, int frame) {
  const float along = (static_cast<float>(frame) + 0.5f) / kWalkFrames;
  const float x = building.Min.x + 1.0f + along * (kRoomsPerSide * kRoom - 2.0f);
  const float z = building.Min.z + (kRoomsPerSide / 2 + 0.5f) * kRoom;
  const float yaw = 0.6f * std::sin(along * 12.0f);
  return LookAlong({x, building.Min.y + kEye, z}, {std::cos(yaw), 0, std::sin(yaw)}, {0, 1, 0});
}

struct TFrameTimes {
  double Viewer = 0, Reference = 0;
  int64_t Faces = 0;  // gathered by the viewer, over all frames
};

// Frames of the viewer and of the reference in turn, each ended by glFinish.
template <typename Pose>
TFrameTimes TimeFrames(benchmark::State& state, const TReference& reference, bool cull, int frames, Pose pose) {
  TFrameTimes times;
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  auto& projection = static_cast<TCameraObject*>(camera)->ProjMatrix;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      camera->Matrix = pose(f);
      auto start = TClock::now();
      RenderFrame();
      glFinish();
      times.Viewer += Seconds(start);
      App.ForEachOctree([&](const TOctree& octree) {
        for (int i = 0; i < octree.DrawLists.Count; ++i)
          times.Faces += static_cast<const TMOOMSBuffer*>(octree.DrawLists.Items[i])->DataSize / 6;
      });
      start = TClock::now();
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      reference.Draw(*camera, projection, cull);
      glFinish();
      times.Reference += Seconds(start);
    }
  }
  return times;
}

void Report(benchmark::State& state, const TFrameTimes& t, int framesPerIteration, int64_t triangles) {
  const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
  state.counters["viewerMs"] = t.Viewer / frames * 1000;
  state.counters["referenceMs"] = t.Reference / frames * 1000;
  state.counters["ratio"] = t.Reference > 0 ? t.Viewer / t.Reference : 0;
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["shareGathered"] = triangles > 0 ? static_cast<double>(t.Faces) / frames / static_cast<double>(triangles) : 0;
  state.counters["octrees"] = static_cast<double>(1 + App.ExtraOctrees.size());
  // What the draw lists keep allocated after the last frame: their ranges
  // (the indices stay in the leaves).
  double kept = 0;
  App.ForEachOctree([&](const TOctree& octree) {
    for (int i = 0; i < octree.DrawLists.Count; ++i)
      kept += static_cast<double>(static_cast<const TDrawList*>(octree.DrawLists.Items[i])->Ranges.capacity() *
                                  sizeof(TIndexRange));
  });
  state.counters["drawListKeptMB"] = kept / (1 << 20);
}

void BM_WalkBuilding(benchmark::State& state) {
  const int64_t triangles = ModelTriangles(state.range(0));
  const fs::path scene = ImportedScene(BuildingModel(triangles), true);
  if (scene.empty() || !OpenViewer(scene) || App.FindObject(App.CurrentCamera) == nullptr) {
    state.SkipWithError("the building did not import or load");
    return;
  }
  ShowOverlay = 0;
  {
    const TReference reference(4.0f);
    RenderFrame();  // warm caches
    const TBox building = SceneBox();
    const TFrameTimes times =
        TimeFrames(state, reference, true, kWalkFrames, [&](int frame) { return WalkPose(building, frame); });
    Report(state, times, kWalkFrames, reference.Triangles);
  }
  CloseGLWindow();
  ShowOverlay = 1;
}
BENCHMARK(BM_WalkBuilding)->Arg(250000)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CompactObjectInView(benchmark::State& state) {
  const int64_t triangles = ModelTriangles(state.range(0));
  const fs::path scene = ImportedScene(CompactModel(triangles), false);
  if (scene.empty() || !OpenViewer(scene) || App.FindObject(App.CurrentCamera) == nullptr) {
    state.SkipWithError("the object did not import or load");
    return;
  }
  ShowOverlay = 0;
  {
    const TReference reference(0.0f);
    const TMatrix start = App.FindObject(App.CurrentCamera)->Matrix;
    RenderFrame();
    const TFrameTimes times = TimeFrames(state, reference, false, 8, [&](int) { return start; });
    Report(state, times, 8, reference.Triangles);
  }
  CloseGLWindow();
  ShowOverlay = 1;
}
BENCHMARK(BM_CompactObjectInView)->Arg(250000)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peak resident memory of the viewer showing scene for three frames, in
// kB.
long ViewerPeakKb(const fs::path& scene) {
  return ChildPeakKb({NADRO_VIEWER, scene.string(), "--headless", "--frames", "3"});
}

// The whole triangles of the loaded scene: its octrees' lists and its
// visible objects' meshes.
int64_t LoadedTriangles() {
  int64_t triangles = 0;
  App.ForEachOctree([&](const TOctree& octree) {
    std::vector<const TOctreeNode*> pending;
    if (octree.Root != nullptr) pending.push_back(octree.Root);
    while (!pending.empty()) {
      const TOctreeNode* node = pending.back();
      pending.pop_back();
      for (const TOctreeNode* child : node->Children)
        if (child != nullptr) pending.push_back(child);
      for (int i = 0; i < node->Count; ++i) triangles += static_cast<const TMOOMSBuffer*>(node->Items[i])->DataSize / 6;
    }
  });
  for (TSceneObject* object : App.VisibleObjects())
    for (int m = 0; m < object->Meshes.Count; ++m) triangles += object->AllMeshes()[m].Indices.DataSize / 6;
  return triangles;
}

// The import against Assimp's read with the import's flags, the load as the
// viewer loads, and the peak memory of the viewer showing the building
// (its own process; the peak beyond that of a building of a thousandth the
// size), each per million triangles.
void BM_ImportLoadMemory(benchmark::State& state) {
  const int64_t triangles = ModelTriangles(state.range(0));
  const fs::path model = BuildingModel(triangles);
  double import = 0, read = 0, load = 0;
  long peakKb = 0;
  int64_t loadedTriangles = 0;
  fs::path scene;
  for (auto _ : state) {
    auto start = TClock::now();
    {
      Assimp::Importer importer;
      benchmark::DoNotOptimize(importer.ReadFile(model.string(), aiProcess_Triangulate | aiProcess_SortByPType |
                                                                     aiProcess_GenUVCoords | aiProcess_TransformUVCoords |
                                                                     aiProcess_ValidateDataStructure));
    }
    read += Seconds(start);
    double seconds = 0;
    scene = ImportedScene(model, true, &seconds);
    import += seconds;
    if (scene.empty()) {
      state.SkipWithError("the building did not import");
      return;
    }
    LoadScene(TSceneSource::Empty(), StartStateOptions());
    const std::string name = Platform::EnterSceneDirectory(scene.string());
    start = TClock::now();
    LoadScene(TSceneSource::File(name.c_str()));
    load += Seconds(start);
    loadedTriangles = LoadedTriangles();
    LoadScene(TSceneSource::Empty(), StartStateOptions());

    peakKb = std::max(peakKb, ViewerPeakKb(scene));
  }
  const long baseKb = ViewerPeakKb(ImportedScene(BuildingModel(std::max<int64_t>(triangles / 1000, 1)), true));
  const double n = static_cast<double>(state.iterations());
  const double millions = static_cast<double>(triangles) / 1e6;
  state.counters["importPerAssimpRead"] = read > 0 ? import / read : 0;
  state.counters["importSecondsPerM"] = import / n / millions;
  state.counters["loadSecondsPerM"] = load / n / millions;
  state.counters["peakMB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["peakMBPerM"] = static_cast<double>(peakKb) / 1024.0 / millions;
  state.counters["addedPeakMBPerM"] = static_cast<double>(peakKb - baseKb) / 1024.0 / millions;
  // The same peak per million of the triangles the scene holds (the
  // generated model comes out a little below its nominal size), and the
  // peak of the thousandth-size building: what the program and the GL need
  // whatever the model.
  state.counters["peakMBPerSceneM"] =
      loadedTriangles > 0 ? static_cast<double>(peakKb) / 1024.0 / (static_cast<double>(loadedTriangles) / 1e6) : 0;
  state.counters["sceneTriangles"] = static_cast<double>(loadedTriangles);
  state.counters["basePeakMB"] = static_cast<double>(baseKb) / 1024.0;
}
BENCHMARK(BM_ImportLoadMemory)->Arg(250000)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The wall-clock seconds and the CPU seconds (user and system, its
// children's included) of one run of argv, its output thrown away; negative
// when it could not start or did not end with 0.
struct TRunTimes {
  double Wall = -1, Cpu = -1;
};

TRunTimes TimeProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  TRunTimes times;
  pid_t child = 0;
  const auto start = TClock::now();
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return times;
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const double wall = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  times.Wall = wall;
  times.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return times;
}

// True when program is an executable file in a folder of PATH.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// `zqs import MODEL -o SCENE` against Assimp's own command-line read of the
// same model, `assimp info MODEL` (its default post-processing, the
// real-time "max quality" preset), timed in turns, several rounds; each
// import writes a scene that was removed before, so every round does the
// same work. The ratio is that of the medians, wall clock and CPU. Range 0
// is the building, 1 the compact object. NADRO_BENCH_ZQS names another zqs
// to time than the one built beside the benchmark.
void BM_ImportVsAssimpInfo(benchmark::State& state) {
  if (!OnPath("assimp")) {
    state.SkipWithError("assimp (Debian's assimp-utils) is not installed: no `assimp info` to compare with");
    return;
  }
  const int64_t triangles = ModelTriangles(state.range(1));
  const fs::path model = state.range(0) == 0 ? BuildingModel(triangles) : CompactModel(triangles);
  const fs::path folder = CacheDir() / "import-vs-info";
  fs::create_directories(folder);
  const fs::path scene = folder / (model.stem().string() + ".zqs");
  const int rounds = triangles >= 4000000 ? 3 : 5;
  // The built zqs, or another one to time (NADRO_BENCH_ZQS).
  const char* given = std::getenv("NADRO_BENCH_ZQS");
  const std::string zqs = given != nullptr && given[0] != '\0' ? given : NADRO_ZQS;
  std::vector<double> infoWall, infoCpu, importWall, importCpu;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const TRunTimes info = TimeProgram({"assimp", "info", model.string()});
      std::error_code ignored;
      fs::remove(scene, ignored);
      fs::remove_all(folder / TextureFolderFor(scene.string()), ignored);
      const TRunTimes import = TimeProgram({zqs, "import", model.string(), "-o", scene.string()});
      if (info.Wall < 0 || import.Wall < 0) {
        state.SkipWithError(info.Wall < 0 ? "assimp info failed on the model" : "zqs import failed on the model");
        return;
      }
      infoWall.push_back(info.Wall), infoCpu.push_back(info.Cpu);
      importWall.push_back(import.Wall), importCpu.push_back(import.Cpu);
    }
  }
  const double info = Median(infoWall), import = Median(importWall);
  state.counters["assimpInfoS"] = info;
  state.counters["importS"] = import;
  state.counters["importPerAssimpInfo"] = info > 0 ? import / info : 0;
  state.counters["cpuImportPerAssimpInfo"] = Median(infoCpu) > 0 ? Median(importCpu) / Median(infoCpu) : 0;
  state.counters["importSecondsPerM"] = import / (static_cast<double>(triangles) / 1e6);
  state.counters["rounds"] = rounds;
  state.SetLabel(model.filename().string());
}
BENCHMARK(BM_ImportVsAssimpInfo)
    ->ArgsProduct({{0, 1}, {250000, 1000000, 4000000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
