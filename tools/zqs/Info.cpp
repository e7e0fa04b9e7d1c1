// zqs info: loads a scene file exactly as the viewer's start-up prepares and
// loads it, headless, and prints the scene registry as text or JSON. Every
// message box the load shows is printed to standard error.
#include "Commands.h"
#include "SceneJson.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Stream/DataFile.h"
#include "Core/Stream/ZQSFormat.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Platform/Platform.h"

#include <GL/gl.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct TInfoOptions {
  bool Json = false;
  bool Full = false;
  std::string Scene;
};

const char kInfoHelp[] =
    "Usage: zqs info [--json] [--full] SCENE\n"
    "Loads SCENE as the viewer's start-up does (without a display) and prints\n"
    "its objects, materials, textures, scene events and octree. Every message\n"
    "the load shows goes to standard error.\n"
    "\n"
    "  --json    print one JSON object\n"
    "  --full    add every vertex and index\n"
    "\n"
    "Exit codes: 0 loaded without a message, 1 loaded with messages or not a\n"
    "ZQS scene at all, 2 SCENE cannot be opened or bad usage.\n";

// Every block of a scene file opens with its ID and the begin marker, so a
// file without the marker's four bytes anywhere behind a first ID holds no
// block at all (text, another program's file, an empty file).
bool HoldsZqsBlock(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  uint8_t marker[4];
  std::memcpy(marker, &kBlockBegin, sizeof marker);  // little-endian on file and here
  char buffer[1 << 16];
  uint8_t window[4] = {};
  long long offset = 0;
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    for (std::streamsize i = 0; i < file.gcount(); ++i, ++offset) {
      window[0] = window[1];
      window[1] = window[2];
      window[2] = window[3];
      window[3] = static_cast<uint8_t>(buffer[i]);
      if (offset >= 7 && std::memcmp(window, marker, sizeof marker) == 0) return true;
    }
  }
  return false;
}

std::string Numbers(const TJson& list) {
  std::string text;
  for (const TJson& value : list) {
    if (!text.empty()) text += ' ';
    text += value.dump();
  }
  return text;
}

void PrintOctree(const char* title, const TJson& octree) {
  if (octree.is_null()) {
    std::printf("%s: none\n", title);
    return;
  }
  std::printf("%s: %d vertices, %d nodes, %d leaves, %d triangles, box (%s) - (%s), normals %s\n", title,
              octree["vertexCount"].get<int>(), octree["nodes"].get<int>(), octree["leaves"].get<int>(),
              octree["triangles"].get<int>(), Numbers(octree["boxMin"]).c_str(), Numbers(octree["boxMax"]).c_str(),
              octree["normals"].get<std::string>().c_str());
}

void PrintObject(const TJson& object) {
  static const char* const kTypeNames[] = {"?", "visible", "camera", "light"};
  const int type = object["type"].get<int>();
  std::printf("  [%d] %s (%s) parent '%s' file '%s': %d vertices, %zu meshes, %zu children, %d frames, %zu keys, "
              "%zu events, flags %u\n",
              object["index"].get<int>(), object["id"].get<std::string>().c_str(),
              type >= 1 && type <= 3 ? kTypeNames[type] : kTypeNames[0], object["parent"].get<std::string>().c_str(),
              object["fileName"].get<std::string>().c_str(), object["vertexCount"].get<int>(),
              object["meshes"].size(), object["children"].size(), object["numFrames"].get<int>(),
              object["keys"].size(), object["events"].size(), object["flags"].get<unsigned>());
  if (object["normals"] != "none") std::printf("      normals: %s\n", object["normals"].get<std::string>().c_str());
  for (const TJson& mesh : object["meshes"])
    std::printf("      mesh '%s': %d indices\n", mesh["material"].get<std::string>().c_str(),
                mesh["indexCount"].get<int>());
  if (object.contains("lightNumber"))
    std::printf("      light %d, falloff %s, phi %s, theta %s\n", object["lightNumber"].get<int>(),
                object["falloff"].dump().c_str(), object["phi"].dump().c_str(), object["theta"].dump().c_str());
}

void PrintSettings(const TJson& settings) {
  if (settings.is_null()) {
    std::printf("settings: none\n");
    return;
  }
  std::printf("settings: metres per unit %s, octree range %s, far plane %s, field of view %s, walk speed %s, "
              "eye height %s, navigation '%s', vertex normals %s\n",
              settings["metresPerUnit"].dump().c_str(), settings["octreeRange"].dump().c_str(),
              settings["farPlane"].dump().c_str(), settings["fieldOfView"].dump().c_str(),
              settings["walkSpeed"].dump().c_str(), settings["eyeHeight"].dump().c_str(),
              settings["navigation"].get<std::string>().c_str(), settings["vertexNormals"].get<bool>() ? "yes" : "no");
  if (settings.contains("orbitCentre"))
    std::printf("  orbit centre %s %s %s\n", settings["orbitCentre"][0].dump().c_str(),
                settings["orbitCentre"][1].dump().c_str(), settings["orbitCentre"][2].dump().c_str());
  for (const TJson& pair : settings["extra"])
    std::printf("  %s=%s\n", pair[0].get<std::string>().c_str(), pair[1].get<std::string>().c_str());
}

