#include "SceneJson.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Scene.h"
#include "Core/SceneSettings.h"
#include "Core/Stream/VertexLayout.h"
#include "Core/ZQFiles/SceneLoader.h"

#include <GL/gl.h>

#include <charconv>

TJson JsonNumber(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, written.ptr, shortest);
  return shortest;
}

TJson JsonFloats(const float* values, int count) {
  TJson list = TJson::array();
  for (int i = 0; i < count; ++i) list.push_back(JsonNumber(values[i]));
  return list;
}

namespace {

const char* NormalsName(TNormalsSource source) {
  switch (source) {
    case TNormalsSource::File: return "file";
    case TNormalsSource::Computed: return "computed";
    case TNormalsSource::Rejected: return "rejected";
    case TNormalsSource::None: break;
  }
  return "none";
}

// A list whose file normals were asked for but could not be drawn.
const char* kRejectedNormalsNote =
    "normals not all of unit length (a NaN, infinite or zero one among them): drawn without normals";

TJson SettingsJson(const TSceneSettings& settings) {
  if (!settings.Present) return nullptr;
  TJson extra = TJson::array();
  for (const auto& [key, value] : settings.Extra) extra.push_back(TJson::array({key, value}));
  return TJson{{"metresPerUnit", JsonNumber(settings.MetresPerUnit)},
               {"octreeRange", JsonNumber(settings.OctreeRange)},
               {"farPlane", JsonNumber(settings.FarPlane)},
               {"fieldOfView", JsonNumber(settings.FieldOfView)},
               {"walkSpeed", JsonNumber(settings.WalkSpeed)},
               {"eyeHeight", JsonNumber(settings.EyeHeight)},
               {"navigation", settings.Navigation},
               {"vertexNormals", settings.VertexNormals},
               {"extra", extra}};
}

TJson EventJson(const TEvent& event) {
  return TJson{{"label", event.Label},
               {"trigger", event.Trigger},
               {"source", event.Source},
               {"job", event.Job},
               {"target", event.Target}};
}

TJson EventsJson(TMOOMS3& events) {
  TJson list = TJson::array();
  for (int i = 0; i < events.Count; ++i) list.push_back(EventJson(TStoreView<TEvent>(events)[i]));
  return list;
}

TJson ObjectJson(TSceneObject& object, bool full) {
  TJson json;
  json["index"] = object.Index;
  json["id"] = object.ID;
  json["type"] = object.Type;
  json["parent"] = object.Parent;
  json["fileName"] = object.FileName;
  json["matrix"] = JsonFloats(object.Matrix.m, 16);
  const int vertexCount = object.VertexCount();
  json["vertexCount"] = vertexCount;
  json["normals"] = NormalsName(object.NormalsSource);
  if (full) {
    TJson vertices = TJson::array();
    const auto* data = static_cast<const float*>(object.Vertices.Data);
    for (int i = 0; i < vertexCount; ++i) vertices.push_back(JsonFloats(data + kVertexFloats * i, kVertexFloats));
    json["vertices"] = vertices;
  }
  TJson meshes = TJson::array();
  for (int i = 0; i < object.Meshes.Count; ++i) {
    const auto& mesh = object.AllMeshes()[i];
    const int indexCount = mesh.Indices.DataSize / kIndexBytes;
    TJson meshJson{{"material", mesh.MaterialID}, {"indexCount", indexCount}};
    if (full) {
      TJson indices = TJson::array();
      const auto* data = static_cast<const uint16_t*>(mesh.Indices.Data);
      for (int k = 0; k < indexCount; ++k) indices.push_back(data[k]);
      meshJson["indices"] = indices;
    }
    meshes.push_back(meshJson);
  }
  json["meshes"] = meshes;
  TJson children = TJson::array();
  for (int i = 0; i < object.Children.Count; ++i) {
    const TSceneObject* child = object.GetChild(i);
    if (child != nullptr) children.push_back(child->ID);
  }
  json["children"] = children;
  json["numFrames"] = object.NumFrames;
  json["curFrame"] = object.CurFrame;
  json["animWS"] = object.AnimWS;
  json["repeating"] = object.Repeating;
  json["animatePivot"] = object.AnimatePivot;
  json["animParams"] = object.AnimParams;
  json["flags"] = object.Flags;
  TJson keys = TJson::array();
  for (int i = 0; i < object.Keys.Count; ++i) {
    const auto& key = TStoreView<TAnimKey>(object.Keys)[i];
    keys.push_back(TJson{{"frame", key.Frame}, {"delta", JsonFloats(key.Delta.m, 16)}, {"matName", key.MatName}});
  }
  json["keys"] = keys;
  json["events"] = EventsJson(object.Events.Events);
  if (object.Type == OT_CAMERA) {
    json["projMatrix"] = JsonFloats(static_cast<TCameraObject&>(object).ProjMatrix.m, 16);
  } else if (object.Type == OT_LIGHT) {
    const auto& light = static_cast<TLightObject&>(object);
    json["lightNumber"] = light.LightNumber;
    json["falloff"] = JsonNumber(light.Falloff);
    json["phi"] = JsonNumber(light.Phi);
    json["theta"] = JsonNumber(light.Theta);
  }
  return json;
}

TJson MaterialJson(const TMaterial& material) {
  return TJson{{"id", material.ID},
               {"texture", material.Texture},
               {"diffuse", JsonFloats(material.Diffuse, 4)},
               {"ambient", JsonFloats(material.Ambient, 4)},
               {"specular", JsonFloats(material.Specular, 4)},
               {"emission", JsonFloats(material.Emission, 4)},
               {"shininess", JsonNumber(material.Shininess)}};
}

TJson TextureJson(const TTexture& texture, bool haveContext) {
  GLint width = 0, height = 0;
  if (haveContext && texture.GLName != 0) {
    glBindTexture(GL_TEXTURE_2D, texture.GLName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  }
  return TJson{{"id", texture.ID}, {"width", width}, {"height", height}, {"loaded", width > 0 && height > 0}};
}

struct TTreeCounts {
  int Nodes = 0;
  int Leaves = 0;
  int Triangles = 0;
};

// The loader bounds the depth of the tree, so the walk's recursion is bounded.
void CountNodes(TOctreeNode& node, TTreeCounts& counts) {
  ++counts.Nodes;
  for (int i = 0; i < node.Count; ++i) counts.Triangles += TStoreView<TMOOMSBuffer>(node)[i].DataSize / (3 * kIndexBytes);
  bool leaf = true;
  for (TOctreeNode* child : node.Children) {
    if (child == nullptr) continue;
    leaf = false;
    CountNodes(*child, counts);
  }
  if (leaf) ++counts.Leaves;
}

TJson OctreeJson(TOctree& octree) {
  if (octree.Root == nullptr && octree.Vertices == nullptr) return nullptr;
  TTreeCounts counts;
  if (octree.Root != nullptr) CountNodes(*octree.Root, counts);
  static const float kNoBox[3] = {};
  return TJson{{"vertexCount", octree.VertexCount},
               {"nodes", counts.Nodes},
               {"leaves", counts.Leaves},
               {"triangles", counts.Triangles},
               {"normals", NormalsName(octree.NormalsSource)},
               {"boxMin", JsonFloats(octree.Root ? octree.Root->BoxMin : kNoBox, 3)},
               {"boxMax", JsonFloats(octree.Root ? octree.Root->BoxMax : kNoBox, 3)}};
}

}  // namespace

TJson SceneJson(const TSceneJsonOptions& options, const TJson& messages) {
  TJson json;
  json["scene"] = App.SceneFile;
  json["directory"] = SceneLoader.Directory;
  json["currentCamera"] = App.CurrentCamera;
  json["messages"] = messages;
  TJson objects = TJson::array();
  for (int i = 0; i < App.Objects.Count; ++i)
    objects.push_back(ObjectJson(App.AllObjects()[i], options.Full));
  json["objects"] = objects;
  TJson materials = TJson::array();
  for (int i = 0; i < App.Materials.Count; ++i)
    materials.push_back(MaterialJson(App.AllMaterials()[i]));
  json["materials"] = materials;
  TJson textures = TJson::array();
  for (int i = 0; i < App.Textures.Count; ++i)
    textures.push_back(TextureJson(App.AllTextures()[i], options.HaveContext));
  json["textures"] = textures;
  json["sceneEvents"] = EventsJson(SceneEvents.Events);
  json["octree"] = OctreeJson(App.Octree);
  json["settings"] = SettingsJson(App.Settings);
  TJson notes = TJson::array();
  for (int i = 0; i < App.Objects.Count; ++i) {
    const auto& object = App.AllObjects()[i];
    if (object.NormalsSource == TNormalsSource::Rejected)
      notes.push_back(std::string("object ") + object.ID + ": " + kRejectedNormalsNote);
  }
  if (App.Octree.NormalsSource == TNormalsSource::Rejected) notes.push_back(std::string("octree: ") + kRejectedNormalsNote);
  for (size_t i = 0; i < App.ExtraOctrees.size(); ++i)
    if (App.ExtraOctrees[i]->NormalsSource == TNormalsSource::Rejected)
      notes.push_back("octree " + std::to_string(i + 2) + ": " + kRejectedNormalsNote);
  json["notes"] = notes;
  // The further octrees only when the scene has some, so that the report of
  // a scene without them stays as it was.
  if (!App.ExtraOctrees.empty()) {
    TJson extra = TJson::array();
    for (const std::unique_ptr<TOctree>& octree : App.ExtraOctrees) extra.push_back(OctreeJson(*octree));
    json["extraOctrees"] = extra;
  }
  return json;
}
