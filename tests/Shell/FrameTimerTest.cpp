// The seconds clock in counter mode and tick mode, driven by hand, and the
// frame-rate counter.
#include "Core/Application.h"
#include "Platform/Platform.h"
#include "Render/Render.h"
#include "Shell/FrameTimer.h"
#include "TestSupport.h"

#include <vector>

using namespace Platform;

namespace {

// One step of a timer script: move the clock to a time, give a command,
// expect a result.
struct TStep {
  double ClockSeconds;
  TimerCommand Command;
  double Expected;
};

class FrameTimerTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    DriveClock(&Clock);
  }
  // Counter mode at 1000 counts a second; tick mode in milliseconds.
  void SetTime(double seconds) {
    Clock.Counter = static_cast<int64_t>(seconds * 1000.0 + 0.5);
    Clock.Ticks = static_cast<uint32_t>(seconds * 1000.0 + 0.5);
  }
  void RunScript(const std::vector<TStep>& script, bool counter, double tolerance) {
    ResetFrameTimer();
    Clock.HasCounter = counter;
    Clock.Frequency = 1000;
    for (size_t i = 0; i < script.size(); ++i) {
      SetTime(script[i].ClockSeconds);
      EXPECT_NEAR(FrameTimer(script[i].Command), script[i].Expected, tolerance)
          << (counter ? "counter" : "ticks") << " step " << i;
    }
  }
  TDrivenClock Clock;
};

using C = TimerCommand;

}  // namespace

TEST_F(FrameTimerTest, CommandsAgreeInBothModes) {
  const std::vector<std::vector<TStep>> scripts = {
      // Running time and deltas.
      {{10, C::Restart, 0}, {10.5, C::Clock, 0.5}, {11, C::Delta, 1}, {11.25, C::Delta, 0.25}, {12, C::Now, 12}},
      // A pause holds Clock and Delta; Now goes on; Resume takes the pause out.
      {{10, C::Restart, 0}, {12, C::Pause, 0}, {15, C::Clock, 2}, {15, C::Delta, 0}, {15, C::Now, 15},
       {16, C::Resume, 0}, {17, C::Clock, 3}, {17, C::Delta, 1}},
      // A second Pause keeps the first pause time.
      {{10, C::Restart, 0}, {11, C::Pause, 0}, {13, C::Pause, 0}, {14, C::Clock, 1}},
      // A Step moves a held pause on by a tenth once.
      {{10, C::Restart, 0}, {11, C::Pause, 0}, {12, C::Step, 0}, {12, C::Delta, 0.1}, {12, C::Delta, 0},
       {12, C::Clock, 1.1}, {12, C::Now, 12}},
      // Resume with no pause leaves the base time and resets the delta.
      {{10, C::Restart, 0}, {12, C::Resume, 0}, {13, C::Clock, 3}, {13, C::Delta, 1}},
      // Before the first Restart the timer counts as paused at time 0: the
      // first Resume moves the base to the clock.
      {{20, C::Resume, 0}, {21, C::Clock, 1}},
      // A Step while running makes a pause of a tenth of a second from time 0.
      {{10, C::Restart, 0}, {12, C::Step, 0}, {13, C::Clock, 0.1 - 10}, {13, C::Now, 13}},
      // Commands outside 0..6.
      {{10, static_cast<C>(7), -1}, {10, static_cast<C>(-1), -1}},
  };
  for (const auto& script : scripts) {
    RunScript(script, true, 1e-9);
    RunScript(script, false, 1e-6);
  }
}

// Tick mode steps by a single-precision tenth; counter mode by a tenth of
// the frequency in whole counts.
TEST_F(FrameTimerTest, StepSizeOfEachMode) {
  Clock.HasCounter = false;
  SetTime(5);
  FrameTimer(C::Restart);
  FrameTimer(C::Pause);
  FrameTimer(C::Step);
  EXPECT_DOUBLE_EQ(FrameTimer(C::Delta), 0.10000000149011612);

  ResetFrameTimer();
  Clock.HasCounter = true;
  Clock.Frequency = 1005;  // 100 whole counts, not 100.5
  FrameTimer(C::Restart);
  FrameTimer(C::Pause);
  FrameTimer(C::Step);
  EXPECT_DOUBLE_EQ(FrameTimer(C::Delta), 100.0 / 1005.0);
}

TEST_F(FrameTimerTest, TickModeReadsTheTicksAsUnsigned) {
  Clock.HasCounter = false;
  Clock.Ticks = 0xFFFFFFF0u;
  EXPECT_DOUBLE_EQ(FrameTimer(C::Now), 4294967.280);
}

// The rate changes at most once a second, only once more than a second has
// passed, and stays as it was in between.
TEST_F(FrameTimerTest, FrameRateIsMeasuredOverMoreThanASecond) {
  Clock.Frequency = 1000;
  struct TFrame {
    double Seconds;
    float Shown;
  };
  const TFrame frames[] = {
      {100.0, 1.0f / 100.0f},  // the first frame measures from time 0
      {100.5, 1.0f / 100.0f},
      {101.0, 1.0f / 100.0f},  // exactly 1.0 s: not yet
      {101.25, 3.0f / 1.25f},
      {101.5, 3.0f / 1.25f},
      {102.5, 2.0f / 1.25f},
  };
  for (const TFrame& frame : frames) {
    SetTime(frame.Seconds);
    EXPECT_EQ(UpdateFrameRate(), 0);
    EXPECT_NEAR(FramesPerSecond, frame.Shown, 1e-4f) << frame.Seconds;
  }
}
