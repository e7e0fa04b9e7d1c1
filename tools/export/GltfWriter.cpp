// The export model as glTF 2.0: one buffer (the .glb's binary chunk, or the
// .bin beside a .gltf), one buffer view per accessor, images inside the .glb
// or as files beside the .gltf.
//
// The JSON is written record by record into scratch text (a node at a time:
// a scene of a million objects never stands whole in memory), laid out as
// nlohmann's writer lays out the whole document: keys in sorted order, no
// space at all in a .glb, an indent of two in a .gltf. Members that hold
// their defaults are left out, as glTF writers commonly do, and stored
// exports rely on the layout staying as it is.
#include "ExportModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Export {
namespace {

// glTF's numbers for what the export writes.
constexpr int kFilterLinear = 9729;
constexpr int kFilterLinearMipmapNearest = 9985;
constexpr int kWrapRepeat = 10497;
constexpr int kComponentUnsignedShort = 5123;
constexpr int kComponentUnsignedInt = 5125;
constexpr int kComponentFloat = 5126;
constexpr int kTargetArrayBuffer = 34962;
constexpr int kTargetElementArrayBuffer = 34963;
constexpr int kModeTriangles = 4;
// Factors within this of their default are left out as the default.
constexpr double kDefaultTolerance = 1e-12;

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  out.insert(out.end(), bytes, bytes + 4);
}

// The records' own JSON: a sorted object type, so that every record's keys
// come out in the order the layout has.
using TRecord = nlohmann::json;

// A file name as a URI reference: unreserved characters as they are, every
// other byte percent-encoded.
std::string UriOf(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

// size bytes of fill: the padding that keeps views and chunks at 4-byte
// boundaries (zeros in the binary chunk, spaces after the JSON).
TFilePart PaddingPart(size_t size, uint8_t fill) {
  return TFilePart{size, [fill](size_t, size_t count, uint8_t* out) { std::memset(out, fill, count); }};
}

// Extras as glTF carries them: a null is left out (of an object and of a
// list alike), an object or a list with nothing left is null, a whole
// number beyond an int's range is a double. False for a null.
bool ExtrasValue(const TJson& in, TRecord& out) {
  switch (in.type()) {
    case TJson::value_t::object: {
      TRecord object;
      for (const auto& item : in.items()) {
        TRecord value;
        if (ExtrasValue(item.value(), value)) object[item.key()] = std::move(value);
      }
      out = std::move(object);
      return true;
    }
    case TJson::value_t::array: {
      TRecord array;
      for (const TJson& item : in) {
        TRecord value;
        if (ExtrasValue(item, value)) array.push_back(std::move(value));
      }
      out = std::move(array);
      return true;
    }
    case TJson::value_t::string: out = in.get<std::string>(); return true;
    case TJson::value_t::boolean: out = in.get<bool>(); return true;
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned: {
      const int64_t value = in.get<int64_t>();
      if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
        out = static_cast<int>(value);
      } else {
        out = static_cast<double>(value);
      }
      return true;
    }
    case TJson::value_t::number_float: out = in.get<double>(); return true;
    default: return false;
  }
}

void AddExtras(const TJson& extras, TRecord& record) {
  TRecord value;
  if (!extras.is_null() && ExtrasValue(extras, value)) record["extras"] = std::move(value);
}

TRecord Doubles(const float* values, size_t count) {
  TRecord list = TRecord::array();
  for (size_t i = 0; i < count; ++i) list.push_back(static_cast<double>(values[i]));
  return list;
}

bool AllNear(const float* values, size_t count, double to) {
  for (size_t i = 0; i < count; ++i)
    if (!(std::fabs(to - static_cast<double>(values[i])) < kDefaultTolerance)) return false;
  return true;
}

// Writes JSON into text in the layout of nlohmann's dump (indent 2 when
// pretty, else none): containers opened and closed here, whole values
// dumped and moved in to their depth.
class TJsonLayout {
 public:
  TJsonLayout(TScratchText& text, bool pretty) : Text(text), Pretty(pretty) {}

