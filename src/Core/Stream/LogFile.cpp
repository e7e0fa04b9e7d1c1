#include "Core/Stream/LogFile.h"

namespace {

void WriteEntry(const char* entry) { LogFile.WriteText(entry); }

bool IsOpen() { return LogFile.Handle >= 0 || LogFile.Memory != nullptr; }

void Reset() {
  CloseLogFile();
  LogFile.Memory = nullptr;
}

}  // namespace

extern const TLogSink kLogFileSink{WriteEntry, IsOpen, Reset};

bool OpenLogFile(const char* path) {
  CloseLogFile();
  // The file is only ever written, so its descriptor needs none of the
  // reader's buffer state.
  LogFile.Handle = OpenWrite(path);
  return LogFile.Handle >= 0;
}

void CloseLogFile() {
  if (LogFile.Handle >= 0) CloseFile(LogFile.Handle);
  LogFile.Handle = -1;
}