// The same registry as the JSON, one line per record, printed as the walk
// hands each record over. The text puts the further octrees right after the
// first one, before the settings and notes that the walk gives earlier, so
// those two wait for Finish.
class TTextSink final : public TSceneJsonSink {
 public:
  void Member(const char* key, const TJson& value) override {
    const std::string name = key;
    if (name == "scene") {
      std::printf("scene: %s\n", value.get<std::string>().c_str());
    } else if (name == "directory") {
      // A scene in the working directory has no directory part.
      const std::string directory = value.get<std::string>();
      if (!directory.empty()) std::printf("directory: %s\n", directory.c_str());
    } else if (name == "currentCamera") {
      std::printf("current camera: %s\n", value.get<std::string>().c_str());
    } else if (name == "messages") {
      MessageCount = value.size();
    } else if (name == "octree") {
      PrintOctree("octree", value);
    } else if (name == "settings") {
      Settings = value;
    }
  }
  void BeginList(const char* key, long long count) override {
    List = key;
    if (List == "objects") {
      std::printf("objects: %lld\n", count);
    } else if (List == "materials") {
      std::printf("materials: %lld\n", count);
    } else if (List == "textures") {
      std::printf("textures: %lld\n", count);
    } else if (List == "sceneEvents") {
      std::printf("scene events: %lld\n", count);
    } else if (List == "extraOctrees") {
      std::printf("extra octrees: %lld\n", count);
    }
  }
  void Record(const TJson& value) override {
    if (List == "objects") {
      PrintObject(value);
    } else if (List == "materials") {
      std::printf("  %s texture '%s' diffuse %s shininess %s\n", value["id"].get<std::string>().c_str(),
                  value["texture"].get<std::string>().c_str(), Numbers(value["diffuse"]).c_str(),
                  value["shininess"].dump().c_str());
    } else if (List == "textures") {
      std::printf("  %s %dx%d%s\n", value["id"].get<std::string>().c_str(), value["width"].get<int>(),
                  value["height"].get<int>(), value["loaded"].get<bool>() ? "" : " (not loaded)");
    } else if (List == "sceneEvents") {
      std::printf("  '%s' %s %s -> %s %s\n", value["label"].get<std::string>().c_str(),
                  value["trigger"].get<std::string>().c_str(), value["source"].get<std::string>().c_str(),
                  value["job"].get<std::string>().c_str(), value["target"].get<std::string>().c_str());
    } else if (List == "notes") {
      Notes.push_back(value.get<std::string>());
    } else if (List == "extraOctrees") {
      PrintOctree("  octree", value);
    }
  }
  void EndList() override { List.clear(); }
  void Finish() const {
    PrintSettings(Settings);
    for (const std::string& note : Notes) std::printf("note: %s\n", note.c_str());
    std::printf("messages: %zu\n", MessageCount);
  }

 private:
  std::string List;
  TJson Settings;
  std::vector<std::string> Notes;
  size_t MessageCount = 0;
};

bool ParseInfoArguments(const TArguments& arguments, TInfoOptions& options) {
  for (const std::string& argument : arguments) {
    if (argument == "--json") {
      options.Json = true;
    } else if (argument == "--full") {
      options.Full = true;
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "zqs info: unknown option '%s'\n", argument.c_str());
      return false;
    } else if (options.Scene.empty()) {
      options.Scene = argument;
    } else {
      std::fprintf(stderr, "zqs info: more than one scene given\n");
      return false;
    }
  }
  if (options.Scene.empty()) {
    std::fprintf(stderr, "usage: zqs info [--json] [--full] SCENE (zqs help info)\n");
    return false;
  }
  return true;
}


int RunInfo(const TArguments& arguments) {
  TInfoOptions options;
  if (!ParseInfoArguments(arguments, options)) return kZqsUsage;

  // A file that cannot be opened gets its error alone, not the summary of
  // an empty scene around it.
  errno = 0;
  const int handle = OpenRead(options.Scene.c_str());
  if (handle < 0) {
    const int error = errno;
    const bool file = Platform::PathKind(options.Scene.c_str()) != Platform::TPathKind::Other;
    std::fprintf(stderr, "zqs info: %s: cannot open the scene: %s\n", options.Scene.c_str(),
                 !file ? "not a file" : std::strerror(error != 0 ? error : EIO));
    return kZqsUsage;
  }
  CloseFile(handle);
  if (!HoldsZqsBlock(options.Scene)) {
    std::fprintf(stderr, "zqs info: %s: not a ZQS scene\n", options.Scene.c_str());
    return kZqsReported;
  }

  TJson messages = TJson::array();
  Platform::SetMessageBoxHook([&messages](const Platform::TMessageBoxRecord& box) {
    std::fprintf(stderr, "%s: %s\n", box.Caption.c_str(), box.Text.c_str());
    messages.push_back(TJson{{"caption", box.Caption}, {"text", box.Text}});
    return box.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
  });

  // Textures upload into a real (offscreen) GL context when one can be made;
  // without one they are decoded but not uploaded.
  Platform::SetHeadless(true);
  const Platform::TGLWindowContext context("zqs", 64, 64);
  const bool haveContext = context.Ready();

  // Loaded from its own directory, as the viewer loads a scene it is given.
  const std::string sceneName = Platform::EnterSceneDirectory(options.Scene);
  LoadScene(TSceneSource::File(sceneName.c_str()));

  // Written record by record as the walk makes them: the report of a large
  // scene never stands whole in memory beside the scene itself.
  const TSceneJsonOptions jsonOptions{options.Full, haveContext};
  if (options.Json) {
    // Texts from a scene file need not be UTF-8: invalid bytes become U+FFFD.
    WriteSceneJson(jsonOptions, messages, std::cout);
  } else {
    TTextSink text;
    WalkSceneJson(jsonOptions, messages, text);
    text.Finish();
  }
  std::fflush(stdout);
  std::cout.flush();

  Platform::SetMessageBoxHook({});
  return messages.empty() ? kZqsClean : kZqsReported;
}

const TCommandRegistration kInfoCommand{
    {"info", "[--json] [--full] SCENE", "load SCENE and print what it holds", kInfoHelp, RunInfo}};

}  // namespace
