// Frame pacing on a display: movement and animation advance by fixed steps
// per frame, so frames must come at the rate the scenes were made for. The
// display's vertical refresh paces them where the driver honours the swap
// interval; where it refuses it, or where the swaps come faster than the
// display refreshes (no real display, as under a virtual X server), a timer
// paces them to 60 a second instead.
#pragma once

#include <functional>

class TFramePacer {
 public:
  // The clock (seconds) and the sleep the pacer uses; the platform's by
  // default, a fake one in tests.
  struct TClock {
    std::function<double()> Now;
    std::function<void(double seconds)> Sleep;
  };
  TFramePacer();
  explicit TFramePacer(TClock clock);

  // Starts pacing frames for a new window: vsyncAccepted says whether the
  // driver took swap interval 1, refreshRate is the display's rate (0 or an
  // implausible value: 60 is assumed).
  void Start(bool vsyncAccepted, int refreshRate);
  // Called once after every frame's swap. Measures the frame and, when the
  // timer paces, waits until the frame's time has come.
  void EndFrame();
  // True once the timer paces the frames (vsync refused or without effect).
  bool TimerPaces() const { return Timer; }

  static constexpr double kTimerRate = 60.0;

 private:
  TClock Clock;
  bool Timer = false;
  double RefreshPeriod = 1.0 / kTimerRate;
  double Last = 0;          // when the last frame ended
  double Deadline = 0;      // timer: when the next frame may end
  int ProbeFrames = 0;      // frames measured in the current probe
  double ProbeSeconds = 0;  // their total time
  int Skipped = 0;          // first frames of a window, not measured
};
