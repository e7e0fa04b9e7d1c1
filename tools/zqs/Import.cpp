// zqs import MODEL -o SCENE.zqs: turns a model that Assimp reads into a scene.
#include "Commands.h"

#include "ModelImport.h"
#include "Platform/Platform.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Whole numbers of the options; each option checks its own range after.
bool ParseNumber(const std::string& text, int& value) {
  // Both bounds fit a 32-bit int, so value cannot overflow. Negative numbers such as -5 get
  // through, which is why --time-limit and --memory-limit add a lower bound of their own.
  return ParseWholeNumber(text, -1000000000L, 1000000000L, value);
}

// Ends with its own newline, so it is printed with a bare "%s".
constexpr const char* kUsage =
    "usage: zqs import MODEL -o SCENE.zqs [--leaf-triangles N] [--fps N] [--max-texture N] [--up y|z] [--scale S]\n"
    "       [--textures DIR]... [--time-limit S] [--memory-limit MB]\n";

const char kImportHelp[] =
    "Usage: zqs import MODEL -o SCENE.zqs [OPTIONS]\n"
    "Converts a 3-D model in any format Assimp reads (OBJ, glTF, FBX, 3DS, Collada,\n"
    "IFC, PLY, ...) into a scene the viewer opens, with its textures in the folder\n"
    "SCENE_textures beside it. Static geometry goes into the octree, animated\n"
    "nodes become objects with looping keyframe tracks. The scene is at the\n"
    "model's real size with normals, a key and a fill light, and a start camera\n"
    "that shows the model (the model's own when it does).\n"
    "\n"
    "  --leaf-triangles N  triangles per octree leaf at most (default 1024)\n"
    "  --fps N             keyframes per second of animation (default 25)\n"
    "  --max-texture N     largest texture side, a power of two (default 1024)\n"
    "  --up y|z            the model's up axis (default: from the model)\n"
    "  --scale S           scale factor (default: 1, real size, one unit a metre;\n"
    "                      models smaller than 25 cm are scaled up)\n"
    "  --textures DIR      a folder searched for the model's textures before the\n"
    "                      model's own folder and the six above it (repeatable)\n"
    "  --time-limit S      seconds the model reader may take (default: 10 and 3\n"
    "                      for each megabyte of the model, at most 600)\n"
    "  --memory-limit MB   memory the model reader may take (default: half of\n"
    "                      the machine's, at least 1024)\n"
    "\n"
    "SCENE must end in .zqs and its folder must exist; nothing is written\n"
    "unless the whole scene is.\n"
    "\n"
    "Exit codes: 0 written, 1 the model cannot be imported or the scene not\n"
    "written, 2 bad usage or an output that does not fit.\n";

