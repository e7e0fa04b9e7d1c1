// The sub-commands of the zqs tool. Each command's own file registers it in
// the command table with a TCommandRegistration object, so a new command
// needs no edit anywhere else; Main.cpp finds it by name and serves
// `zqs help COMMAND` and `zqs COMMAND --help` from its help text.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

using TArguments = std::vector<std::string>;

// Exit codes shared by every command: done cleanly; done, but with
// something to report (a load that showed messages, a file that could not
// be written); nothing done (a file that cannot be opened, bad usage).
enum : int { kZqsClean = 0, kZqsReported = 1, kZqsUsage = 2 };

struct TCommand {
  const char* Name = "";       // the word after zqs
  const char* Arguments = "";  // as the usage line shows them: "[--json] SCENE"
  const char* Summary = "";    // what it does, in a few words
  const char* Help = "";       // the full help text, ending in a newline
  // Takes the arguments after the command's name; returns the exit code.
  int (*Run)(const TArguments& arguments) = nullptr;
};

// Adds the command to the table when the program starts (one static object
// per command file; the zqs sources are linked into the program directly,
// so none is dropped).
class TCommandRegistration {
 public:
  explicit TCommandRegistration(const TCommand& command);
};

// An option's whole number: all of text in decimal, within [lowest, highest].
inline bool ParseWholeNumber(const std::string& text, long lowest, long highest, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || parsed < lowest || parsed > highest) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Every registered command, by name.
const std::vector<TCommand>& Commands();
// The command of that name; null when there is none.
const TCommand* FindCommand(const std::string& name);
