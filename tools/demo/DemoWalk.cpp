#include "DemoWalk.h"

#include "Platform/KeyCodes.h"

#include <cmath>

namespace Demo {
namespace {

using namespace KeyCode;

constexpr float kPi = 3.14159265358979f;
constexpr float kEye = 1.7f;        // the cameras' eye height
constexpr float kWalkStep = 0.1f;   // a frame's step with A held
constexpr float kTurnStep = 0.04f;  // a frame's turn with Left or Right held

struct TPoint {
  float X, Z;
};

// The tour: the lobby, the office through its door, back through the lobby
// into the corridor, room A, room B, and back to the lobby.
constexpr TPoint kWaypoints[] = {
    {0, 0.6f},   {0, 7.0f},   {0, 11.6f},   {0, 6.0f},    {-4.5f, 4.5f}, {-10, 4.5f},
    {-10, 9.0f}, {-10, 4.5f}, {-14, 4.5f},  {-14, 0.0f},  {-14, 4.5f},   {-3, 4.5f},
};

// A camera at (x, eye height, z) looking along heading (0 = +Z, growing to
// the right), upright: the rows are the camera's X, Y and Z axes.
TMatrix CameraAt(float x, float z, float heading) {
  TMatrix m = IdentityMatrix();
  const float forwardX = std::sin(heading), forwardZ = std::cos(heading);
  m[0] = forwardZ;
  m[2] = -forwardX;
  m[8] = forwardX;
  m[10] = forwardZ;
  m[12] = x;
  m[13] = kEye;
  m[14] = z;
  return m;
}

}  // namespace

std::vector<TWalkFrame> DemoWalk() {
  std::vector<TWalkFrame> frames;
  float x = kWaypoints[0].X, z = kWaypoints[0].Z, heading = 0;
  auto add = [&](std::size_t key) {
    TWalkFrame frame;
    if (key != 0) frame.Keys.set(key);
    // The elevator rides once, early in the tour, so that its animation
    // plays while the walk goes on.
    if (frames.size() == 5) frame.Keys.set(DIK_H);
    frame.Camera = CameraAt(x, z, heading);
    frames.push_back(frame);
  };
  for (std::size_t i = 1; i < sizeof kWaypoints / sizeof kWaypoints[0]; ++i) {
    const float dx = kWaypoints[i].X - x, dz = kWaypoints[i].Z - z;
    float turn = std::atan2(dx, dz) - heading;
    while (turn > kPi) turn -= 2 * kPi;
    while (turn < -kPi) turn += 2 * kPi;
    while (std::fabs(turn) > kTurnStep / 2) {
      const float step = std::fabs(turn) < kTurnStep ? std::fabs(turn) : kTurnStep;
      heading += turn > 0 ? step : -step;
      turn += turn > 0 ? -step : step;
      add(turn > 0 ? DIK_RIGHT : DIK_LEFT);
    }
    const float length = std::sqrt(dx * dx + dz * dz);
    const int steps = static_cast<int>(std::ceil(length / kWalkStep));
    const float startX = x, startZ = z;
    for (int s = 1; s <= steps; ++s) {
      x = startX + dx * static_cast<float>(s) / static_cast<float>(steps);
      z = startZ + dz * static_cast<float>(s) / static_cast<float>(steps);
      add(DIK_A);
    }
  }
  return frames;
}

}  // namespace Demo
