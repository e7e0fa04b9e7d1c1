// The source that the scene-file reader's trace entries name, with its stamp.
// Each trace point names its own fixed line, so that editing the reader
// leaves the entries as they are.
#pragma once

#include "Diagnostics/Diagnostics.h"

inline constexpr TTraceSource kZQFilesTrace{"Tue Dec  9 17:51:18 2003", "Core\\ZQFiles.cpp"};

#define ZQFILES_NOTE(line, text) TraceWrite(kZQFilesTrace, (line), TTraceKind::Note, (text))
#define ZQFILES_ENTER(line, name) TraceWrite(kZQFilesTrace, (line), TTraceKind::Entering, (name))
#define ZQFILES_EXIT(line, name) TraceWrite(kZQFilesTrace, (line), TTraceKind::Exiting, (name))
