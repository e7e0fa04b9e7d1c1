// Time to first image: the built viewer started on the demo scene, headless,
// until it has written its first frame as a PNG (window, GL context, scene
// and textures, one frame, the file). bench/first-image-vs-f3d.sh sets this
// beside another viewer's time on the same model. The thumbnail a file
// manager asks for (nadro --thumbnail, with nothing in the environment but
// PATH) is timed beside the first image of the same run.
#include "DemoScene.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The demo written to a folder of its own for one benchmark; removed after.
class TDemoFolder {
 public:
  explicit TDemoFolder(const char* name)
      : Path(fs::temp_directory_path() / (name + std::string("_") + std::to_string(getpid()))) {
    Demo::TSceneSummary summary;
    Ready = Demo::WriteDemoScene(Path.string(), summary, Error);
  }
  ~TDemoFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  fs::path Path;
  bool Ready = false;
  std::string Error;
};

// Seconds one run of command takes, which must write picture; negative when
// it wrote none.
double TimeRun(const std::string& command, const fs::path& picture) {
  fs::remove(picture);
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 && fs::exists(picture) ? seconds : -1;
}

std::string FirstImageCommand(const TDemoFolder& demo, const fs::path& shot) {
  return "cd '" + demo.Path.string() + "' && SDL_VIDEODRIVER=offscreen '" NADRO_VIEWER
         "' --headless --frames 1 --screenshot '" + shot.string() + "' >/dev/null 2>&1";
}

void BM_FirstImage(benchmark::State& state) {
  const TDemoFolder demo("nadro_first_image");
  if (!demo.Ready) {
    state.SkipWithError(demo.Error.c_str());
    return;
  }
  const fs::path shot = demo.Path / "first.png";
  double seconds = 0;
  for (auto _ : state) {
    const double run = TimeRun(FirstImageCommand(demo, shot), shot);
    if (run < 0) {
      state.SkipWithError("the viewer wrote no picture");
      break;
    }
    seconds += run;
  }
  state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstImage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thumbnail at the size file managers ask for (the argument), against
// the first image of the same run: seconds of each and their ratio.
void BM_Thumbnail(benchmark::State& state) {
  const TDemoFolder demo("nadro_thumbnail");
  if (!demo.Ready) {
    state.SkipWithError(demo.Error.c_str());
    return;
  }
  const fs::path thumbnail = demo.Path / "thumbnail.png";
  const fs::path shot = demo.Path / "first.png";
  const std::string command = "env -i PATH=/usr/bin:/bin '" NADRO_VIEWER "' --thumbnail " +
                              std::to_string(state.range(0)) + " '" + (demo.Path / "nadro/nadro22h.zqs").string() +
                              "' '" + thumbnail.string() + "' >/dev/null 2>&1";
  double seconds = 0, firstImage = 0;
  for (auto _ : state) {
    const double run = TimeRun(command, thumbnail);
    state.PauseTiming();
    const double first = TimeRun(FirstImageCommand(demo, shot), shot);
    state.ResumeTiming();
    if (run < 0 || first < 0) {
      state.SkipWithError("the viewer wrote no picture");
      break;
    }
    seconds += run;
    firstImage += first;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds / runs;
  state.counters["first_image_seconds"] = firstImage / runs;
  state.counters["ratio"] = firstImage > 0 ? seconds / firstImage : 0;
}
BENCHMARK(BM_Thumbnail)->Arg(128)->Arg(256)->Arg(512)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
