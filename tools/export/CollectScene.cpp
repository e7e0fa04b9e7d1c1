// The registry as an export model: nodes per scene object, meshes of the
// objects and of the octree, materials, textures, cameras, lights, and the
// animations baked by stepping the scene's own keyframe code.
#include "ExportModel.h"
#include "Interactivity.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Pictures/Pictures.h"
#include "Platform/Platform.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Export {
namespace {

// The viewer's projection (gluPerspective at start-up) and its narrow light
// cones (the set-up the load leaves in force; the light key widens them).
constexpr double kFieldOfViewDegrees = 45.0;
constexpr double kNearPlane = 0.1;
constexpr double kFarPlane = 100.0;
constexpr double kNarrowCone = 20.0;
constexpr double kWideNarrowCone = 90.0;  // lights 2 and 3
constexpr int kGLLights = 8;              // lights OpenGL 1.1 guarantees
// glTF's spot has a soft edge between its inner and outer cone; the
// viewer's cone has a hard edge, which the thinnest band approximates.
constexpr double kInnerConeShare = 0.98;
// A track longer than this is not baked (the steps are taken one by one).
constexpr int kMaxBakedFrames = 100000;

constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The viewer's world is left-handed with row vectors; glTF's is right-handed
// with column vectors. Mirroring Z turns one into the other with the picture
// unmirrored: the converted matrix is S·Mᵀ·S with S = diag(1, 1, -1, 1),
// whose column-major elements are the row-major elements of M with those of
// row 2 and of column 2 (but the diagonal one) negated.
TMatrix4 ConvertMatrix(const TMatrix& m) {
  TMatrix4 out{};
  for (int k = 0; k < 16; ++k) {
    const bool row2 = k / 4 == 2;
    const bool column2 = k % 4 == 2;
    out[k] = (row2 != column2) ? -static_cast<double>(m[k]) : static_cast<double>(m[k]);
  }
  return out;
}

glm::dmat4 ToGlm(const TMatrix4& m) { return glm::make_mat4(m.data()); }

TMatrix4 FromGlm(const glm::dmat4& m) {
  TMatrix4 out{};
  std::memcpy(out.data(), glm::value_ptr(m), sizeof(double) * 16);
  return out;
}

// The child's transform relative to its parent: parent⁻¹ · child. A parent
// that cannot be inverted (scaled to nothing) leaves the child's world
// transform in place.
TMatrix4 RelativeTo(const TMatrix4& parentWorld, const TMatrix4& world) {
  const glm::dmat4 parent = ToGlm(parentWorld);
  const double determinant = glm::determinant(parent);
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) return world;
  return FromGlm(glm::inverse(parent) * ToGlm(world));
}

TSceneObject& ObjectAt(int i) { return App.AllObjects()[i]; }

// Texts from a scene file need not be UTF-8; invalid bytes become U+FFFD so
// that every text is valid JSON.
std::string Utf8(const char* text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    const unsigned char c = bytes[i];
    size_t extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    bool valid = i + extra < length;
    for (size_t k = 1; valid && k <= extra; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
    // Overlong forms and surrogates are not valid UTF-8 either.
    if (valid && extra == 2) {
      const unsigned char second = bytes[i + 1];
      if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0)) valid = false;
    }
    if (valid && extra == 3) {
      const unsigned char second = bytes[i + 1];
      if ((c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90)) valid = false;
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text + i, extra + 1);
    i += extra + 1;
  }
  return out;
}

float Clamp01(float value) {
  if (!(value > 0.0f)) return 0.0f;  // also NaN
  return value < 1.0f ? value : 1.0f;
}

TJson FloatList(const float* values, int count) {
  TJson list = TJson::array();
  for (int i = 0; i < count; ++i) list.push_back(std::isfinite(values[i]) ? TJson(values[i]) : TJson(nullptr));
  return list;
}

TJson EventsJson(TMOOMS3& events) {
  TJson list = TJson::array();
  for (int i = 0; i < events.Count; ++i) {
    const auto& event = TStoreView<TEvent>(events)[i];
    list.push_back(TJson{{"label", Utf8(event.Label)},
                         {"trigger", Utf8(event.Trigger)},
                         {"source", Utf8(event.Source)},
                         {"job", Utf8(event.Job)},
                         {"target", Utf8(event.Target)}});
  }
  return list;
}

const char* RepeatModeName(int repeating) {
  switch (repeating) {
    case 0: return "stop";
    case 1: return "pingpong";
    case 2: return "wrap";
    case 3: return "rewind";
    default: return "continue";
  }
}

const char* PlayStateName(int animWS) {
  if (animWS == 1) return "forward";
  if (animWS == 2) return "backward";
  return "stopped";
}

