// Loading a scene against a raw read() of the same bytes, in one run: a
// 10 MB scene by default, and a 500 MB one when NADRO_BENCH_LARGE=1 is set
// (it takes a while to write). Both read from the page cache, warm after
// the first pass.
#include "BoxCounter.h"
#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kVerticesPerObject = 60000;  // 5.28 MB of vertex records each

// Objects of kVerticesPerObject vertices and one index list, until the
// file holds about megabytes MB.
std::string WriteBigScene(int megabytes) {
  const fs::path path = fs::temp_directory_path() / ("load_read_" + std::to_string(getpid()) + "_" +
                                                     std::to_string(megabytes) + ".zqs");
  std::vector<TZQSVertex> vertices(kVerticesPerObject);
  for (int i = 0; i < kVerticesPerObject; ++i)
    vertices[static_cast<size_t>(i)] = {static_cast<float>(i % 300), static_cast<float>(i / 300), 0, 0, 1};
  std::vector<int32_t> indices;
  for (int i = 0; i + 2 < kVerticesPerObject; i += 3) indices.insert(indices.end(), {i, i + 1, i + 2});
  const double objectBytes = kVerticesPerObject * 88.0 + static_cast<double>(indices.size()) * 4.0;
  const int objects = static_cast<int>(std::ceil(megabytes * 1e6 / objectBytes));
  TZQSWriter writer;
  writer.Version(5030);
  for (int i = 0; i < objects; ++i) {
    writer.BeginObject();
    writer.ObjectId(std::to_string(1000 + i));
    writer.ObjectType(1);
    writer.Vertices(vertices);
    writer.IndexList("", indices);
    writer.EndObject();
  }
  writer.StartCamera("1001");
  writer.Save(path.string());
  return path.string();
}

double ReadWhole(const std::string& path, std::vector<char>& buffer) {
  const auto start = TClock::now();
  const int fd = open(path.c_str(), O_RDONLY);
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_LoadAgainstRead(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  TBoxCounter messages;
  const std::string path = WriteBigScene(megabytes);
  const auto bytes = fs::file_size(path);
  std::vector<char> buffer(bytes);
  double loadSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    readSeconds += ReadWhole(path, buffer);
    const auto start = TClock::now();
    LoadScene(TSceneSource::File(path.c_str()));
    loadSeconds += std::chrono::duration<double>(TClock::now() - start).count();
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["loadGBps"] = static_cast<double>(bytes) * passes / loadSeconds / 1e9;
  state.counters["readGBps"] = static_cast<double>(bytes) * passes / readSeconds / 1e9;
  state.counters["ratio"] = loadSeconds / readSeconds;  // load time over read time
  state.counters["objects"] = App.Objects.Count;
  state.counters["messages"] = messages.Count;
  LoadScene(TSceneSource::Empty());
  fs::remove(path);
}
BENCHMARK(BM_LoadAgainstRead)
    ->ArgName("MB")
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(10);
      if (std::getenv("NADRO_BENCH_LARGE") != nullptr) b->Arg(500);
    })
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
