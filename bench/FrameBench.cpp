// Frames of the viewer against a reference draw of the same triangles on the
// same GL context: the viewer's RenderFrame (animations, carrier, overlay,
// objects, octree pass) against a minimal pass that sets each object's
// matrix and issues one glDrawElements per index list, then one per octree
// list the frame gathered. Both end with glFinish, so that the software GL's
// drawing is inside the time. Each benchmark reports the two times and their
// ratio from one run: the demo, a 1M-triangle octree and scenes of 1k, 10k
// and 100k objects, with the overlay on and off.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "DemoScene.h"
#include "Math/ZQMath.h"
#include "Platform/Platform.h"
#include "Render/OctreeView.h"
#include "Render/Render.h"
#include "Shell/Shell.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

fs::path BenchDir() {
  static const fs::path dir = fs::temp_directory_path() / ("nadro_frame_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Objects on a grid in front of the start camera, one triangle each, as in
// the loading benchmark.
std::string WriteObjectScene(int count) {
  const fs::path path = BenchDir() / ("objects_" + std::to_string(count) + ".zqs");
  if (fs::exists(path)) return path.string();
  TZQSWriter writer;
  writer.Version(5030);
  writer.BeginObject();
  writer.ObjectId("99");
  writer.ObjectType(OT_CAMERA);
  writer.ObjectMatrix(WithTranslation(IdentityMatrix(), 0, 0, -12));
  writer.EndObject();
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (int i = 0; i < count; ++i) {
    writer.BeginObject();
    writer.ObjectId(std::to_string(100000 + i));
    writer.ObjectType(OT_VISIBLEOBJECT);
    const float x = (static_cast<float>(i % side) / side - 0.5f) * 8, y = (static_cast<float>(i / side) / side - 0.5f) * 6;
    writer.ObjectMatrix(WithTranslation(IdentityMatrix(), x, y, 0));
    const float size = 6.0f / side;
    writer.Vertices({{0, 0, 0, 0, 1}, {size, 0, 0, 1, 1}, {0, size, 0, 0, 0}});
    writer.IndexList("", {0, 1, 2});
    writer.EndObject();
  }
  writer.StartCamera("100");  // the loader moves object IDs on by one
  writer.Save(path.string());
  return path.string();
}

// A ground of 256 x 256 shared vertices (130,050 triangles) in an octree of
// 64 leaves; each leaf lists its triangles eight times, once per material,
// so that a frame with every leaf drawn issues 1,040,400 triangles. With
// lit, a light above and materials that take it; with normals, the
// vertices carry theirs (up) and the settings say so.
// settings: the file carries a settings block (always with normals); with
// the default values it is drawn with the same projection as without, but
// the viewer's window gets a 24-bit depth buffer for it.
std::string WriteOctreeScene(bool lit = false, bool normals = false, bool settings = false) {
  settings = settings || normals;
  const fs::path path = BenchDir() / (std::string("octree_1m") + (lit ? "_lit" : "") + (normals ? "_normals" : "") +
                                      (settings ? "_settings" : "") + ".zqs");
  if (fs::exists(path)) return path.string();
  constexpr int kSide = 256, kCells = 8;
  constexpr float kSpacing = 8.0f / (kSide - 1);
  TZQSOctree octree;
  for (int m = 0; m < 8; ++m) {
    TZQSOctreeMaterial material;
    material.Id = "ground" + std::to_string(m);
    material.Colors[3] = 1;
    material.Colors[12] = 0.1f * static_cast<float>(m + 1);  // emission red
    material.Colors[15] = 1;
    if (lit) material.Colors[1] = material.Colors[5] = 0.5f;  // diffuse and ambient green
    octree.Materials.push_back(material);
  }
  for (int z = 0; z < kSide; ++z)
    for (int x = 0; x < kSide; ++x)
      octree.Vertices.push_back({x * kSpacing - 4, -1, z * kSpacing + 1, x / 16.0f, z / 16.0f, 0, normals ? 1.0f : 0.0f, 0});
  std::vector<std::vector<int32_t>> cells(kCells * kCells);
  for (int z = 0; z + 1 < kSide; ++z)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int32_t a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      auto& cell = cells[static_cast<size_t>((z * kCells / kSide) * kCells + x * kCells / kSide)];
      cell.insert(cell.end(), {a, c, b, b, c, d});
    }
  octree.Root.BoxMin = {-4, -2, 1};
  octree.Root.BoxMax = {4, 2, 9};
  for (int q = 0; q < 8; ++q) {
    TZQSOctreeNode child;
    child.BoxMin = {q & 1 ? 0.0f : -4.0f, q & 2 ? 0.0f : -2.0f, q & 4 ? 5.0f : 1.0f};
    child.BoxMax = {q & 1 ? 4.0f : 0.0f, q & 2 ? 2.0f : 0.0f, q & 4 ? 9.0f : 5.0f};
    for (int leaf = 0; leaf < 8; ++leaf) {
      TZQSOctreeNode node;
      node.BoxMin = child.BoxMin;
      node.BoxMax = child.BoxMax;
      const int cell = q * 8 + leaf;
      for (int copy = 0; copy < 8; ++copy)
        node.Lists.push_back({"ground" + std::to_string(copy), cells[static_cast<size_t>(cell)]});
      child.Children.push_back(node);
    }
    octree.Root.Children.push_back(child);
  }
  TZQSWriter writer;
  writer.Version(5030);
  if (settings) {
    TSceneSettings values;
    values.VertexNormals = normals;
    writer.SceneSettings(values);
  }
  writer.BeginObject();
  writer.ObjectId("99");
  writer.ObjectType(OT_CAMERA);
  writer.ObjectMatrix(WithTranslation(IdentityMatrix(), 0, 1, 0));
  writer.EndObject();
  if (lit) {
    writer.BeginObject();
    writer.ObjectId("200");
    writer.ObjectType(OT_LIGHT);
    writer.ObjectMatrix(LookAlong({0, 6, 5}, {0, -1, 0}, {0, 0, 1}));
    writer.EndObject();
  }
  writer.Octree(octree);
  writer.StartCamera("100");  // the loader moves object IDs on by one
  writer.Save(path.string());
  return path.string();
}

std::string WriteDemo() {
  static std::string path;
  if (!path.empty()) return path;
  Demo::TSceneSummary summary;
  std::string error;
  if (!Demo::WriteDemoScene((BenchDir() / "demo").string(), summary, error)) return "";
  path = summary.ScenePath;
  return path;
}

// The same triangles as the viewer's frame: every visible object's lists
// with its material, then the octree lists the viewer's pass gathered.
struct TReferenceDraw {
  struct TList {
    const TSceneObject* Object;
    const float* Vertices;
    const uint16_t* Indices;
    int Count;
    const TMaterial* Material;
    uint32_t Texture;
  };
  std::vector<TList> Objects;
  std::vector<TList> Octree;
  std::vector<std::vector<uint16_t>> Joined;

  void Gather() {
    Objects.clear();
    Octree.clear();
    for (int i = 0; i < App.Objects.Count; ++i) {
      auto* object = &App.AllObjects()[i];
      if (object->Type != OT_VISIBLEOBJECT) continue;
      for (int m = 0; m < object->Meshes.Count; ++m) {
        auto* mesh = &object->AllMeshes()[m];
        const TMaterial* material = FindMaterial(mesh->MaterialID);
        Objects.push_back({object, static_cast<const float*>(object->Vertices.Data),
                           static_cast<const uint16_t*>(mesh->Indices.Data), mesh->Indices.DataSize / 2 / 3 * 3,
                           material, MaterialTexture(material)});
      }
    }
    // A draw list names its leaves' lists; the reference draws each
    // material's joined once.
    Joined.assign(static_cast<size_t>(App.Octree.DrawLists.Count), {});
    for (int i = 0; i < App.Octree.DrawLists.Count; ++i) {
      auto* list = &TStoreView<TDrawList>(App.Octree.DrawLists)[i];
      for (const TIndexRange& range : list->Ranges)
        Joined[i].insert(Joined[i].end(), range.Indices, range.Indices + range.Count);
      const TMaterial* material = FindMaterial(list->ID);
      Octree.push_back({nullptr, App.Octree.Vertices, Joined[i].data(), static_cast<int>(Joined[i].size()) / 3 * 3,
                        material, MaterialTexture(material)});
    }
  }

  static void DrawList(const TList& list) {
    glBindTexture(GL_TEXTURE_2D, list.Texture);
    if (list.Material != nullptr) ApplyMaterial(*list.Material);
    if (list.Count > 0) glDrawElements(GL_TRIANGLES, list.Count, GL_UNSIGNED_SHORT, list.Indices);
  }

  void Draw(const TSceneObject& camera) const {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const TSceneObject* current = nullptr;
    for (const TList& list : Objects) {
      if (list.Object != current) {
        current = list.Object;
        SetCameraView(camera);
        glMultMatrixf(current->Matrix.m);
        SetVertexArrays(list.Vertices);
      }
      DrawList(list);
    }
    SetCameraView(camera);
    if (App.Octree.VertexFloats == kVertexFloats) {
      SetVertexArrays(App.Octree.Vertices);
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(3, GL_FLOAT, kPositionBytes, App.Octree.Vertices);
    }
    for (const TList& list : Octree) DrawList(list);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
};

// Opens the viewer's window on the scene as its start-up does; the window
// stays for the benchmark's run.
bool OpenViewer(const std::string& scene) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Platform::SetHeadless(true);
  RunOptions.ScenePath = scene.c_str();
  static std::string kept;
  kept = scene;
  RunOptions.ScenePath = kept.c_str();
  return OpenGLWindow("OpenGL Nadro Project", 640, 480, 16, false);
}

void CompareFrames(benchmark::State& state, const std::string& scene, int overlay, int drawAll) {
  if (scene.empty() || !OpenViewer(scene)) {
    state.SkipWithError("no scene or no GL window");
    return;
  }
  ShowOverlay = overlay;
  DrawAllNodes = drawAll;
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  RenderFrame();  // the octree lists of a first pass, and warm caches
  glFinish();
  TReferenceDraw reference;
  reference.Gather();
  double viewerSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    const auto start = TClock::now();
    RenderFrame();
    glFinish();
    const auto middle = TClock::now();
    reference.Draw(*camera);
    glFinish();
    const auto end = TClock::now();
    viewerSeconds += std::chrono::duration<double>(middle - start).count();
    referenceSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["viewerMs"] = viewerSeconds / frames * 1000;
  state.counters["referenceMs"] = referenceSeconds / frames * 1000;
  state.counters["ratio"] = referenceSeconds > 0 ? viewerSeconds / referenceSeconds : 0;
  long triangles = 0;
  for (const auto& list : reference.Objects) triangles += list.Count / 3;
  for (const auto& list : reference.Octree) triangles += list.Count / 3;
  state.counters["triangles"] = static_cast<double>(triangles);
  CloseGLWindow();
  ShowOverlay = 1;
  DrawAllNodes = 0;
}

void BM_FrameDemo(benchmark::State& state) { CompareFrames(state, WriteDemo(), static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_FrameDemo)->ArgName("overlay")->Arg(1)->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_FrameOctree1M(benchmark::State& state) {
  CompareFrames(state, WriteOctreeScene(), static_cast<int>(state.range(0)), 1);
}
BENCHMARK(BM_FrameOctree1M)->ArgName("overlay")->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// Opens the viewer on scene with every leaf drawn and no overlay, lets
// opened look at it, and lowers fastest to the fastest of six frames; the
// opening and closing are not timed. False (the run skipped) without a window.
bool FastestLeafFrame(benchmark::State& state, const std::string& scene, double& fastest,
                      const std::function<void()>& opened) {
  state.PauseTiming();
  if (!OpenViewer(scene)) {
    state.SkipWithError("no GL window");
    return false;
  }
  ShowOverlay = 0;
  DrawAllNodes = 1;
  opened();
  RenderFrame();
  glFinish();
  state.ResumeTiming();
  for (int frame = 0; frame < 6; ++frame) {
    const auto start = TClock::now();
    RenderFrame();
    glFinish();
    fastest = std::min(fastest, std::chrono::duration<double>(TClock::now() - start).count());
  }
  state.PauseTiming();
  CloseGLWindow();
  ShowOverlay = 1;
  DrawAllNodes = 0;
  state.ResumeTiming();
  return true;
}

// A lit frame of the 1M-triangle octree drawn with normals against the same
// frame without, every leaf drawn, in one run: each scene's fastest frame.
// Both carry a settings block, so both are drawn with the same depth buffer.
void BM_FrameOctree1MNormals(benchmark::State& state) {
  double fastest[2] = {1e9, 1e9};
  bool drawnWithNormals = false;
  for (auto _ : state) {
    for (int normals = 0; normals < 2; ++normals) {
      const auto opened = [&] {
        if (normals == 1) drawnWithNormals = App.Octree.DrawNormals() != nullptr;
      };
      if (!FastestLeafFrame(state, WriteOctreeScene(true, normals == 1, true), fastest[normals], opened)) return;
    }
  }
  state.counters["withoutMs"] = fastest[0] * 1000;
  state.counters["withMs"] = fastest[1] * 1000;
  state.counters["ratio"] = fastest[1] / fastest[0];
  state.counters["drawnWithNormals"] = drawnWithNormals ? 1 : 0;
}
BENCHMARK(BM_FrameOctree1MNormals)->Iterations(3)->Unit(benchmark::kMillisecond);

// A frame of the 1M-triangle octree, every leaf drawn, in the viewer's
// 16-bit depth buffer (the scene without settings) against the 24-bit one
// (the same scene with a settings block of the defaults), in one run: each
// scene's fastest frame.
void BM_FrameOctree1MDeepDepth(benchmark::State& state) {
  double fastest[2] = {1e9, 1e9};
  int depthBits[2] = {};
  for (auto _ : state) {
    for (int deep = 0; deep < 2; ++deep) {
      const auto opened = [&] { glGetIntegerv(GL_DEPTH_BITS, &depthBits[deep]); };
      if (!FastestLeafFrame(state, WriteOctreeScene(true, false, deep == 1), fastest[deep], opened)) return;
    }
  }
  state.counters["depth16Ms"] = fastest[0] * 1000;
  state.counters["depth24Ms"] = fastest[1] * 1000;
  state.counters["ratio"] = fastest[1] / fastest[0];
  state.counters["bits16"] = depthBits[0];
  state.counters["bits24"] = depthBits[1];
}
BENCHMARK(BM_FrameOctree1MDeepDepth)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FrameObjects(benchmark::State& state) {
  CompareFrames(state, WriteObjectScene(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)), 0);
}
BENCHMARK(BM_FrameObjects)
    ->ArgNames({"objects", "overlay"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameObjects)->ArgNames({"objects", "overlay"})->Args({10000, 1})->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameObjects)->ArgNames({"objects", "overlay"})->Args({100000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
