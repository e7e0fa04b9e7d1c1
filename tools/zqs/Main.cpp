// zqs: command-line tools for ZQS scene files. The commands register
// themselves (Commands.h); this file dispatches to them and serves help.
#include "Commands.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The table is a function-local static, built on the first call. Registrations run from
// constructors of static objects in other source files, whose order across files is not fixed, so
// a plain global could be used before it exists.
std::vector<TCommand>& Table() {
  static std::vector<TCommand> table;
  return table;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "Usage: zqs COMMAND [ARGUMENTS]\n\nCommands:\n");
  std::vector<std::string> lines;
  size_t width = 0;
  for (const TCommand& command : Commands()) {
    lines.push_back(std::string("zqs ") + command.Name + " " + command.Arguments);
    width = std::max(width, lines.back().size());
  }
  for (size_t i = 0; i < lines.size(); ++i)
    std::fprintf(out, "  %-*s   %s\n", static_cast<int>(width), lines[i].c_str(), Commands()[i].Summary);
  std::fprintf(out,
               "\n  zqs help COMMAND, zqs COMMAND --help   what a command does\n"
               "  zqs --version                          the version\n");
}

bool IsHelpOption(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// A --help among a command's options (before a "--" that ends them).
bool AsksForHelp(const TArguments& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (IsHelpOption(argument)) return true;
  }
  return false;
}

int UnknownCommand(const std::string& name) {
  std::fprintf(stderr, "zqs: unknown command '%s'\n\n", name.c_str());
  PrintUsage(stderr);
  return kZqsUsage;
}

}  // namespace

TCommandRegistration::TCommandRegistration(const TCommand& command) {
  std::vector<TCommand>& table = Table();
  // Stops at the first name greater than the new one, which keeps the table sorted whatever order
  // registrations run in. Of two equal names the earlier registration stays in front, and
  // FindCommand returns that one.
  const auto place = std::find_if(table.begin(), table.end(), [&](const TCommand& c) {
    return std::string(c.Name) > command.Name;
  });
  table.insert(place, command);
}

const std::vector<TCommand>& Commands() { return Table(); }

// Returns a pointer into the table's own storage, so a later registration would invalidate it;
// null means no such name.
const TCommand* FindCommand(const std::string& name) {
  for (const TCommand& command : Table()) {
    if (name == command.Name) return &command;
  }
  return nullptr;
}

int main(int argc, char** argv) {
  // SIGTERM and SIGINT end every command at once, in a load or not, with
  // the usual codes: what a command writes has no name until it is whole,
  // and a model reader ends with its parent, so nothing partial stays.
  const Platform::TEndOnSignals endOnSignals;
  if (argc < 2) {
    PrintUsage(stderr);
    return kZqsUsage;
  }
  const std::string first = argv[1];
  const TArguments rest(argv + 2, argv + argc);
  if (IsHelpOption(first) || (first == "help" && rest.empty())) {
    PrintUsage(stdout);
    return kZqsClean;
  }
  if (first == "--version") {
    std::printf("zqs %s\n", NADRO_VERSION);
    return kZqsClean;
  }
  if (first == "help") {
    const TCommand* command = FindCommand(rest[0]);
    if (command == nullptr) return UnknownCommand(rest[0]);
    if (rest.size() > 1) {
      std::fprintf(stderr, "zqs help: one command at a time\n");
      return kZqsUsage;
    }
    std::fputs(command->Help, stdout);
    return kZqsClean;
  }
  const TCommand* command = FindCommand(first);
  if (command == nullptr) return UnknownCommand(first);
  if (AsksForHelp(rest)) {
    std::fputs(command->Help, stdout);
    return kZqsClean;
  }
  return command->Run(rest);
}
