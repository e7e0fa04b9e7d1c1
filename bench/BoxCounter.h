// Answers every message box shown while a benchmark runs with OK and counts
// them, so that its "messages" counter can show that a load stayed clean.
// The hook is removed with the object.
#pragma once

#include "Platform/Platform.h"

class TBoxCounter {
 public:
  TBoxCounter() {
    Platform::SetMessageBoxHook([this](const Platform::TMessageBoxRecord&) {
      ++Count;
      return Platform::TBoxAnswer::Ok;
    });
  }
  ~TBoxCounter() { Platform::SetMessageBoxHook({}); }
  TBoxCounter(const TBoxCounter&) = delete;
  TBoxCounter& operator=(const TBoxCounter&) = delete;

  int Count = 0;
};