  void BeginObject() { Open('{'); }
  void BeginArray() { Open('['); }
  void End() {
    const TLevel level = Levels.back();
    Levels.pop_back();
    if (!level.Empty && Pretty) NewLine();
    Text.Write(level.Object ? "}" : "]");
  }
  // A member's key: its value follows.
  void Key(const char* key) {
    Separate();
    Text.Write(TRecord(key).dump());
    Text.Write(Pretty ? ": " : ":");
    AfterKey = true;
  }
  void Value(const TRecord& value) {
    Separate();
    const std::string dumped = Pretty ? value.dump(2) : value.dump();
    if (!Pretty || Levels.empty()) {
      Text.Write(dumped);
      return;
    }
    // Strings in the dump escape their line breaks: every raw one is the
    // layout's own.
    const std::string lineStart = "\n" + std::string(2 * Levels.size(), ' ');
    size_t from = 0;
    for (size_t at = dumped.find('\n'); at != std::string::npos; at = dumped.find('\n', from)) {
      Text.Write(dumped.data() + from, at - from);
      Text.Write(lineStart);
      from = at + 1;
    }
    Text.Write(dumped.data() + from, dumped.size() - from);
  }
  void Member(const char* key, const TRecord& value) {
    Key(key);
    Value(value);
  }
  // A list of records, each made when it is written.
  template <typename F>
  void List(const char* key, size_t count, F&& record) {
    Key(key);
    BeginArray();
    for (size_t i = 0; i < count; ++i) Value(record(i));
    End();
  }

 private:
  struct TLevel {
    bool Object = false;
    bool Empty = true;
  };
  void Open(char bracket) {
    Separate();
    const char text[2] = {bracket, '\0'};
    Text.Write(text);
    Levels.push_back(TLevel{bracket == '{', true});
  }
  // What comes before a value or a key: nothing after a key, else a comma
  // (but before the first) and, when pretty, a new line at the depth.
  void Separate() {
    if (AfterKey) {
      AfterKey = false;
      return;
    }
    if (Levels.empty()) return;
    TLevel& level = Levels.back();
    if (!level.Empty) Text.Write(",");
    level.Empty = false;
    if (Pretty) NewLine();
  }
  void NewLine() {
    Text.Write("\n");
    Text.Write(std::string(2 * Levels.size(), ' '));
  }

  TScratchText& Text;
  const bool Pretty;
  std::vector<TLevel> Levels;
  bool AfterKey = false;
};

// The binary side first: every buffer view and accessor with the bytes it
// stands for, in the order the JSON numbers them (images, then each mesh's
// positions, normals, texture coordinates and index lists, then each
// animation's times and its tracks' samples).
class TGltfLayout {
 public:
  TGltfLayout(std::shared_ptr<const TModel> model, bool binary) : Keep(std::move(model)), Source(*Keep) {
    if (binary)
      for (const TModelTexture& texture : Source.Textures)
        ImageViews.push_back(AddView(CopyPart(texture.Bytes.data(), texture.Bytes.size()), 0));
    for (const TModelMesh& mesh : Source.Meshes) {
      const size_t vertexCount = mesh.Positions.size() / 3;
      MeshAccessors.push_back(static_cast<int>(Accessors.size()));
      AddFloats(mesh.Positions, 3, "VEC3", kTargetArrayBuffer, true, mesh.PositionLow, mesh.PositionHigh);
      AddFloats(mesh.Normals, 3, "VEC3", kTargetArrayBuffer, false);
      AddFloats(mesh.TexCoords, 2, "VEC2", kTargetArrayBuffer, false);
      for (const TModelPrimitive& primitive : mesh.Primitives) AddIndices(primitive.Indices, vertexCount);
    }
    for (const TModelAnimation& animation : Source.Animations) {
      AnimationAccessors.push_back(static_cast<int>(Accessors.size()));
      AddFloats(animation.Times, 1, "SCALAR", 0, true);
      for (const TModelTrack& track : animation.Tracks) {
        AddFloats(track.Translations, 3, "VEC3", 0, false);
        AddFloats(track.Rotations, 4, "VEC4", 0, false);
        AddFloats(track.Scales, 3, "VEC3", 0, false);
      }
    }
  }

