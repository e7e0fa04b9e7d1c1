// The loaded scene registry as JSON: what `zqs info --json` prints, and what
// other tools (the exporter's checks, tests) compare against. The walk reads
// App, SceneEvents and SceneLoader as the last load left them and changes
// nothing; with a GL context current it also reads each texture's size.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>

using TJson = nlohmann::ordered_json;

struct TSceneJsonOptions {
  bool Full = false;         // every vertex and index as well
  bool HaveContext = false;  // a GL context is current: textures have sizes
};

// Receives the registry's top-level members in order, one record of a list
// at a time, so that a scene of a million objects never stands whole in
// memory. A list's records come between BeginList and EndList; count is how
// many there will be when the walk knows it beforehand, else -1.
class TSceneJsonSink {
 public:
  virtual ~TSceneJsonSink() = default;
  virtual void Member(const char* key, const TJson& value) = 0;
  virtual void BeginList(const char* key, long long count) = 0;
  virtual void Record(const TJson& value) = 0;
  virtual void EndList() = 0;
};

// The registry: scene, directory, current camera, the given messages, then
// objects, materials, textures, scene events and the octree (null when the
// scene has none), in store order, handed to sink as each part is made.
void WalkSceneJson(const TSceneJsonOptions& options, const TJson& messages, TSceneJsonSink& sink);
// The same registry as one tree.
TJson SceneJson(const TSceneJsonOptions& options, const TJson& messages);
// The same registry written to out as one JSON object, byte for byte what
// SceneJson(...).dump(2, ' ', false, replace) gives, followed by a newline.
// Texts that are not UTF-8 have their invalid bytes replaced by U+FFFD.
void WriteSceneJson(const TSceneJsonOptions& options, const TJson& messages, std::ostream& out);

// A float as the shortest decimal that reads back as the same float, held
// as the double of that decimal: the JSON writer prints a double in its
// shortest form, so 0.35f prints as 0.35, not as 0.3499999940395355.
TJson JsonNumber(float value);
// count floats as a list of such numbers.
TJson JsonFloats(const float* values, int count);
