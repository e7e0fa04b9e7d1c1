#include "Shell/FrameTimer.h"

#include "Core/Application.h"
#include "Platform/Platform.h"
#include "Render/Render.h"

#include <cstdint>

namespace {

// The readings of one clock source: counts of the high-resolution counter,
// or seconds of the millisecond ticks.
template <class T>
struct TClockReadings {
  T Base{}, LastDelta{}, Pause{};
};

struct TTimerState {
  bool Initialised = false;
  bool HasCounter = false;
  int64_t Frequency = 0;
  TClockReadings<int64_t> Counter;
  TClockReadings<double> Ticks;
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

// The state machine of both sources: read gives the source's reading, step
// is what Step adds to the held pause, seconds turns a reading (or the
// difference of two) into seconds.
template <class T, class Read, class Seconds>
double RunCommand(TClockReadings<T>& clock, TimerCommand command, Read read, T step, Seconds seconds) {
  const T now = clock.Pause != T{} && !ReadsRealClock(command) ? clock.Pause : read();
  switch (command) {
    case TimerCommand::Restart:
      clock.Base = now;
      clock.LastDelta = now;
      clock.Pause = T{};
      Timer.Paused = false;
      return 0;
    case TimerCommand::Resume:
      if (Timer.Paused) clock.Base += now - clock.Pause;
      clock.LastDelta = now;
      clock.Pause = T{};
      Timer.Paused = false;
      return 0;
    case TimerCommand::Pause:
      if (!Timer.Paused) {
        clock.Pause = now;
        clock.LastDelta = now;
        Timer.Paused = true;
      }
      return 0;
    case TimerCommand::Step:
      clock.Pause += step;
      return 0;
    case TimerCommand::Now:
      return seconds(now);
    case TimerCommand::Clock:
      return seconds(now - clock.Base);
    case TimerCommand::Delta: {
      const double delta = seconds(now - clock.LastDelta);
      clock.LastDelta = now;
      return delta;
    }
  }
  return -1;
}

double CounterCommand(TimerCommand command) {
  const double frequency = static_cast<double>(Timer.Frequency);
  return RunCommand(
      Timer.Counter, command, [] { return Platform::ReadCounter(); }, Timer.Frequency / 10,
      [frequency](int64_t counts) { return static_cast<double>(counts) / frequency; });
}

double TickCommand(TimerCommand command) {
  // Step adds a single-precision tenth, widened: 0.10000000149011612.
  return RunCommand(
      Timer.Ticks, command, [] { return static_cast<double>(Platform::TickMilliseconds()) * 0.001; },
      static_cast<double>(0.1f), [](double seconds) { return seconds; });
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
