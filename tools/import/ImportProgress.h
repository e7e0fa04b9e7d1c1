// A progress bar on standard error for imports that take longer than a
// second: nothing is drawn before the first second has passed, and nothing
// at all unless the bar was asked for.
#pragma once

#include <chrono>

class TImportProgress {
 public:
  explicit TImportProgress(bool enabled);
  // fraction in 0..1 of the whole import; what names the current stage.
  void Step(float fraction, const char* what);
  // Ends the bar's line when one was drawn.
  void Finish();

 private:
  bool Enabled;
  bool Drawn = false;
  int LastPercent = -1;
  std::chrono::steady_clock::time_point Start;
};
