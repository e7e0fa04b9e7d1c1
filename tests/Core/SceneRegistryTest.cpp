// The scene registry: object kinds, lookups, meshes and children.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/Animations/Animations.h"
#include "Core/Events/Events.h"
#include "Core/ZQFiles/LoadScene.h"
#include "TestSupport.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the global App store through creating, finding, changing and removing objects. SetUp loads
// an empty scene, the tests add objects made from the shared prototypes, and the checks read them
// back by index or by ID. Messages raised on the way are collected in Boxes, so tests compare
// their exact texts and clear the list before a step whose messages they want alone. App, the
// prototypes and Boxes are global, so a change made in one step is still there in the next until
// something resets it.
class SceneRegistryTest : public GlobalStateTest {
 protected:
  // The base set-up comes first, then the empty load gives the stores their indexes.
  // InitSceneStoresGivesTheIndexSizes relies on this, as it does no preparation of its own.
  void SetUp() override {
    GlobalStateTest::SetUp();
    LoadScene(TSceneSource::Empty());
  }
  // AddObject answers with a negative index when it refuses. That is checked before GetObject is
  // called, because looking up -1 would put a bounds message of its own into Boxes and spoil the
  // tests that compare texts.
  TSceneObject* Add(const TSceneObject& prototype, const char* id) {
    const int index = App.AddObject(App.Objects, prototype, id);
    return index >= 0 ? App.GetObject(index) : nullptr;
  }
};

