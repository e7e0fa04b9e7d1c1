/*
 * Returns the viewer to its start state, empties the message queue, answers message boxes for
 * tests and runs programs through the shell. RunProgram sends both output streams to temporary
 * files, then reads and deletes them.
 */
#include "TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Core/ZQFiles/SceneSetup.h"
#include "Shell/Shell.h"

void ResetViewerState() {
  // The shell lets go of its window and keyboard handles before the platform
  // layer frees what they name.
  ResetShellState();
  ResetGlobalState();
}

std::vector<Platform::TMessage> TakeAllMessages() {
  std::vector<Platform::TMessage> messages;
  Platform::TMessage message;
  while (Platform::TakeMessage(message)) messages.push_back(message);
  return messages;
}

TMessageBoxRecorder::TMessageBoxRecorder() {
  Platform::SetMessageBoxHook([this](const Platform::TMessageBoxRecord& record) {
    Recorded.push_back(record);
    // The box is recorded before an answer is chosen. With one answer queued, the first box takes
    // it and the second gets the default.
    if (!Script.empty()) {
      const Platform::TBoxAnswer answer = Script.front();
      Script.pop_front();
      return answer;
    }
    return record.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
  });
}

// The hook points at this recorder and must not outlive it.
TMessageBoxRecorder::~TMessageBoxRecorder() { Platform::SetMessageBoxHook({}); }

std::vector<std::string> TMessageBoxRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const auto& box : Recorded) texts.push_back(box.Text);
  return texts;
}


namespace {

std::string ReadAndRemove(const std::filesystem::path& path) {
  const std::string text = ReadTextFile(path.string());
  // With an error code, a file that cannot be removed does not throw.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return text;
}

}  // namespace

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TProgramRun RunProgram(const std::string& directory, const std::string& command) {
  static int runs = 0;
  // The process ID separates test programs running at once, and the counter separates calls within
  // one.
  const std::string stem = "nadro_run_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) / (stem + ".out");
  const std::filesystem::path err = std::filesystem::path(::testing::TempDir()) / (stem + ".err");
  // When cd fails, the command does not run and the shell's failure code becomes Exit.
  const std::string line = "cd '" + directory + "' && " + command + " >'" + out.string() + "' 2>'" + err.string() +
                           "' </dev/null";
  const int status = std::system(line.c_str());
  TProgramRun run;
  // system returns a wait status, not the exit code itself, so it has to be unpacked.
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadAndRemove(out);
  run.Err = ReadAndRemove(err);
  return run;
}
