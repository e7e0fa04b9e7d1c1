// The scene model: scene objects (visible meshes, cameras, lights) with their
// index lists, materials and textures, and the stores that hold them.
#pragma once

#include "Core/EventRecords.h"
#include "Core/MOOMS.h"
#include "Core/Stream/DataFile.h"
#include "Core/Stream/VertexLayout.h"
#include "Math/ZQMath.h"

#include <cstdint>

class TApplication;

enum TObjectType : int32_t { OT_VISIBLEOBJECT = 1, OT_CAMERA = 2, OT_LIGHT = 3 };
constexpr uint32_t kHiddenFlag = 0x1;

// One triangle list of a mesh, drawn with one material.
class TIndexBuffer : public TMOOMSObject {
 public:
  constexpr TIndexBuffer() { Size = sizeof(TIndexBuffer); }
  TIndexBuffer(const TIndexBuffer& other);
  TMOOMSObject* Clone() const override { return new TIndexBuffer(*this); }
  void Release() override;
  void OnAdded() override;
  TMOOMSBuffer Indices;  // uint16 vertex indices, three per triangle; owned
  char MaterialID[128] = {};
  // The largest index of the list's whole triangles (-1 for none), found by
  // the loader; kLargestIndexUnknown for a list filled by other code.
  int32_t LargestIndex = kLargestIndexUnknown;
};

class TSceneObject : public TMOOMSObject {
 public:
  explicit TSceneObject(int32_t type = OT_VISIBLEOBJECT);
  TSceneObject(const TSceneObject& other);
  TMOOMSObject* Clone() const override { return new TSceneObject(*this); }
  void Release() override;
  void OnAdded() override;

  // ---- Registry operations
  // The position lookups show the store's message for a bad position and
  // then answer null.
  void* AllocVertices(int count);            // count * kVertexBytes, owned; null for a bad count
  int VertexCount() const { return Vertices.DataSize / kVertexBytes; }
  // The meshes, typed, in store order.
  TStoreView<TIndexBuffer> AllMeshes() const { return TStoreView<TIndexBuffer>(Meshes); }
  // Room for count normals (kNormalBytes each), owned; null for a bad count.
  float* AllocNormals(int count);
  // The normals to draw with: null unless there is one for every vertex.
  const float* DrawNormals() const {
    return Normals.Data != nullptr && Normals.DataSize / kNormalBytes == VertexCount() && VertexCount() > 0
               ? static_cast<const float*>(Normals.Data)
               : nullptr;
  }
  int AddMesh(int count);                    // a new index list of count uint16, or -1
  void SetMeshMaterial(int i, const char* materialID);  // cut to 127 characters
  // The list's indices to fill; its largest index becomes unknown again.
  uint16_t* MeshIndices(int i);
  TIndexBuffer* GetMesh(int i);
  TEvent* GetEvent(int i);
  // A reference to child under child's ID; null does nothing, an ID already
  // present is refused with the store's message.
  void AddChild(TSceneObject* child);
  TSceneObject* GetChild(int i);

  // ---- Transform operations (world coordinates)
  TVector3 GetPosition() const;
  TVector3 GetAxisX() const;
  TVector3 GetAxisY() const;
  TVector3 GetAxisZ() const;
  void GetAxes(TVector3& x, TVector3& y, TVector3& z) const;
  void Translate(float dx, float dy, float dz, int withChildren);
  void Translate(const TVector3& d, int withChildren) { Translate(d.x, d.y, d.z, withChildren); }
  void SetPosition(float x, float y, float z, int withChildren);
  void SetPosition(const TVector3& p, int withChildren) { SetPosition(p.x, p.y, p.z, withChildren); }
  void RotateAxis(const TVector3& axis, float angle);
  void RotateInPlace(const TVector3& axis, float angle);
  void ScaleLocal(float sx, float sy, float sz);

  // ---- Camera operations
  void MoveForward(float d);
  void MoveBack(float d);
  void MoveLeft(float d);
  void MoveRight(float d);
  void MoveUp(float d);
  void MoveDown(float d);
  void Pitch(float a);
  void Yaw(float a);
  void Roll(float a);

  // ---- Collision
  TBox GetBoundingBox(int recompute);
  // The box around the vertex array in the object's own coordinates (the
  // view test's), found once for each array the object gets. An empty
  // array gives a box with Min above Max.
  const TBox& LocalBox();

