/*
 * Plays back or records a camera walk through one shared state object, and turns walks into text
 * and back. In each pass the main loop calls WalkBeforeNavigation, moves the camera, then calls
 * WalkAfterNavigation; in a replay WalkFrameDone follows once the frame is drawn and steps to the
 * next one. A replay forces the recorded keys and then the recorded camera matrix, while a
 * recording appends both to the same frame list. Parsing is strict and stops at the first
 * malformed line. TimedemoReport sums up the times a replay has gathered.
 */
#include "Shell/Walk.h"

#include "Core/Application.h"
#include "Core/Scene.h"
#include "Platform/KeyCodes.h"
#include "Platform/Platform.h"
#include "Shell/Keyboard.h"
#include "Shell/Shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kWalkHeader = "nadro walk 1";

// Replaying and Recording are never both set, because each start function resets the whole state
// first.
struct TWalkState {
  std::vector<TWalkFrame> Frames;
  // Moves on only in WalkFrameDone, so the steps before and after navigation see the same frame.
  // The main loop skips that call while the window is minimised, and such passes play the same
  // frame again.
  std::size_t Next = 0;  // replay: the frame this pass plays
  bool Replaying = false;
  bool Recording = false;
  std::string RecordPath;
  std::vector<double> FrameTimes;
};
TWalkState Walk;

// Codes come out in ascending order, so bits 42 and 16 give "16,42". The "-" for an empty set
// keeps the field from being blank, which ParseCodes refuses.
void AppendCodes(std::string& out, const std::bitset<256>& codes) {
  bool any = false;
  for (std::size_t code = 0; code < codes.size(); ++code) {
    if (!codes[code]) continue;
    if (any) out += ',';
    out += std::to_string(code);
    any = true;
  }
  if (!any) out += '-';
}

bool ParseCodes(const std::string& text, std::bitset<256>& codes) {
  codes.reset();
  if (text == "-") return true;
  std::size_t at = 0;
  // The bound includes text.size() so that a trailing comma is caught: for "16," the second round
  // starts at 3, finds an empty number and fails. After a proper last number, at is size + 1 and
  // the loop ends.
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string number = text.substr(at, comma - at);
    // Signs and spaces are refused here, and the three-digit limit keeps atoi far from overflow;
    // 256 to 999 fall to the range check below, before they could reach the bitset.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const int code = std::atoi(number.c_str());
    if (code > 255) return false;
    codes.set(static_cast<std::size_t>(code));
    at = comma + 1;
  }
  return true;
}

bool ParseFrame(const std::string& line, TWalkFrame& frame) {
  std::istringstream in(line);
  std::string keys, window, camera;
  if (!(in >> keys >> window >> camera)) return false;
  if (keys.rfind("keys=", 0) != 0 || window.rfind("window=", 0) != 0 || camera.rfind("camera=", 0) != 0) return false;
  if (!ParseCodes(keys.substr(5), frame.Keys) || !ParseCodes(window.substr(7), frame.WindowKeys)) return false;
  // The first matrix number is joined to "camera=" and is already in this token; the loop reads
  // the other 15 from the stream.
  std::string numbers = camera.substr(7);
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && !(in >> numbers)) return false;
    char* end = nullptr;
    const float value = std::strtof(numbers.c_str(), &end);
    // Refuses a token without a number, one with trailing characters such as "1.5x", and nan, inf
    // or a value too large for a float.
    if (end == numbers.c_str() || *end != '\0' || !std::isfinite(value)) return false;
    frame.Camera[i] = value;
  }
  // A seventeenth number, or anything else after the matrix, makes the line invalid.
  std::string rest;
  return !(in >> rest);
}

TSceneObject* CurrentCameraObject() { return App.FindObject(App.CurrentCamera); }

}  // namespace

std::string FormatWalk(const std::vector<TWalkFrame>& frames) {
  std::string out = std::string(kWalkHeader) + "\n";
  char number[32];
  for (const TWalkFrame& frame : frames) {
    out += "keys=";
    AppendCodes(out, frame.Keys);
    out += " window=";
    AppendCodes(out, frame.WindowKeys);
    out += " camera=";
    for (int i = 0; i < 16; ++i) {
      // Nine significant digits give every float back exactly.
      std::snprintf(number, sizeof number, "%s%.9g", i > 0 ? " " : "", static_cast<double>(frame.Camera[i]));
      out += number;
    }
    out += '\n';
  }
  return out;
}

// On failure frames may still hold the lines parsed before the bad one, so callers must go by the
// result.
bool ParseWalk(const std::string& text, std::vector<TWalkFrame>& frames, std::string& error) {
  frames.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool headerSeen = false;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so errors name the line's true place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!headerSeen) {
      if (line != kWalkHeader) {
        error = "line " + std::to_string(number) + ": not a walk file (it starts with \"" + kWalkHeader + "\")";
        return false;
      }
      headerSeen = true;
      continue;
    }
    TWalkFrame frame;
    if (!ParseFrame(line, frame)) {
      error = "line " + std::to_string(number) + ": expected keys=... window=... camera= and 16 numbers";
      return false;
    }
    frames.push_back(frame);
  }
  if (!headerSeen) {
    error = "line 1: not a walk file (it starts with \"" + std::string(kWalkHeader) + "\")";
    return false;
  }
  if (frames.empty()) {
    error = "the walk has no frames";
    return false;
  }
  return true;
}

