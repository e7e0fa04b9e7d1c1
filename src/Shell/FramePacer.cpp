#include "Shell/FramePacer.h"

#include "Platform/Platform.h"

namespace {

// The first frames of a window include its set-up; they say nothing about
// the swap's pace.
constexpr int kSkippedFrames = 3;
// Frames per probe of the swap's pace.
constexpr int kProbeLength = 20;
// Vsync works when the swaps take at least this share of a refresh period;
// a driver that ignores the interval swaps as fast as frames are drawn.
constexpr double kVsyncShare = 0.75;

double PlatformSeconds() {
  int64_t frequency = 0;
  if (Platform::QueryCounterFrequency(frequency) && frequency > 0) {
    return static_cast<double>(Platform::ReadCounter()) / static_cast<double>(frequency);
  }
  return Platform::TickMilliseconds() * 0.001;
}

}  // namespace

TFramePacer::TFramePacer() : TFramePacer(TClock{PlatformSeconds, Platform::Sleep}) {}

TFramePacer::TFramePacer(TClock clock) : Clock(std::move(clock)) {}

void TFramePacer::Start(bool vsyncAccepted, int refreshRate) {
  Timer = !vsyncAccepted;
  RefreshPeriod = 1.0 / (refreshRate >= 30 && refreshRate <= 500 ? refreshRate : kTimerRate);
  Last = Deadline = Clock.Now();
  ProbeFrames = 0;
  ProbeSeconds = 0;
  Skipped = 0;
}

void TFramePacer::EndFrame() {
  double now = Clock.Now();
  if (!Timer) {
    // Vsync was accepted: probe, again and again, whether it has an effect.
    if (Skipped < kSkippedFrames) {
      ++Skipped;
    } else {
      ProbeSeconds += now - Last;
      if (++ProbeFrames == kProbeLength) {
        if (ProbeSeconds / ProbeFrames < kVsyncShare * RefreshPeriod) {
          Timer = true;
          Deadline = now;
        }
        ProbeFrames = 0;
        ProbeSeconds = 0;
      }
    }
    Last = now;
    return;
  }
  const double period = 1.0 / kTimerRate;
  Deadline += period;
  if (Deadline < now - period) {
    // Far behind (a slow frame, a load): start afresh instead of rushing
    // frames out to catch up.
    Deadline = now;
  } else if (Deadline > now) {
    Clock.Sleep(Deadline - now);
    now = Clock.Now();
  }
  Last = now;
}
