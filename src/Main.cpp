// The viewer's entry point: the command line, then the shell's loop.
#include "CommandLine.h"
#include "Platform/Platform.h"
#include "Shell.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const TCommandLine commandLine = ParseCommandLine(argc, argv, RunOptions);
  if (!commandLine.Run) {
    std::fputs(commandLine.Output.c_str(), commandLine.OutputIsError ? stderr : stdout);
    return commandLine.ExitCode;
  }
  if (commandLine.Headless) Platform::SetHeadless(true);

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
