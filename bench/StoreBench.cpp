// The object store with the bucket counts of a scene: filling it, looking
// records up by ID, and emptying it under both removal policies.
#include "Core/MOOMS.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The IDs are distinct, object0 up to object(count - 1), and stay alive in the vector while the
// benchmarks pass their c_str() to the store.
std::vector<std::string> MakeIds(int count) {
  std::vector<std::string> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back("object" + std::to_string(i));
  return ids;
}

void BM_AddWithId(benchmark::State& state) {
  const auto ids = MakeIds(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new store for each iteration, so the measured time covers Reset, the adds and the
    // destruction of the filled store.
    TMOOMS3 store;
    store.Reset(64);
    for (const auto& id : ids) store.Add(IntPrototype, id.c_str());
    benchmark::DoNotOptimize(store.Count);
  }
  state.SetComplexityN(state.range(0));
}
// Runs with 64, 256, 4096 and 65536 IDs against the same Reset(64), and fits the times to a linear
// cost.
BENCHMARK(BM_AddWithId)->RangeMultiplier(16)->Range(64, 65536)->Complexity(benchmark::oN);

void BM_AddWithoutIndex(benchmark::State& state) {
  for (auto _ : state) {
    TMOOMS3 store;
    for (int i = 0; i < state.range(0); ++i) store.Add(IntPrototype);
    benchmark::DoNotOptimize(store.Count);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddWithoutIndex)->RangeMultiplier(8)->Range(64, 262144)->Complexity(benchmark::oN);

void BM_Find(benchmark::State& state) {
  const auto ids = MakeIds(static_cast<int>(state.range(0)));
  TMOOMS3 store;
  store.Reset(64);
  for (const auto& id : ids) store.Add(IntPrototype, id.c_str());
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.Find(ids[next].c_str()));
    // Every size run here is a power of two and 7 is odd, so the walk reaches each ID once before
    // repeating: with 64 IDs it goes 0, 7, ..., 63, then 70 % 64 = 6.
    next = (next + 7) % ids.size();
  }
}
BENCHMARK(BM_Find)->RangeMultiplier(16)->Range(64, 65536);

void BM_RemoveFront(benchmark::State& state) {
  const auto ids = MakeIds(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Filling the store is left out of the time; only the removals, and the end of the emptied
    // store, are measured.
    state.PauseTiming();
    TMOOMS3 store;
    store.Reset(64);
    store.KeepOrder = static_cast<int32_t>(state.range(1));
    for (const auto& id : ids) store.Add(IntPrototype, id.c_str());
    state.ResumeTiming();
    while (store.Count > 0) store.Remove(0);
  }
}
BENCHMARK(BM_RemoveFront)->ArgsProduct({{256, 1024}, {0, 1}});

}  // namespace
