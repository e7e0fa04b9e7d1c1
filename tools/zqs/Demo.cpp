// zqs demo DIR: writes the bundled demo scene.
#include "Commands.h"

#include "DemoScene.h"

#include <cstdio>

namespace {

// Registers a command that checks its single folder argument, has Demo::WriteDemoScene write the
// bundled scene there, and prints either the summary that call fills or its error.
const char kDemoHelp[] =
    "Usage: zqs demo DIR\n"
    "Writes the bundled demo scene to DIR/nadro/nadro22h.zqs, with its textures\n"
    "under DIR/nadro/textures/, and prints what it wrote. DIR and the folders\n"
    "under it are made when they are missing. The viewer started in DIR shows it.\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be written, 2 bad usage.\n";

int RunDemo(const TArguments& arguments) {
  // A leading '-' is taken for an option, so a folder named -x has to be given as ./-x.
  if (arguments.size() != 1 || arguments[0].empty() || arguments[0][0] == '-') {
    std::fprintf(stderr, "usage: zqs demo DIR\n  writes DIR/nadro/nadro22h.zqs and its textures under DIR/nadro/textures\n");
    return kZqsUsage;
  }
  Demo::TSceneSummary summary;
  std::string error;
  if (!Demo::WriteDemoScene(arguments[0], summary, error)) {
    std::fprintf(stderr, "zqs demo: %s\n", error.c_str());
    return kZqsReported;
  }
  std::printf("wrote %s\n", summary.ScenePath.c_str());
  std::printf("  octree: %d triangles, %d vertices, %d materials, %d nodes, %d leaves, depth %d\n",
              summary.OctreeTriangles, summary.OctreeVertices, summary.OctreeMaterials, summary.OctreeNodes,
              summary.OctreeLeaves, summary.OctreeDepth);
  std::printf("  objects: %d\n", summary.Objects);
  // Starts at 1, so Files[0] is left out; the scene's own path was printed above from ScenePath.
  for (size_t i = 1; i < summary.Files.size(); ++i) std::printf("  %s\n", summary.Files[i].c_str());
  return kZqsClean;
}

// Constructing this object puts the command into the table in Main.cpp, where main looks it up by
// name.
const TCommandRegistration kDemoCommand{
    {"demo", "DIR", "write the demo scene to DIR/nadro/nadro22h.zqs", kDemoHelp, RunDemo}};

}  // namespace
