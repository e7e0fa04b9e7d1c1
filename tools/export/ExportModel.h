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
#include <functional>
#include <memory>
#include <string>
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

struct TModel {
  std::vector<TModelNode> Nodes;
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

// The parts of the files keep model alive until they are written.
bool WriteGltf(std::shared_ptr<const TModel> model, bool binary, const std::string& mainName,
               std::vector<TOutputFile>& files, std::string& error);
bool WriteObj(const TModel& model, const std::string& mainName, std::vector<TOutputFile>& files, std::string& error);

}  // namespace Export
