// The scene as the writers see it: already in glTF's right-handed, Y-up
// frame, with node transforms relative to their parents, meshes with
// computed normals, textures as the bytes to write, and animations baked to
// one sample per viewer frame. Built from the registry by CollectScene; the
// glTF and OBJ writers only serialise it.
#pragma once

#include "SceneExport.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Export {

using TJson = nlohmann::ordered_json;
using TMatrix4 = std::array<double, 16>;  // column-major, column vectors (glTF)

struct TModelPrimitive {
  int Material = -1;
  // Three per triangle, into the mesh's vertices; 16 bits, as in the
  // scene's own index lists, which every mesh comes from.
  std::vector<uint16_t> Indices;
};

struct TModelMesh {
  std::string Name;
  std::vector<float> Positions;  // x, y, z per vertex
  std::vector<float> Normals;    // unit length, one per vertex
  std::vector<float> TexCoords;  // u, v per vertex; v = 0 at the top of the picture
  // FloatBounds of Positions, found where they were made (while they are
  // at hand in the cache).
  float PositionLow[3] = {};
  float PositionHigh[3] = {};
  std::vector<TModelPrimitive> Primitives;
};

struct TModelTexture {
  std::string FileName;  // as written beside a .gltf (unique in the export)
  std::string MimeType;  // image/jpeg or image/png
  std::vector<uint8_t> Bytes;
  bool Mipmapped = false;  // the viewer builds a mip-map chain for it
};

struct TModelMaterial {
  std::string Name;
  float BaseColour[4] = {1, 1, 1, 1};
  float Emissive[3] = {};
  int Texture = -1;
  TJson Extras;
};

struct TModelCamera {
  double YFov = 0;
  double Aspect = 0;
  double ZNear = 0;
  double ZFar = 0;
};

struct TModelLight {
  std::string Name;
  bool Spot = false;
  double OuterCone = 0;  // radians from the axis
  double InnerCone = 0;
};

struct TModelNode {
  std::string Name;
  int Parent = -1;
  std::vector<int> Children;
  TMatrix4 Local{};   // relative to the parent
  TMatrix4 World{};
  int Mesh = -1;
  int Camera = -1;
  int Light = -1;
  TJson Extras;
};

// Samples of one node over an animation: one per frame, in step with the
// animation's Times.
struct TModelTrack {
  int Node = -1;
  std::vector<float> Translations;  // x, y, z per frame
  std::vector<float> Rotations;     // x, y, z, w per frame
  std::vector<float> Scales;        // x, y, z per frame
};

struct TModelAnimation {
  std::string Name;
  std::vector<float> Times;  // seconds
  std::vector<TModelTrack> Tracks;
  TJson Extras;
};

// A scene object's node, held small (a scene may have millions): its
// name, pose and extras are read from the object when the node is asked for,
// what few nodes have stands in TModel's tables by node.
struct TObjectNode {
  int Parent = -1;
  int Mesh = -1;
};

// What of an object the bake's events may change (its extras show the
// values from before the bake).
struct TObjectState {
  uint32_t Flags = 0;
  int32_t NumFrames = 0;
  int32_t CurFrame = 0;
  int32_t AnimWS = 0;
  int32_t Repeating = 0;
  int32_t AnimatePivot = 0;
  int32_t AnimParams = 0;
};

