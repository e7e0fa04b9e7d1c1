// The log's file: the sink the program installs for the log's entries.
#pragma once

#include "Core/Stream/DataFile.h"
#include "Diagnostics/Diagnostics.h"

// A data file that stays closed unless the command line asks for a log
// file, so entries reach no file; a memory file attached to its Memory
// receives every entry (tests).
extern TDataFile LogFile;
// Writes each entry to LogFile, "|" after it; open while LogFile has a
// descriptor or a memory file; its reset closes the file and detaches the
// memory file.
extern const TLogSink kLogFileSink;

// Opens the log file on path (created or emptied): from now on every entry
// is written there at once. False when the file cannot be written.
bool OpenLogFile(const char* path);
void CloseLogFile();
