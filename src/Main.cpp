// The viewer's entry point: the command line, then the shell's loop.
#include "CommandLine.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"
#include "Shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const TCommandLine commandLine = ParseCommandLine(argc, argv, RunOptions);
  if (!commandLine.Run) {
    std::fputs(commandLine.Output.c_str(), commandLine.OutputIsError ? stderr : stdout);
    return commandLine.ExitCode;
  }
  if (commandLine.Headless) Platform::SetHeadless(true);
  // On a display frames are paced; headless runs and runs of a fixed number
  // of frames keep their speed.
  RunOptions.Paced = !commandLine.Headless && !commandLine.NoVsync && RunOptions.FrameLimit == 0;
  if (commandLine.LogPath != nullptr && !OpenLogFile(commandLine.LogPath)) {
    std::fprintf(stderr, "nadro: cannot write log file %s: %s\n", commandLine.LogPath, std::strerror(errno));
    return kExitUsage;
  }

  // A scene given on the command line is opened from its own directory, so
  // that its texture IDs (directory + name) stay short wherever it lies.
  std::string sceneName;
  std::string screenshotPath = RunOptions.ScreenshotPath != nullptr ? RunOptions.ScreenshotPath : "";
  if (commandLine.SceneGiven) {
    sceneName = Platform::EnterSceneDirectory(RunOptions.ScenePath, &screenshotPath);
    RunOptions.ScenePath = sceneName.c_str();
    if (RunOptions.ScreenshotPath != nullptr) RunOptions.ScreenshotPath = screenshotPath.c_str();
  }

  const int exitCode = WinMain();
  if (RunOptions.ScreenshotPath != nullptr) {
    std::string error;
    if (!WriteScreenshot(RunOptions.ScreenshotPath, error)) {
      std::fprintf(stderr, "nadro: cannot write screenshot %s: %s\n", RunOptions.ScreenshotPath, error.c_str());
      return exitCode != 0 ? exitCode : 1;
    }
  }
  return exitCode;
}
