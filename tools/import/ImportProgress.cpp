/*
 * Draws a text bar on standard error, going back over the same line whenever the whole percentage
 * changes.
 */
#include "ImportProgress.h"

#include <algorithm>
#include <cstdio>

TImportProgress::TImportProgress(bool enabled) : Enabled(enabled), Start(std::chrono::steady_clock::now()) {}

void TImportProgress::Step(float fraction, const char* what) {
  if (!Enabled) return;
  const int percent = static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100.0f);
  if (percent == LastPercent) return;
  // Returns before LastPercent is set, so a percentage skipped in the first second can still be
  // drawn later.
  if (!Drawn && std::chrono::steady_clock::now() - Start < std::chrono::seconds(1)) return;
  LastPercent = percent;
  constexpr int kWidth = 30;
  char bar[kWidth + 1];
  // Rounds down: 50% fills 15 of the 30 places, 99% fills 29.
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%% %-20s", bar, percent, what);
  std::fflush(stderr);
  Drawn = true;
}

void TImportProgress::Finish() {
  if (Drawn) std::fprintf(stderr, "\n");
  Drawn = false;
}
