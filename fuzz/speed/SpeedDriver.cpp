// Runs a fuzz target's one-input function over every file of a folder in
// one process, the way libFuzzer calls it but without its mutation and
// coverage bookkeeping, and prints the time an input takes:
//   DRIVER FOLDER [ROUNDS [REPEATS]]
// One warm-up round, then REPEATS timings of ROUNDS rounds each; prints
// every timing and their median. With NADRO_SPEED_WARMUP=N in the
// environment the warm-up runs at least N inputs (round after round): a
// fuzzing campaign past its first seconds runs on memory that the
// sanitizer's quarantine hands back, while the first runs of a process
// take fresh pages for every allocation, which a short timing mostly sees. Linked with a target's source instead of
// libFuzzer's main, so that an old and a new target compare on the same
// inputs (fuzz/speed/measure.sh). With NADRO_SPEED_EACH set in the
// environment it prints instead, for every input, its name, its size and
// the median of 15 timings of it alone, to find the inputs that cost most.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS [REPEATS]]\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  // Name order, so that every driver sees the inputs in the same order.
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<uint8_t>> inputs;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs\n", argv[1]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const char* warmup = std::getenv("NADRO_SPEED_WARMUP");
  const long warmupRuns = warmup != nullptr ? std::max(0L, std::atol(warmup)) : 0;
  long warmed = 0;
  do {
    for (const auto& input : inputs) LLVMFuzzerTestOneInput(input.data(), input.size());
    warmed += static_cast<long>(inputs.size());
  } while (warmed < warmupRuns);
  if (std::getenv("NADRO_SPEED_EACH") != nullptr) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::vector<double> each;
      for (int k = 0; k < 15; ++k) {
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
        const auto end = std::chrono::steady_clock::now();
        each.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      }
      std::sort(each.begin(), each.end());
      std::printf("%s %zu %.1f\n", paths[i].filename().c_str(), inputs[i].size(), each[each.size() / 2]);
    }
    return 0;
  }
  std::vector<double> micros;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
      for (const auto& input : inputs) LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                     (static_cast<double>(rounds) * static_cast<double>(inputs.size())));
    std::printf("%zu inputs: %.0f us an input, %.0f runs/s\n", inputs.size(), micros.back(), 1e6 / micros.back());
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  std::printf("median: %.0f us an input, %.0f runs/s\n", median, 1e6 / median);
  return 0;
}