bool IsIdentity(const TMatrix& m) {
  // In a flat 4x4 matrix the diagonal lies at 0, 5, 10 and 15, the multiples of 5. The comparison
  // is exact, so it suits matrices that were set to identity, not computed ones.
  for (int i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

TEST_F(SceneRegistryTest, InitSceneStoresGivesTheIndexSizes) {
  EXPECT_EQ(App.Objects.BucketCount, 64);
  EXPECT_EQ(App.Textures.BucketCount, 32);
  EXPECT_EQ(App.Materials.BucketCount, 32);
  EXPECT_EQ(App.Textures.Owner, &App);
  EXPECT_EQ(App.Materials.Owner, &App);
  // The loop covers the fourth component too: it is 1 for diffuse and ambient but 0 for specular
  // and emission.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(App.Materials.DefaultMaterial.Diffuse[i], 1.0f);
    EXPECT_EQ(App.Materials.DefaultMaterial.Ambient[i], 1.0f);
    EXPECT_EQ(App.Materials.DefaultMaterial.Specular[i], 0.0f);
    EXPECT_EQ(App.Materials.DefaultMaterial.Emission[i], 0.0f);
  }
  EXPECT_EQ(App.Materials.DefaultMaterial.Shininess, 0.0f);
}

TEST_F(SceneRegistryTest, NewObjectsHaveTheirKindsDefaults) {
  // Prototypes with fields that a new object must not take over.
  VisibleObjectPrototype.Matrix[3] = 5.0f;
  // The changed fields are read back below: Parent must be empty, Falloff 180 and both camera
  // matrices identity. A plain copy of the prototype would fail there.
  std::snprintf(CameraPrototype.Parent, sizeof CameraPrototype.Parent, "%s", "stale");
  LightPrototype.Falloff = 3.0f;
  CameraPrototype.ProjMatrix[0] = 9.0f;

  struct Case {
    const TSceneObject* Prototype;
    const char* Id;
    int32_t Type;
    // The size of the kind's own record, so a camera or light stored as a bare TSceneObject would
    // be noticed.
    int32_t Size;
  };
  const Case cases[] = {
      {&VisibleObjectPrototype, "mesh", OT_VISIBLEOBJECT, static_cast<int32_t>(sizeof(TSceneObject))},
      {&CameraPrototype, "cam", OT_CAMERA, static_cast<int32_t>(sizeof(TCameraObject))},
      {&LightPrototype, "lamp", OT_LIGHT, static_cast<int32_t>(sizeof(TLightObject))},
  };
  for (const Case& c : cases) {
    TSceneObject* object = Add(*c.Prototype, c.Id);
    ASSERT_NE(object, nullptr) << c.Id;
    EXPECT_EQ(object->Type, c.Type);
    EXPECT_EQ(object->Size, c.Size);
    EXPECT_STREQ(object->ID, c.Id);
    EXPECT_TRUE(IsIdentity(object->Matrix)) << c.Id;
    EXPECT_STREQ(object->Parent, "");
    EXPECT_EQ(object->Meshes.Count, 0);
    EXPECT_EQ(object->Keys.Count, 0);
    EXPECT_EQ(object->Events.Events.Count, 0);
    EXPECT_EQ(object->Events.Events.KeepOrder, 1);
    EXPECT_EQ(object->Vertices.Data, nullptr);
    EXPECT_EQ(object->VertexCount(), 0);
    EXPECT_EQ(object->Vertices.Owned, 0);
    // The prototype has 0 buckets here, as PrototypesAtStart checks, so the 32 are set up while
    // the object is being added.
    EXPECT_EQ(object->Children.BucketCount, 32);
    EXPECT_EQ(object->Children.Count, 0);
    EXPECT_EQ(object->Owner, &App.Objects);
    EXPECT_EQ(object->Flags, 0u);
    EXPECT_EQ(App.FindObject(c.Id), object);
  }
  // The downcasts rest on the Type and Size checks in the loop above.
  auto* camera = static_cast<TCameraObject*>(App.FindObject("cam"));
  EXPECT_TRUE(IsIdentity(camera->ViewMatrix));
  EXPECT_TRUE(IsIdentity(camera->ProjMatrix));
  auto* light = static_cast<TLightObject*>(App.FindObject("lamp"));
  EXPECT_EQ(light->Falloff, 180.0f);
  EXPECT_EQ(light->LightNumber, -1);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

// This runs after the fixture's empty load, so it also shows that such a load leaves the
// prototypes without index, owner or ID. An added object differs: it has 32 child buckets and
// App.Objects as its owner.
TEST_F(SceneRegistryTest, PrototypesAtStart) {
  const TSceneObject* prototypes[] = {&VisibleObjectPrototype, &CameraPrototype, &LightPrototype};
  const int32_t types[] = {OT_VISIBLEOBJECT, OT_CAMERA, OT_LIGHT};
  for (int i = 0; i < 3; ++i) {
    const TSceneObject& p = *prototypes[i];
    EXPECT_EQ(p.Type, types[i]);
    EXPECT_EQ(p.Meshes.BucketCount, 0);
    EXPECT_EQ(p.Keys.BucketCount, 0);
    EXPECT_EQ(p.Children.BucketCount, 0);
    EXPECT_EQ(p.Events.Events.KeepOrder, 1);
    EXPECT_EQ(p.Owner, nullptr);
    EXPECT_EQ(p.BoxMax.x + p.BoxMax.y + p.BoxMax.z + p.BoxMin.x + p.BoxMin.y + p.BoxMin.z, 0.0f);
    EXPECT_EQ(p.LastMove.x + p.LastMove.y + p.LastMove.z, 0.0f);
    EXPECT_STREQ(p.ID, "");
  }
  EXPECT_EQ(LightPrototype.LightNumber, -1);
  EXPECT_EQ(TexturePrototype.GLName, 0u);
  EXPECT_EQ(TexturePrototype.File.Data, nullptr);
  EXPECT_EQ(IndexBufferPrototype.Size, static_cast<int32_t>(sizeof(TIndexBuffer)));
  EXPECT_EQ(MaterialPrototype.Size, static_cast<int32_t>(sizeof(TMaterial)));
}

TEST_F(SceneRegistryTest, LookupsAndAddObjectFailures) {
  ASSERT_NE(Add(VisibleObjectPrototype, "a"), nullptr);
  struct Case {
    int Index;
    bool Found;
    // Null means the lookup must raise no message.
    const char* Text;
  };
  // The store holds one object, so 0 is the sole valid index. The second line of a message is the
  // caller's text: "(null)" here, where none is given, and "Loader" below, where AddObject gets
  // one.
  const Case cases[] = {
      {0, true, nullptr},
      {1, false, "Crossed MOOMS3 bounds , called : 1\n(null)"},
      {-1, false, "Crossed MOOMS3 bounds , called : -1\n(null)"},
  };
  for (const Case& c : cases) {
    Boxes.Clear();
    TSceneObject* object = App.GetObject(c.Index);
    EXPECT_EQ(object != nullptr, c.Found) << c.Index;
    if (c.Text == nullptr)
      EXPECT_TRUE(Boxes.Boxes().empty());
    else
      EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{c.Text});
  }
  Boxes.Clear();
  // A failed search by ID is silent, also for an empty or null ID, while a bad index raises a
  // message.
  EXPECT_EQ(App.FindObject("nothing"), nullptr);
  EXPECT_EQ(App.FindObject(""), nullptr);
  EXPECT_EQ(App.FindObject(nullptr), nullptr);
  EXPECT_TRUE(Boxes.Boxes().empty());

  // IDs are unique across kinds: a camera is refused because a visible object is already called
  // "a".
  EXPECT_EQ(App.AddObject(App.Objects, CameraPrototype, "a", "Loader"), -1);
  // An ID of 64 characters is already too long. It is refused, not cut, and Count stays 1.
  EXPECT_EQ(App.AddObject(App.Objects, CameraPrototype, std::string(64, 'n').c_str()), -1);
  EXPECT_EQ(App.Objects.Count, 1);
  ASSERT_EQ(Boxes.Boxes().size(), 2u);
  EXPECT_EQ(Boxes.Boxes()[0].Text, "This object already exists: a\nLoader");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the text is left open.
  EXPECT_EQ(Boxes.Boxes()[1].Text.rfind("Too long ID string: ", 0), 0u);

  // An object without an ID is named by the generator.
  const int unnamed = App.AddObject(App.Objects, LightPrototype, nullptr);
  // The name is compared with a fixed text, so the generator has to give the same one each time
  // this test runs.
  EXPECT_STREQ(App.GetObject(unnamed)->ID, "5374116");
  // Out of range the empty store answers with its message 2, and null.
  ResetSceneRegistry();
  PrepareSceneLoad();
  Boxes.Clear();
  EXPECT_EQ(App.GetObject(0), nullptr);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"MOOMS3 has no objects, called: 0\n(null)"});
}

