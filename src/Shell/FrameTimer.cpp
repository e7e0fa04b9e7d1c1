#include "Shell/FrameTimer.h"

#include "Core/Application.h"
#include "Platform/Platform.h"
#include "Render/Render.h"

#include <cstdint>

namespace {

struct TTimerState {
  bool Initialised = false;
  bool HasCounter = false;
  int64_t Frequency = 0;
  // Counter mode keeps counts, tick mode seconds.
  int64_t BaseCount = 0, LastDeltaCount = 0, PauseCount = 0;
  double BaseTime = 0, LastDeltaTime = 0, PauseTime = 0;
  bool Paused = true;
};

struct TFrameRateState {
  float LastRate = 0;
  int FrameCount = 0;
  float LastMeasured = 0;  // seconds, kept as a 32-bit float
};

TTimerState Timer;
TFrameRateState Rate;

// The clock reads the real source only for Resume and Now; every other
// command takes a held pause time for the current time.
bool ReadsRealClock(TimerCommand command) {
  return command == TimerCommand::Resume || command == TimerCommand::Now;
}

double CounterCommand(TimerCommand command) {
  const int64_t now =
      Timer.PauseCount != 0 && !ReadsRealClock(command) ? Timer.PauseCount : Platform::ReadCounter();
  const double frequency = static_cast<double>(Timer.Frequency);
  switch (command) {
    case TimerCommand::Restart:
      Timer.BaseCount = now;
      Timer.LastDeltaCount = now;
      Timer.PauseCount = 0;
      Timer.Paused = false;
      return 0;
    case TimerCommand::Resume:
      if (Timer.Paused) Timer.BaseCount += now - Timer.PauseCount;
      Timer.LastDeltaCount = now;
      Timer.PauseCount = 0;
      Timer.Paused = false;
      return 0;
    case TimerCommand::Pause:
      if (!Timer.Paused) {
        Timer.PauseCount = now;
        Timer.LastDeltaCount = now;
        Timer.Paused = true;
      }
      return 0;
    case TimerCommand::Step:
      Timer.PauseCount += Timer.Frequency / 10;
      return 0;
    case TimerCommand::Now:
      return static_cast<double>(now) / frequency;
    case TimerCommand::Clock:
      return static_cast<double>(now - Timer.BaseCount) / frequency;
    case TimerCommand::Delta: {
      const double delta = static_cast<double>(now - Timer.LastDeltaCount) / frequency;
      Timer.LastDeltaCount = now;
      return delta;
    }
  }
  return -1;
}

double TickCommand(TimerCommand command) {
  const double now = Timer.PauseTime != 0.0 && !ReadsRealClock(command)
                         ? Timer.PauseTime
                         : static_cast<double>(Platform::TickMilliseconds()) * 0.001;
  switch (command) {
    case TimerCommand::Restart:
      Timer.BaseTime = now;
      Timer.LastDeltaTime = now;
      Timer.PauseTime = 0;
      Timer.Paused = false;
      return 0;
    case TimerCommand::Resume:
      if (Timer.Paused) Timer.BaseTime += now - Timer.PauseTime;
      Timer.LastDeltaTime = now;
      Timer.PauseTime = 0;
      Timer.Paused = false;
      return 0;
    case TimerCommand::Pause:
      if (!Timer.Paused) {
        Timer.PauseTime = now;
        Timer.LastDeltaTime = now;
        Timer.Paused = true;
      }
      return 0;
    case TimerCommand::Step:
      // A single-precision tenth, widened: 0.10000000149011612.
      Timer.PauseTime += static_cast<double>(0.1f);
      return 0;
    case TimerCommand::Now:
      return now;
    case TimerCommand::Clock:
      return now - Timer.BaseTime;
    case TimerCommand::Delta: {
      const double delta = now - Timer.LastDeltaTime;
      Timer.LastDeltaTime = now;
      return delta;
    }
  }
  return -1;
}

}  // namespace

double FrameTimer(TimerCommand command) {
  if (!Timer.Initialised) {
    Timer.HasCounter = Platform::QueryCounterFrequency(Timer.Frequency) && Timer.Frequency > 0;
    Timer.Initialised = true;
  }
  const int value = static_cast<int>(command);
  if (value < 0 || value > 6) return -1;
  return Timer.HasCounter ? CounterCommand(command) : TickCommand(command);
}

int UpdateFrameRate() {
  const double now = FrameTimer(TimerCommand::Now);
  ++Rate.FrameCount;
  const double elapsed = now - static_cast<double>(Rate.LastMeasured);
  if (elapsed > 1.0) {
    Rate.LastRate = static_cast<float>(static_cast<double>(static_cast<unsigned>(Rate.FrameCount)) / elapsed);
    Rate.FrameCount = 0;
    Rate.LastMeasured = static_cast<float>(now);
  }
  FramesPerSecond = Rate.LastRate;
  return 0;
}

void ResetFrameTimer() {
  Timer = TTimerState{};
  Rate = TFrameRateState{};
  FramesPerSecond = 0;
}
