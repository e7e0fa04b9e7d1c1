#include "Core/SceneSettings.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

const TSceneSettings kDefaults;

std::string NumberText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The whole text as a float; false for anything else (leading blanks, a
// trailing rest, an empty text).
bool ParseNumber(const std::string& text, float& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  const auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && first != last;
}

struct TNumberKey {
  const char* Key;
  float TSceneSettings::*Field;
};

constexpr TNumberKey kNumberKeys[] = {
    {"MetresPerUnit", &TSceneSettings::MetresPerUnit}, {"OctreeRange", &TSceneSettings::OctreeRange},
    {"FarPlane", &TSceneSettings::FarPlane},           {"FieldOfView", &TSceneSettings::FieldOfView},
    {"WalkSpeed", &TSceneSettings::WalkSpeed},         {"EyeHeight", &TSceneSettings::EyeHeight},
};

constexpr const char* kNavigationKey = "Navigation";
constexpr const char* kVertexNormalsKey = "VertexNormals";
constexpr const char* kOrbitCentreKey = "OrbitCentre";

constexpr float kMinFieldOfView = 1.0f;
constexpr float kMaxFieldOfView = 179.0f;

bool InRange(const char* key, float value) {
  if (!std::isfinite(value)) return false;
  const std::string name = key;
  if (name == "FieldOfView") return value >= kMinFieldOfView && value <= kMaxFieldOfView;
  if (name == "EyeHeight") return value >= 0.0f;
  return value > 0.0f;
}

std::string CentreText(const std::array<float, 3>& centre) {
  return NumberText(centre[0]) + " " + NumberText(centre[1]) + " " + NumberText(centre[2]);
}

// Three numbers, one space between them.
bool ParseCentre(const std::string& text, std::array<float, 3>& centre) {
  size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t space = i < 2 ? text.find(' ', from) : text.size();
    if (space == std::string::npos || !ParseNumber(text.substr(from, space - from), centre[i])) return false;
    from = space + 1;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SettingsEntries(const TSceneSettings& settings) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const TNumberKey& key : kNumberKeys) entries.emplace_back(key.Key, NumberText(settings.*key.Field));
  entries.emplace_back(kNavigationKey, settings.Navigation);
  entries.emplace_back(kVertexNormalsKey, settings.VertexNormals ? "1" : "0");
  if (settings.OrbitCentre) entries.emplace_back(kOrbitCentreKey, CentreText(*settings.OrbitCentre));
  entries.insert(entries.end(), settings.Extra.begin(), settings.Extra.end());
  return entries;
}

void ApplySettingsEntry(TSceneSettings& settings, const std::string& key, const std::string& value,
                        std::vector<std::string>& rejected) {
  for (const TNumberKey& number : kNumberKeys) {
    if (key != number.Key) continue;
    float parsed = 0.0f;
    if (ParseNumber(value, parsed)) settings.*number.Field = parsed;
    else rejected.push_back(key + "=" + value);
    return;
  }
  if (key == kNavigationKey) {
    settings.Navigation = value;
  } else if (key == kVertexNormalsKey) {
    if (value == "0" || value == "1") settings.VertexNormals = value == "1";
    else rejected.push_back(key + "=" + value);
  } else if (key == kOrbitCentreKey) {
    std::array<float, 3> centre{};
    if (ParseCentre(value, centre)) settings.OrbitCentre = centre;
    else rejected.push_back(key + "=" + value);
  } else {
    settings.Extra.emplace_back(key, value);
  }
}

void CheckSceneSettings(TSceneSettings& settings, std::vector<std::string>& rejected) {
  for (const TNumberKey& key : kNumberKeys) {
    float& value = settings.*key.Field;
    if (InRange(key.Key, value)) continue;
    rejected.push_back(std::string(key.Key) + "=" + NumberText(value));
    value = kDefaults.*key.Field;
  }
  const std::optional<std::array<float, 3>>& centre = settings.OrbitCentre;
  if (centre && !(std::isfinite((*centre)[0]) && std::isfinite((*centre)[1]) && std::isfinite((*centre)[2]))) {
    rejected.push_back(std::string(kOrbitCentreKey) + "=" + CentreText(*centre));
    settings.OrbitCentre.reset();
  }
}

std::string SettingsProblemText(const std::vector<std::string>& rejected) {
  if (rejected.empty()) return {};
  std::string text = "Scene settings out of range, defaults used:";
  for (const std::string& entry : rejected) text += " " + entry;
  return text;
}
