// Time to first image: the built viewer started on the demo scene, headless,
// until it has written its first frame as a PNG (window, GL context, scene
// and textures, one frame, the file). bench/first-image-vs-f3d.sh sets this
// beside another viewer's time on the same model.
#include "DemoScene.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void BM_FirstImage(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("nadro_first_image_" + std::to_string(getpid()));
  Demo::TSceneSummary summary;
  std::string error;
  if (!Demo::WriteDemoScene(dir.string(), summary, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string shot = (dir / "first.png").string();
  const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen '" NADRO_VIEWER
                              "' --headless --frames 1 --screenshot '" + shot + "' >/dev/null 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || !fs::exists(shot)) {
      state.SkipWithError("the viewer wrote no picture");
      break;
    }
  }
  state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_FirstImage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
