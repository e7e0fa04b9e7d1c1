// The application object: the scene registry (objects, textures, materials,
// the octree, the current camera) and the shell's window and frame
// operations. One global instance, App.
#pragma once

#include "Core/MOOMS.h"
#include "Core/Scene.h"
#include "Core/SceneSettings.h"
#include "Core/ZQFiles/Octree.h"
#include "Platform/Platform.h"

#include <cstdint>

// Buckets of the registry's stores: the objects (as the start-up asks for
// them), the materials and the textures.
constexpr int kObjectBuckets = 64;
constexpr int kMaterialBuckets = 32;
constexpr int kTextureBuckets = 32;

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // ---- Scene registry
  // Gives Materials and Textures their owner and their bucket counts, and
  // Objects objectBuckets, emptying all three (PrepareSceneLoad calls it).
  void InitSceneStores(int objectBuckets);
  // The object at position i; out of range null, after the store's message.
  TSceneObject* GetObject(int i);
  // The object with that ID, or null (no message).
  TSceneObject* FindObject(const char* id);
  // store.Add(prototype, id, context) with the new object's Owner set to
  // &store; its index, or -1 when the store refused it.
  int AddObject(TMOOMS3& store, const TSceneObject& prototype, const char* id, const char* context = nullptr);
  // Makes sure CurrentCamera names an object, choosing a camera when not.
  void CheckCurrentCamera();
  // Carries the current camera along with the carrier object.
  int RideCarrier();

  // ---- Shell (window, start-up, frame)
  bool OpenGLWindow(const char* title, int width, int height, int bits, bool fullscreen);
  void CloseGLWindow();
  void ResizeView(int width, int height);
  bool InitScene();
  int RenderFrame();
  int RenderPickPass();

  TMOOMS3 Objects;
  TTextureStore Textures;
  TMaterialStore Materials;
  Platform::TSurface* DC = nullptr;  // the window's drawing surface
  uint32_t FontBase = 0;
  char SceneFile[255] = {};
  char CurrentCamera[65] = {};
  TOctree Octree;
  TSceneSettings Settings;  // the loaded scene's settings; defaults when the file has none
};

extern TApplication App;

// Empties the registry stores (without index, as at start), releases the
// octree and clears SceneFile and CurrentCamera (tests).
void ResetSceneRegistry();

// ---- Shell state shared with the scene side (defined with the globals)
extern uint8_t WindowKeys[256];     // key-down flags by virtual-key code
extern uint8_t KeyboardState[256];  // this frame's keyboard snapshot by scan-set code
extern bool WindowActive;           // false while the window is minimised
extern bool Fullscreen;
extern int ShowOverlay;             // F1
extern int DrawAllNodes;            // F3: draw every octree node without the view test
extern int LightToggle;             // argument of the next L key set-up
extern int ToggleDelay;             // 0: toggle keys are accepted
extern const char CarrierId[];      // "212474115"
extern float FramesPerSecond;
