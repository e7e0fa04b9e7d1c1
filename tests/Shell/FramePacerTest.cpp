// Frame pacing on a fake clock: vsync trusted while the swaps take a
// refresh period, the 60 Hz timer where vsync was refused or has no effect.
#include "Shell/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frames that take drawSeconds to draw (the swap included); the pacer's
// sleeps move the clock on.
struct TFakeClock {
  double Now = 100.0;
  std::vector<double> Sleeps;
  TFramePacer::TClock Clock() {
    return {[this] { return Now; }, [this](double seconds) {
              Sleeps.push_back(seconds);
              Now += seconds;
            }};
  }
};

// Runs frames and returns how long they took in all.
double RunFrames(TFramePacer& pacer, TFakeClock& clock, int frames, double drawSeconds) {
  const double start = clock.Now;
  for (int i = 0; i < frames; ++i) {
    clock.Now += drawSeconds;
    pacer.EndFrame();
  }
  return clock.Now - start;
}

TEST(FramePacerTest, RefusedVsyncPacesTo60FramesASecond) {
  TFakeClock clock;
  TFramePacer pacer(clock.Clock());
  pacer.Start(false, 60);
  EXPECT_TRUE(pacer.TimerPaces());
  // Fast frames (1 ms) are held back to 60 a second.
  EXPECT_NEAR(RunFrames(pacer, clock, 120, 0.001), 2.0, 1e-6);
  // Slow frames (25 ms) are not slowed further.
  clock.Sleeps.clear();
  EXPECT_NEAR(RunFrames(pacer, clock, 40, 0.025), 1.0, 1e-6);
  EXPECT_TRUE(clock.Sleeps.empty());
}

TEST(FramePacerTest, VsyncWithoutEffectIsFoundAndTheTimerTakesOver) {
  TFakeClock clock;
  TFramePacer pacer(clock.Clock());
  pacer.Start(true, 60);
  EXPECT_FALSE(pacer.TimerPaces());
  // Swaps that return at once (3 ms frames): found within the first probe.
  RunFrames(pacer, clock, 23, 0.003);
  EXPECT_TRUE(pacer.TimerPaces());
  EXPECT_NEAR(RunFrames(pacer, clock, 60, 0.003), 1.0, 1e-6);
}

TEST(FramePacerTest, WorkingVsyncIsLeftToPace) {
  struct TCase {
    int RefreshRate;
    double SwapSeconds;  // what one frame takes with the swap's wait
  };
  const TCase cases[] = {
      {60, 1.0 / 60},   // a 60 Hz display
      {144, 1.0 / 144}, // a fast display: its own rate, not 60
      {0, 1.0 / 60},    // a display that does not say its rate
      {60, 0.040},      // frames slower than the display
  };
  for (const TCase& c : cases) {
    TFakeClock clock;
    TFramePacer pacer(clock.Clock());
    pacer.Start(true, c.RefreshRate);
    const double seconds = RunFrames(pacer, clock, 200, c.SwapSeconds);
    EXPECT_FALSE(pacer.TimerPaces()) << c.RefreshRate;
    EXPECT_NEAR(seconds, 200 * c.SwapSeconds, 1e-6) << c.RefreshRate;
    EXPECT_TRUE(clock.Sleeps.empty()) << c.RefreshRate;
  }
}

TEST(FramePacerTest, OneSlowFrameIsNotMadeUpByARushOfFrames) {
  TFakeClock clock;
  TFramePacer pacer(clock.Clock());
  pacer.Start(false, 60);
  RunFrames(pacer, clock, 10, 0.001);
  clock.Now += 0.5;  // a reload
  pacer.EndFrame();
  // The next frames come at the timer's pace again, not back to back.
  EXPECT_NEAR(RunFrames(pacer, clock, 30, 0.001), 0.5, 1e-6);
}

}  // namespace