// The last four characters of name are a point and ext (lower case), in any
// letter case: the viewer's own test for a texture's kind.
bool HasExtension(const std::string& name, const char* ext) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  for (int i = 0; i < 3; ++i) {
    char c = name[name.size() - 3 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A file name that is safe beside the main file: no directory part, no
// control characters, and not a name already taken in this export.
std::string UniqueFileName(const std::string& wanted, std::unordered_set<std::string>& taken) {
  std::string clean;
  for (const char c : wanted) clean += (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') ? '_' : c;
  if (clean.empty() || clean == "." || clean == "..") clean = "texture";
  std::string name = clean;
  for (int n = 1; taken.count(name) != 0; ++n) {
    const size_t dot = clean.rfind('.');
    name = dot == std::string::npos || dot == 0 ? clean + "_" + std::to_string(n)
                                                : clean.substr(0, dot) + "_" + std::to_string(n) + clean.substr(dot);
  }
  taken.insert(name);
  return name;
}

// OpenGL 1.1 has no light beyond the eighth: the viewer's picture has none.
bool HasGLLight(const TLightObject& light) { return light.LightNumber >= 0 && light.LightNumber < kGLLights; }
bool HasWideCone(const TLightObject& light) { return light.LightNumber == 2 || light.LightNumber == 3; }

TObjectState StateOf(const TSceneObject& object) {
  return TObjectState{object.Flags,  object.NumFrames,    object.CurFrame,  object.AnimWS,
                      object.Repeating, object.AnimatePivot, object.AnimParams};
}

// The extras of an object's node; state holds what the bake may have
// changed, as it was before.
TJson ObjectExtras(TSceneObject& object, const TObjectState& state) {
  static const char* const kTypeNames[] = {"unknown", "visible", "camera", "light"};
  TJson extras;
  extras["id"] = Utf8(object.ID);
  extras["type"] = object.Type >= 1 && object.Type <= 3 ? kTypeNames[object.Type] : kTypeNames[0];
  if (object.Parent[0] != '\0') extras["parent"] = Utf8(object.Parent);
  if (object.FileName[0] != '\0') extras["fileName"] = Utf8(object.FileName);
  if (state.Flags != 0) extras["flags"] = state.Flags;
  if (std::strcmp(object.ID, CarrierId) == 0) extras["carrier"] = true;
  if (object.Keys.Count > 0 || state.NumFrames != 0 || state.AnimWS != 0) {
    extras["animation"] = TJson{{"numFrames", state.NumFrames},
                                {"curFrame", state.CurFrame},
                                {"play", PlayStateName(state.AnimWS)},
                                {"animWS", state.AnimWS},
                                {"repeat", RepeatModeName(state.Repeating)},
                                {"repeating", state.Repeating},
                                {"animatePivot", state.AnimatePivot},
                                {"animParams", state.AnimParams},
                                {"keys", object.Keys.Count}};
  }
  if (object.Events.Events.Count > 0) extras["events"] = EventsJson(object.Events.Events);
  if (object.Type == OT_CAMERA) {
    extras["projMatrix"] = FloatList(static_cast<TCameraObject&>(object).ProjMatrix.m, 16);
  } else if (object.Type == OT_LIGHT) {
    const auto& light = static_cast<TLightObject&>(object);
    extras["light"] = TJson{{"lightNumber", light.LightNumber},
                            {"falloff", std::isfinite(light.Falloff) ? TJson(light.Falloff) : TJson(nullptr)},
                            {"phi", std::isfinite(light.Phi) ? TJson(light.Phi) : TJson(nullptr)},
                            {"theta", std::isfinite(light.Theta) ? TJson(light.Theta) : TJson(nullptr)}};
    // What the export made of the light (see AddLight).
    if (!HasGLLight(light)) {
      extras["light"]["note"] = "beyond the eight OpenGL lights: not lit";
    } else {
      extras["light"]["cutoff"] = HasWideCone(light) ? kWideNarrowCone : kNarrowCone;
    }
  }
  return extras;
}

// One animation's poses before they are made relative: the world pose of
// each node of the animated subtree (the animated object first), a frame.
struct TBakedAnimation {
  TModelAnimation Animation;
  std::vector<int> Subtree;
  std::vector<std::vector<TMatrix4>> Worlds;
};

// Whether m is a translation, rotation and scale, so that glTF's TRS gives
// it back: recomposed from its parts it is itself, up to rounding.
bool IsTrs(const TMatrix4& m) {
  float t[3], r[4], s[3];
  DecomposeMatrix(m, t, r, s);
  const glm::dquat q(r[3], r[0], r[1], r[2]);
  glm::dmat4 back = glm::mat4_cast(q);
  for (int c = 0; c < 3; ++c) back[c] *= static_cast<double>(s[c]);
  back[3] = glm::dvec4(t[0], t[1], t[2], 1.0);
  double largest = 1.0;
  for (const double value : m) largest = std::max(largest, std::fabs(value));
  for (int k = 0; k < 16; ++k)
    if (std::fabs(glm::value_ptr(back)[k] - m[static_cast<size_t>(k)]) > 1e-4 * largest) return false;
  return true;
}

// The triangles seen so far, by key: open addressing over a power-of-two
// table kept at most half full. Keys are below 2^48 (three 16-bit corners),
// so the all-ones word marks a free slot.
class TTriangleSet {
 public:
  // Room for count keys without growing.
  void Reserve(size_t count) {
    size_t size = 16;
    while (size < count * 2) size *= 2;
    if (size > Slots.size()) Rehash(size);
  }

  // True when key was not in the set yet.
  bool Insert(uint64_t key) {
    if ((Count + 1) * 2 > Slots.size()) Rehash(Slots.empty() ? 1024 : Slots.size() * 2);
    const size_t mask = Slots.size() - 1;
    size_t slot = Hash(key);
    while (Slots[slot] != kFree) {
      if (Slots[slot] == key) return false;
      slot = (slot + 1) & mask;
    }
    Slots[slot] = key;
    ++Count;
    return true;
  }

 private:
  static constexpr uint64_t kFree = ~0ull;
  // The product's top bits: every bit of the key has a say in them.
  size_t Hash(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> Shift); }
  void Rehash(size_t size) {
    std::vector<uint64_t> old = std::move(Slots);
    Slots.assign(size, kFree);
    Shift = 64;
    for (size_t s = size; s > 1; s /= 2) --Shift;
    Count = 0;
    for (const uint64_t key : old)
      if (key != kFree) Insert(key);
  }
  std::vector<uint64_t> Slots;
  int Shift = 64;
  size_t Count = 0;
};

class TCollector {
 public:
  explicit TCollector(const TOptions& options) : Options(options) {}

  TModel Run() {
    CollectMaterials();
    CollectNodes();
    CollectMeshes();
    CollectAnimations();
    FinishTransforms();
    CollectSceneExtras();
    CollectBehaviour();
    return std::move(Model);
  }

 private:
  // ---- Materials and textures

  void CollectMaterials() {
    std::unordered_set<std::string> takenNames;
    for (int i = 0; i < App.Materials.Count; ++i) {
      const auto& material = App.AllMaterials()[i];
      TModelMaterial out;
      out.Name = Utf8(material.ID);
      for (int c = 0; c < 4; ++c) out.BaseColour[c] = Clamp01(material.Diffuse[c]);
      for (int c = 0; c < 3; ++c) out.Emissive[c] = Clamp01(material.Emission[c]);
      out.Texture = TextureFor(material.Texture, takenNames);
      out.Extras = TJson{{"zqs", TJson{{"id", Utf8(material.ID)},
                                       {"texture", Utf8(material.Texture)},
                                       {"diffuse", FloatList(material.Diffuse, 4)},
                                       {"ambient", FloatList(material.Ambient, 4)},
                                       {"specular", FloatList(material.Specular, 4)},
                                       {"emission", FloatList(material.Emission, 4)},
                                       {"shininess", std::isfinite(material.Shininess) ? TJson(material.Shininess)
                                                                                       : TJson(nullptr)}}}};
      MaterialIndex[material.ID] = static_cast<int>(Model.Materials.size());
      Model.Materials.push_back(std::move(out));
    }
  }

  // The model texture for a material's texture ID (made once per texture),
  // or -1 when the material has none the viewer could draw.
  int TextureFor(const char* textureID, std::unordered_set<std::string>& takenNames) {
    if (textureID[0] == '\0') return -1;
    const auto known = TextureIndex.find(textureID);
    if (known != TextureIndex.end()) return known->second;
    int index = -1;
    if (auto* texture = static_cast<TTexture*>(App.Textures.Find(textureID, nullptr))) {
      TModelTexture out;
      if (MakeTexture(*texture, textureID, out)) {
        out.FileName = UniqueFileName(out.FileName, takenNames);
        index = static_cast<int>(Model.Textures.size());
        Model.Textures.push_back(std::move(out));
      }
    } else {
      Note("texture '" + Utf8(textureID) + "' was not loaded: its material is exported without it");
    }
    TextureIndex[textureID] = index;
    return index;
  }

  // JPEG files are kept as they are; BMP pictures become PNG.
  bool MakeTexture(const TTexture& texture, const std::string& id, TModelTexture& out) {
    const std::string name = BaseName(id);
    if (HasExtension(id, "jpg") || HasExtension(id, "gif")) {
      const bool jpeg = texture.File.Size >= 3 && texture.File.Data[0] == 0xFF && texture.File.Data[1] == 0xD8 &&
                        texture.File.Data[2] == 0xFF;
      if (!jpeg) {
        Note("texture '" + Utf8(id.c_str()) + "' is no JPEG picture: its material is exported without it");
        return false;
      }
      out.Bytes.assign(texture.File.Data, texture.File.Data + texture.File.Size);
      out.MimeType = "image/jpeg";
      out.FileName = HasExtension(name, "jpg") ? name : StemOf(name) + ".jpg";
      out.Mipmapped = true;
      return true;
    }
    if (HasExtension(id, "bmp")) {
      // Decoded from the bytes the load kept, as the viewer decoded them.
      Pictures::TPicture picture;
      std::string error;
      if (Pictures::DecodeBmp(texture.File.Data, texture.File.Size, Pictures::TPictureLimits{}, picture, error) !=
          Pictures::TDecodeResult::Ok) {
        Note("texture '" + Utf8(id.c_str()) + "' cannot be read: its material is exported without it");
        return false;
      }
      // The picture's rows run bottom to top; a PNG's top to bottom.
      const size_t rowBytes = static_cast<size_t>(picture.Width) * 3;
      std::vector<uint8_t> rows(picture.Rgb.size());
      for (int y = 0; y < picture.Height; ++y)
        std::memcpy(rows.data() + rowBytes * static_cast<size_t>(y),
                    picture.Rgb.data() + rowBytes * static_cast<size_t>(picture.Height - 1 - y), rowBytes);
      if (!Platform::EncodePng(picture.Width, picture.Height, rows.data(), out.Bytes, error)) {
        Note("texture '" + Utf8(id.c_str()) + "' cannot be converted to PNG (" + error + ")");
        return false;
      }
      out.MimeType = "image/png";
      out.FileName = StemOf(name) + ".png";
      return true;
    }
    return false;
  }

  // The material for an index list's material ID; a list whose ID names no
  // material gets one plain white material (the viewer draws such a list
  // with whatever material state came before it).
  int MaterialFor(const char* materialID) {
    const auto found = MaterialIndex.find(materialID);
    if (found != MaterialIndex.end()) return found->second;
    if (FallbackMaterial < 0) {
      FallbackMaterial = static_cast<int>(Model.Materials.size());
      TModelMaterial plain;
      plain.Name = "(no material)";
      Model.Materials.push_back(plain);
    }
    return FallbackMaterial;
  }

  // ---- Nodes

  void CollectNodes() {
    const int count = App.Objects.Count;
    Model.ObjectNodes.assign(static_cast<size_t>(count), TObjectNode{});
    bool anyChildren = false;
    for (int i = 0; i < count && !anyChildren; ++i) anyChildren = ObjectAt(i).Children.Count > 0;
    if (anyChildren) Model.ChildStart.assign(static_cast<size_t>(count) + 1, 0);
    // The hierarchy of the Children references; a scene file nests child
    // blocks in their parents, so they form a tree. Should an object be
    // listed twice, its first parent keeps it.
    for (int i = 0; i < count; ++i) {
      TSceneObject& object = ObjectAt(i);
      for (int c = 0; c < object.Children.Count; ++c) {
        const int child = NodeOfReference(object.GetChild(c));
        if (child < 0 || child == i) continue;
        TObjectNode& childNode = Model.ObjectNodes[static_cast<size_t>(child)];
        if (childNode.Parent >= 0 || IsAncestor(child, i)) continue;
        childNode.Parent = i;
        Model.ObjectChildren.push_back(child);
      }
      if (anyChildren) Model.ChildStart[static_cast<size_t>(i) + 1] = static_cast<int>(Model.ObjectChildren.size());
    }
    size_t roots = 0;
    for (const TObjectNode& node : Model.ObjectNodes) roots += node.Parent < 0 ? 1 : 0;
    Model.Roots.reserve(roots);
    for (int i = 0; i < count; ++i)
      if (Model.ObjectNodes[static_cast<size_t>(i)].Parent < 0) Model.Roots.push_back(i);
  }

  bool IsAncestor(int candidate, int node) const {
    for (int n = node; n >= 0; n = Model.ObjectNodes[static_cast<size_t>(n)].Parent)
      if (n == candidate) return true;
    return false;
  }

  // The node of an object of the store.
  static int NodeOf(const TSceneObject& object) {
    const int i = object.Index;
    if (i >= 0 && i < App.Objects.Count && &ObjectAt(i) == &object) return i;
    for (int k = 0; k < App.Objects.Count; ++k)
      if (&ObjectAt(k) == &object) return k;
    return -1;
  }

  TModelNode& OtherNode(int node) { return Model.OtherNodes[static_cast<size_t>(node) - Model.ObjectNodes.size()]; }
  bool IsObjectNode(int node) const { return static_cast<size_t>(node) < Model.ObjectNodes.size(); }
  int& ParentOf(int node) {
    return IsObjectNode(node) ? Model.ObjectNodes[static_cast<size_t>(node)].Parent : OtherNode(node).Parent;
  }
  TMatrix4 WorldOf(int node) {
    return IsObjectNode(node) ? ConvertMatrix(ObjectAt(node).Matrix) : OtherNode(node).World;
  }

  // The node of the object a reference names, or -1 when it names none of
  // the store's (it is looked for among them before it is read).
  int NodeOfReference(const TSceneObject* object) {
    if (object == nullptr) return -1;
    if (ObjectsByAddress.empty()) {
      ObjectsByAddress.reserve(static_cast<size_t>(App.Objects.Count));
      for (int i = 0; i < App.Objects.Count; ++i) ObjectsByAddress.push_back(&ObjectAt(i));
      std::sort(ObjectsByAddress.begin(), ObjectsByAddress.end(), std::less<const TSceneObject*>());
    }
    const auto found =
        std::lower_bound(ObjectsByAddress.begin(), ObjectsByAddress.end(), object, std::less<const TSceneObject*>());
    return found != ObjectsByAddress.end() && *found == object ? NodeOf(**found) : -1;
  }

  // ---- Meshes

  // Vertices of a viewer vertex array appended in glTF's frame: z mirrored, and v
  // turned back (the viewer stores 1 - v of the file; glTF's v runs down
  // from the top of the picture, which is the file's v).
  // A value that is not a number (or is infinite) is written as 0: glTF
  // has no such numbers, and the viewer draws nothing sensible with them.
  // Returns how many vertices had one.
  static int AppendVertices(const float* vertices, size_t count, TModelMesh& mesh) {
    const size_t first = mesh.Positions.size() / 3;
    mesh.Positions.resize((first + count) * 3);
    mesh.TexCoords.resize((first + count) * 2);
    float* position = mesh.Positions.data() + first * 3;
    float* texCoord = mesh.TexCoords.data() + first * 2;
    int damaged = 0;
    for (size_t v = 0; v < count; ++v, vertices += 5, position += 3, texCoord += 2) {
      position[0] = vertices[0];
      position[1] = vertices[1];
      position[2] = -vertices[2];
      texCoord[0] = vertices[3];
      texCoord[1] = 1.0f - vertices[4];
      bool finite = true;
      for (float* value : {position, position + 1, position + 2, texCoord, texCoord + 1}) {
        if (std::isfinite(*value)) continue;
        *value = 0;
        finite = false;
      }
      damaged += finite ? 0 : 1;
    }
    return damaged;
  }

  // Normals of a viewer normal array (null: none, false) in glTF's frame, z
  // mirrored as the positions are. The viewer draws only unit ones.
  static bool AppendNormals(const float* normals, size_t count, std::vector<float>& out) {
    if (normals == nullptr) return false;
    out.resize(count * 3);
    for (size_t v = 0; v < count; ++v) {
      out[3 * v] = normals[3 * v];
      out[3 * v + 1] = normals[3 * v + 1];
      out[3 * v + 2] = -normals[3 * v + 2];
    }
    return true;
  }

  void NoteDamagedVertices(const std::string& owner, int damaged) {
    if (damaged > 0)
      Note(owner + ": " + std::to_string(damaged) + " vertices hold values that are no numbers, written as 0");
  }

  // Area-weighted face normals summed per vertex, then made unit length; a
  // vertex of no triangle with an area gets the up direction.
  static void ComputeNormals(TModelMesh& mesh) {
    std::vector<const std::vector<uint16_t>*> lists;
    for (const TModelPrimitive& primitive : mesh.Primitives) lists.push_back(&primitive.Indices);
    ComputeNormals(mesh.Positions, lists, mesh.Normals);
  }

  static void ComputeNormals(const std::vector<float>& positions, const std::vector<const std::vector<uint16_t>*>& lists,
                             std::vector<float>& normals) {
    const size_t vertexCount = positions.size() / 3;
    const float* p = positions.data();
    normals.assign(vertexCount * 3, 0.0f);
    float* sums = normals.data();
    for (const std::vector<uint16_t>* list : lists) {
      const uint16_t* corners = list->data();
      const size_t count = list->size() / 3 * 3;
      for (size_t t = 0; t < count; t += 3) {
        const float* a = p + 3 * static_cast<size_t>(corners[t]);
        const float* b = p + 3 * static_cast<size_t>(corners[t + 1]);
        const float* c = p + 3 * static_cast<size_t>(corners[t + 2]);
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float face[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        if (!std::isfinite(face[0]) || !std::isfinite(face[1]) || !std::isfinite(face[2])) continue;
        for (int k = 0; k < 3; ++k) {
          float* sum = sums + 3 * static_cast<size_t>(corners[t + k]);
          sum[0] += face[0];
          sum[1] += face[1];
          sum[2] += face[2];
        }
      }
    }
    for (size_t i = 0; i < vertexCount; ++i) {
      float* n = sums + 3 * i;
      const double length = std::sqrt(static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                                      static_cast<double>(n[2]) * n[2]);
      if (length > 1e-30 && std::isfinite(length)) {
        for (int a = 0; a < 3; ++a) n[a] = static_cast<float>(n[a] / length);
      } else {
        n[0] = 0;
        n[1] = 1;
        n[2] = 0;
      }
    }
  }

  // One visible object's mesh, made apart from the model (on a thread of
  // its own): the primitives' materials are chosen before, the notes are
  // given after, in object order.
  struct TObjectMeshJob {
    int Object = -1;
    TModelMesh Mesh;
    int Dropped = 0;  // triangles naming vertices the object does not have
    int Damaged = 0;  // vertices with values that are no numbers
  };

  std::vector<TObjectMeshJob> ObjectMeshJobs() {
    std::vector<TObjectMeshJob> jobs;
    for (int i = 0; i < App.Objects.Count; ++i) {
      TSceneObject& object = ObjectAt(i);
      if (object.Type != OT_VISIBLEOBJECT || object.Meshes.Count == 0) continue;
      TObjectMeshJob job;
      job.Object = i;
      job.Mesh.Name = Utf8(object.ID);
      for (int m = 0; m < object.Meshes.Count; ++m) {
        const auto& list = object.AllMeshes()[m];
        job.Mesh.Primitives.push_back(TModelPrimitive{MaterialFor(list.MaterialID), {}});
      }
      jobs.push_back(std::move(job));
    }
    return jobs;
  }

  // Reads only the object (and writes only the job).
  static void MakeObjectMesh(TObjectMeshJob& job) {
    TSceneObject& object = ObjectAt(job.Object);
    const int vertexCount = object.VertexCount();
    const auto* vertices = static_cast<const float*>(object.Vertices.Data);
    TModelMesh& mesh = job.Mesh;
    for (int m = 0; m < object.Meshes.Count; ++m) {
      const auto& list = object.AllMeshes()[m];
      const auto* indices = static_cast<const uint16_t*>(list.Indices.Data);
      // Only whole triangles are drawn; a triangle with a corner beyond
      // the vertex array is left out.
      const int triangles = list.Indices.DataSize / 2 / 3;
      std::vector<uint16_t>& kept = mesh.Primitives[static_cast<size_t>(m)].Indices;
      kept.resize(static_cast<size_t>(triangles) * 3);
      size_t count = 0;
      for (int t = 0; t < triangles; ++t) {
        const uint16_t* corner = indices + 3 * t;
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
          ++job.Dropped;
          continue;
        }
        for (int k = 0; k < 3; ++k) kept[count++] = corner[k];
      }
      kept.resize(count);
    }
    mesh.Primitives.erase(std::remove_if(mesh.Primitives.begin(), mesh.Primitives.end(),
                                         [](const TModelPrimitive& primitive) { return primitive.Indices.empty(); }),
                          mesh.Primitives.end());
    if (mesh.Primitives.empty()) return;
    job.Damaged = AppendVertices(vertices, static_cast<size_t>(vertexCount), mesh);
    FloatBounds(mesh.Positions, 3, mesh.PositionLow, mesh.PositionHigh);
    // The normals the viewer draws with, where it has them; else made here.
    if (!AppendNormals(object.DrawNormals(), static_cast<size_t>(vertexCount), mesh.Normals)) ComputeNormals(mesh);
  }

  void AddObjectMeshes(std::vector<TObjectMeshJob>& jobs) {
    for (TObjectMeshJob& job : jobs) {
      const std::string owner = "object '" + Utf8(ObjectAt(job.Object).ID) + "'";
      if (job.Dropped > 0)
        Note(owner + ": " + std::to_string(job.Dropped) + " triangles name vertices it does not have and are left out");
      if (job.Mesh.Primitives.empty()) continue;
      NoteDamagedVertices(owner, job.Damaged);
      Model.ObjectNodes[static_cast<size_t>(job.Object)].Mesh = static_cast<int>(Model.Meshes.size());
      Model.Meshes.push_back(std::move(job.Mesh));
    }
  }

  // The octree's triangles, one mesh per material: the lists of every leaf
  // merged, each triangle once (the same three corners in the same turning
  // order), the vertices each mesh uses renumbered from 0. Made apart from
  // the model, like an object's mesh.
  struct TOctreeMeshes {
    std::vector<std::string> MaterialIDs;  // one a mesh
    std::vector<TModelMesh> Meshes;
    int Dropped = 0;
    int Damaged = 0;
    int Merged = 0;
  };

  // Reads only the octree (and writes only out); name begins the meshes'
  // names.
  static void MakeOctreeMeshes(const TOctree& octree, const std::string& name, TOctreeMeshes& out) {
    struct TMaterialTriangles {
      std::string MaterialID;
      std::vector<uint16_t> Indices;  // octree vertex numbers
      TTriangleSet Seen;
    };
    std::vector<TMaterialTriangles> groups;
    std::unordered_map<std::string, size_t> groupOf;
    // The leaves' lists in the order of the walk, each with its group; the
    // groups are sized by their triangles before any is merged.
    std::vector<std::pair<size_t, const TMOOMSBuffer*>> lists;
    std::vector<size_t> groupTriangles;
    std::vector<const TOctreeNode*> stack{octree.Root};
    while (!stack.empty()) {
      const TOctreeNode* node = stack.back();
      stack.pop_back();
      for (int l = 0; l < node->Count; ++l) {
        const auto& list = TStoreView<const TMOOMSBuffer>(*node)[l];
        const int triangles = list.DataSize / 2 / 3;
        if (triangles <= 0) continue;
        auto [where, added] = groupOf.emplace(list.ID, groups.size());
        if (added) {
          groups.push_back(TMaterialTriangles{list.ID, {}, {}});
          groupTriangles.push_back(0);
        }
        groupTriangles[where->second] += static_cast<size_t>(triangles);
        lists.emplace_back(where->second, &list);
      }
      // Children pushed last-first, so that the walk visits slot 0 first.
      for (int s = 7; s >= 0; --s)
        if (node->Children[s] != nullptr) stack.push_back(node->Children[s]);
    }
    for (size_t g = 0; g < groups.size(); ++g) {
      groups[g].Indices.reserve(groupTriangles[g] * 3);
      groups[g].Seen.Reserve(groupTriangles[g]);
    }
    const uint32_t vertexCount = static_cast<uint32_t>(octree.VertexCount);
    for (const auto& [g, list] : lists) {
      TMaterialTriangles& group = groups[g];
      const auto* indices = static_cast<const uint16_t*>(list->Data);
      const int triangles = list->DataSize / 2 / 3;
      for (int t = 0; t < triangles; ++t) {
        uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
          ++out.Dropped;
          continue;
        }
        // The rotation that starts at the smallest corner names the
        // triangle whichever corner a list starts it with.
        while (a > b || a > c) {
          const uint32_t first = a;
          a = b;
          b = c;
          c = first;
        }
        const uint64_t key = (static_cast<uint64_t>(a) << 32) | (static_cast<uint64_t>(b) << 16) | c;
        if (!group.Seen.Insert(key)) {
          ++out.Merged;
          continue;
        }
        group.Indices.push_back(static_cast<uint16_t>(a));
        group.Indices.push_back(static_cast<uint16_t>(b));
        group.Indices.push_back(static_cast<uint16_t>(c));
      }
    }

    // Normals over the whole octree, so that a vertex shared by two materials
    // gets one normal.
    TModelMesh all;
    out.Damaged = AppendVertices(octree.Vertices, vertexCount, all);
    std::vector<const std::vector<uint16_t>*> corners;
    for (const TMaterialTriangles& group : groups) corners.push_back(&group.Indices);
    if (!AppendNormals(octree.DrawNormals(), vertexCount, all.Normals)) ComputeNormals(all.Positions, corners, all.Normals);

    std::vector<int32_t> renumbered(vertexCount, -1);
    for (const TMaterialTriangles& group : groups) {
      if (group.Indices.empty()) continue;
      TModelMesh mesh;
      mesh.Name = name + " " + Utf8(group.MaterialID.c_str());
      TModelPrimitive primitive;
      std::vector<uint32_t> used;
      used.reserve(std::min<size_t>(vertexCount, group.Indices.size()));
      primitive.Indices.reserve(group.Indices.size());
      for (const uint16_t v : group.Indices) {
        if (renumbered[v] < 0) {
          renumbered[v] = static_cast<int32_t>(used.size());
          used.push_back(v);
        }
        // Fewer vertices are used than the lists can number.
        primitive.Indices.push_back(static_cast<uint16_t>(renumbered[v]));
      }
      mesh.Positions.resize(used.size() * 3);
      mesh.Normals.resize(used.size() * 3);
      mesh.TexCoords.resize(used.size() * 2);
      for (size_t n = 0; n < used.size(); ++n) {
        const uint32_t v = used[n];
        std::memcpy(&mesh.Positions[n * 3], &all.Positions[v * 3], 3 * sizeof(float));
        std::memcpy(&mesh.Normals[n * 3], &all.Normals[v * 3], 3 * sizeof(float));
        std::memcpy(&mesh.TexCoords[n * 2], &all.TexCoords[v * 2], 2 * sizeof(float));
        renumbered[v] = -1;
      }
      FloatBounds(mesh.Positions, 3, mesh.PositionLow, mesh.PositionHigh);
      mesh.Primitives.push_back(std::move(primitive));
      out.MaterialIDs.push_back(group.MaterialID);
      out.Meshes.push_back(std::move(mesh));
    }
  }

  static bool HasOctree(const TOctree& octree) {
    return octree.Root != nullptr && octree.Vertices != nullptr && octree.VertexCount > 0;
  }

  void AddOctreeMeshes(const TOctree& source, const std::string& name, TOctreeMeshes& octree) {
    Model.MergedTriangles += octree.Merged;
    std::string owner = name;
    owner[0] = 'o';  // "octree", "octree 2", ... as the notes name it
    if (octree.Dropped > 0)
      Note(owner + ": " + std::to_string(octree.Dropped) +
           " triangles name vertices it does not have and are left out");
    NoteDamagedVertices(owner, octree.Damaged);
    const int octreeNode = static_cast<int>(Model.NodeCount());
    TModelNode root;
    root.Name = name;
    root.Local = root.World = FromGlm(glm::dmat4(1.0));
    root.Extras = TJson{{"zqs", TJson{{"type", "octree"}, {"vertexCount", source.VertexCount}}}};
    Model.OtherNodes.push_back(root);
    Model.Roots.push_back(octreeNode);
    for (size_t m = 0; m < octree.Meshes.size(); ++m) {
      TModelMesh& mesh = octree.Meshes[m];
      mesh.Primitives[0].Material = MaterialFor(octree.MaterialIDs[m].c_str());
      TModelNode node;
      node.Name = mesh.Name;
      node.Parent = octreeNode;
      node.Local = node.World = root.World;
      node.Mesh = static_cast<int>(Model.Meshes.size());
      Model.Meshes.push_back(std::move(mesh));
      OtherNode(octreeNode).Children.push_back(static_cast<int>(Model.NodeCount()));
      Model.OtherNodes.push_back(std::move(node));
    }
  }

  // The meshes of the objects and of the octree, each made on a thread of
  // its own (they share nothing but what they read), then added to the
  // model in the order of a walk over the scene.
  // Scenes of fewer vertices make their meshes on one thread.
  static constexpr size_t kParallelVertices = 100000;

  void CollectMeshes() {
    std::vector<TObjectMeshJob> jobs = ObjectMeshJobs();
    // Every octree with geometry, the first one as "Octree", the extra ones
    // "Octree 2", "Octree 3" ... in file order.
    std::vector<std::pair<const TOctree*, std::string>> octrees;
    int number = 1;
    App.ForEachOctree([&](const TOctree& octree) {
      if (HasOctree(octree)) octrees.emplace_back(&octree, number == 1 ? "Octree" : "Octree " + std::to_string(number));
      ++number;
    });
    std::vector<TOctreeMeshes> octreeMeshes(octrees.size());
    // The octrees, with their merging, are the longest jobs: first.
    const size_t first = octrees.size();
    // Threads pay only for large scenes (the demo's meshes are made faster
    // on this thread alone).
    size_t vertices = 0;
    for (const auto& octree : octrees) vertices += static_cast<size_t>(octree.first->VertexCount);
    for (const TObjectMeshJob& job : jobs)
      vertices += static_cast<size_t>(std::max(0, ObjectAt(job.Object).VertexCount()));
    const unsigned threads = vertices >= kParallelVertices ? kMostExportThreads : 1;
    RunInParallel(
        jobs.size() + first,
        [&](size_t task) {
          if (task < first) {
            MakeOctreeMeshes(*octrees[task].first, octrees[task].second, octreeMeshes[task]);
          } else {
            MakeObjectMesh(jobs[task - first]);
          }
        },
        threads);
    AddObjectMeshes(jobs);
    CollectCamerasAndLights();
    for (size_t o = 0; o < octrees.size(); ++o) AddOctreeMeshes(*octrees[o].first, octrees[o].second, octreeMeshes[o]);
  }

  // ---- Cameras and lights

  void CollectCamerasAndLights() {
    StartCamera = App.FindObject(App.CurrentCamera);
    if (StartCamera == nullptr || StartCamera->Type != OT_CAMERA) {
      // As the viewer's camera check does: the last camera in store order.
      StartCamera = nullptr;
      for (int i = 0; i < App.Objects.Count; ++i)
        if (ObjectAt(i).Type == OT_CAMERA) StartCamera = &ObjectAt(i);
    }
    // The start camera is camera 0, the one viewers show first.
    if (StartCamera != nullptr) AddCamera(*StartCamera);
    for (int i = 0; i < App.Objects.Count; ++i) {
      TSceneObject& object = ObjectAt(i);
      if (object.Type == OT_CAMERA && &object != StartCamera) AddCamera(object);
      if (object.Type == OT_LIGHT) AddLight(static_cast<TLightObject&>(object));
    }
  }

  void AddCamera(TSceneObject& object) {
    // The glTF camera looks along its node's -Z with +Y up; the converted
    // matrix sends -Z to the object's converted third axis, the viewer's
    // viewing direction, and +Y to its second.
    TModelCamera camera;
    camera.YFov = Radians(kFieldOfViewDegrees);
    camera.Aspect = Options.Aspect;
    camera.ZNear = kNearPlane;
    camera.ZFar = kFarPlane;
    // A scene with settings is seen through their projection (the viewer's
    // near plane keeps its ratio to the far one).
    if (App.Settings.Present) {
      camera.YFov = Radians(App.Settings.FieldOfView);
      camera.ZFar = App.Settings.FarPlane;
      camera.ZNear = App.Settings.FarPlane / 1000.0;
    }
    Model.CameraOfNode[NodeOf(object)] = static_cast<int>(Model.Cameras.size());
    Model.Cameras.push_back(camera);
  }

  void AddLight(TLightObject& light) {
    // The node's extras say what became of the light (ObjectExtras).
    if (!HasGLLight(light)) return;
    // The spot shines along the node's -Z, the object's third axis.
    TModelLight out;
    out.Name = Utf8(light.ID);
    out.Spot = true;
    out.OuterCone = Radians(HasWideCone(light) ? kWideNarrowCone : kNarrowCone);
    out.InnerCone = out.OuterCone * kInnerConeShare;
    Model.LightOfNode[NodeOf(light)] = static_cast<int>(Model.Lights.size());
    Model.Lights.push_back(out);
  }

  // ---- Animations

  struct TSavedPose {
    TMatrix Matrix;
    int32_t CurFrame;
    TVector3 LastMove;
  };

  // The object and every object below it through Children: what one
  // object's steps move.
  std::vector<int> Subtree(TSceneObject& object) {
    std::vector<int> nodes;
    std::unordered_set<const TSceneObject*> seen;
    std::vector<TSceneObject*> stack{&object};
    while (!stack.empty()) {
      TSceneObject* current = stack.back();
      stack.pop_back();
      if (!seen.insert(current).second) continue;
      const int node = NodeOfReference(current);
      if (node >= 0) nodes.push_back(node);
      for (int c = 0; c < current->Children.Count; ++c)
        if (TSceneObject* child = current->GetChild(c)) stack.push_back(child);
    }
    return nodes;
  }

  void CollectAnimations() {
    // Taken before the first bake, for scenes that have one.
    std::vector<TSavedPose> saved;
    const int fps = Options.FramesPerSecond > 0 ? Options.FramesPerSecond : 25;
    for (int i = 0; i < App.Objects.Count; ++i) {
      TSceneObject& object = ObjectAt(i);
      // With fewer than two keys a step moves nothing.
      if (object.Keys.Count < 2 || object.NumFrames <= 0) continue;
      if (object.NumFrames > kMaxBakedFrames || object.CurFrame > kMaxBakedFrames ||
          object.CurFrame < -kMaxBakedFrames) {
        Note("object '" + Utf8(object.ID) + "': its track of " + std::to_string(object.NumFrames) +
             " frames is too long to bake and is not exported");
        continue;
      }
      if (object.NumFrames + 1 > Options.MaxBakedFrames - BakedFrames) {
        Note("object '" + Utf8(object.ID) + "': its track of " + std::to_string(object.NumFrames) +
             " frames passes the " + std::to_string(Options.MaxBakedFrames) +
             " frames baked for the whole scene and is not exported");
        continue;
      }
      if (saved.empty()) {
        saved.resize(static_cast<size_t>(App.Objects.Count));
        Model.StatesBeforeBake.resize(static_cast<size_t>(App.Objects.Count));
        for (int k = 0; k < App.Objects.Count; ++k) {
          const TSceneObject& kept = ObjectAt(k);
          saved[static_cast<size_t>(k)] = TSavedPose{kept.Matrix, kept.CurFrame, kept.LastMove};
          Model.StatesBeforeBake[static_cast<size_t>(k)] = StateOf(kept);
        }
      }
      BakedFrames += object.NumFrames + 1;
      BakeAnimation(object, fps);
      // Every object back as loaded, for the next track.
      for (int k = 0; k < App.Objects.Count; ++k) {
        TSceneObject& restored = ObjectAt(k);
        const TSavedPose& pose = saved[static_cast<size_t>(k)];
        restored.Matrix = pose.Matrix;
        restored.CurFrame = pose.CurFrame;
        restored.LastMove = pose.LastMove;
      }
    }
  }

  // The forward play of the object's track from frame 0 to NumFrames, one
  // pose a frame, taken by the viewer's own single-frame step. Its children
  // move with it (but do not turn with it): the whole subtree is recorded.
  void BakeAnimation(TSceneObject& object, int fps) {
    Anim_StepInto(object, 0);
    TBakedAnimation baked;
    baked.Subtree = Subtree(object);
    baked.Animation.Name = Utf8(object.ID);
    const int frames = object.NumFrames + 1;
    baked.Worlds.resize(baked.Subtree.size());
    for (int frame = 0; frame < frames; ++frame) {
      if (frame > 0) Anim_Move(object, +1);
      baked.Animation.Times.push_back(static_cast<float>(frame) / static_cast<float>(fps));
      for (size_t n = 0; n < baked.Subtree.size(); ++n)
        baked.Worlds[n].push_back(ConvertMatrix(ObjectAt(baked.Subtree[n]).Matrix));
    }
    baked.Animation.Extras = TJson{{"zqs", TJson{{"object", Utf8(object.ID)},
                                                 {"numFrames", object.NumFrames},
                                                 {"framesPerSecond", fps},
                                                 {"repeat", RepeatModeName(object.Repeating)},
                                                 {"repeating", object.Repeating},
                                                 {"play", PlayStateName(object.AnimWS)}}}};
    Baked.push_back(std::move(baked));
  }

  // The world of node at a frame of a baked animation: its recorded pose
  // when the animation moves it, else its pose as loaded.
  TMatrix4 WorldAt(const TBakedAnimation& baked, int node, size_t frame) {
    for (size_t n = 0; n < baked.Subtree.size(); ++n)
      if (baked.Subtree[n] == node) return baked.Worlds[n][frame];
    return WorldOf(node);
  }

  // Node transforms relative to the parents, at rest and in every baked
  // frame. glTF composes a node's whole transform with its parent's, while
  // the viewer carries children only along; where the relative transform
  // is not a translation, rotation and scale (a parent scaled unevenly
  // while the child is turned against it), the child is placed at the top
  // level instead, its world pose kept and its parent named in the extras.
  // The objects' nodes get their Local when they are made (TModel::Node).
  void FinishTransforms() {
    const auto detach = [&](int node) {
      int& parent = ParentOf(node);
      if (parent < 0) return;
      if (IsObjectNode(node)) {
        // Its parent's list skips it from now on (it no longer names it).
        Model.ChildOfNode[node] = parent;
      } else {
        std::vector<int>& siblings = OtherNode(parent).Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        OtherNode(node).Extras["zqs"]["childOf"] = OtherNode(parent).Name;
      }
      parent = -1;
      Model.Roots.push_back(node);
    };
    for (size_t i = 0; i < Model.NodeCount(); ++i) {
      const int node = static_cast<int>(i);
      const int parent = ParentOf(node);
      if (parent >= 0 && !IsTrs(RelativeTo(WorldOf(parent), WorldOf(node)))) detach(node);
    }
    for (const TBakedAnimation& baked : Baked) {
      for (size_t n = 0; n < baked.Subtree.size(); ++n) {
        const int node = baked.Subtree[n];
        const int parent = ParentOf(node);
        if (parent < 0) continue;
        for (size_t frame = 0; frame < baked.Worlds[n].size(); ++frame) {
          if (IsTrs(RelativeTo(WorldAt(baked, parent, frame), baked.Worlds[n][frame]))) continue;
          detach(node);
          break;
        }
      }
    }
    for (TModelNode& node : Model.OtherNodes)
      node.Local = node.Parent < 0 ? node.World : RelativeTo(WorldOf(node.Parent), node.World);

    for (TBakedAnimation& baked : Baked) {
      for (size_t n = 0; n < baked.Subtree.size(); ++n) {
        const int node = baked.Subtree[n];
        const int parent = ParentOf(node);
        TModelTrack track;
        track.Node = node;
        for (size_t frame = 0; frame < baked.Worlds[n].size(); ++frame) {
          const TMatrix4& world = baked.Worlds[n][frame];
          const TMatrix4 local = parent < 0 ? world : RelativeTo(WorldAt(baked, parent, frame), world);
          float t[3], r[4], s[3];
          DecomposeMatrix(local, t, r, s);
          // Neighbouring samples on the same side of the quaternion sphere,
          // so that interpolation takes the short way.
          if (!track.Rotations.empty()) {
            const float* previous = &track.Rotations[track.Rotations.size() - 4];
            if (previous[0] * r[0] + previous[1] * r[1] + previous[2] * r[2] + previous[3] * r[3] < 0)
              for (float& component : r) component = -component;
          }
          track.Translations.insert(track.Translations.end(), t, t + 3);
          track.Rotations.insert(track.Rotations.end(), r, r + 4);
          track.Scales.insert(track.Scales.end(), s, s + 3);
        }
        // The animated object always has its track; a node it carries only
        // when its transform under its parent changes.
        if (n == 0 || Changes(track)) baked.Animation.Tracks.push_back(std::move(track));
      }
      Model.Animations.push_back(std::move(baked.Animation));
    }
    Baked.clear();
  }

  static bool Changes(const TModelTrack& track) {
    const auto varies = [](const std::vector<float>& samples, size_t width) {
      for (size_t i = width; i < samples.size(); ++i)
        if (std::fabs(samples[i] - samples[i % width]) > 1e-6f) return true;
      return false;
    };
    return varies(track.Translations, 3) || varies(track.Rotations, 4) || varies(track.Scales, 3);
  }

  // ---- Scene

  void CollectSceneExtras() {
    TJson extras;
    extras["startCamera"] = Utf8(App.CurrentCamera);
    if (StartCamera != nullptr) {
      extras["startCameraNode"] = NodeOf(*StartCamera);
      if (std::strcmp(StartCamera->ID, App.CurrentCamera) != 0) {
        extras["startCameraChosen"] = Utf8(StartCamera->ID);
        Note("the scene names no start camera it has: the viewer starts from camera '" +
             Utf8(StartCamera->ID) + "'");
      }
    }
    extras["carrierId"] = std::string(CarrierId);
    if (TSceneObject* carrier = App.FindObject(CarrierId)) extras["carrierNode"] = NodeOf(*carrier);
    extras["framesPerSecond"] = Options.FramesPerSecond;
    // The scene's settings block, for players that walk and draw as the
    // viewer does (a scene without one is played with the viewer's fixed
    // values).
    if (App.Settings.Present) {
      const TSceneSettings& settings = App.Settings;
      extras["settings"] = TJson{{"metresPerUnit", settings.MetresPerUnit},
                                 {"octreeRange", settings.OctreeRange},
                                 {"farPlane", settings.FarPlane},
                                 {"fieldOfView", settings.FieldOfView},
                                 {"walkSpeed", settings.WalkSpeed},
                                 {"eyeHeight", settings.EyeHeight},
                                 {"navigation", Utf8(settings.Navigation.c_str())}};
    }
    if (SceneEvents.Events.Count > 0) extras["sceneEvents"] = EventsJson(SceneEvents.Events);
    Model.SceneExtras = TJson{{"zqs", extras}};
  }

  // ---- Behaviour

  // The objects' events, play states and baked animations as the
  // behaviour graph's scene; the graph goes into the model as a document
  // extension.
  void CollectBehaviour() {
    // A scene without events has no graph and leaves nothing out of one.
    bool anyEvents = false;
    for (int i = 0; i < App.Objects.Count && !anyEvents; ++i) anyEvents = ObjectAt(i).Events.Events.Count > 0;
    if (!anyEvents) return;
    // Each baked animation's first track is its object's; the file lists
    // the animations that have tracks, in order.
    std::unordered_map<int, std::pair<int, bool>> animationOfNode;  // its number in the file, closed
    int written = 0;
    for (const TModelAnimation& animation : Model.Animations) {
      if (animation.Tracks.empty()) continue;
      const TModelTrack& track = animation.Tracks.front();
      if (track.Node >= 0 && track.Node < App.Objects.Count)
        animationOfNode[track.Node] = {written, EndsWhereItStarts(track)};
      ++written;
    }
    // Only the objects the graph can speak of, in store order: those with
    // events, those an event names, the animated ones and the carrier (a
    // scene of a million plain objects costs the graph nothing).
    std::unordered_set<std::string> named;
    for (int i = 0; i < App.Objects.Count; ++i) {
      TSceneObject& object = ObjectAt(i);
      for (int e = 0; e < object.Events.Events.Count; ++e)
        named.insert(Utf8(TStoreView<TEvent>(object.Events.Events)[e].Target));
    }
    TBehaviourScene scene;
    scene.FramesPerSecond = Options.FramesPerSecond > 0 ? Options.FramesPerSecond : 25;
    for (size_t n = 0; n < Model.NodeCount(); ++n) scene.NodeParents.push_back(ParentOf(static_cast<int>(n)));
    const TSceneObject* carrier = App.FindObject(CarrierId);
    for (int i = 0; i < App.Objects.Count; ++i) {
      TSceneObject& object = ObjectAt(i);
      const auto animation = animationOfNode.find(i);
      std::string id = Utf8(object.ID);
      if (object.Events.Events.Count == 0 && animation == animationOfNode.end() && &object != carrier &&
          named.count(id) == 0)
        continue;
      const TObjectState state =
          Model.StatesBeforeBake.empty() ? StateOf(object) : Model.StatesBeforeBake[static_cast<size_t>(i)];
      TBehaviourObject out;
      out.Id = std::move(id);
      out.Node = i;  // node i is object i
      out.NumFrames = state.NumFrames;
      out.CurFrame = state.CurFrame;
      out.AnimWS = state.AnimWS;
      out.Repeating = state.Repeating;
      if (animation != animationOfNode.end()) {
        out.Animation = animation->second.first;
        out.ClosedTrack = animation->second.second;
      }
      for (int e = 0; e < object.Events.Events.Count; ++e) {
        const auto& event = TStoreView<TEvent>(object.Events.Events)[e];
        out.Events.push_back(TBehaviourEvent{Utf8(event.Trigger), Utf8(event.Job), Utf8(event.Target)});
      }
      if (&object == carrier) scene.Carrier = static_cast<int>(scene.Objects.size());
      scene.Objects.push_back(std::move(out));
    }
    TInteractivity made = BuildInteractivity(scene);
    if (!made.Graph.is_null()) {
      Model.DocumentExtensions = TJson{{"KHR_interactivity", std::move(made.Graph)}};
      Model.ExtensionsUsed = std::move(made.ExtensionsUsed);
    }
    Model.BehaviourLeftOut = std::move(made.LeftOut);
  }

  static bool EndsWhereItStarts(const TModelTrack& track) {
    const auto same = [](const std::vector<float>& samples, size_t width, bool either_sign) {
      if (samples.size() < width) return true;
      const float* first = samples.data();
      const float* last = samples.data() + samples.size() - width;
      bool equal = true, opposite = either_sign;
      for (size_t c = 0; c < width; ++c) {
        equal = equal && std::fabs(first[c] - last[c]) <= 1e-4f * std::max(1.0f, std::fabs(first[c]));
        opposite = opposite && std::fabs(first[c] + last[c]) <= 1e-4f;
      }
      return equal || opposite;
    };
    // q and -q are the same rotation.
    return same(track.Translations, 3, false) && same(track.Rotations, 4, true) && same(track.Scales, 3, false);
  }

  void Note(const std::string& text) { Model.Notes.push_back(text); }

  const TOptions& Options;
  TModel Model;
  std::unordered_map<std::string, int> MaterialIndex;
  std::unordered_map<std::string, int> TextureIndex;
  std::vector<const TSceneObject*> ObjectsByAddress;  // the store's objects, made on first need
  int FallbackMaterial = -1;
  TSceneObject* StartCamera = nullptr;
  std::vector<TBakedAnimation> Baked;
  int BakedFrames = 0;  // frames baked so far, against Options.MaxBakedFrames
};

}  // namespace

