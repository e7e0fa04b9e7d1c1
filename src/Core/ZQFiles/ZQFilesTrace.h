// The source that the scene-file reader's trace entries name, with its stamp.
#pragma once

#include "Diagnostics/Diagnostics.h"

inline constexpr TTraceSource kZQFilesTrace{"Tue Dec  9 17:51:18 2003", "Core\\ZQFiles.cpp"};

#define ZQFILES_NOTE(text) TraceWrite(kZQFilesTrace, __LINE__, TTraceKind::Note, (text))
#define ZQFILES_ENTER(name) TraceWrite(kZQFilesTrace, __LINE__, TTraceKind::Entering, (name))
#define ZQFILES_EXIT(name) TraceWrite(kZQFilesTrace, __LINE__, TTraceKind::Exiting, (name))
