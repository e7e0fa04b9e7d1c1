// The export's glTF as tinygltf writes it from a whole tree: how the export
// wrote its files before it wrote them record by record, kept as the layout
// the records must match byte for byte.
#include "GltfTreeWriter.h"

// tinygltf serialises only: it decodes and encodes no pictures (the texture
// bytes are the files as they are) and reads no files of its own.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

namespace Export {
namespace {

constexpr int kFilterLinear = 9729;
constexpr int kFilterLinearMipmapNearest = 9985;

tinygltf::Value ToValue(const TJson& json) {
  switch (json.type()) {
    case TJson::value_t::object: {
      tinygltf::Value::Object object;
      for (const auto& item : json.items()) object[item.key()] = ToValue(item.value());
      return tinygltf::Value(std::move(object));
    }
    case TJson::value_t::array: {
      tinygltf::Value::Array array;
      for (const TJson& item : json) array.push_back(ToValue(item));
      return tinygltf::Value(std::move(array));
    }
    case TJson::value_t::string: return tinygltf::Value(json.get<std::string>());
    case TJson::value_t::boolean: return tinygltf::Value(json.get<bool>());
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned: {
      const int64_t value = json.get<int64_t>();
      if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return tinygltf::Value(static_cast<int>(value));
      return tinygltf::Value(static_cast<double>(value));
    }
    case TJson::value_t::number_float: return tinygltf::Value(json.get<double>());
    default: return tinygltf::Value();
  }
}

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

// size bytes of zeros: the padding that keeps views and chunks at 4-byte
// boundaries.
TFilePart ZeroPart(size_t size) {
  return TFilePart{size, [](size_t, size_t count, uint8_t* out) { std::memset(out, 0, count); }};
}

class TGltfBuilder {
 public:
  TGltfBuilder(std::shared_ptr<const TModel> model, bool binary) : Keep(std::move(model)), Source(*Keep), Binary(binary) {}

  // The model's JSON side; the buffer's bytes are described by Parts, made
  // when the file is written, straight from the model (which the parts keep
  // alive) into the .glb's binary chunk or the .bin. The model's one buffer
  // is left empty (tinygltf would copy the bytes several times over); its
  // length and URI are set in the JSON afterwards.
  tinygltf::Model Build() {
    Out.asset.version = "2.0";
    Out.asset.generator = "zqs export";
    Out.buffers.emplace_back();
    AddImages();
    AddMaterials();
    AddMeshes();
    AddCameras();
    AddLights();
    AddNodes();
    AddAnimations();
    tinygltf::Scene scene;
    scene.nodes = Source.Roots;
    scene.extras = ToValue(Source.SceneExtras);
    Out.scenes.push_back(std::move(scene));
    Out.defaultScene = 0;
    if (BinSize == 0) Out.buffers.clear();
    return std::move(Out);
  }

  std::vector<TFilePart> Parts;  // the buffer's bytes, in order
  size_t BinSize = 0;            // their sum