TModelNode TModel::Node(size_t i) const {
  if (i >= ObjectNodes.size()) return OtherNodes[i - ObjectNodes.size()];
  TSceneObject& object = ObjectAt(static_cast<int>(i));
  TModelNode node;
  node.Name = Utf8(object.ID);
  node.Parent = ObjectNodes[i].Parent;
  if (!ChildStart.empty()) {
    for (int k = ChildStart[i]; k < ChildStart[i + 1]; ++k) {
      const int child = ObjectChildren[static_cast<size_t>(k)];
      if (ObjectNodes[static_cast<size_t>(child)].Parent == static_cast<int>(i)) node.Children.push_back(child);
    }
  }
  node.World = ConvertMatrix(object.Matrix);
  node.Local = node.Parent < 0 ? node.World : RelativeTo(ConvertMatrix(ObjectAt(node.Parent).Matrix), node.World);
  node.Mesh = ObjectNodes[i].Mesh;
  const auto camera = CameraOfNode.find(static_cast<int>(i));
  if (camera != CameraOfNode.end()) node.Camera = camera->second;
  const auto light = LightOfNode.find(static_cast<int>(i));
  if (light != LightOfNode.end()) node.Light = light->second;
  node.Extras = TJson{{"zqs", ObjectExtras(object, StatesBeforeBake.empty() ? StateOf(object) : StatesBeforeBake[i])}};
  const auto childOf = ChildOfNode.find(static_cast<int>(i));
  if (childOf != ChildOfNode.end()) node.Extras["zqs"]["childOf"] = Utf8(ObjectAt(childOf->second).ID);
  return node;
}

