// The octree pass without drawing: the walk with its box tests and the
// gathering of the leaves' index lists per material, on a large tree.
#include "Core/Octree.h"
#include "Render/OctreeView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaterialCount = 8;
constexpr int kTrianglesPerList = 16;

// A full tree over the cube -size..size: every node split into its eight
// octants down to depth, each leaf with lists of two of the materials.
TOctreeNode* BuildNode(const float min[3], const float max[3], int depth, int& leafNumber) {
  auto* node = new TOctreeNode;
  std::memcpy(node->BoxMin, min, sizeof node->BoxMin);
  std::memcpy(node->BoxMax, max, sizeof node->BoxMax);
  if (depth == 0) {
    const int leaf = leafNumber++;
    for (int m = 0; m < 2; ++m) {
      const char id[] = {'m', static_cast<char>('0' + (leaf + m * 3) % kMaterialCount), '\0'};
      const int index = node->AddBuffer(kTrianglesPerList * 3 * 2, id, 1);
      auto* indices = static_cast<uint16_t*>(TStoreView<TMOOMSBuffer>(*node)[index].Data);
      for (int i = 0; i < kTrianglesPerList * 3; ++i) indices[i] = static_cast<uint16_t>((leaf * 7 + i) & 0xFFFF);
    }
    return node;
  }
  for (int child = 0; child < 8; ++child) {
    float childMin[3], childMax[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float middle = (min[axis] + max[axis]) / 2;
      const bool upper = (child >> axis) & 1;
      childMin[axis] = upper ? middle : min[axis];
      childMax[axis] = upper ? max[axis] : middle;
    }
    node->Children[child] = BuildNode(childMin, childMax, depth - 1, leafNumber);
  }
  return node;
}

struct TBenchScene {
  explicit TBenchScene(int depth, float size) {
    Octree.Reset();
    const float min[3] = {-size, -size, -size};
    const float max[3] = {size, size, size};
    int leaves = 0;
    Octree.Root = BuildNode(min, max, depth, leaves);
    LeafCount = leaves;
    Projection = IdentityMatrix();
    const float cotHalf = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    Projection[0] = cotHalf / (640.0f / 480.0f);
    Projection[5] = cotHalf;
    Camera = IdentityMatrix();  // at the centre, looking along +Z
  }
  TOctree Octree;
  TMatrix Camera;
  TMatrix Projection;
  int LeafCount = 0;
};

int GatheredIndices(const TOctree& octree) {
  int total = 0;
  for (int i = 0; i < octree.DrawLists.Count; ++i) total += TStoreView<TMOOMSBuffer>(octree.DrawLists)[i].DataSize / 2;
  return total;
}

// Depth 5: 32768 leaves, 37449 nodes, cubes of 40 units; the view test
// keeps the leaves up to 10 units ahead.
void BM_CullInView(benchmark::State& state) {
  TBenchScene scene(static_cast<int>(state.range(0)), 20.0f);
  for (auto _ : state) {
    CullOctree(scene.Octree, scene.Octree.Root, scene.Camera, scene.Projection, 0);
    benchmark::DoNotOptimize(scene.Octree.DrawLists.Count);
  }
  state.counters["leaves"] = scene.LeafCount;
  state.counters["indices"] = GatheredIndices(scene.Octree);
}
BENCHMARK(BM_CullInView)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// Every leaf (F3): the gathering dominates.
void BM_CullDrawAll(benchmark::State& state) {
  TBenchScene scene(static_cast<int>(state.range(0)), 20.0f);
  for (auto _ : state) {
    CullOctree(scene.Octree, scene.Octree.Root, scene.Camera, scene.Projection, 1);
    benchmark::DoNotOptimize(scene.Octree.DrawLists.Count);
  }
  state.counters["leaves"] = scene.LeafCount;
  state.counters["indices"] = GatheredIndices(scene.Octree);
}
BENCHMARK(BM_CullDrawAll)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// For comparison: the lists thrown away before every pass, so each frame
// adds its records again and grows their blocks from nothing.
void BM_CullDrawAllFreshLists(benchmark::State& state) {
  TBenchScene scene(static_cast<int>(state.range(0)), 20.0f);
  for (auto _ : state) {
    scene.Octree.DrawLists.Clear(1);
    CullOctree(scene.Octree, scene.Octree.Root, scene.Camera, scene.Projection, 1);
    benchmark::DoNotOptimize(scene.Octree.DrawLists.Count);
  }
  state.counters["leaves"] = scene.LeafCount;
}
BENCHMARK(BM_CullDrawAllFreshLists)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// The box test alone.
void BM_BoxInFrustum(benchmark::State& state) {
  TBenchScene scene(0, 1.0f);
  TBox box;
  box.Min = {-1, -1, 2};
  box.Max = {1, 1, 3};
  for (auto _ : state) benchmark::DoNotOptimize(BoxInFrustum(box, scene.Camera, scene.Projection));
}
BENCHMARK(BM_BoxInFrustum);

}  // namespace
