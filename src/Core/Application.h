// The application object: the scene registry (objects, textures, materials,
// the octree, the current camera). One global instance, App.
#pragma once

#include "Core/MOOMS.h"
#include "Core/Octree.h"
#include "Core/Scene.h"
#include "Core/SceneSettings.h"
#include "Platform/Platform.h"

#include <cstdint>
#include <memory>
#include <vector>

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
  // The GL name of the material's texture in Textures: 0 without a
  // material, when it names no texture or its texture has no GL name.
  uint32_t MaterialTextureName(const TMaterial* material);
  // True when some index list of the octree names a material with a texture
  // (MaterialTextureName not 0): only then do its texture coordinates reach
  // a picture.
  bool OctreeDrawsTextures(const TOctree& octree);
  // store.Add(prototype, id, context) with the new object's Owner set to
  // &store; its index, or -1 when the store refused it.
  int AddObject(TMOOMS3& store, const TSceneObject& prototype, const char* id, const char* context = nullptr);
  // Makes sure CurrentCamera names an object, choosing a camera when not.
  void CheckCurrentCamera();
  // Carries the current camera along with the carrier object.
  int RideCarrier();

  // ---- The loaded scene, typed, in store order
  TStoreView<TSceneObject> AllObjects() const { return TStoreView<TSceneObject>(Objects); }
  // The objects of one kind: visible objects, cameras (their camera
  // records), lights (their light records).
  std::vector<TSceneObject*> VisibleObjects() const;
  std::vector<TCameraObject*> Cameras() const;
  std::vector<TLightObject*> Lights() const;
  TStoreView<TMaterial> AllMaterials() const { return TStoreView<TMaterial>(Materials); }
  TStoreView<TTexture> AllTextures() const { return TStoreView<TTexture>(Textures); }

  TMOOMS3 Objects;
  TTextureStore Textures;
  TMaterialStore Materials;
  char SceneFile[255] = {};
  char CurrentCamera[65] = {};
  TOctree Octree;
  // The octrees of further static geometry (BT_EXTRAOCTREE blocks), in file
  // order; owned. Passes take Octree first, then these (ForEachOctree).
  std::vector<std::unique_ptr<TOctree>> ExtraOctrees;
  template <typename F>
  void ForEachOctree(F&& visit) {
    visit(Octree);
    for (const std::unique_ptr<TOctree>& octree : ExtraOctrees) visit(*octree);
  }
  // The vertices of all octrees together.
  int64_t OctreeVertexTotal() const;
  // The loaded scene's settings block; the defaults when it has none. Each
  // load starts from the defaults.
  TSceneSettings Settings;
};

extern TApplication App;

// Empties the registry stores (without index, as at start), releases the
// octree and clears SceneFile and CurrentCamera (tests).
void ResetSceneRegistry();

// The ID of the carrier, the object whose ride carries the camera:
// "212474115".
extern const char CarrierId[];