  struct TView {
    size_t Offset = 0;
    size_t Length = 0;
    int Target = 0;
  };
  struct TAccessor {
    int View = -1;
    int ComponentType = 0;
    size_t Count = 0;
    const char* Type = "";
    int Width = 0;  // of the bounds; 0 for none
    float Low[4] = {};
    float High[4] = {};
  };

  TRecord ViewRecord(size_t i) const {
    const TView& view = Views[i];
    TRecord record{{"buffer", 0}, {"byteLength", view.Length}};
    if (view.Offset > 0) record["byteOffset"] = view.Offset;
    if (view.Target != 0) record["target"] = view.Target;
    return record;
  }
  TRecord AccessorRecord(size_t i) const {
    const TAccessor& accessor = Accessors[i];
    TRecord record{{"bufferView", accessor.View},
                   {"componentType", accessor.ComponentType},
                   {"count", accessor.Count},
                   {"type", accessor.Type}};
    if (accessor.Width > 0) {
      record["min"] = Doubles(accessor.Low, static_cast<size_t>(accessor.Width));
      record["max"] = Doubles(accessor.High, static_cast<size_t>(accessor.Width));
    }
    return record;
  }

  const std::shared_ptr<const TModel> Keep;
  const TModel& Source;
  std::vector<TView> Views;
  std::vector<TAccessor> Accessors;
  std::vector<int> ImageViews;          // a .glb's images
  std::vector<int> MeshAccessors;       // each mesh's first
  std::vector<int> AnimationAccessors;  // each animation's first (its times)
  std::vector<TFilePart> Parts;         // the buffer's bytes, in order
  size_t BinSize = 0;                   // their sum

 private:
  // A buffer view over a part appended at a 4-byte boundary.
  int AddView(TFilePart part, int target) {
    if (BinSize % 4 != 0) {
      const size_t padding = 4 - BinSize % 4;
      Parts.push_back(PaddingPart(padding, 0));
      BinSize += padding;
    }
    Views.push_back(TView{BinSize, part.Size, target});
    BinSize += part.Size;
    Parts.push_back(std::move(part));
    return static_cast<int>(Views.size() - 1);
  }

  // The bytes at bytes, which the model holds, as they are.
  TFilePart CopyPart(const void* bytes, size_t size) const {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    return TFilePart{size, [keep = Keep, begin](size_t from, size_t count, uint8_t* out) {
                       std::memcpy(out, begin + from, count);
                     }};
  }

  // An accessor of float vectors of width components; with bounds it
  // carries min and max (positions and animation times need them): low and
  // high when given, else those of the values.
  void AddFloats(const std::vector<float>& values, int width, const char* type, int target, bool bounds,
                 const float* low = nullptr, const float* high = nullptr) {
    TAccessor accessor;
    accessor.View = AddView(CopyPart(values.data(), values.size() * sizeof(float)), target);
    accessor.ComponentType = kComponentFloat;
    accessor.Count = values.size() / static_cast<size_t>(width);
    accessor.Type = type;
    if (bounds && accessor.Count > 0) {
      accessor.Width = width;
      if (low == nullptr) {
        FloatBounds(values, width, accessor.Low, accessor.High);
      } else {
        std::copy(low, low + width, accessor.Low);
        std::copy(high, high + width, accessor.High);
      }
    }
    Accessors.push_back(accessor);
  }

