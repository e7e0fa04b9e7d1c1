// The viewer's entry point: the command line, then the shell's loop.
#include "Core/Stream/LogFile.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "Shell/CommandLine.h"
#include "Shell/Shell.h"
#include "Shell/Walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the start scene is looked for when the working directory has none
// of its own: the data directory installed beside this program (wherever
// the installed tree was moved), the one the build was configured for,
// then the XDG data directories; each holds the scene's folder under nadro/.
std::vector<std::string> StartSceneRoots() {
  std::vector<std::string> roots;
  const std::string program = Platform::ProgramDirectory();
  if (!program.empty()) roots.push_back(program + "/" NADRO_PROGRAM_TO_DATA_DIR);
  roots.push_back(NADRO_INSTALL_DATA_DIR);
  for (const std::string& data : Platform::DataDirectories()) roots.push_back(data + "/nadro");
  return roots;
}

// Enters the first root that holds scene (a relative path); false when
// none does.
bool EnterStartSceneRoot(const char* scene, std::string& screenshotPath) {
  for (const std::string& root : StartSceneRoots()) {
    if (Platform::PathKind((root + "/" + scene).c_str()) != Platform::TPathKind::File) continue;
    if (Platform::EnterDirectory(root, &screenshotPath)) return true;
  }
  return false;
}

// A message's lines joined into one, for a one-line error.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The walk --timedemo names: a file, or for "demo" (when no file of that
// name is here) the demo scene's own walk beside the demo that the viewer
// would show.
std::string TimedemoWalk(const char* named) {
  const std::string walk = "nadro/demo-walk.txt";
  if (std::string(named) != "demo" || Platform::PathKind(named) != Platform::TPathKind::Missing) return named;
  if (Platform::PathKind(walk.c_str()) == Platform::TPathKind::File) return walk;
  for (const std::string& root : StartSceneRoots()) {
    if (Platform::PathKind((root + "/" + walk).c_str()) == Platform::TPathKind::File) return root + "/" + walk;
  }
  return named;
}

}  // namespace