void DecomposeMatrix(const TMatrix4& matrix, float translation[3], float rotation[4], float scale[3]) {
  // A matrix with values that are no numbers is taken as the identity.
  TMatrix4 m = matrix;
  for (const double value : matrix) {
    if (std::isfinite(value)) continue;
    m = FromGlm(glm::dmat4(1.0));
    break;
  }
  glm::dvec3 axes[3];
  for (int c = 0; c < 3; ++c) axes[c] = glm::dvec3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]);
  double lengths[3];
  for (int c = 0; c < 3; ++c) lengths[c] = glm::length(axes[c]);
  if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0) lengths[0] = -lengths[0];
  for (int c = 0; c < 3; ++c) {
    translation[c] = static_cast<float>(m[12 + c]);
    scale[c] = static_cast<float>(lengths[c]);
  }
  // The rotation of the axes with their lengths taken out; an axis of no
  // length leaves the others to define it, or the identity.
  glm::dmat3 r(1.0);
  bool usable = true;
  for (int c = 0; c < 3; ++c) usable = usable && std::fabs(lengths[c]) > 1e-12 && std::isfinite(lengths[c]);
  if (usable) {
    for (int c = 0; c < 3; ++c) r[c] = axes[c] / lengths[c];
    // Rounding leaves the axes slightly out of square; Gram-Schmidt puts
    // them back so that the quaternion is a rotation's.
    r[0] = glm::normalize(r[0]);
    r[1] = glm::normalize(r[1] - glm::dot(r[1], r[0]) * r[0]);
    r[2] = glm::cross(r[0], r[1]);
  }
  // Shepperd's method on the largest of the four squares.
  const double trace = r[0][0] + r[1][1] + r[2][2];
  double q[4];  // x, y, z, w
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q[3] = 0.25 * s;
    q[0] = (r[1][2] - r[2][1]) / s;
    q[1] = (r[2][0] - r[0][2]) / s;
    q[2] = (r[0][1] - r[1][0]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
    q[3] = (r[1][2] - r[2][1]) / s;
    q[0] = 0.25 * s;
    q[1] = (r[1][0] + r[0][1]) / s;
    q[2] = (r[2][0] + r[0][2]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
    q[3] = (r[2][0] - r[0][2]) / s;
    q[0] = (r[1][0] + r[0][1]) / s;
    q[1] = 0.25 * s;
    q[2] = (r[2][1] + r[1][2]) / s;
  } else {
    const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
    q[3] = (r[0][1] - r[1][0]) / s;
    q[0] = (r[2][0] + r[0][2]) / s;
    q[1] = (r[2][1] + r[1][2]) / s;
    q[2] = 0.25 * s;
  }
  double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(length > 0) || !std::isfinite(length)) {
    q[0] = q[1] = q[2] = 0;
    q[3] = length = 1;
  }
  for (int i = 0; i < 4; ++i) rotation[i] = static_cast<float>(q[i] / length);
}

TModel CollectScene(const TOptions& options) { return TCollector(options).Run(); }

}  // namespace Export
