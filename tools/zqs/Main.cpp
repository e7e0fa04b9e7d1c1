// zqs: command-line tools for ZQS scene files.
#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct TCommand {
  const char* Name;
  int (*Run)(const TArguments&);
  const char* Usage;
};

const TCommand kCommands[] = {
    {"info", RunInfo, "zqs info [--json] [--full] SCENE   load SCENE and print what it holds"},
    {"export", RunExport, "zqs export SCENE -o OUT [--fps N]  write SCENE as glTF 2.0 (OUT.gltf, OUT.glb) or OBJ"},
    {"demo", RunDemo, "zqs demo DIR                       write the demo scene to DIR/nadro/nadro22h.zqs"},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const TCommand& command : kCommands) std::fprintf(out, "  %s\n", command.Usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  for (const TCommand& command : kCommands) {
    if (std::strcmp(argv[1], command.Name) == 0) return command.Run(TArguments(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "zqs: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
