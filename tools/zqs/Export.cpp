// zqs export: loads a scene headless as zqs info does and writes it as
// glTF 2.0 (.gltf or .glb) or as OBJ, by the output's extension.
#include "Commands.h"
#include "ExportCommand.h"

#include "Core/Application.h"
#include "Core/Stream/DataFile.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Platform/Platform.h"
#include "SceneExport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns a command line into a TExportRequest and carries it out: check the output name, probe the
// scene, load it headless, build the list of output files, write them. RunExport chains
// ParseExportArguments and RunExportRequest, which stand outside the namespace so that another
// command can call them with its own name, usage text and extra files. The working directory moves
// to the scene's folder midway, so relative paths have to be used or made absolute before that. A
// hook counts the message boxes, and the count decides between the two exit codes of a written
// export.
constexpr const char* kUsage = "usage: zqs export SCENE -o OUT.gltf|OUT.glb|OUT.obj [--fps N]";

const char kExportHelp[] =
    "usage: zqs export SCENE -o OUT.gltf|OUT.glb|OUT.obj [--fps N]\n"
    "\n"
    "Loads SCENE headless as the viewer does and writes it, by the output's\n"
    "extension, as glTF 2.0 (OUT.gltf with OUT.bin and the textures beside it,\n"
    "or one OUT.glb) or as OBJ (OUT.obj with OUT.mtl and the textures).\n"
    "Objects become nodes with their hierarchy, the octree one mesh per\n"
    "material; cameras, lights (KHR_lights_punctual) and the animations,\n"
    "baked at N frames a second (default 25), come along in glTF; events,\n"
    "triggers, repeat modes, the carrier and the start camera stand in the\n"
    "extras, and the events a KHR_interactivity behaviour graph can say are\n"
    "in the file as one too (see the README).\n"
    "\n"
    "  -o, --output FILE   the file to write; its extension picks the format, and\n"
    "                      its folder must exist\n"
    "  --fps N             viewer frames a second of the baked animations\n"
    "\n"
    "Exit codes: 0 written, 1 written from a scene that loaded with messages,\n"
    "2 nothing written (bad usage, no scene, an output that cannot be written;\n"
    "no partial file stays).\n";


// Cuts at the last slash: "out/a.glb" gives "out" and "a.glb", while a bare "a.glb" gets "." as
// its folder. "/a.glb" is a case of its own because the cut would leave an empty folder instead of
// "/".
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}


int RunExport(const TArguments& arguments) {
  TExportRequest request;
  // The parser has already printed the reason, so only the exit code is left to give.
  if (!ParseExportArguments(arguments, kUsage, "a file name", request)) return kZqsUsage;
  return RunExportRequest(request);
}

const TCommandRegistration kExportCommand{
    {"export", "SCENE -o OUT [--fps N]", "write SCENE as glTF 2.0 (.gltf, .glb) or OBJ", kExportHelp, RunExport}};

}  // namespace

bool ParseExportArguments(const TArguments& arguments, const char* usage, const char* outputNoun,
                          TExportRequest& parsed) {
  const char* command = parsed.Command;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-o" || argument == "--output") {
      if (i + 1 >= arguments.size()) {
        std::fprintf(stderr, "zqs %s: %s needs %s\n", command, argument.c_str(), outputNoun);
        return false;
      }
      // The next argument is taken whatever it looks like, a leading '-' included, and a later -o
      // replaces an earlier one.
      parsed.Output = arguments[++i];
    } else if (argument == "--fps") {
      // The bound is tested first, so arguments[i + 1] is read only when it exists.
      if (i + 1 >= arguments.size() || !ParseWholeNumber(arguments[i + 1], 1, 1000, parsed.FramesPerSecond)) {
        std::fprintf(stderr, "zqs %s: --fps needs a whole number from 1 to 1000\n", command);
        return false;
      }
      ++i;
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "zqs %s: unknown option '%s'\n", command, argument.c_str());
      return false;
    } else if (parsed.Scene.empty()) {
      parsed.Scene = argument;
    } else {
      std::fprintf(stderr, "zqs %s: more than one scene given\n", command);
      return false;
    }
  }
  // An empty string given as SCENE or after -o gets through the loop and is caught here.
  if (parsed.Scene.empty() || parsed.Output.empty()) {
    std::fprintf(stderr, "%s\n", usage);
    return false;
  }
  return true;
}

