// Fault injection: tests make single platform calls fail to walk the
// failure paths of window and context creation and release.
#include "Platform/PlatformLocal.h"

#include <array>

namespace Platform {
namespace {

struct TFaultState {
  bool Armed = false;
  int SucceedFirst = 0;
};

constexpr size_t kFaultCount = static_cast<size_t>(TFault::KeyboardFormat) + 1;

std::array<TFaultState, kFaultCount>& Faults() {
  static std::array<TFaultState, kFaultCount> faults;
  return faults;
}

}  // namespace

void InjectFault(TFault fault, int succeedFirst) {
  Faults()[static_cast<size_t>(fault)] = TFaultState{true, succeedFirst < 0 ? 0 : succeedFirst};
}

void ClearFaults() { Local::ClearAllFaults(); }

namespace Local {

bool Fails(TFault fault) {
  TFaultState& state = Faults()[static_cast<size_t>(fault)];
  if (!state.Armed) return false;
  if (state.SucceedFirst > 0) {
    --state.SucceedFirst;
    return false;
  }
  return true;
}

void ClearAllFaults() { Faults().fill(TFaultState{}); }

}  // namespace Local
}  // namespace Platform
