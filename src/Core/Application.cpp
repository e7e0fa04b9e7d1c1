#include "Core/Application.h"

#include <cstring>

extern const char CarrierId[] = "212474115";

TApplication::TApplication() = default;

// The members go in reverse order: the octree, then the materials, the
// textures and last the objects, each store freeing its own records.
TApplication::~TApplication() = default;

void TApplication::InitSceneStores(int objectBuckets) {
  Textures.Owner = this;
  Materials.Owner = this;
  Materials.Reset(kMaterialBuckets);
  Textures.Reset(kTextureBuckets);
  Textures.BytesHeld = 0;
  Objects.Reset(objectBuckets);
}

TSceneObject* TApplication::GetObject(int i) {
  // Out of range the store shows its message and answers with its bare
  // fallback record, which carries no scene-object fields: the caller gets
  // null instead.
  return dynamic_cast<TSceneObject*>(Objects.GetAt(i));
}

TSceneObject* TApplication::FindObject(const char* id) {
  return dynamic_cast<TSceneObject*>(Objects.Find(id, nullptr));
}

uint32_t TApplication::MaterialTextureName(const TMaterial* material) {
  if (material == nullptr || material->Texture[0] == '\0') return 0;
  auto* texture = static_cast<TTexture*>(Textures.Find(material->Texture));
  return texture != nullptr ? texture->GLName : 0;
}

bool TApplication::OctreeDrawsTextures(const TOctree& octree) {
  // Stores without an index cannot be asked (each lookup would show a
  // message): the answer is then the safe one.
  if (Materials.BucketCount == 0 || Textures.BucketCount == 0) return true;
  // A list, not recursion: the tree's depth is the file's.
  std::vector<const TOctreeNode*> pending;
  if (octree.Root != nullptr) pending.push_back(octree.Root);
  while (!pending.empty()) {
    const TOctreeNode* node = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->Count; ++i) {
      const char* id = node->Items[i]->ID;
      if (id[0] == '\0') continue;
      if (MaterialTextureName(static_cast<TMaterial*>(Materials.Find(id))) != 0) return true;
    }
    for (const TOctreeNode* child : node->Children)
      if (child != nullptr) pending.push_back(child);
  }
  return false;
}

int TApplication::AddObject(TMOOMS3& store, const TSceneObject& prototype, const char* id, const char* context) {
  const int index = store.Add(prototype, id, context);
  if (index < 0) return -1;
  static_cast<TSceneObject*>(store.Items[index])->Owner = &store;
  return index;
}

int64_t TApplication::OctreeVertexTotal() const {
  int64_t total = Octree.VertexCount;
  for (const std::unique_ptr<TOctree>& octree : ExtraOctrees) total += octree->VertexCount;
  return total;
}

void ResetSceneRegistry() {
  App.Objects.Clear(0);
  App.Textures.Clear(0);
  App.Textures.BytesHeld = 0;
  App.Materials.Clear(0);
  App.Textures.Owner = nullptr;
  App.Materials.Owner = nullptr;
  App.SceneFile[0] = '\0';
  App.CurrentCamera[0] = '\0';
  App.Settings = TSceneSettings();
  App.ExtraOctrees.clear();
  App.Octree.Clear(0);
  App.Octree.DrawLists.Clear(0);
  App.Octree.VertexCount = 0;
  App.Octree.Scene = nullptr;
}

namespace {

// The objects of that type which are records of kind T, in store order.
template <class T>
std::vector<T*> ObjectsOfType(const TApplication& app, int32_t type) {
  std::vector<T*> objects;
  for (TSceneObject& object : app.AllObjects()) {
    if (object.Type != type) continue;
    if (auto* record = dynamic_cast<T*>(&object)) objects.push_back(record);
  }
  return objects;
}

}  // namespace

std::vector<TSceneObject*> TApplication::VisibleObjects() const {
  return ObjectsOfType<TSceneObject>(*this, OT_VISIBLEOBJECT);
}

std::vector<TCameraObject*> TApplication::Cameras() const { return ObjectsOfType<TCameraObject>(*this, OT_CAMERA); }

std::vector<TLightObject*> TApplication::Lights() const { return ObjectsOfType<TLightObject>(*this, OT_LIGHT); }
