// Loading scenes of many small objects (1k, 10k, 100k): the time per object
// should stay flat as the count grows, and the heap a loaded object keeps
// should be close to what it holds.
#include "BoxCounter.h"
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Objects in a grid, each one triangle of one material, with IDs as the
// editor gives them (numbers), or all with one ID, which the loader moves on
// to the next free number for each.
std::string WriteObjectScene(int count, bool oneId = false) {
  TZQSWriter writer;
  writer.Version(5030);
  for (int i = 0; i < count; ++i) {
    writer.BeginObject();
    writer.ObjectId(std::to_string(oneId ? 100000 : 100000 + i));
    writer.ObjectType(1);
    writer.ObjectMatrix(WithTranslation(IdentityMatrix(), static_cast<float>(i % 100), 0, static_cast<float>(i / 100)));
    writer.Vertices({{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}});
    writer.IndexList("Box", {0, 1, 2});
    writer.EndObject();
  }
  writer.StartCamera("100000");
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("object_scale_" + std::to_string(getpid()) + "_" + std::to_string(count) + (oneId ? "_one_id" : "") +
                             ".zqs"))
                               .string();
  writer.Save(path);
  return path;
}

void PrepareAndLoad(const std::string& path) { LoadScene(TSceneSource::File(path.c_str())); }

void BM_LoadObjects(benchmark::State& state, bool oneId) {
  const int count = static_cast<int>(state.range(0));
  TBoxCounter messages;
  const std::string path = WriteObjectScene(count, oneId);
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadScene(TSceneSource::Empty());  // the previous scene's removal is not timed here
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    PrepareAndLoad(path);
    state.PauseTiming();
    kept = mallinfo2().uordblks - before;
    state.ResumeTiming();
  }
  state.counters["objects"] = App.Objects.Count;
  state.counters["messages"] = messages.Count;
  state.counters["bytesPerObject"] = static_cast<double>(kept) / count;
  state.counters["fileBytesPerObject"] = static_cast<double>(std::filesystem::file_size(path)) / count;
  state.counters["perObject"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
  LoadScene(TSceneSource::Empty());
  std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_LoadObjects, distinct_ids, false)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
// Every object with the same ID: the time per object should stay as flat as
// with distinct IDs.
BENCHMARK_CAPTURE(BM_LoadObjects, one_id, true)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Emptying the registry of a loaded scene, as a reset does.
void BM_ResetObjects(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TBoxCounter boxes;  // answers any box of the untimed loads
  const std::string path = WriteObjectScene(count);
  for (auto _ : state) {
    state.PauseTiming();
    PrepareAndLoad(path);
    state.ResumeTiming();
    LoadScene(TSceneSource::Empty());
  }
  state.counters["perObject"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ResetObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
