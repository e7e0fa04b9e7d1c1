// The viewer's command line: nadro [SCENE] [--frames N] [--screenshot FILE.png]
// [--headless] [--no-vsync] [--log FILE] [--stats] [--timedemo FILE] [--record FILE]
// [--normals auto|file|compute|off] [--help] [--version], or nadro --thumbnail SIZE SCENE OUT.png.
#pragma once

#include "Shell/Shell.h"

#include <string>

// The sizes --thumbnail takes (the picture's longer side, in pixels).
constexpr int kThumbnailSmallest = 16;
constexpr int kThumbnailLargest = 4096;

struct TCommandLine {
  bool Run = false;       // false: print Output and end with ExitCode
  int ExitCode = 0;
  std::string Output;     // what to print before ending
  bool OutputIsError = false;
  bool Headless = false;
  bool NoVsync = false;     // frames not paced to the display
  bool SceneGiven = false;  // a SCENE argument replaced the start scene
  const char* LogPath = nullptr;  // the log's entries go to this file
  const char* TimedemoPath = nullptr;  // a walk to replay as fast as frames go
  const char* RecordPath = nullptr;    // the walk of this run goes to this file
  int ThumbnailSize = 0;  // > 0: draw the scene's start view this big (the longer side) into ThumbnailPath
  const char* ThumbnailScene = nullptr;  // as given (the scene's folder becomes the working one)
  const char* ThumbnailPath = nullptr;
};

// Reads the arguments into options (which keep pointers into argv). Unknown
// options, missing or bad values and a second scene give a one-line error
// and exit code 2; --help and --version their text and exit code 0. The
// option table of the help text is the one list of the options: the
// manual and the shell completion are made from it.
TCommandLine ParseCommandLine(int argc, const char* const* argv, TRunOptions& options);