int RunExportRequest(const TExportRequest& request) {
  const char* command = request.Command;
  Export::TFormat format;
  std::string unfit;
  // FormatForName runs only once CheckOutputFile has accepted the name, and it has no text to
  // give, so an empty unfit falls back to the fixed sentence below.
  if (!Platform::CheckOutputFile(request.Output, {{".gltf", ".glb", ".obj"}, {request.Scene}}, unfit) ||
      !Export::FormatForName(request.Output, format)) {
    std::fprintf(stderr, "zqs %s: %s: %s\n", command, request.Output.c_str(),
                 unfit.empty() ? "the output must end in .gltf, .glb or .obj" : unfit.c_str());
    return kZqsUsage;
  }
  // Opened only to learn whether it can be, then closed: a missing scene ends with one plain error
  // before the hook, the GL context and the change of directory.
  const int handle = OpenRead(request.Scene.c_str());
  if (handle < 0) {
    std::fprintf(stderr, "zqs %s: %s: cannot open the scene\n", command, request.Scene.c_str());
    return kZqsUsage;
  }
  CloseFile(handle);

  int messages = 0;
  // The lambda refers to the local count, so the hook has to be cleared before this function
  // returns. Yes-or-no boxes are answered Yes and the others Ok, so the load goes on without a
  // user.
  Platform::SetMessageBoxHook([&messages](const Platform::TMessageBoxRecord& box) {
    std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
    ++messages;
    return box.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
  });
  Platform::SetHeadless(true);
  // Lives until the function returns, so the load and the export both run while it exists.
  const Platform::TGLWindowContext context("zqs", 64, 64);

  // Loaded from its own directory, as the viewer loads a scene it is given;
  // the output path is made absolute first, so that it names the same place.
  std::string output = request.Output;
  // After this call a relative request.Scene need not name the file any more, so the code goes on
  // with sceneName and output. request.Output stays as typed, for the messages.
  const std::string sceneName = Platform::EnterSceneDirectory(request.Scene, &output);
  LoadScene(TSceneSource::File(sceneName.c_str()));
  const int loadMessages = messages;

  Export::TOptions options;
  options.FramesPerSecond = request.FramesPerSecond;
  std::string directory, mainName;
  SplitPath(output, directory, mainName);
  std::vector<Export::TOutputFile> files;
  Export::TExportCounts counts;
  std::vector<std::string> notes;
  std::string error;
  const bool built = Export::ExportScene(format, mainName, options, files, counts, notes, error);
  Platform::SetMessageBoxHook({});
  // Printed before built is looked at, so the notes appear for a failed export too.
  for (const std::string& note : notes) std::fprintf(stderr, "zqs %s: note: %s\n", command, note.c_str());
  files.insert(files.end(), request.ExtraFiles.begin(), request.ExtraFiles.end());
  // What was read: no file written may replace one of these (the working
  // directory is the scene's now).
  std::vector<std::string> inputs{sceneName};
  // Each texture is listed under its ID and its resolved path, so that either form can be matched
  // against an output.
  for (int i = 0; i < App.Textures.Count; ++i) {
    inputs.push_back(App.Textures.Items[i]->ID);
    inputs.push_back(Platform::ResolvePath(App.Textures.Items[i]->ID));
  }
  // Nothing is written when the build failed; error then holds the text of whichever step failed.
  if (!built || !Export::WriteOutputFiles(directory, files, error, inputs)) {
    std::fprintf(stderr, "zqs %s: %s\n", command, error.c_str());
    return kZqsUsage;
  }
  const std::string merged =
      counts.MergedTriangles > 0 ? " (" + std::to_string(counts.MergedTriangles) + " listed twice, merged)" : "";
  std::printf("%s: %d nodes, %d meshes, %d triangles%s, %d materials, %d textures, %d cameras, %d lights, "
              "%d animations (%d channels)\n",
              request.Output.c_str(), counts.Nodes, counts.Meshes, counts.Triangles, merged.c_str(), counts.Materials,
              counts.Textures, counts.Cameras, counts.Lights, counts.Animations, counts.Channels);
  // A box shown during ExportScene counts as well as one from the load: either way the files are
  // written, but the exit code is kZqsReported.
  if (loadMessages > 0 || messages > loadMessages) {
    std::fprintf(stderr, "zqs %s: the scene loaded with %d messages; what loaded was exported\n", command, messages);
    return kZqsReported;
  }
  return kZqsClean;
}
