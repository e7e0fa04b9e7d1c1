// Scenes for the navigation tests, written with the ZQS writer and loaded
// as the viewer loads them: static geometry as an octree, objects with
// their collision settings and events, one camera.
#pragma once

#include "Core/NavigationInput.h"
#include "Core/SceneSettings.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "Math/ZQMath.h"
#include "MeshBuilder.h"

#include <string>
#include <vector>

// An object of the scene: boxes placed by its matrix, its stored collision
// setting (none written when HasCollisions is false) and events.
struct TSceneBox {
  std::string FileId;  // the number on file; loaded as FileId + 1
  TMeshBuilder Mesh;
  TMatrix Matrix = IdentityMatrix();
  bool HasCollisions = false;
  int Collisions = 1;
  std::vector<TZQSEvent> Events;
  int AnimFrames = 0;
  std::vector<TZQSAnimKey> Keys;
};

struct TNavigationSceneLayout {
  TMeshBuilder Static;
  std::vector<TSceneBox> Objects;
  TMatrix Camera = IdentityMatrix();  // looks along its Z axis
  float CameraDistance = 0;           // BT_OBCOLDISTANCE of the camera, when not 0
  std::vector<TZQSVertex> ExtraTriangles;  // static triangles added as given (three vertices each)
  bool HasSettings = false;  // a settings block, written from Settings
  TSceneSettings Settings;
};

// Writes the scene and loads it into App; the camera is current ("1").
void LoadNavigationScene(const TNavigationSceneLayout& layout);

// The usual floor: 40 x 40 at y = 0 about the origin.
void AddFloor(TMeshBuilder& mesh, float y = 0);

// A frame of input with only the named fields set.
TNavigationInput Keys(bool forward = false, bool run = false);