TEST_F(SceneRegistryTest, VerticesAndMeshes) {
  TSceneObject* object = Add(VisibleObjectPrototype, "m");
  ASSERT_NE(object, nullptr);
  struct VertexCase {
    int Count;
    bool Allocated;
    int32_t Bytes;
  };
  // A vertex takes 20 bytes, so 3 need 60. Zero vertices still give a block, of size 0. A count of
  // 200,000,000 would need 4,000,000,000 bytes, more than an int32_t holds, and is refused like
  // -1. The failures follow the 1000 case on the same object, so their size of 0 shows that the
  // old 20,000 is not kept.
  const VertexCase vertexCases[] = {{3, true, 60}, {0, true, 0}, {1000, true, 20000}, {-1, false, 0}, {200000000, false, 0}};
  for (const VertexCase& c : vertexCases) {
    void* data = object->AllocVertices(c.Count);
    EXPECT_EQ(data != nullptr, c.Allocated) << c.Count;
    EXPECT_EQ(object->Vertices.DataSize, c.Bytes) << c.Count;
    EXPECT_EQ(object->VertexCount(), c.Bytes / 20);
  }
  object->AllocVertices(4);

  struct MeshCase {
    int Count;
    int Result;
    int32_t Bytes;
  };
  // An index takes 2 bytes, so 6 need 12. The result is the new mesh's position; an empty mesh is
  // allowed and takes position 1. The failing count returns -1 and adds nothing, which is why
  // Meshes.Count is 3 afterwards.
  const MeshCase meshCases[] = {{6, 0, 12}, {0, 1, 0}, {3, 2, 6}, {-4, -1, 0}};
  for (const MeshCase& c : meshCases) {
    Boxes.Clear();
    EXPECT_EQ(object->AddMesh(c.Count), c.Result) << c.Count;
    if (c.Result < 0) {
      EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Unavailable memory.\n(null)"});
      // There is no mesh to inspect, and GetMesh(-1) would raise a bounds message.
      continue;
    }
    EXPECT_TRUE(Boxes.Boxes().empty());
    TIndexBuffer* mesh = object->GetMesh(c.Result);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Indices.DataSize, c.Bytes);
    EXPECT_EQ(mesh->Indices.Owned, 1);
    EXPECT_STREQ(mesh->MaterialID, "");
    EXPECT_EQ(object->MeshIndices(c.Result), mesh->Indices.Data);
  }
  EXPECT_EQ(object->Meshes.Count, 3);
  // Mesh 0 was made with 6 indices, so the loop fills its 12 bytes exactly.
  uint16_t* indices = object->MeshIndices(0);
  for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(i);

  const std::string longName(200, 'm');
  const struct {
    int Mesh;
    const char* Material;
    // A material name is cut to 127 characters, here from 200, whereas an object ID that is too
    // long is refused.
    std::string Stored;
  } materialCases[] = {{0, "stone", "stone"}, {2, "", ""}, {1, longName.c_str(), std::string(127, 'm')}};
  for (const auto& c : materialCases) {
    object->SetMeshMaterial(c.Mesh, c.Material);
    EXPECT_EQ(std::string(object->GetMesh(c.Mesh)->MaterialID), c.Stored);
  }

  Boxes.Clear();
  EXPECT_EQ(object->MeshIndices(3), nullptr);
  // This call returns nothing, so its message is what shows that the index was rejected.
  object->SetMeshMaterial(-1, "x");
  EXPECT_EQ(object->GetMesh(7), nullptr);
  // The outer parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Crossed MOOMS3 bounds , called : 3\n(null)",
                                                     "Crossed MOOMS3 bounds , called : -1\n(null)",
                                                     "Crossed MOOMS3 bounds , called : 7\n(null)"}));
}