  TMOOMSBuffer Vertices;  // x, y, z, u, v floats per vertex (20 bytes)
  TMOOMSBuffer Normals;   // nx, ny, nz per vertex (12 bytes), or empty
  TBox LocalBoxFound;     // LocalBox's answer while LocalBoxValid
  bool LocalBoxValid = false;
  TNormalsSource NormalsSource = TNormalsSource::None;
  TMOOMS3 Meshes;         // TIndexBuffer records, no index
  TMatrix Matrix;
  char FileName[256] = {};
  int32_t NumFrames = 0;
  int32_t CurFrame = 0;
  int32_t Repeating = 0;
  int32_t AnimatePivot = 0;
  int32_t AnimHold = 0;
  int32_t AnimWS = 0;
  int32_t AnimParams = 0;
  TMOOMS3 Keys;           // TAnimKey records, no index
  int32_t MatAnimOn = 0;
  float MatColors[17] = {};
  char MatName[256] = {};
  uint32_t Flags = 0;
  TEventList Events;      // only its event store is used for objects
  TIntMOOMS3 Children;    // TMOOMSBuffer references (Data = child), 32 buckets
  char Parent[64] = {};
  TMOOMS3* Owner = nullptr;
  TVector3 BoxMax;
  TVector3 BoxMin;
  int32_t Type = OT_VISIBLEOBJECT;
  TVector3 LastMove;
  // Walking collision. Collisions is the stored BT_OBCOLLISIONS (an object
  // without one collides): 0 lets the walking camera pass through the
  // object, any other value makes it block; the collision jobs set it to 1
  // or 0 at run time. CollisionDistance is the stored BT_OBCOLDISTANCE: on
  // the current camera a positive value is the radius the walking camera
  // keeps from everything; 0 (not stored) leaves the radius to the eye
  // height. Fly mode reads neither.
  int32_t Collisions = 1;
  float CollisionDistance = 0;
};

class TCameraObject : public TSceneObject {
 public:
  TCameraObject();
  TMOOMSObject* Clone() const override { return new TCameraObject(*this); }
  void OnAdded() override;
  TMatrix ViewMatrix;
  TMatrix ProjMatrix;
};

class TLightObject : public TSceneObject {
 public:
  TLightObject();
  TMOOMSObject* Clone() const override { return new TLightObject(*this); }
  void OnAdded() override;
  // Numbers the light on first use, enables it with white colours and a
  // wide (180) or narrow cone; 1 when no number could be assigned.
  int SetupLight(int wide);
  int32_t LightNumber = -1;
  float Falloff = 180.0f;
  float Phi = 0;
  float Theta = 0;
};

class TMaterial : public TMOOMSObject {
 public:
  constexpr TMaterial() { Size = sizeof(TMaterial); }
  TMOOMSObject* Clone() const override { return new TMaterial(*this); }
  // The 17 floats of a material colour block, in file order.
  void SetColors(const float colors[17]);
  float Diffuse[4] = {};
  float Ambient[4] = {};
  float Specular[4] = {};
  float Emission[4] = {};
  float Shininess = 0;
  char Texture[64] = {};  // texture ID (a path); empty = none
};

class TTexture : public TMOOMSObject {
 public:
  TTexture() { Size = sizeof(TTexture); }
  TMOOMSObject* Clone() const override { return new TTexture(*this); }
  void Release() override;
  // 1 loaded; 0 a JPEG that cannot be opened; -1 unsupported name or a
  // picture that cannot be read.
  int LoadTexture(const char* path);
  uint32_t GLName = 0;
  TMemoryFile File;
};

class TTextureStore : public TMOOMS3 {
 public:
  // The index of the texture for path (loaded on first use), or -1.
  int FindOrAddTexture(const char* path, const char* id);
  TApplication* Owner = nullptr;
  // Bytes the scene's textures hold (file copies and decoded pictures),
  // against the scene's texture budget; 0 when the stores are prepared.
  uint64_t BytesHeld = 0;
};

class TMaterialStore : public TMOOMS3 {
 public:
  TMaterialStore();
  // The index of the material with that ID (created with its texture when
  // new), or -1.
  int AddMaterial(const char* id, const char* textureFile, const char* textureID);
  TMaterial DefaultMaterial;
  TApplication* Owner = nullptr;
};

// The global prototypes of the scene records.
extern TSceneObject VisibleObjectPrototype;
extern TCameraObject CameraPrototype;
extern TLightObject LightPrototype;
extern TTexture TexturePrototype;
extern const TIndexBuffer IndexBufferPrototype;
extern const TMaterial MaterialPrototype;

// Rebuild the visible-object, camera and light prototypes, and the texture
// prototype, as they were at start (tests).
void ResetScenePrototypes();
void ResetTexturePrototype();
