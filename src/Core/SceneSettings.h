// The loaded scene's settings: what a scene file says about its scale, view
// and navigation; defaults when the file has none.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TSceneSettings {
  bool Present = false; float MetresPerUnit = 1.0f; float OctreeRange = 10.0f; float FarPlane = 100.0f;
  float FieldOfView = 45.0f; float WalkSpeed = 0.1f /* units a frame at 60 fps */; float EyeHeight = 0.0f /* 0: not given */;
  std::string Navigation; /* "", "fly", "walk", "orbit" */ bool VertexNormals = false;
  std::vector<std::pair<std::string, std::string>> Extra;
};