 private:
  // A buffer view over a part appended at a 4-byte boundary.
  int AddView(TFilePart part, int target) {
    if (BinSize % 4 != 0) {
      const size_t padding = 4 - BinSize % 4;
      Parts.push_back(ZeroPart(padding));
      BinSize += padding;
    }
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = BinSize;
    view.byteLength = part.Size;
    view.target = target;
    BinSize += part.Size;
    Parts.push_back(std::move(part));
    Out.bufferViews.push_back(view);
    return static_cast<int>(Out.bufferViews.size() - 1);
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
  int AddFloats(const std::vector<float>& values, int width, int type, int target, bool bounds,
                const float* low = nullptr, const float* high = nullptr) {
    tinygltf::Accessor accessor;
    accessor.bufferView = AddView(CopyPart(values.data(), values.size() * sizeof(float)), target);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = values.size() / static_cast<size_t>(width);
    accessor.type = type;
    if (bounds && accessor.count > 0) {
      float least[4], greatest[4];
      if (low == nullptr) {
        FloatBounds(values, width, least, greatest);
        low = least;
        high = greatest;
      }
      accessor.minValues.assign(low, low + width);
      accessor.maxValues.assign(high, high + width);
    }
    Out.accessors.push_back(std::move(accessor));
    return static_cast<int>(Out.accessors.size() - 1);
  }

  // Indices as 16-bit numbers when every vertex has one below 65535 (the
  // highest is primitive restart), else as 32-bit numbers.
  int AddIndices(const std::vector<uint16_t>& indices, size_t vertexCount) {
    tinygltf::Accessor accessor;
    if (vertexCount < 65535) {
      accessor.bufferView = AddView(CopyPart(indices.data(), indices.size() * 2), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
      const uint16_t* narrow = indices.data();
      accessor.bufferView = AddView(TFilePart{indices.size() * 4,
                                              [keep = Keep, narrow](size_t from, size_t count, uint8_t* out) {
                                                // Ranges start at an index and hold whole indices.
                                                const uint16_t* in = narrow + from / 4;
                                                for (size_t i = 0; i < count / 4; ++i) {
                                                  const uint32_t wide = in[i];
                                                  std::memcpy(out + 4 * i, &wide, 4);
                                                }
                                              }},
                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    accessor.count = indices.size();
    accessor.type = TINYGLTF_TYPE_SCALAR;
    Out.accessors.push_back(std::move(accessor));
    return static_cast<int>(Out.accessors.size() - 1);
  }

  void AddImages() {
    int mipmapSampler = -1;
    int plainSampler = -1;
    for (const TModelTexture& texture : Source.Textures) {
      tinygltf::Image image;
      image.name = texture.FileName;
      image.mimeType = texture.MimeType;
      if (Binary) {
        image.bufferView = AddView(CopyPart(texture.Bytes.data(), texture.Bytes.size()), 0);
      } else {
        image.uri = UriOf(texture.FileName);
      }
      Out.images.push_back(std::move(image));
      // The viewer's filters: a mip-map chain for JPEG pictures, one level
      // for BMP pictures; the texture coordinates repeat.
      int& sampler = texture.Mipmapped ? mipmapSampler : plainSampler;
      if (sampler < 0) {
        tinygltf::Sampler made;
        made.magFilter = kFilterLinear;
        made.minFilter = texture.Mipmapped ? kFilterLinearMipmapNearest : kFilterLinear;
        Out.samplers.push_back(made);
        sampler = static_cast<int>(Out.samplers.size() - 1);
      }
      tinygltf::Texture made;
      made.source = static_cast<int>(Out.images.size() - 1);
      made.sampler = sampler;
      Out.textures.push_back(made);
    }
  }

  void AddMaterials() {
    for (const TModelMaterial& material : Source.Materials) {
      tinygltf::Material out;
      out.name = material.Name;
      out.pbrMetallicRoughness.baseColorFactor.assign(material.BaseColour, material.BaseColour + 4);
      // Fixed-function lighting knows no metal: a plain, rough surface.
      out.pbrMetallicRoughness.metallicFactor = 0.0;
      out.pbrMetallicRoughness.roughnessFactor = 1.0;
      if (material.Texture >= 0) out.pbrMetallicRoughness.baseColorTexture.index = material.Texture;
      out.emissiveFactor.assign(material.Emissive, material.Emissive + 3);
      // The viewer draws both faces of every triangle.
      out.doubleSided = true;
      out.alphaMode = "OPAQUE";
      if (!material.Extras.is_null()) out.extras = ToValue(material.Extras);
      Out.materials.push_back(std::move(out));
    }
  }

  void AddMeshes() {
    for (const TModelMesh& mesh : Source.Meshes) {
      tinygltf::Mesh out;
      out.name = mesh.Name;
      const size_t vertexCount = mesh.Positions.size() / 3;
      const int positions = AddFloats(mesh.Positions, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, true,
                                      mesh.PositionLow, mesh.PositionHigh);
      const int normals = AddFloats(mesh.Normals, 3, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      const int texCoords = AddFloats(mesh.TexCoords, 2, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      for (const TModelPrimitive& primitive : mesh.Primitives) {
        tinygltf::Primitive made;
        made.attributes["POSITION"] = positions;
        made.attributes["NORMAL"] = normals;
        made.attributes["TEXCOORD_0"] = texCoords;
        made.indices = AddIndices(primitive.Indices, vertexCount);
        made.material = primitive.Material;
        made.mode = TINYGLTF_MODE_TRIANGLES;
        out.primitives.push_back(std::move(made));
      }
      Out.meshes.push_back(std::move(out));
    }
  }

  void AddCameras() {
    for (const TModelCamera& camera : Source.Cameras) {
      tinygltf::Camera out;
      out.type = "perspective";
      out.perspective.yfov = camera.YFov;
      out.perspective.aspectRatio = camera.Aspect;
      out.perspective.znear = camera.ZNear;
      out.perspective.zfar = camera.ZFar;
      Out.cameras.push_back(out);
    }
  }

  void AddLights() {
    for (const TModelLight& light : Source.Lights) {
      tinygltf::Light out;
      out.name = light.Name;
      // White, at full strength, with no fall-off over distance.
      out.color = {1.0, 1.0, 1.0};
      out.intensity = 1.0;
      out.type = light.Spot ? "spot" : "point";
      if (light.Spot) {
        out.spot.outerConeAngle = light.OuterCone;
        out.spot.innerConeAngle = light.InnerCone;
      }
      Out.lights.push_back(std::move(out));
    }
  }

  void AddNodes() {
    for (size_t i = 0; i < Source.NodeCount(); ++i) {
      const TModelNode node = Source.Node(i);
      tinygltf::Node out;
      out.name = node.Name;
      out.children = node.Children;
      out.mesh = node.Mesh;
      out.camera = node.Camera;
      // Translation, rotation and scale rather than a matrix: animated nodes
      // need them, and every node's matrix is one of them.
      float t[3], r[4], s[3];
      DecomposeMatrix(node.Local, t, r, s);
      if (t[0] != 0 || t[1] != 0 || t[2] != 0) out.translation.assign(t, t + 3);
      if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 1) out.rotation.assign(r, r + 4);
      if (s[0] != 1 || s[1] != 1 || s[2] != 1) out.scale.assign(s, s + 3);
      if (node.Light >= 0) {
        tinygltf::Value::Object reference;
        reference["light"] = tinygltf::Value(node.Light);
        out.extensions["KHR_lights_punctual"] = tinygltf::Value(std::move(reference));
      }
      if (!node.Extras.is_null()) out.extras = ToValue(node.Extras);
      Out.nodes.push_back(std::move(out));
    }
  }

  void AddAnimations() {
    for (const TModelAnimation& animation : Source.Animations) {
      tinygltf::Animation out;
      out.name = animation.Name;
      const int times = AddFloats(animation.Times, 1, TINYGLTF_TYPE_SCALAR, 0, true);
      for (const TModelTrack& track : animation.Tracks) {
        const auto add = [&](const std::vector<float>& values, int width, int type, const char* path) {
          tinygltf::AnimationSampler sampler;
          sampler.input = times;
          sampler.output = AddFloats(values, width, type, 0, false);
          sampler.interpolation = "LINEAR";
          out.samplers.push_back(sampler);
          tinygltf::AnimationChannel channel;
          channel.sampler = static_cast<int>(out.samplers.size() - 1);
          channel.target_node = track.Node;
          channel.target_path = path;
          out.channels.push_back(channel);
        };
        add(track.Translations, 3, TINYGLTF_TYPE_VEC3, "translation");
        add(track.Rotations, 4, TINYGLTF_TYPE_VEC4, "rotation");
        add(track.Scales, 3, TINYGLTF_TYPE_VEC3, "scale");
      }
      if (!animation.Extras.is_null()) out.extras = ToValue(animation.Extras);
      Out.animations.push_back(std::move(out));
    }
  }

  const std::shared_ptr<const TModel> Keep;
  const TModel& Source;
  const bool Binary;
  tinygltf::Model Out;
};

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

bool WriteGltfTree(std::shared_ptr<const TModel> model, bool binary, const std::string& mainName,
               std::vector<TOutputFile>& files, std::string& error) {
  const size_t dot = mainName.rfind('.');
  const std::string stem = dot == std::string::npos ? mainName : mainName.substr(0, dot);
  const std::string binName = stem + ".bin";
  TGltfBuilder builder(model, binary);
  tinygltf::Model gltf = builder.Build();
  // The model's own top-level extensions (the behaviour graph), named
  // after the lights' one, as the export names them.
  if (model->DocumentExtensions.is_object()) {
    if (!model->Lights.empty()) gltf.extensionsUsed.push_back("KHR_lights_punctual");
    for (const auto& item : model->DocumentExtensions.items()) gltf.extensions[item.key()] = ToValue(item.value());
    for (const std::string& name : model->ExtensionsUsed)
      if (std::find(gltf.extensionsUsed.begin(), gltf.extensionsUsed.end(), name) == gltf.extensionsUsed.end())
        gltf.extensionsUsed.push_back(name);
  }
  const size_t binSize = builder.BinSize;

  // tinygltf serialises the JSON (as a .glb's JSON chunk, its buffer left
  // empty); the buffer's length, and for a .gltf its URI, go in afterwards.
  std::ostringstream stream;
  tinygltf::TinyGLTF writer;
  TJson document;
  try {
    if (!writer.WriteGltfSceneToStream(&gltf, stream, false, true)) {
      error = "the glTF file could not be serialised";
      return false;
    }
    const std::string glb = stream.str();
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    document = TJson::parse(glb.substr(20, jsonLength));
  } catch (const std::exception& failure) {
    error = std::string("the glTF file could not be serialised: ") + failure.what();
    return false;
  }
  if (binSize > 0) {
    document["buffers"][0]["byteLength"] = binSize;
    if (!binary) document["buffers"][0]["uri"] = UriOf(binName);
  }

  if (!binary) {
    const std::string text = document.dump(2) + "\n";
    files.push_back(TOutputFile{mainName, std::vector<uint8_t>(text.begin(), text.end()), {}});
    if (binSize > 0) files.push_back(TOutputFile{binName, {}, std::move(builder.Parts)});
    for (const TModelTexture& texture : model->Textures)
      files.push_back(TOutputFile{texture.FileName, texture.Bytes, {}});
    return true;
  }
  // GLB: a 12-byte header, then the JSON chunk padded with spaces and the
  // binary chunk padded with zeros, each to 4 bytes.
  std::string json = document.dump();
  while (json.size() % 4 != 0) json += ' ';
  const size_t binPadded = (binSize + 3) / 4 * 4;
  const size_t total = 12 + 8 + json.size() + (binSize == 0 ? 0 : 8 + binPadded);
  if (total > 0xFFFFFFFFu) {
    error = "the scene is too large for a .glb file (4 GB)";
    return false;
  }
  std::vector<uint8_t> head;
  head.reserve(28 + json.size());
  AppendWord(head, 0x46546C67);  // "glTF"
  AppendWord(head, 2);
  AppendWord(head, static_cast<uint32_t>(total));
  AppendWord(head, static_cast<uint32_t>(json.size()));
  AppendWord(head, 0x4E4F534A);  // "JSON"
  head.insert(head.end(), json.begin(), json.end());
  std::vector<TFilePart> parts = std::move(builder.Parts);
  if (binSize > 0) {
    AppendWord(head, static_cast<uint32_t>(binPadded));
    AppendWord(head, 0x004E4942);  // "BIN"
    if (binPadded > binSize) parts.push_back(ZeroPart(binPadded - binSize));
  }
  files.push_back(TOutputFile{mainName, std::move(head), std::move(parts)});
  return true;
}

}  // namespace Export