struct TModel {
  // Nodes 0 .. ObjectNodes.size() - 1 are App's objects in store order;
  // the octrees' nodes follow, held whole in OtherNodes.
  std::vector<TObjectNode> ObjectNodes;
  // Object node i's children: ObjectChildren[ChildStart[i] .. ChildStart[i + 1])
  // that still have i as their Parent (both empty when no object has any).
  std::vector<int> ChildStart;
  std::vector<int> ObjectChildren;
  std::unordered_map<int, int> CameraOfNode;
  std::unordered_map<int, int> LightOfNode;
  // The parent a node was taken from to stand at the top level.
  std::unordered_map<int, int> ChildOfNode;
  std::vector<TModelNode> OtherNodes;
  // The objects' states from before the bake; empty when nothing was baked
  // (the objects themselves hold them).
  std::vector<TObjectState> StatesBeforeBake;
  std::vector<int> Roots;
  std::vector<TModelMesh> Meshes;
  std::vector<TModelMaterial> Materials;
  std::vector<TModelTexture> Textures;
  std::vector<TModelCamera> Cameras;
  std::vector<TModelLight> Lights;
  std::vector<TModelAnimation> Animations;
  TJson SceneExtras;
  // Top-level extensions of the document beyond the writer's own (name to
  // value; null for none), and the names they add to extensionsUsed.
  TJson DocumentExtensions;
  std::vector<std::string> ExtensionsUsed;
  // What the scene's events do that the behaviour graph does not say.
  std::vector<std::string> BehaviourLeftOut;
  std::vector<std::string> Notes;
  int MergedTriangles = 0;  // octree triangles listed more than once, exported once

  size_t NodeCount() const { return ObjectNodes.size() + OtherNodes.size(); }
  // Node i, whole. An object's node is made from App's object: valid while
  // the registry stays as CollectScene left it.
  TModelNode Node(size_t i) const;
};

// The most threads an export keeps busy: the machine is seldom ours alone.
constexpr unsigned kMostExportThreads = 4;

// Calls task(0) to task(count - 1), each once, on up to threads threads
// (this one among them; 1: in order, on this one) and returns when all are
// done. Tasks must not touch what another task writes. The first exception
// a task throws is thrown again here, once every thread is done.
void RunInParallel(size_t count, const std::function<void(size_t)>& task, unsigned threads = kMostExportThreads);

// The least and greatest of each of width components (at most 4) over the
// vectors in values, ordered as double orders them; +inf and -inf for none.
void FloatBounds(const std::vector<float>& values, int width, float* low, float* high);

// The loaded registry (App, SceneEvents) as a model. The registry's
// matrices and frames are restored after the animations were baked.
TModel CollectScene(const TOptions& options);

// glTF's TRS of a local matrix: translation, rotation quaternion (x, y, z,
// w) and scale. A mirrored matrix gets a negative X scale.
void DecomposeMatrix(const TMatrix4& m, float translation[3], float rotation[4], float scale[3]);

// Text made once, front to back, and kept in an unnamed temporary file (the
// system's, gone when the last holder lets it go or the process ends)
// rather than in memory: the JSON of a scene of a million objects is larger
// than the scene.
class TScratchText {
 public:
  TScratchText() = default;
  TScratchText(const TScratchText&) = delete;
  TScratchText& operator=(const TScratchText&) = delete;
  ~TScratchText();
  // False with the system's reason in error when no such file can be had.
  bool Open(std::string& error);
  void Write(const char* text, size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Write(const char* text) { Write(text, std::strlen(text)); }
  // Ends the writing; false with the reason in error when a write failed.
  bool Finish(std::string& error);
  size_t Size() const { return Written; }
  // The finished text as a part of a file (which keeps text alive). A read
  // that fails throws std::runtime_error.
  static TFilePart Part(std::shared_ptr<const TScratchText> text);

 private:
  std::FILE* File = nullptr;
  size_t Written = 0;
  bool Failed = false;
  int Error = 0;
};

// A texture beside the main file: its bytes as the model holds them.
TOutputFile TextureFile(std::shared_ptr<const TModel> model, const TModelTexture& texture);

// The parts of the files keep model alive until they are written.
bool WriteGltf(std::shared_ptr<const TModel> model, bool binary, const std::string& mainName,
               std::vector<TOutputFile>& files, std::string& error);
bool WriteObj(std::shared_ptr<const TModel> model, const std::string& mainName, std::vector<TOutputFile>& files,
              std::string& error);

}  // namespace Export
