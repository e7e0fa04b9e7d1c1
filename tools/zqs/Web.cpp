// zqs web: a folder that plays a scene in a browser: the scene as glTF
// (scene.glb, as zqs export writes it) and the page that plays it
// (index.html, its script and styles, held in this program).
#include "Commands.h"
#include "ExportCommand.h"
#include "WebPage.h"

#include "Core/Stream/DataFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The files, options and exit codes promised here come from RunWeb and the export it calls, so a
// change there has to be carried into this text.
const char kWebHelp[] =
    "usage: zqs web SCENE -o DIR [--fps N]\n"
    "\n"
    "Writes into DIR a page that plays SCENE in a web browser as the viewer\n"
    "plays it: DIR/index.html, the scene as DIR/scene.glb (what zqs export\n"
    "writes, behaviour in its extras) and the page's script and styles\n"
    "(nadro-web.js, nadro-web.css). The folder needs no network: serve it\n"
    "with any static web server, for example\n"
    "  cd DIR && python3 -m http.server 8000\n"
    "and open http://localhost:8000/. DIR is made when it does not exist\n"
    "(its parent must); files of the same names in it are replaced.\n"
    "\n"
    "The page starts from the scene's start camera in fly mode (the viewer's\n"
    "keys); Tab switches to walk mode (W, A, S, D, gravity and collision), F4\n"
    "to the next camera, H clicks the carrier, a click sends an object its\n"
    "click events, F1 shows the overlay, F10 or ? the keys.\n"
    "\n"
    "  -o, --output DIR    the folder to write\n"
    "  --fps N             frames a second of the baked animations in scene.glb\n"
    "                      for other glTF viewers (the page plays one frame of\n"
    "                      them per viewer frame)\n"
    "\n"
    "Exit codes: 0 written, 1 written from a scene that loaded with messages,\n"
    "2 nothing written (bad usage, no scene, a folder that cannot be made or\n"
    "written; no partial file stays).\n";

// Same wording as the first line of kWebHelp; the two have to change together.
constexpr const char* kUsage = "usage: zqs web SCENE -o DIR [--fps N]";

// Checks the arguments, then the scene, then the folder, and a check that fails returns kZqsUsage
// before the export starts. After that the result is whatever RunExportRequest returns.
int RunWeb(const TArguments& arguments) {
  TExportRequest request;
  request.Command = "web";
  if (!ParseExportArguments(arguments, kUsage, "a folder", request)) return kZqsUsage;
  // Keeps the folder as the user gave it, because request.Output is later replaced by the path of
  // scene.glb.
  const std::string output = request.Output;

  // The scene first, so that a wrong name makes no folder.
  const int handle = OpenRead(request.Scene.c_str());
  if (handle < 0) {
    std::fprintf(stderr, "zqs web: %s: cannot open the scene\n", request.Scene.c_str());
    return kZqsUsage;
  }
  // Opening was just a test: the export is given the scene's name, not this handle.
  CloseFile(handle);

  namespace fs = std::filesystem;
  // With an error_code the filesystem calls report failure here instead of throwing, and a later
  // call overwrites what an earlier one left.
  std::error_code error;
  const fs::path folder(output);
  if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
    std::fprintf(stderr, "zqs web: %s: is a file, not a folder\n", output.c_str());
    return kZqsUsage;
  }
  if (!fs::exists(folder, error)) {
    // A bare name such as out has an empty parent path, so the current folder stands in for it;
    // a/out gives a.
    const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, error)) {
      std::fprintf(stderr, "zqs web: %s: its parent folder does not exist\n", output.c_str());
      return kZqsUsage;
    }
    // create_directory also returns false, with no error, when the folder already exists, so
    // failure takes both conditions.
    if (!fs::create_directory(folder, error) && error) {
      std::fprintf(stderr, "zqs web: %s: cannot make the folder (%s)\n", output.c_str(), error.message().c_str());
      return kZqsUsage;
    }
    std::fprintf(stderr, "zqs web: made the folder %s\n", output.c_str());
  }

  request.Output = (folder / "scene.glb").string();
  // The page's bytes are written from where the program holds them.
  for (const Web::TPageFile& file : Web::PageFiles()) {
    Export::TOutputFile out;
    out.Name = file.Name;
    const unsigned char* bytes = file.Bytes;
    // The lambda captures the pointer by value because it outlives this pass of the loop, so the
    // bytes have to stay in place until the export ends. It copies count bytes starting at from:
    // 4096 and 1024 give bytes 4096 to 5119. It checks no bounds, so the caller has to stay within
    // file.Size.
    out.Parts.push_back(Export::TFilePart{
        file.Size, [bytes](size_t from, size_t count, uint8_t* to) { std::memcpy(to, bytes + from, count); }});
    request.ExtraFiles.push_back(std::move(out));
  }
  return RunExportRequest(request);
}

// Ties the word web to its synopsis, summary, help and RunWeb. The synopsis repeats the one in
// kUsage.
const TCommandRegistration kWebCommand{
    {"web", "SCENE -o DIR [--fps N]", "write a folder that plays SCENE in a web browser", kWebHelp, RunWeb}};

}  // namespace
