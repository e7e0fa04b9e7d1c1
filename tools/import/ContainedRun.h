// The child process behind ImportModelContained, for tests that make a
// reader crash, hang or run out of memory on purpose.
#pragma once

#include "ModelImport.h"

#include <functional>

using TImportJob = std::function<bool(TImportResult& result, std::string& error)>;

// Runs job in a forked child without core dumps, under limits; its result
// comes back through a pipe. False with one line in error when the job
// failed, crashed, overran its time or ran out of memory.
bool RunContained(const TImportJob& job, const TReaderLimits& limits, TImportResult& result, std::string& error);