  // Indices as 16-bit numbers when every vertex has one below 65535 (the
  // highest is primitive restart), else as 32-bit numbers.
  void AddIndices(const std::vector<uint16_t>& indices, size_t vertexCount) {
    TAccessor accessor;
    if (vertexCount < 65535) {
      accessor.View = AddView(CopyPart(indices.data(), indices.size() * 2), kTargetElementArrayBuffer);
      accessor.ComponentType = kComponentUnsignedShort;
    } else {
      const uint16_t* narrow = indices.data();
      accessor.View = AddView(TFilePart{indices.size() * 4,
                                        [keep = Keep, narrow](size_t from, size_t count, uint8_t* out) {
                                          // Ranges start at an index and hold whole indices.
                                          const uint16_t* in = narrow + from / 4;
                                          for (size_t i = 0; i < count / 4; ++i) {
                                            const uint32_t wide = in[i];
                                            std::memcpy(out + 4 * i, &wide, 4);
                                          }
                                        }},
                              kTargetElementArrayBuffer);
      accessor.ComponentType = kComponentUnsignedInt;
    }
    accessor.Count = indices.size();
    accessor.Type = "SCALAR";
    Accessors.push_back(accessor);
  }
};

TRecord ImageRecord(const TGltfLayout& layout, size_t i, bool binary) {
  const TModelTexture& texture = layout.Source.Textures[i];
  TRecord record;
  const std::string uri = binary ? std::string() : UriOf(texture.FileName);
  if (uri.empty()) {
    record["mimeType"] = texture.MimeType;
    record["bufferView"] = binary ? layout.ImageViews[i] : -1;
  } else {
    record["uri"] = uri;
  }
  if (!texture.FileName.empty()) record["name"] = texture.FileName;
  return record;
}

TRecord MaterialRecord(const TModelMaterial& material) {
  TRecord record;
  if (!material.Name.empty()) record["name"] = material.Name;
  // The viewer draws both faces of every triangle.
  record["doubleSided"] = true;
  if (!AllNear(material.Emissive, 3, 0.0)) record["emissiveFactor"] = Doubles(material.Emissive, 3);
  // Fixed-function lighting knows no metal: a plain, rough surface.
  TRecord pbr{{"metallicFactor", 0.0}};
  if (!AllNear(material.BaseColour, 4, 1.0)) pbr["baseColorFactor"] = Doubles(material.BaseColour, 4);
  if (material.Texture >= 0) pbr["baseColorTexture"] = TRecord{{"index", material.Texture}};
  record["pbrMetallicRoughness"] = std::move(pbr);
  AddExtras(material.Extras, record);
  return record;
}

TRecord MeshRecord(const TGltfLayout& layout, size_t i) {
  const TModelMesh& mesh = layout.Source.Meshes[i];
  const int first = layout.MeshAccessors[i];
  TRecord primitives = TRecord::array();
  for (size_t p = 0; p < mesh.Primitives.size(); ++p) {
    TRecord primitive{{"attributes", TRecord{{"POSITION", first}, {"NORMAL", first + 1}, {"TEXCOORD_0", first + 2}}},
                      {"indices", first + 3 + static_cast<int>(p)},
                      {"mode", kModeTriangles}};
    if (mesh.Primitives[p].Material > -1) primitive["material"] = mesh.Primitives[p].Material;
    primitives.push_back(std::move(primitive));
  }
  // (A list left empty is null.)
  TRecord record{{"primitives", primitives.empty() ? TRecord() : std::move(primitives)}};
  if (!mesh.Name.empty()) record["name"] = mesh.Name;
  return record;
}

TRecord CameraRecord(const TModelCamera& camera) {
  TRecord perspective{{"zfar", camera.ZFar}, {"znear", camera.ZNear}};
  if (camera.Aspect > 0) perspective["aspectRatio"] = camera.Aspect;
  if (camera.YFov > 0) perspective["yfov"] = camera.YFov;
  return TRecord{{"type", "perspective"}, {"perspective", std::move(perspective)}};
}

