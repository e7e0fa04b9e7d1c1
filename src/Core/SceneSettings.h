// What a scene file says about how it is to be seen: its size, the ranges it
// is drawn with, the walking camera's speed and eye height, and whether its
// vertices carry normals. A file without a settings block gets the defaults
// below, which are the viewer's fixed values of old.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TSceneSettings {
  bool Present = false;          // the file carried the block
  float MetresPerUnit = 1.0f;
  float OctreeRange = 10.0f;     // draw range of the static geometry
  float FarPlane = 100.0f;
  float FieldOfView = 45.0f;     // vertical, degrees
  float WalkSpeed = 0.1f;        // units a frame at 60 frames a second
  float EyeHeight = 0.0f;        // 0: not given
  std::string Navigation;        // "", "fly", "walk" or "orbit"
  bool VertexNormals = false;    // the scene's vertices carry normals in floats 3-5
  // The point the orbiting camera turns about at the start; none: the centre
  // of the scene's box.
  std::optional<std::array<float, 3>> OrbitCentre;
  std::vector<std::pair<std::string, std::string>> Extra;  // further keys, kept as read
};

// The settings as key-value text, the known keys first in a fixed order
// (MetresPerUnit, OctreeRange, FarPlane, FieldOfView, WalkSpeed, EyeHeight,
// Navigation, VertexNormals, and OrbitCentre when there is one), then Extra
// as it stands. Numbers are written in the shortest form that reads back to
// the same float; the orbit centre as three of them, one space between.
std::vector<std::pair<std::string, std::string>> SettingsEntries(const TSceneSettings& settings);

// Takes one key-value pair into settings: a known key sets its field (a
// number that does not parse leaves the field and adds "key=value" to
// rejected), any other key is appended to Extra.
void ApplySettingsEntry(TSceneSettings& settings, const std::string& key, const std::string& value,
                        std::vector<std::string>& rejected);

// Puts the default in place of every value out of its range (a range, the
// far plane, the scale or the speed not above 0, a field of view outside 1
// to 179 degrees, a negative or non-finite eye height, an orbit centre off
// the finite numbers) and adds "key=value" of each to rejected.
void CheckSceneSettings(TSceneSettings& settings, std::vector<std::string>& rejected);

// The one message that names every rejected value ("" when there is none).
std::string SettingsProblemText(const std::vector<std::string>& rejected);