int main(int argc, char** argv) {
  const TCommandLine commandLine = ParseCommandLine(argc, argv, RunOptions);
  if (!commandLine.Run) {
    std::fputs(commandLine.Output.c_str(), commandLine.OutputIsError ? stderr : stdout);
    return commandLine.ExitCode;
  }
  const bool thumbnail = commandLine.ThumbnailSize > 0;
  if (thumbnail) RunOptions.ScreenshotPath = commandLine.ThumbnailPath;
  // Every file the run will write is checked before any work: its folder
  // must exist, its ending fit what is written, and it is none of the files
  // the run reads (the scene, a walk to replay).
  std::vector<std::string> inputs = {RunOptions.ScenePath};
  if (commandLine.TimedemoPath != nullptr) inputs.push_back(commandLine.TimedemoPath);
  const struct {
    const char* Path;
    const char* What;
    Platform::TOutputRule Rule;
  } outputs[] = {{RunOptions.ScreenshotPath, thumbnail ? "thumbnail" : "screenshot", {{".png"}, inputs}},
                 {commandLine.RecordPath, "walk", {{".txt"}, inputs}}};
  for (const auto& output : outputs) {
    std::string error;
    if (output.Path != nullptr && !Platform::CheckOutputFile(output.Path, output.Rule, error)) {
      std::fprintf(stderr, "nadro: cannot write %s %s: %s\n", output.What, output.Path, error.c_str());
      return kExitUsage;
    }
  }
  if (commandLine.Headless) Platform::SetHeadless(true);
  // A thumbnail, as file managers ask for one: the start view drawn once
  // without a display, in the start window's shape with the asked size as
  // its longer side, without the overlay. A message of the scene's load
  // (anything but a texture file that cannot be read) means the scene is
  // not drawn whole: no picture then.
  std::string notWhole;
  if (thumbnail) {
    Platform::SetHeadless(true);
    RunOptions.FrameLimit = 1;
    RunOptions.WindowWidth = commandLine.ThumbnailSize;
    RunOptions.WindowHeight = std::max(1, commandLine.ThumbnailSize * kStartWindow.Height / kStartWindow.Width);
    ShowOverlay = 0;
    RunOptions.OverlayFont = false;
    Platform::SetMessageBoxHook([&notWhole](const Platform::TMessageBoxRecord& box) {
      if (box.Caption != "Error" && notWhole.empty()) notWhole = box.Text;
      return box.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
    });
  }
  // On a display frames are paced; headless runs and runs of a fixed number
  // of frames keep their speed.
  RunOptions.Paced = !commandLine.Headless && !commandLine.NoVsync && RunOptions.FrameLimit == 0 &&
                     commandLine.TimedemoPath == nullptr;
  // Walk files are named from where the viewer was started; the scene's
  // folder becomes the working one below.
  auto fromStart = [](const char* path) {
    return path[0] == '/' ? std::string(path) : Platform::WorkingDirectory() + "/" + path;
  };
  std::string recordPath;
  if (commandLine.TimedemoPath != nullptr) {
    std::vector<TWalkFrame> walk;
    std::string error;
    const std::string walkPath = TimedemoWalk(commandLine.TimedemoPath);
    if (!LoadWalk(walkPath.c_str(), walk, error)) {
      if (walkPath == "demo") error = "no file of that name here, and no demo scene's walk installed";
      std::fprintf(stderr, "nadro: cannot replay walk %s: %s\n", commandLine.TimedemoPath, error.c_str());
      return kExitUsage;
    }
    StartWalkReplay(std::move(walk));
  }
  if (commandLine.RecordPath != nullptr) {
    recordPath = fromStart(commandLine.RecordPath);
    StartWalkRecording(recordPath.c_str());
  }
  if (commandLine.LogPath != nullptr && !OpenLogFile(commandLine.LogPath)) {
    std::fprintf(stderr, "nadro: cannot write log file %s: %s\n", commandLine.LogPath, std::strerror(errno));
    return kExitUsage;
  }

  // F12 screenshots go to the pictures folder, else to the folder the
  // viewer was started in (the scene's folder becomes the working one).
  std::string shotFolder = Platform::PicturesDirectory();
  if (shotFolder.empty()) shotFolder = Platform::WorkingDirectory();
  RunOptions.ShotFolder = shotFolder.c_str();

  // A scene given on the command line is opened from its own directory, so
  // that its texture IDs (directory + name) stay short wherever it lies.
  std::string sceneName;
  std::string screenshotPath = RunOptions.ScreenshotPath != nullptr ? RunOptions.ScreenshotPath : "";
  if (commandLine.SceneGiven) {
    sceneName = Platform::EnterSceneDirectory(RunOptions.ScenePath, &screenshotPath);
    RunOptions.ScenePath = sceneName.c_str();
  } else if (Platform::PathKind(RunOptions.ScenePath) == Platform::TPathKind::Missing) {
    // Started anywhere but in a folder holding the demo: the installed one.
    EnterStartSceneRoot(RunOptions.ScenePath, screenshotPath);
  }
  if (RunOptions.ScreenshotPath != nullptr) RunOptions.ScreenshotPath = screenshotPath.c_str();

  const int exitCode = WinMain();
  if (thumbnail) {
    Platform::SetMessageBoxHook({});
    if (exitCode != kExitShown || !notWhole.empty()) {
      std::fprintf(stderr, "nadro: no thumbnail of %s: %s\n", commandLine.ThumbnailScene,
                   notWhole.empty() ? "the scene could not be drawn" : OneLine(notWhole).c_str());
      return kExitNotShown;
    }
  }
  if (WalkReplaying()) std::fputs(TimedemoReport(WalkFrameTimes()).c_str(), stdout);
  if (WalkRecording()) {
    std::string error;
    if (!FinishWalkRecording(error)) {
      std::fprintf(stderr, "nadro: cannot write walk %s: %s\n", recordPath.c_str(), error.c_str());
      return exitCode != 0 ? exitCode : 1;
    }
  }
  if (RunOptions.ScreenshotPath != nullptr) {
    std::string error;
    if (!WriteScreenshot(RunOptions.ScreenshotPath, error)) {
      std::fprintf(stderr, "nadro: cannot write screenshot %s: %s\n", RunOptions.ScreenshotPath, error.c_str());
      return exitCode != 0 ? exitCode : 1;
    }
  }
  return exitCode;
}
