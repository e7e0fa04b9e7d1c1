// The high-resolution counter and the millisecond tick count, or a driven
// clock that tests move by hand.
#include "Platform/PlatformLocal.h"

#include <chrono>
#include <thread>

namespace Platform {
namespace {

const TDrivenClock*& Driven() {
  static const TDrivenClock* clock = nullptr;
  return clock;
}

}  // namespace

bool QueryCounterFrequency(int64_t& countsPerSecond) {
  if (Driven() != nullptr) {
    if (!Driven()->HasCounter) return false;
    countsPerSecond = Driven()->Frequency;
    return true;
  }
  countsPerSecond = static_cast<int64_t>(SDL_GetPerformanceFrequency());
  return countsPerSecond > 0;
}

int64_t ReadCounter() {
  if (Driven() != nullptr) return Driven()->Counter;
  return static_cast<int64_t>(SDL_GetPerformanceCounter());
}

uint32_t TickMilliseconds() {
  if (Driven() != nullptr) return Driven()->Ticks;
  return static_cast<uint32_t>(SDL_GetTicks64());
}

void DriveClock(const TDrivenClock* clock) { Driven() = clock; }

void Sleep(double seconds) {
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace Local {
void ResetClock() { Driven() = nullptr; }
}  // namespace Local

}  // namespace Platform
