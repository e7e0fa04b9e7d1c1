#include "Core/ZQFiles/SceneSetup.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/MOOMS.h"
#include "Core/Scene.h"
#include "Core/TextureFiles.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

void PrepareSceneLoad() {
  App.InitSceneStores(kObjectBuckets);
  App.Octree.Reset();
  App.Octree.Scene = &App;
  App.ExtraOctrees.clear();
  SceneEvents.InitEvents(kSceneEventBuckets, &App);
}

void ResetGlobalState() {
  // Scene first (its records may still hold textures and temporary strings),
  // the platform after, the ring last.
  ResetSceneLoader();
  ResetSceneRegistry();
  ResetEventRecords();
  SetTriggerObserver({});
  ResetAnimKeyPrototype();
  ResetScenePrototypes();
  ResetTexturePrototype();
  UseTextureFiles(nullptr);
  ResetIdGenerator();
  Platform::ResetPlatform();
  ResetLog();
  StrRing.Reset();
}
