// The loaded scene registry as JSON: what `zqs info --json` prints, and what
// other tools (the exporter's checks, tests) compare against. The walk reads
// App, SceneEvents and SceneLoader as the last load left them and changes
// nothing; with a GL context current it also reads each texture's size.
#pragma once

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

struct TSceneJsonOptions {
  bool Full = false;         // every vertex and index as well
  bool HaveContext = false;  // a GL context is current: textures have sizes
};

// The registry: scene, directory, current camera, the given messages, then
// objects, materials, textures, scene events and the octree (null when the
// scene has none), in store order.
TJson SceneJson(const TSceneJsonOptions& options, const TJson& messages);

// A float as the shortest decimal that reads back as the same float, held
// as the double of that decimal: the JSON writer prints a double in its
// shortest form, so 0.35f prints as 0.35, not as 0.3499999940395355.
TJson JsonNumber(float value);
// count floats as a list of such numbers.
TJson JsonFloats(const float* values, int count);