TEST_F(SceneRegistryTest, ChildrenAreReferences) {
  TSceneObject* parent = Add(VisibleObjectPrototype, "parent");
  TSceneObject* first = Add(VisibleObjectPrototype, "first");
  TSceneObject* second = Add(LightPrototype, "second");
  ASSERT_TRUE(parent && first && second);
  // A null child is ignored without a message, as the check after the two valid calls confirms.
  parent->AddChild(nullptr);
  EXPECT_EQ(parent->Children.Count, 0);
  parent->AddChild(first);
  parent->AddChild(second);
  EXPECT_TRUE(Boxes.Boxes().empty());
  // A second reference to the same ID is refused and Count stays 2. The message's second line is
  // empty here, not "(null)".
  parent->AddChild(first);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"This object already exists: first\n"});
  ASSERT_EQ(parent->Children.Count, 2);
  EXPECT_EQ(parent->GetChild(0), first);
  EXPECT_EQ(parent->GetChild(1), second);
  // The entry in the list carries the child's ID but no size and no ownership, so dropping it does
  // not free the child.
  auto* reference = static_cast<TMOOMSBuffer*>(parent->Children.Items[1]);
  EXPECT_STREQ(reference->ID, "second");
  EXPECT_EQ(reference->DataSize, 0);
  EXPECT_EQ(reference->Owned, 0);
  Boxes.Clear();
  EXPECT_EQ(parent->GetChild(2), nullptr);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Crossed MOOMS3 bounds , called : 2\n(null)"});
}

TEST_F(SceneRegistryTest, RemovingAnObjectFreesItsBuffersAndLeavesItsChildren) {
  TSceneObject* parent = Add(VisibleObjectPrototype, "parent");
  TSceneObject* child = Add(VisibleObjectPrototype, "child");
  ASSERT_TRUE(parent && child);
  // The parent is given vertices, meshes, a child reference, a key and an event, so that the
  // removal has something of each sort to release.
  parent->AllocVertices(10);
  parent->AddMesh(30);
  parent->AddMesh(3);
  parent->AddChild(child);
  parent->Keys.Add(TMOOMSObject());
  parent->Events.Events.Add(EventPrototype);
  // The parent pointer is dead after this call and must not be used again.
  EXPECT_EQ(App.Objects.Remove(parent->Index), 1);
  // The child moved into the hole and is still found; everything the
  // parent owned is gone (the sanitizer build reports any leak).
  EXPECT_EQ(App.FindObject("child"), child);
  // The index went from 1 to 0 while the child's address stayed the same, so an index kept from
  // before a removal can be stale where a pointer to a surviving object is not.
  EXPECT_EQ(child->Index, 0);
  EXPECT_EQ(App.FindObject("parent"), nullptr);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(SceneRegistryTest, EventsOfAnObjectByPosition) {
  TSceneObject* object = Add(VisibleObjectPrototype, "o");
  ASSERT_NE(object, nullptr);
  // The job is written to the prototype before Add, and the stored event must carry it.
  std::snprintf(EventPrototype.Job, sizeof EventPrototype.Job, "%s", "EJOB_PLAYANIM");
  object->Events.Events.Add(EventPrototype);
  ASSERT_NE(object->GetEvent(0), nullptr);
  EXPECT_STREQ(object->GetEvent(0)->Job, "EJOB_PLAYANIM");
  EXPECT_EQ(object->GetEvent(1), nullptr);
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Crossed MOOMS3 bounds , called : 1\n(null)"});
}

TEST_F(SceneRegistryTest, MaterialColorsInFileOrder) {
  float colors[17];
  // The 17 values are distinct, so swapped groups would show: four colours of four floats start at
  // 0, 4, 8 and 12, and the shininess is the last, colors[16] = 17.
  for (int i = 0; i < 17; ++i) colors[i] = static_cast<float>(i + 1);
  TMaterial material;
  material.SetColors(colors);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(material.Diffuse[i], colors[i]);
    EXPECT_EQ(material.Ambient[i], colors[4 + i]);
    EXPECT_EQ(material.Specular[i], colors[8 + i]);
    EXPECT_EQ(material.Emission[i], colors[12 + i]);
  }
  EXPECT_EQ(material.Shininess, 17.0f);
}

