#include "Core/Scene.h"

#include "Diagnostics/Diagnostics.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <new>

constinit const TIndexBuffer IndexBufferPrototype;
constinit const TMaterial MaterialPrototype;

namespace {

constexpr int kChildBuckets = 32;

}  // namespace

// ---- Index lists ---------------------------------------------------------------

TIndexBuffer::TIndexBuffer(const TIndexBuffer& other) = default;

void TIndexBuffer::Release() {
  Indices.Release();
  TMOOMSObject::Release();
}

void TIndexBuffer::OnAdded() {
  MaterialID[0] = '\0';
  LargestIndex = kLargestIndexUnknown;
  Indices.OnAdded();
}

// ---- Scene objects -------------------------------------------------------------

TSceneObject::TSceneObject(int32_t type) : Type(type) {
  // The member initialisers give an empty unowned vertex buffer, empty
  // stores without index (the event store keeps order) and zero boxes; the
  // matrix is set by OnAdded.
  Size = sizeof(TSceneObject);
}

// Member-wise: the embedded stores and buffers copy as empty ones, so the
// copy shares no heap memory with its original.
TSceneObject::TSceneObject(const TSceneObject& other) = default;

void TSceneObject::Release() {
  Meshes.Clear(1);
  Vertices.Release();
  Normals.Release();
  Children.Clear(0);
  TMOOMSObject::Release();
}

void TSceneObject::OnAdded() {
  Vertices.OnAdded();
  LocalBoxValid = false;
  Normals.OnAdded();
  NormalsSource = TNormalsSource::None;
  Parent[0] = '\0';
  Children.Reset(kChildBuckets);
  Matrix = IdentityMatrix();
}

const TBox& TSceneObject::LocalBox() {
  if (!LocalBoxValid) {
    TBox box{{-FLT_MAX, -FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}};
    const auto* vertex = static_cast<const float*>(Vertices.Data);
    const int count = vertex != nullptr ? VertexCount() : 0;
    for (int i = 0; i < count; ++i, vertex += kVertexFloats) {
      box.Min = {std::min(box.Min.x, vertex[0]), std::min(box.Min.y, vertex[1]), std::min(box.Min.z, vertex[2])};
      box.Max = {std::max(box.Max.x, vertex[0]), std::max(box.Max.y, vertex[1]), std::max(box.Max.z, vertex[2])};
    }
    LocalBoxFound = box;
    LocalBoxValid = true;
  }
  return LocalBoxFound;
}

void* TSceneObject::AllocVertices(int count) {
  // The caller fills the new array: its box is found when next asked for.
  LocalBoxValid = false;
  if (count < 0 || count > INT_MAX / kVertexBytes) return Vertices.Alloc(-1);
  return Vertices.Alloc(count * kVertexBytes);
}

float* TSceneObject::AllocNormals(int count) {
  if (count < 0 || count > INT_MAX / kNormalBytes) return static_cast<float*>(Normals.Alloc(-1));
  return static_cast<float*>(Normals.Alloc(count * kNormalBytes));
}

int TSceneObject::AddMesh(int count) {
  const int index = Meshes.Add(IndexBufferPrototype, nullptr, nullptr);
  if (index < 0) return -1;
  auto* mesh = static_cast<TIndexBuffer*>(Meshes.Items[index]);
  const bool valid = count >= 0 && count <= INT_MAX / kIndexBytes;
  if (!valid || mesh->Indices.Alloc(count * kIndexBytes) == nullptr) {
    // No index block: a list without its indices would be read past its end.
    Meshes.StoreError(5, nullptr, nullptr);
    Meshes.Remove(index, nullptr);
    return -1;
  }
  return index;
}

TIndexBuffer* TSceneObject::GetMesh(int i) { return dynamic_cast<TIndexBuffer*>(Meshes.GetAt(i)); }

void TSceneObject::SetMeshMaterial(int i, const char* materialID) {
  if (TIndexBuffer* mesh = GetMesh(i)) CopyText(mesh->MaterialID, materialID);
}

uint16_t* TSceneObject::MeshIndices(int i) {
  TIndexBuffer* mesh = GetMesh(i);
  if (mesh == nullptr) return nullptr;
  mesh->LargestIndex = kLargestIndexUnknown;
  return static_cast<uint16_t*>(mesh->Indices.Data);
}

TEvent* TSceneObject::GetEvent(int i) { return dynamic_cast<TEvent*>(Events.Events.GetAt(i)); }

void TSceneObject::AddChild(TSceneObject* child) {
  if (child == nullptr) return;
  Children.AttachBuffer(child, 0, child->ID, 0);
}

TSceneObject* TSceneObject::GetChild(int i) {
  // A failed lookup answers with the integer store's fallback, which is no
  // buffer record.
  auto* reference = dynamic_cast<TMOOMSBuffer*>(Children.GetAt(i));
  return reference != nullptr ? static_cast<TSceneObject*>(reference->Data) : nullptr;
}

TCameraObject::TCameraObject() : TSceneObject(OT_CAMERA) { Size = sizeof(TCameraObject); }

void TCameraObject::OnAdded() {
  TSceneObject::OnAdded();
  ViewMatrix = IdentityMatrix();
  ProjMatrix = IdentityMatrix();
}

TLightObject::TLightObject() : TSceneObject(OT_LIGHT) { Size = sizeof(TLightObject); }

void TLightObject::OnAdded() {
  TSceneObject::OnAdded();
  Falloff = 180.0f;
}

// ---- Materials and textures ------------------------------------------------------

void TMaterial::SetColors(const float colors[17]) {
  for (int i = 0; i < 4; ++i) {
    Diffuse[i] = colors[i];
    Ambient[i] = colors[4 + i];
    Specular[i] = colors[8 + i];
    Emission[i] = colors[12 + i];
  }
  Shininess = colors[16];
}

TMaterialStore::TMaterialStore() {
  for (int i = 0; i < 4; ++i) {
    DefaultMaterial.Diffuse[i] = 1.0f;
    DefaultMaterial.Ambient[i] = 1.0f;
  }
}

void ResetScenePrototypes() {
  static const TSceneObject freshVisible(OT_VISIBLEOBJECT);
  static const TCameraObject freshCamera;
  static const TLightObject freshLight;
  RebuildRecord(VisibleObjectPrototype, freshVisible, OT_VISIBLEOBJECT);
  RebuildRecord(CameraPrototype, freshCamera);
  RebuildRecord(LightPrototype, freshLight);
}