TRecord LightRecord(const TModelLight& light) {
  // White, at full strength, with no fall-off over distance.
  TRecord record{{"color", {1.0, 1.0, 1.0}}, {"intensity", 1.0}, {"type", light.Spot ? "spot" : "point"}};
  if (!light.Name.empty()) record["name"] = light.Name;
  if (light.Spot) record["spot"] = TRecord{{"innerConeAngle", light.InnerCone}, {"outerConeAngle", light.OuterCone}};
  return record;
}

TRecord NodeRecord(const TModelNode& node) {
  TRecord record;
  // Translation, rotation and scale rather than a matrix: animated nodes
  // need them, and every node's matrix is one of them.
  float t[3], r[4], s[3];
  DecomposeMatrix(node.Local, t, r, s);
  if (t[0] != 0 || t[1] != 0 || t[2] != 0) record["translation"] = Doubles(t, 3);
  if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 1) record["rotation"] = Doubles(r, 4);
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) record["scale"] = Doubles(s, 3);
  if (node.Mesh != -1) record["mesh"] = node.Mesh;
  if (node.Camera != -1) record["camera"] = node.Camera;
  AddExtras(node.Extras, record);
  if (node.Light >= 0) record["extensions"] = TRecord{{"KHR_lights_punctual", TRecord{{"light", node.Light}}}};
  if (!node.Name.empty()) record["name"] = node.Name;
  if (!node.Children.empty()) record["children"] = node.Children;
  return record;
}

TRecord AnimationRecord(const TGltfLayout& layout, size_t i) {
  const TModelAnimation& animation = layout.Source.Animations[i];
  const int times = layout.AnimationAccessors[i];
  static const char* const kPaths[] = {"translation", "rotation", "scale"};
  TRecord channels = TRecord::array();
  TRecord samplers = TRecord::array();
  for (size_t t = 0; t < animation.Tracks.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const int sampler = static_cast<int>(samplers.size());
      samplers.push_back(TRecord{{"input", times}, {"interpolation", "LINEAR"}, {"output", times + 1 + 3 * static_cast<int>(t) + k}});
      channels.push_back(TRecord{{"sampler", sampler}, {"target", TRecord{{"node", animation.Tracks[t].Node}, {"path", kPaths[k]}}}});
    }
  }
  TRecord record{{"channels", std::move(channels)}, {"samplers", std::move(samplers)}};
  if (!animation.Name.empty()) record["name"] = animation.Name;
  AddExtras(animation.Extras, record);
  return record;
}