TEST_F(SceneRegistryTest, ResetReturnsTheRegistryToItsStart) {
  Add(VisibleObjectPrototype, "x");
  std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", "cam");
  std::snprintf(App.SceneFile, sizeof App.SceneFile, "%s", "a.zqs");
  ResetSceneRegistry();
  EXPECT_EQ(App.Objects.Count, 0);
  // After a reset the stores have no index at all, unlike the 64 and 32 buckets that follow an
  // empty load.
  EXPECT_EQ(App.Objects.BucketCount, 0);
  EXPECT_EQ(App.Textures.BucketCount, 0);
  EXPECT_EQ(App.Materials.BucketCount, 0);
  EXPECT_STREQ(App.CurrentCamera, "");
  EXPECT_STREQ(App.SceneFile, "");
  EXPECT_EQ(App.Octree.Root, nullptr);
}

// A prototype changed by hand comes back from a reset as constructed, the
// memory it came to hold freed (LeakSanitizer would report it); one left
// alone comes back the same.
TEST_F(SceneRegistryTest, ResetRebuildsEveryChangedPrototypeAndOnlyIt) {
  // Apply makes one change to a prototype, and AsConstructed tells after the reset whether it is
  // gone. The first case changes nothing and covers the prototype that was left alone.
  const struct {
    const char* Change;
    std::function<void()> Apply;
    std::function<bool()> AsConstructed;
  } cases[] = {
      {"nothing", [] {},
       [] { return VisibleObjectPrototype.Flags == 0 && VisibleObjectPrototype.Type == OT_VISIBLEOBJECT; }},
      {"a flag", [] { VisibleObjectPrototype.Flags = kHiddenFlag; }, [] { return VisibleObjectPrototype.Flags == 0; }},
      {"an ID", [] { std::snprintf(CameraPrototype.ID, sizeof CameraPrototype.ID, "%s", "cam"); },
       [] { return CameraPrototype.ID[0] == '\0' && CameraPrototype.Type == OT_CAMERA; }},
      {"a light value", [] { LightPrototype.Falloff = 3.0f; },
       [] { return LightPrototype.Falloff == 180.0f && LightPrototype.LightNumber == -1; }},
      {"a key in the track",
       [] { VisibleObjectPrototype.Keys.Add(AnimKeyPrototype); },
       [] { return VisibleObjectPrototype.Keys.Count == 0 && VisibleObjectPrototype.Keys.Items == nullptr; }},
      {"an index on the events", [] { CameraPrototype.Events.Events.Reset(8); },
       [] { return CameraPrototype.Events.Events.BucketCount == 0 && CameraPrototype.Events.Events.Buckets == nullptr; }},
      {"a vertex block", [] { LightPrototype.AllocVertices(3); },
       [] { return LightPrototype.Vertices.Data == nullptr && LightPrototype.VertexCount() == 0; }},
      {"a key frame", [] { AnimKeyPrototype.Frame = 9; }, [] { return AnimKeyPrototype.Frame == -1; }},
      {"a texture's file", [] { TexturePrototype.File.Allocate(16); },
       [] { return TexturePrototype.File.Data == nullptr && TexturePrototype.File.Size == 0; }},
      {"an event's job", [] { std::snprintf(EventPrototype.Job, sizeof EventPrototype.Job, "%s", "EJOB_DROP"); },
       [] { return std::string(EventPrototype.Job) == "EJOB_NONE"; }},
      {"a kind's texts", [] { EventKindPrototype.Texts.AddString("x"); },
       [] { return EventKindPrototype.Texts.Count == 0 && EventKindPrototype.ParamKind == 1; }},
  };
  // The cases share the same global prototypes, so each reset must undo its change before the next
  // case starts. The check is an EXPECT, so one failure does not stop the remaining cases.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Change);
    test.Apply();
    ResetGlobalState();
    EXPECT_TRUE(test.AsConstructed());
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

}  // namespace