bool LoadWalk(const char* path, std::vector<TWalkFrame>& frames, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read it";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseWalk(text.str(), frames, error);
}

bool SaveWalk(const char* path, const std::vector<TWalkFrame>& frames, std::string& error) {
  const std::string text = FormatWalk(frames);
  return Platform::ReplaceFile(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

void StartWalkReplay(std::vector<TWalkFrame> frames) {
  // Must come before the new frames are stored, since it clears them; frames of an unsaved
  // recording are lost here.
  StopWalk();
  Walk.Frames = std::move(frames);
  Walk.Replaying = true;
  // Room for every frame's time now: the replay itself allocates nothing.
  Walk.FrameTimes.reserve(Walk.Frames.size());
}

void StartWalkRecording(const char* path) {
  StopWalk();
  Walk.Recording = true;
  Walk.RecordPath = path;
}

void StopWalk() { Walk = TWalkState{}; }

bool WalkReplaying() { return Walk.Replaying; }
bool WalkRecording() { return Walk.Recording; }

// Has to run after the keyboard snapshot is read and before navigation looks at it. All 256
// entries of both tables are overwritten, so a live key the frame does not list counts as up.
void WalkBeforeNavigation() {
  if (!Walk.Replaying || Walk.Next >= Walk.Frames.size()) return;
  const TWalkFrame& frame = Walk.Frames[Walk.Next];
  for (std::size_t code = 0; code < 256; ++code) {
    KeyboardState[code] = frame.Keys[code] ? 0x80 : 0;
    WindowKeys[code] = frame.WindowKeys[code] ? 1 : 0;
  }
}

void WalkAfterNavigation() {
  if (Walk.Replaying) {
    if (Walk.Next >= Walk.Frames.size()) return;
    // Replaces whatever navigation worked out, so differences in frame time cannot make the replay
    // drift from the recorded path.
    if (TSceneObject* camera = CurrentCameraObject()) camera->Matrix = Walk.Frames[Walk.Next].Camera;
    return;
  }
  if (!Walk.Recording) return;
  TWalkFrame frame;
  for (std::size_t code = 0; code < 256; ++code) {
    frame.Keys[code] = KeyboardState[code] != 0;
    frame.WindowKeys[code] = WindowKeys[code] != 0;
  }
  // Escape ends the recording; the walk itself ends with its last frame.
  frame.WindowKeys[KeyCode::VK_ESCAPE] = false;
  const TSceneObject* camera = CurrentCameraObject();
  // Without a current camera the frame still gets a finite matrix, which ParseFrame can read back.
  frame.Camera = camera != nullptr ? camera->Matrix : IdentityMatrix();
  Walk.Frames.push_back(frame);
}

bool WalkFrameDone(double seconds) {
  if (!Walk.Replaying) return false;
  Walk.FrameTimes.push_back(seconds);
  ++Walk.Next;
  // With three frames, the third call raises Next to 3 and returns true.
  return Walk.Next >= Walk.Frames.size();
}

const std::vector<double>& WalkFrameTimes() { return Walk.FrameTimes; }

std::string TimedemoReport(const std::vector<double>& frameSeconds) {
  std::vector<double> sorted = frameSeconds;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double seconds : sorted) total += seconds;
  const std::size_t n = sorted.size();
  // For 10 frames the median is rank 5, the fifth smallest time and not an average, and the 99th
  // percentile is ceil(9.9) = 10, the largest.
  auto at = [&sorted, n](double fraction) {
    if (n == 0) return 0.0;
    // The nearest rank: the smallest time that fraction of the frames do not exceed.
    std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(n)));
    // Keeps the index below within the vector; the n == 0 return must come first, as clamp needs
    // its low bound not above its high one.
    rank = std::clamp<std::size_t>(rank, 1, n);
    return sorted[rank - 1] * 1000.0;
  };
  char text[256];
  std::snprintf(text, sizeof text,
                "timedemo: %zu frames, %.3f s, %.1f frames a second; frame time min %.2f ms, median %.2f ms, "
                "99th percentile %.2f ms, max %.2f ms\n",
                n, total, total > 0 ? static_cast<double>(n) / total : 0.0, n > 0 ? sorted.front() * 1000.0 : 0.0,
                at(0.5), at(0.99), n > 0 ? sorted.back() * 1000.0 : 0.0);
  return text;
}

bool FinishWalkRecording(std::string& error) {
  if (!Walk.Recording) return true;
  const bool saved = SaveWalk(Walk.RecordPath.c_str(), Walk.Frames, error);
  // Cleared even when saving failed, so a second call returns true without writing again; the
  // frames stay until StopWalk.
  Walk.Recording = false;
  return saved;
}