// The whole JSON document into text, its members in sorted order.
void WriteDocument(const TGltfLayout& layout, bool binary, const std::string& binName, const TModel& model,
                   TScratchText& text) {
  TJsonLayout json(text, !binary);
  json.BeginObject();
  if (!layout.Accessors.empty())
    json.List("accessors", layout.Accessors.size(), [&](size_t i) { return layout.AccessorRecord(i); });
  if (!model.Animations.empty()) {
    // An animation without channels is left out, and a list left empty is
    // null.
    size_t withChannels = 0;
    for (const TModelAnimation& animation : model.Animations) withChannels += animation.Tracks.empty() ? 0 : 1;
    if (withChannels == 0) {
      json.Member("animations", nullptr);
    } else {
      json.Key("animations");
      json.BeginArray();
      for (size_t i = 0; i < model.Animations.size(); ++i)
        if (!model.Animations[i].Tracks.empty()) json.Value(AnimationRecord(layout, i));
      json.End();
    }
  }
  json.Member("asset", TRecord{{"generator", "zqs export"}, {"version", "2.0"}});
  if (!layout.Views.empty()) json.List("bufferViews", layout.Views.size(), [&](size_t i) { return layout.ViewRecord(i); });
  if (layout.BinSize > 0) {
    TRecord buffer{{"byteLength", layout.BinSize}};
    if (!binary) buffer["uri"] = UriOf(binName);
    json.Member("buffers", TRecord::array({std::move(buffer)}));
  }
  if (!model.Cameras.empty())
    json.List("cameras", model.Cameras.size(), [&](size_t i) { return CameraRecord(model.Cameras[i]); });
  // The document's extensions (in sorted order, as every object here):
  // KHR_lights_punctual's lights and the model's own (the behaviour graph);
  // extensionsUsed names the lights' first.
  TRecord extensions = TRecord::object();
  std::vector<std::string> extensionsUsed;
  if (!model.Lights.empty()) {
    TRecord lights = TRecord::array();
    for (const TModelLight& light : model.Lights) lights.push_back(LightRecord(light));
    extensions["KHR_lights_punctual"] = TRecord{{"lights", std::move(lights)}};
    extensionsUsed.push_back("KHR_lights_punctual");
  }
  if (model.DocumentExtensions.is_object()) {
    for (const auto& item : model.DocumentExtensions.items()) {
      TRecord value;
      // An extension with nothing left in it is still named.
      if (!ExtrasValue(item.value(), value) || value.is_null()) value = TRecord::object();
      extensions[item.key()] = std::move(value);
    }
    for (const std::string& name : model.ExtensionsUsed)
      if (std::find(extensionsUsed.begin(), extensionsUsed.end(), name) == extensionsUsed.end())
        extensionsUsed.push_back(name);
  }
  if (!extensions.empty()) json.Member("extensions", extensions);
  if (!extensionsUsed.empty()) json.Member("extensionsUsed", extensionsUsed);
  if (!model.Textures.empty())
    json.List("images", model.Textures.size(), [&](size_t i) { return ImageRecord(layout, i, binary); });
  if (!model.Materials.empty())
    json.List("materials", model.Materials.size(), [&](size_t i) { return MaterialRecord(model.Materials[i]); });
  if (!model.Meshes.empty()) json.List("meshes", model.Meshes.size(), [&](size_t i) { return MeshRecord(layout, i); });
  if (model.NodeCount() > 0) json.List("nodes", model.NodeCount(), [&](size_t i) { return NodeRecord(model.Node(i)); });
  // The viewer's filters: a mip-map chain for JPEG pictures, one level for
  // BMP pictures; the texture coordinates repeat. A sampler each, in the
  // order the textures first need them.
  std::vector<bool> samplerMipmapped;
  std::vector<int> samplerOf;
  for (const TModelTexture& texture : model.Textures) {
    auto found = std::find(samplerMipmapped.begin(), samplerMipmapped.end(), texture.Mipmapped);
    if (found == samplerMipmapped.end()) found = samplerMipmapped.insert(samplerMipmapped.end(), texture.Mipmapped);
    samplerOf.push_back(static_cast<int>(found - samplerMipmapped.begin()));
  }
  if (!samplerMipmapped.empty()) {
    json.List("samplers", samplerMipmapped.size(), [&](size_t i) {
      return TRecord{{"magFilter", kFilterLinear},
                     {"minFilter", samplerMipmapped[i] ? kFilterLinearMipmapNearest : kFilterLinear},
                     {"wrapS", kWrapRepeat},
                     {"wrapT", kWrapRepeat}};
    });
  }
  json.Member("scene", 0);
  // The one scene: its roots, which may be every object, one at a time.
  json.Key("scenes");
  json.BeginArray();
  TRecord sceneExtras;
  const bool hasExtras = !model.SceneExtras.is_null() && ExtrasValue(model.SceneExtras, sceneExtras);
  if (!hasExtras && model.Roots.empty()) {
    json.Value(nullptr);  // a scene with nothing in it, as an empty record is written
  } else {
    json.BeginObject();
    if (hasExtras) json.Member("extras", sceneExtras);
    if (!model.Roots.empty()) {
      json.Key("nodes");
      json.BeginArray();
      for (const int root : model.Roots) json.Value(root);
      json.End();
    }
    json.End();
  }
  json.End();
  if (!model.Textures.empty()) {
    json.List("textures", model.Textures.size(), [&](size_t i) {
      return TRecord{{"sampler", samplerOf[i]}, {"source", static_cast<int>(i)}};
    });
  }
  json.End();
  if (!binary) text.Write("\n");
}

}  // namespace

