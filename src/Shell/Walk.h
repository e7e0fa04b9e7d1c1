// Recorded walks through a scene, for --record and --timedemo: frame by
// frame, the keys that were down and where the current camera stood after
// it moved.
//
// A walk file is text: the line "nadro walk 1", then one line per frame,
//   keys=<codes> window=<codes> camera=<16 numbers>
// where keys lists the keyboard snapshot's codes that were down (KeyCode
// DIK_* values), window the window's key flags that were set (VK_* values),
// each as decimal numbers joined by commas ("-" for none), and camera the
// current camera's matrix in row order. Lines starting with "#" and empty
// lines are skipped.
#pragma once

#include "Math/ZQMath.h"

#include <bitset>
#include <string>
#include <vector>

struct TWalkFrame {
  std::bitset<256> Keys;        // KeyboardState codes down
  std::bitset<256> WindowKeys;  // WindowKeys flags set
  TMatrix Camera;
};

// The text of a walk file for frames, and back. ParseWalk gives false and
// "line N: why" for text that is not a walk.
std::string FormatWalk(const std::vector<TWalkFrame>& frames);
bool ParseWalk(const std::string& text, std::vector<TWalkFrame>& frames, std::string& error);
bool LoadWalk(const char* path, std::vector<TWalkFrame>& frames, std::string& error);
bool SaveWalk(const char* path, const std::vector<TWalkFrame>& frames, std::string& error);

// The walk the main loop plays or records. Replay: before the camera moves,
// the frame's keys replace what the keyboard and window said; after it
// moved, the current camera takes the recorded place; the run ends after
// the last frame, and each frame's time (window messages to the swap
// finished) is kept. Recording: after the camera moved, the keys and the
// camera's place are kept, and written out when the loop ends.
void StartWalkReplay(std::vector<TWalkFrame> frames);
void StartWalkRecording(const char* path);
void StopWalk();  // neither, as at start
bool WalkReplaying();
bool WalkRecording();
void WalkBeforeNavigation();
void WalkAfterNavigation();
// Replay: the frame just shown took seconds; true once the walk has ended.
bool WalkFrameDone(double seconds);
// Frame times of the replay so far, in seconds.
const std::vector<double>& WalkFrameTimes();
// "timedemo: F frames, S s, A frames a second; frame time min ..., median
// ..., 99th percentile ..., max ... ms" for the frame times.
std::string TimedemoReport(const std::vector<double>& frameSeconds);
// Writes a recording's frames to its file; false with the reason.
bool FinishWalkRecording(std::string& error);
