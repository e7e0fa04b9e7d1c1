// What zqs export and zqs web share: a scene loaded headless as the viewer
// loads it, written as glTF or OBJ, with further files beside it.
#pragma once

#include "SceneExport.h"

#include <string>
#include <vector>

struct TExportRequest {
  const char* Command = "export";  // the command's name, for its messages
  std::string Scene;
  std::string Output;              // the main file; its extension picks the format
  int FramesPerSecond = 25;
  // Written into the main file's folder together with it, all or nothing.
  std::vector<Export::TOutputFile> ExtraFiles;
};

// Reads SCENE, -o/--output OUT and --fps N into parsed (whose Command names
// the command in messages); false, after one line on standard error (usage
// when SCENE or OUT is missing; outputNoun says what -o needs), on bad usage.
bool ParseExportArguments(const std::vector<std::string>& arguments, const char* usage, const char* outputNoun,
                          TExportRequest& parsed);

// Loads request.Scene and writes the files; prints the counts on standard
// output and notes and errors on standard error. Returns the command's exit
// code (kZqsClean, kZqsReported, kZqsUsage).
int RunExportRequest(const TExportRequest& request);