// strtof stops at the first character it cannot use, so the whole text was a number only if end
// reached the terminator: "1.5x" stops at the x and fails. Empty text would pass that test, hence
// the separate check. value is overwritten even when the result is false.
bool ParseFloat(const std::string& text, float& value) {
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The limits shown are the ones in force, with the user's own values already put over the fitted
// ones.
void PrintSummary(const std::string& scenePath, const TImportOptions& options, const TReaderLimits& limits,
                  const TImportSummary& s) {
  std::printf("wrote %s\n", scenePath.c_str());
  std::printf("  reader limits: %d s, %d MB\n", limits.Seconds, limits.MemoryMB);
  if (s.Octrees > 1)
    std::printf("  octrees: %d, %d triangles, %d vertices, %d nodes, %d leaves\n", s.Octrees, s.OctreeTriangles,
                s.OctreeVertices, s.OctreeNodes, s.OctreeLeaves);
  else
    std::printf("  octree: %d triangles, %d vertices, %d nodes, %d leaves\n", s.OctreeTriangles, s.OctreeVertices,
                s.OctreeNodes, s.OctreeLeaves);
  std::printf("  objects: %d (%d animated, %d static pieces), %d triangles\n", s.Objects, s.AnimatedObjects,
              s.StaticObjects, s.ObjectTriangles);
  std::printf("  materials: %d, textures: %d\n", s.Materials, s.Textures);
  std::printf("  cameras: %d from the model%s\n", s.Cameras, s.AddedCamera ? ", 1 added (the start camera)" : "");
  // The temporary string behind c_str() lives until the end of the whole printf call, so the
  // pointer stays valid while it is printed. With two added lights the line ends in ", 2 added".
  std::printf("  lights: %d from the model%s\n", s.Lights,
              s.AddedLights > 0 ? (", " + std::to_string(s.AddedLights) + " added").c_str() : "");
  if (s.Animations > 0)
    std::printf("  animations: %d tracks of %d frames at %d fps, looping\n", s.Animations, s.AnimationFrames,
                options.Fps);
  else
    std::printf("  animations: none\n");
  // Every Up value other than 'z' is shown as Y.
  std::printf("  axes: %c up; 1 model unit = %g m; scale %g%s\n", s.Up == 'z' ? 'Z' : 'Y', s.UnitScale, s.Scale,
              s.AutoScaled ? " (a small model scaled up; the scene says how many metres a unit is)" : "");
  if (!s.View.empty()) std::printf("  view: %s\n", s.View.c_str());
  for (const std::string& note : s.Notes) std::printf("  note: %s\n", note.c_str());
}

int RunImport(const TArguments& arguments) {
  TImportOptions options;
  std::string model, scene;
  int timeLimit = 0, memoryLimit = 0;  // 0: fitted to the model
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Each option below asks for hasValue, so one standing last without its value matches no
    // branch, is refused as a model name for its '-', and ends as a bad argument.
    const bool hasValue = i + 1 < arguments.size();
    const std::string value = hasValue ? arguments[i + 1] : "";
    bool ok = true;
    // The comma binds weaker than the assignment: ok keeps the result of the check, and ++i steps
    // over the value whether it passed or not. Repeated options overwrite, except --textures,
    // which collects its folders in the order given. In --up the assigned letter is nonzero and so
    // counts as true. A second model name finds model already set and falls to the last branch.
    if (argument == "-o" && hasValue) scene = value, ++i;
    else if (argument == "--leaf-triangles" && hasValue) ok = ParseNumber(value, options.LeafTriangles), ++i;
    else if (argument == "--fps" && hasValue) ok = ParseNumber(value, options.Fps), ++i;
    else if (argument == "--max-texture" && hasValue) ok = ParseNumber(value, options.MaxTexture), ++i;
    else if (argument == "--up" && hasValue) ok = (value == "y" || value == "z") && (options.Up = value[0]), ++i;
    else if (argument == "--scale" && hasValue) ok = ParseFloat(value, options.Scale) && options.Scale > 0, ++i;
    else if (argument == "--textures" && hasValue) options.TextureDirs.push_back(value), ++i;
    else if (argument == "--time-limit" && hasValue) ok = ParseNumber(value, timeLimit) && timeLimit >= 1, ++i;
    else if (argument == "--memory-limit" && hasValue) ok = ParseNumber(value, memoryLimit) && memoryLimit >= 64, ++i;
    else if (!argument.empty() && argument[0] != '-' && model.empty()) model = argument;
    else ok = false;
    // argument still refers to the option itself although i may have moved on, so "--fps x" is
    // reported as bad argument '--fps'.
    if (!ok) {
      std::fprintf(stderr, "zqs import: bad argument '%s'\n%s", argument.c_str(), kUsage);
      return kZqsUsage;
    }
  }
  // Reached with an empty scene when -o is missing or was given an empty string.
  if (model.empty() || scene.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return kZqsUsage;
  }
  std::string unfit;
  // Checked before the model is read, so an unfit output name does not cost a long import first.
  if (!Platform::CheckOutputFile(scene, {{".zqs"}, {model}}, unfit)) {
    std::fprintf(stderr, "zqs import: %s: %s\n", scene.c_str(), unfit.c_str());
    return kZqsUsage;
  }
  options.TextureFolder = TextureFolderFor(scene);
  // Progress is asked for only when standard error is a terminal, which keeps it out of logs and
  // pipes.
  options.Progress = isatty(STDERR_FILENO) != 0;
  std::error_code sized;
  // The overload with an error code does not throw. On failure its return value is no size at all,
  // so the next line passes 0 instead, and a missing model is left for ImportModelContained to
  // report.
  const uintmax_t modelBytes = std::filesystem::file_size(model, sized);
  TReaderLimits limits = ReaderLimitsFor(sized ? 0 : modelBytes);
  // 0 can only mean that the option was not given, because the loop refuses time limits below 1
  // and memory limits below 64. Each limit is replaced on its own, so --time-limit 30 leaves the
  // fitted memory limit as it is.
  if (timeLimit > 0) limits.Seconds = timeLimit;
  if (memoryLimit > 0) limits.MemoryMB = memoryLimit;
  TImportResult result;
  std::string error;
  // The scene is written only after the import succeeded. Both steps report through error, and the
  // message names the model even when it was the writing that failed.
  if (!ImportModelContained(model, options, limits, result, error) ||
      !WriteImportedScene(scene, result, error)) {
    std::fprintf(stderr, "zqs import: %s: %s\n", model.c_str(), error.c_str());
    return kZqsReported;
  }
  PrintSummary(scene, options, limits, result.Summary);
  return kZqsClean;
}

// The table in Main.cpp is kept sorted by name, so the place of this command in the help does not
// depend on which file registers first.
const TCommandRegistration kImportCommand{
    {"import", "MODEL -o SCENE.zqs", "convert a 3-D model into a scene", kImportHelp, RunImport}};

}  // namespace