void FloatBounds(const std::vector<float>& values, int width, float* low, float* high) {
  const auto components = static_cast<size_t>(width);
  for (size_t c = 0; c < components; ++c) {
    low[c] = std::numeric_limits<float>::infinity();
    high[c] = -std::numeric_limits<float>::infinity();
  }
  const float* value = values.data();
  for (size_t left = values.size(); left > 0; value += components) {
    const size_t count = std::min(left, components);
    for (size_t c = 0; c < count; ++c) {
      low[c] = std::min(low[c], value[c]);
      high[c] = std::max(high[c], value[c]);
    }
    left -= count;
  }
}

bool WriteGltf(std::shared_ptr<const TModel> model, bool binary, const std::string& mainName,
               std::vector<TOutputFile>& files, std::string& error) {
  const size_t dot = mainName.rfind('.');
  const std::string stem = dot == std::string::npos ? mainName : mainName.substr(0, dot);
  const std::string binName = stem + ".bin";
  TGltfLayout layout(model, binary);
  const auto text = std::make_shared<TScratchText>();
  if (!text->Open(error)) return false;
  try {
    WriteDocument(layout, binary, binName, *model, *text);
  } catch (const std::exception& failure) {
    error = std::string("the glTF file could not be serialised: ") + failure.what();
    return false;
  }
  if (!text->Finish(error)) return false;

  if (!binary) {
    files.push_back(TOutputFile{mainName, {}, {TScratchText::Part(text)}});
    if (layout.BinSize > 0) files.push_back(TOutputFile{binName, {}, std::move(layout.Parts)});
    for (const TModelTexture& texture : model->Textures) files.push_back(TextureFile(model, texture));
    return true;
  }
  // GLB: a 12-byte header, then the JSON chunk padded with spaces and the
  // binary chunk padded with zeros, each to 4 bytes.
  const size_t binSize = layout.BinSize;
  const size_t jsonPadded = (text->Size() + 3) / 4 * 4;
  const size_t binPadded = (binSize + 3) / 4 * 4;
  const size_t total = 12 + 8 + jsonPadded + (binSize == 0 ? 0 : 8 + binPadded);
  if (total > 0xFFFFFFFFu) {
    error = "the scene is too large for a .glb file (4 GB)";
    return false;
  }
  std::vector<uint8_t> head;
  AppendWord(head, 0x46546C67);  // "glTF"
  AppendWord(head, 2);
  AppendWord(head, static_cast<uint32_t>(total));
  AppendWord(head, static_cast<uint32_t>(jsonPadded));
  AppendWord(head, 0x4E4F534A);  // "JSON"
  std::vector<TFilePart> parts{TScratchText::Part(text)};
  if (jsonPadded > text->Size()) parts.push_back(PaddingPart(jsonPadded - text->Size(), ' '));
  if (binSize > 0) {
    auto chunk = std::make_shared<std::vector<uint8_t>>();
    AppendWord(*chunk, static_cast<uint32_t>(binPadded));
    AppendWord(*chunk, 0x004E4942);  // "BIN"
    parts.push_back(TFilePart{chunk->size(), [chunk](size_t from, size_t count, uint8_t* out) {
                                std::memcpy(out, chunk->data() + from, count);
                              }});
    for (TFilePart& part : layout.Parts) parts.push_back(std::move(part));
    if (binPadded > binSize) parts.push_back(PaddingPart(binPadded - binSize, 0));
  }
  files.push_back(TOutputFile{mainName, std::move(head), std::move(parts)});
  return true;
}

}  // namespace Export
