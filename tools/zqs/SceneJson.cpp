/*
 * Turns the loaded scene into JSON with one walk that feeds a sink. WalkSceneJson fixes the order
 * of the top-level members, and the helpers turn an object, material, texture, event or octree
 * into a value for it. TTreeSink gathers those values into one tree, while TStreamSink prints them
 * as they arrive, so its text has to match what dumping the tree would give. SceneJson and
 * WriteSceneJson share the walk, so a member added there reaches both outputs. A sink holds one
 * open list at a time, and the stream needs Finish after the walk to close the object.
 */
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
#include <string>

TJson JsonNumber(float value) {
  // The shortest text of a float is about 15 characters at its longest, as in -1.1754944e-38, so
  // 32 leave room and the error code of to_chars is not looked at. A NaN or an infinity goes
  // through as text too, and the JSON library prints it as null.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, written.ptr, shortest);
  return shortest;
}

TJson JsonFloats(const float* values, int count) {
  // Starting from array() makes a count of zero come out as [] instead of null.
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
    // None leaves the switch for the return below it, which also answers for a value outside the
    // enum.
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
  // Pairs are kept as two-element arrays, not as members of an object, so a repeated key would
  // keep both its values, in the order Extra gives them.
  for (const auto& [key, value] : settings.Extra) extra.push_back(TJson::array({key, value}));
  TJson json{{"metresPerUnit", JsonNumber(settings.MetresPerUnit)},
               {"octreeRange", JsonNumber(settings.OctreeRange)},
               {"farPlane", JsonNumber(settings.FarPlane)},
               {"fieldOfView", JsonNumber(settings.FieldOfView)},
               {"walkSpeed", JsonNumber(settings.WalkSpeed)},
               {"eyeHeight", JsonNumber(settings.EyeHeight)},
               {"navigation", settings.Navigation},
               {"vertexNormals", settings.VertexNormals},
               {"extra", extra}};
  // Without a centre the member is left out, not written as null, so a reader has to test for the
  // key.
  if (const auto& centre = settings.OrbitCentre)
    json["orbitCentre"] = JsonFloats(centre->data(), 3);
  return json;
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

// TJson keeps members in the order they are first set, so moving an assignment in here changes the
// printed report. The full flag adds the vertices and the mesh indices; without it those keys are
// absent and just the counts remain.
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
    // Vertices lie end to end as plain floats, so vertex i starts kVertexFloats * i floats in and
    // becomes one inner list.
    for (int i = 0; i < vertexCount; ++i) vertices.push_back(JsonFloats(data + kVertexFloats * i, kVertexFloats));
    json["vertices"] = vertices;
  }
  TJson meshes = TJson::array();
  for (int i = 0; i < object.Meshes.Count; ++i) {
    const auto& mesh = object.AllMeshes()[i];
    // DataSize is in bytes: at two bytes an index, 12 bytes give 6 indices, which is two
    // triangles.
    const int indexCount = mesh.Indices.DataSize / kIndexBytes;
    TJson meshJson{{"material", mesh.MaterialID}, {"indexCount", indexCount}};
    if (full) {
      TJson indices = TJson::array();
      // Reading the buffer as uint16_t agrees with the count above only while kIndexBytes is the
      // size of that type.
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
    // Children are listed by ID, not nested, so nothing recurses here. An empty slot is skipped,
    // which can make the list shorter than Children.Count.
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
  // The static casts check nothing at run time: an object typed OT_CAMERA has to be a
  // TCameraObject, and one typed OT_LIGHT a TLightObject. Other types get no further members.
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
  // GL answers for the texture that is bound, so the bind comes before the queries, and it stays
  // in place afterwards. Level 0 is the full-size image.
  if (haveContext && texture.GLName != 0) {
    glBindTexture(GL_TEXTURE_2D, texture.GLName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  }
  // Loaded is derived from the size: 256 by 128 gives true, 0 by 0 false. Without a context the
  // zeros stay, so false then says nothing about the texture itself.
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
  // The node is itself a store of index buffers. Three indices make a triangle, so at two bytes an
  // index a buffer of 36 bytes adds 6.
  for (int i = 0; i < node.Count; ++i) counts.Triangles += TStoreView<TMOOMSBuffer>(node)[i].DataSize / (3 * kIndexBytes);
  // A leaf is a node whose child slots are all null. A lone root counts as one node and one leaf;
  // a root with two childless children gives three nodes and two leaves.
  bool leaf = true;
  for (TOctreeNode* child : node.Children) {
    if (child == nullptr) continue;
    leaf = false;
    CountNodes(*child, counts);
  }
  if (leaf) ++counts.Leaves;
}

TJson OctreeJson(TOctree& octree) {
  // Null needs both the root and the vertices to be missing. Vertices without a root still give a
  // record, with zero counts and a zero box.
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

// Builds the whole tree: for callers that want to look things up in it.
class TTreeSink final : public TSceneJsonSink {
 public:
  void Member(const char* key, const TJson& value) override { Tree[key] = value; }
  void BeginList(const char* key, long long) override {
    Tree[key] = TJson::array();
    // The ordered tree holds its members in a vector, so adding another may move them and leave
    // this pointer dangling. No Member call may therefore come before EndList, which clears it.
    List = &Tree[key];
  }
  void Record(const TJson& value) override { List->push_back(value); }
  void EndList() override { List = nullptr; }
  TJson Tree;

 private:
  TJson* List = nullptr;
};

// Writes each member and record as it comes, laid out as the JSON writer
// lays out the whole tree with an indent of two: a record two levels down
// is its own dump with every line after the first moved in by four.
class TStreamSink final : public TSceneJsonSink {
 public:
  explicit TStreamSink(std::ostream& out) : Out(out) {}
  void Member(const char* key, const TJson& value) override {
    Key(key);
    // The value sits one level down, so its later lines move in by two: [1] dumps with its 1
    // indented by two and is written with it indented by four.
    Out << Dump(value, "\n  ");
  }
  void BeginList(const char* key, long long) override {
    Key(key);
    Out << '[';
    // No line break follows the bracket yet: the first record brings its own, so a list that stays
    // empty closes as [] just as the library prints it.
    FirstRecord = true;
  }
  void Record(const TJson& value) override {
    Out << (FirstRecord ? "\n    " : ",\n    ") << Dump(value, "\n    ");
    FirstRecord = false;
  }
  void EndList() override { Out << (FirstRecord ? "]" : "\n  ]"); }
  void Finish() { Out << (FirstMember ? "{}\n" : "\n}\n"); }

 private:
  void Key(const char* key) {
    // The key is written unescaped, so it has to be plain text without quotes or backslashes. The
    // first key also opens the object.
    Out << (FirstMember ? "{\n  \"" : ",\n  \"") << key << "\": ";
    FirstMember = false;
  }
  // Strings in the dump escape their line breaks, so every raw one is the
  // layout's own.
  static std::string Dump(const TJson& value, const char* lineStart) {
    // The replace handler matters because the default one throws on text that is not valid UTF-8.
    const std::string text = value.dump(2, ' ', false, TJson::error_handler_t::replace);
    std::string moved;
    moved.reserve(text.size());
    for (const char c : text) {
      if (c == '\n')
        moved += lineStart;
      else
        moved += c;
    }
    return moved;
  }
  std::ostream& Out;
  bool FirstMember = true;
  bool FirstRecord = true;
};

}  // namespace

void WalkSceneJson(const TSceneJsonOptions& options, const TJson& messages, TSceneJsonSink& sink) {
  sink.Member("scene", App.SceneFile);
  sink.Member("directory", SceneLoader.Directory);
  sink.Member("currentCamera", App.CurrentCamera);
  sink.Member("messages", messages);
  sink.BeginList("objects", App.Objects.Count);
  for (int i = 0; i < App.Objects.Count; ++i) sink.Record(ObjectJson(App.AllObjects()[i], options.Full));
  sink.EndList();
  sink.BeginList("materials", App.Materials.Count);
  for (int i = 0; i < App.Materials.Count; ++i) sink.Record(MaterialJson(App.AllMaterials()[i]));
  sink.EndList();
  sink.BeginList("textures", App.Textures.Count);
  for (int i = 0; i < App.Textures.Count; ++i) sink.Record(TextureJson(App.AllTextures()[i], options.HaveContext));
  sink.EndList();
  sink.BeginList("sceneEvents", SceneEvents.Events.Count);
  for (int i = 0; i < SceneEvents.Events.Count; ++i) sink.Record(EventJson(TStoreView<TEvent>(SceneEvents.Events)[i]));
  sink.EndList();
  sink.Member("octree", OctreeJson(App.Octree));
  sink.Member("settings", SettingsJson(App.Settings));
  // The count is -1 because the number of rejected lists is known only after the scan below. That
  // scan is a second pass over the objects, as the objects list had to be closed first.
  sink.BeginList("notes", -1);
  for (int i = 0; i < App.Objects.Count; ++i) {
    const auto& object = App.AllObjects()[i];
    if (object.NormalsSource == TNormalsSource::Rejected)
      sink.Record(std::string("object ") + object.ID + ": " + kRejectedNormalsNote);
  }
  if (App.Octree.NormalsSource == TNormalsSource::Rejected) sink.Record(std::string("octree: ") + kRejectedNormalsNote);
  // The main octree counts as the first, so ExtraOctrees[0] is reported as octree 2.
  for (size_t i = 0; i < App.ExtraOctrees.size(); ++i)
    if (App.ExtraOctrees[i]->NormalsSource == TNormalsSource::Rejected)
      sink.Record("octree " + std::to_string(i + 2) + ": " + kRejectedNormalsNote);
  sink.EndList();
  // The further octrees only when the scene has some, so that the report of
  // a scene without them stays as it was.
  if (!App.ExtraOctrees.empty()) {
    sink.BeginList("extraOctrees", static_cast<long long>(App.ExtraOctrees.size()));
    for (const std::unique_ptr<TOctree>& octree : App.ExtraOctrees) sink.Record(OctreeJson(*octree));
    sink.EndList();
  }
}

TJson SceneJson(const TSceneJsonOptions& options, const TJson& messages) {
  TTreeSink sink;
  WalkSceneJson(options, messages, sink);
  // A member of a local is not moved implicitly on return; without std::move the whole tree would
  // be copied.
  return std::move(sink.Tree);
}

void WriteSceneJson(const TSceneJsonOptions& options, const TJson& messages, std::ostream& out) {
  TStreamSink sink(out);
  WalkSceneJson(options, messages, sink);
  // Writes the closing brace and the final newline, which the walk itself does not do.
  sink.Finish();
}
