#include "ModelImport.h"

#include "Core/Scene.h"
#include "Core/SceneSettings.h"
#include "Core/Stream/ZQSFormat.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "ImportProgress.h"
#include "ImportTextures.h"
#include "ImportTracks.h"
#include "SmoothNormals.h"
#include "TextureSearch.h"
#include "ViewCoverage.h"
#include "ViewFocus.h"
#include "MeshBuilder.h"
#include "OctreeBuilder.h"
#include "ViewerFrame.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSceneVersion = 5000;
constexpr size_t kMaxPieceVertices = 65536;  // what a 16-bit index reaches
constexpr int kMaxLights = 8;                // the lights OpenGL 1.1 guarantees
constexpr int kFirstFileId = 100;
constexpr int kMaxNodeDepth = 1000;          // node nesting followed; deeper nodes are dropped            // object numbers on file; loaded IDs are one more
// Models come at their real size, one unit a metre, except those whose box
// diagonal falls short of this: seen whole from the near plane's distance
// they would be a few pixels, so they are scaled to a diagonal of 1 and the
// settings block says how many metres a unit is.
constexpr float kSmallestShown = 0.25f;
// A model camera is the start camera only when the model covers this much
// of its picture at least, and at most.
constexpr double kLeastCovered = 0.01, kMostCovered = 0.95;
// A model too sparse to show whole is framed by ever smaller dense parts,
// the smallest a 512th of its box's longest side wide.
constexpr int kDensePartSteps = 8;
// The animation frames the viewer shows in its first pictures.
constexpr int kOpeningFrames = 3;
// What a model one can stand in measures across at least, in metres: it is
// walked through at eye height; smaller ones are orbited.
constexpr float kRoomSide = 6.0f;
constexpr float kEyeHeight = 1.7f;      // metres
constexpr float kWalkingSpeed = 1.5f;   // metres a second
constexpr float kOrbitSeconds = 4.0f;   // to cross an orbited model
constexpr float kLongestWalk = 30.0f;   // seconds to cross a walked model at most
// The ambient colour of every material is this share of its diffuse one,
// summed over the scene's lights (each light has a white ambient part) and
// the global ambient (0.2): enough that no face turned from every light is
// black, little enough that the lit faces show the shape.
constexpr float kAmbientTotal = 0.3f;
constexpr float kGlobalAmbient = 0.2f;
// An added light stands far enough off for the viewer's narrow 20-degree
// start cone to cover the whole model.
constexpr float kTanNarrowHalfCone = 0.17632698f;  // tan(10 degrees)
constexpr int kAddedLights = 2;
constexpr float kNoColourGrey = 0.6f;

// Meshes without normals get smooth ones, split at kCreaseAngle, and the
// meshes of models that repeat their vertices per face are welded: both by
// our own passes (SmoothNormals.h) after the read, which give what Assimp's
// GenSmoothNormals and JoinIdenticalVertices steps give at a fraction of
// their cost.
const unsigned kReadFlags = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenUVCoords |
                            aiProcess_TransformUVCoords;
constexpr float kCreaseAngle = 80.0f;  // degrees
// Assimp's own check of what it built. Some of its steps write material
// properties that the check then refuses (the UV source of generated
// coordinates): such a model is read again without the check, and the
// conversion checks every index and pointer it follows itself.
const unsigned kValidate = aiProcess_ValidateDataStructure;

bool RefusedByTheCheckOnly(const std::string& why) {
  return why.rfind("Validation failed", 0) == 0 && why.find("no faces") == std::string::npos &&
         why.find("mNumMeshes is 0") == std::string::npos;
}

// True when Assimp's message means that nothing but points and lines was
// left.
bool NoTriangles(const std::string& why) {
  return why.find("No meshes remaining") != std::string::npos || why.find("contains no faces") != std::string::npos ||
         why.find("mNumMeshes is 0") != std::string::npos;
}

// ---- Axes ----------------------------------------------------------------------

aiMatrix4x4 LocalAt(const aiNode& node, const aiNodeAnim* channel, double time);

// Assimp gives right-handed coordinates; the viewer's are left-handed with
// Y up. One swap of two axes (or one negation) turns one into the other;
// which depends on the model's up axis.
struct TAxes {
  char Up = 'y';
  float Scale = 1;  // model units to scene units: unit scale times the chosen factor

  TVector3 Direction(const aiVector3D& v) const {
    return Up == 'z' ? TVector3{v.x, v.z, v.y} : TVector3{v.x, v.y, -v.z};
  }
  TVector3 Point(const aiVector3D& v) const { return Vec3Scale(Direction(v), Scale); }
  // The object matrix (rows are axes) of a node whose world transform is w,
  // for vertices given in the node's space through Point.
  TMatrix Matrix(const aiMatrix4x4& w) const {
    const TVector3 axes[3] = {Direction({w.a1, w.b1, w.c1}), Direction({w.a2, w.b2, w.c2}),
                              Direction({w.a3, w.b3, w.c3})};
    // The axes of the converted frame are the converted columns, taken in
    // the converted order.
    const int order[3] = {0, Up == 'z' ? 2 : 1, Up == 'z' ? 1 : 2};
    const float sign[3] = {1, 1, Up == 'z' ? 1.0f : -1.0f};
    TMatrix m = IdentityMatrix();
    for (int row = 0; row < 3; ++row) {
      const TVector3 axis = Vec3Scale(axes[order[row]], sign[row]);
      m[4 * row] = axis.x, m[4 * row + 1] = axis.y, m[4 * row + 2] = axis.z;
    }
    const TVector3 position = Point({w.a4, w.b4, w.c4});
    m[12] = position.x, m[13] = position.y, m[14] = position.z;
    return m;
  }
};

// ---- Geometry soups ----------------------------------------------------------------

struct TSoup {
  std::vector<TZQSVertex> Vertices;
  std::vector<TBuildTriangle> Triangles;
};

struct TBounds {
  TVector3 Min{1e30f, 1e30f, 1e30f}, Max{-1e30f, -1e30f, -1e30f};
  bool Empty() const { return Min.x > Max.x; }
  // Points that are no finite numbers (models with infinite vertices) are
  // passed over: they would put the camera and the ranges at infinity.
  void Grow(const TVector3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    Min = {std::min(Min.x, p.x), std::min(Min.y, p.y), std::min(Min.z, p.z)};
    Max = {std::max(Max.x, p.x), std::max(Max.y, p.y), std::max(Max.z, p.z)};
  }
  TVector3 Centre() const { return Vec3Scale(Vec3Add(Min, Max), 0.5f); }
  float Diagonal() const { return Empty() ? 0 : Vec3Length(Vec3Sub(Max, Min)); }
};

TVector3 Position(const TZQSVertex& v) { return {v.x, v.y, v.z}; }

// The unit normal n of a surface that transform moves, through its inverse
// transpose (right for shears and uneven scales alike), in the viewer's
// axes. A normal that cannot be made unit length becomes the up direction,
// so that one damaged vertex cannot cost its whole list its shading.
TVector3 PlaceNormal(const aiMatrix3x3& inverseTranspose, const aiVector3D& n, const TAxes& axes) {
  const TVector3 turned = Vec3Normalize(axes.Direction(inverseTranspose * n));
  const float length = Vec3Length(turned);
  return std::isfinite(length) && std::fabs(length - 1) < 1e-3f ? turned : TVector3{0, 1, 0};
}

aiMatrix3x3 NormalMatrix(const aiMatrix4x4& transform) {
  aiMatrix3x3 m(transform);
  const float determinant = m.Determinant();
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-20f) return m;
  return m.Inverse().Transpose();
}

// Appends the triangles of mesh with the scene material index material:
// its vertices (positions, or the mesh's own when null; normals likewise)
// moved by transform into the viewer's axes, its normals through the
// inverse transpose. The axis change is a mirror: positions and normals
// both go through it, so the winding, which the mirror turns, and the
// normals still agree on the outside of a closed mesh.
void AppendMesh(const aiMesh& mesh, int material, const aiMatrix4x4& transform, const TAxes& axes,
                const aiVector3D* positions, const aiVector3D* normals, TSoup& soup) {
  const int32_t first = static_cast<int32_t>(soup.Vertices.size());
  const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
  if (positions == nullptr) positions = mesh.mVertices;
  if (normals == nullptr) normals = mesh.mNormals;
  const aiMatrix3x3 normalMatrix = NormalMatrix(transform);
  const bool mirrored = aiMatrix3x3(transform).Determinant() < 0;
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    const TVector3 p = axes.Point(transform * positions[i]);
    TZQSVertex vertex;
    vertex.x = p.x, vertex.y = p.y, vertex.z = p.z;
    if (uv != nullptr) {
      vertex.u = uv[i].x;
      // Assimp's v grows up the picture; the file's grows down.
      vertex.v = 1.0f - uv[i].y;
    }
    const TVector3 n = normals != nullptr ? PlaceNormal(normalMatrix, normals[i], axes) : TVector3{0, 1, 0};
    vertex.nx = n.x, vertex.ny = n.y, vertex.nz = n.z;
    soup.Vertices.push_back(vertex);
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices < 3 || face.mIndices == nullptr) continue;  // points and lines
    bool valid = true;
    for (unsigned corner = 0; corner < face.mNumIndices; ++corner) valid = valid && face.mIndices[corner] < mesh.mNumVertices;
    if (!valid) continue;
    // Faces are triangles after Assimp's triangulation; a model read without
    // it (see ReadAndConvert) has its polygons split as fans. A transform
    // that mirrors turns the winding: the corners are taken the other way
    // round, so that the front stays outside, where the normals point.
    for (unsigned corner = 2; corner < face.mNumIndices; ++corner) {
      const unsigned second = mirrored ? corner : corner - 1, third = mirrored ? corner - 1 : corner;
      soup.Triangles.push_back({{first + static_cast<int32_t>(face.mIndices[0]),
                                 first + static_cast<int32_t>(face.mIndices[second]),
                                 first + static_cast<int32_t>(face.mIndices[third])},
                                material});
    }
  }
}

// Makes the normals of the vertices and triangles appended to soup from
// first on agree with the triangles' winding, which the viewer's front faces
// and the export follow: when most triangles' corners have normals against
// it (STL files often write their facet normals inverted), every normal of
// the part is turned round. True when they were. In the scene's left-handed
// axes a front face winds clockwise, so the right-handed cross product of
// its edges points in.
bool NormalsFollowWinding(TSoup& soup, size_t firstVertex, size_t firstTriangle) {
  size_t against = 0, counted = 0;
  for (size_t t = firstTriangle; t < soup.Triangles.size(); ++t) {
    const TZQSVertex* corners[3];
    for (int k = 0; k < 3; ++k) corners[k] = &soup.Vertices[soup.Triangles[t].Index[k]];
    const TVector3 a = Position(*corners[0]);
    const TVector3 inward = Cross(Vec3Sub(Position(*corners[1]), a), Vec3Sub(Position(*corners[2]), a));
    TVector3 normal{0, 0, 0};
    for (const TZQSVertex* corner : corners) normal = Vec3Add(normal, TVector3{corner->nx, corner->ny, corner->nz});
    const float side = Dot(normal, inward);
    if (side == 0 || !std::isfinite(side)) continue;
    ++counted;
    if (side > 0) ++against;
  }
  if (against * 2 <= counted) return false;
  for (size_t v = firstVertex; v < soup.Vertices.size(); ++v)
    soup.Vertices[v].nx = -soup.Vertices[v].nx, soup.Vertices[v].ny = -soup.Vertices[v].ny,
    soup.Vertices[v].nz = -soup.Vertices[v].nz;
  return true;
}

// The triangles as a soup of their own, vertices renumbered from 0 in order
// of first use. renumbered has one entry per vertex of soup, all -1, and is
// left so.
TSoup Compact(const TSoup& soup, const std::vector<int>& triangles, std::vector<int32_t>& renumbered) {
  TSoup piece;
  piece.Triangles.reserve(triangles.size());
  for (int t : triangles) {
    TBuildTriangle triangle = soup.Triangles[t];
    for (int32_t& index : triangle.Index) {
      int32_t& slot = renumbered[index];
      if (slot < 0) {
        slot = static_cast<int32_t>(piece.Vertices.size());
        piece.Vertices.push_back(soup.Vertices[index]);
      }
      index = slot;
    }
    piece.Triangles.push_back(triangle);
  }
  for (int t : triangles)
    for (int32_t index : soup.Triangles[t].Index) renumbered[index] = -1;
  return piece;
}

size_t DistinctVertices(const TSoup& soup, const std::vector<int>& triangles, std::vector<int>& stamp, int mark) {
  size_t count = 0;
  for (int t : triangles)
    for (int32_t index : soup.Triangles[t].Index)
      if (stamp[index] != mark) stamp[index] = mark, ++count;
  return count;
}

// Splits the triangles spatially until every piece reaches at most
// kMaxPieceVertices distinct vertices: each split halves a piece at the
// median of its triangle centroids along the longest side of their box.
void SplitPieces(const TSoup& soup, std::vector<int> triangles, std::vector<int>& stamp, int& mark,
                 std::vector<std::vector<int>>& pieces) {
  std::vector<TVector3> centroids(soup.Triangles.size());
  for (int t : triangles) {
    const TBuildTriangle& tri = soup.Triangles[t];
    const TVector3 a = Position(soup.Vertices[tri.Index[0]]), b = Position(soup.Vertices[tri.Index[1]]),
                   c = Position(soup.Vertices[tri.Index[2]]);
    centroids[t] = {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
  }
  // Iterative, so the depth of a hostile model cannot overflow the stack.
  std::vector<std::vector<int>> pending;
  pending.push_back(std::move(triangles));
  while (!pending.empty()) {
    std::vector<int> current = std::move(pending.back());
    pending.pop_back();
    if (DistinctVertices(soup, current, stamp, ++mark) <= kMaxPieceVertices || current.size() < 2) {
      pieces.push_back(std::move(current));
      continue;
    }
    TBounds box;
    for (int t : current) box.Grow(centroids[t]);
    const TVector3 size = Vec3Sub(box.Max, box.Min);
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    auto key = [&](int t) { return axis == 0 ? centroids[t].x : (axis == 1 ? centroids[t].y : centroids[t].z); };
    const auto middle = current.begin() + static_cast<std::ptrdiff_t>(current.size() / 2);
    std::nth_element(current.begin(), middle, current.end(), [&](int a, int b) { return key(a) < key(b); });
    pending.emplace_back(current.begin(), middle);
    pending.emplace_back(middle, current.end());
  }
}

// ---- Materials and textures ----------------------------------------------------------

struct TSceneMaterial {
  std::string Id;
  float Colors[17] = {};
  std::string TextureFile;  // empty: colour only
};

std::string SafeName(const std::string& text, size_t limit, const std::string& fallback) {
  std::string name;
  for (char c : text) {
    if (name.size() >= limit) break;
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == '-' || c == '_' ? c : '_';
  }
  const bool meaningful = std::any_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  return meaningful ? name : fallback;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

class TConverter {
 public:
  TConverter(const aiScene& scene, const std::string& modelDir, const TImportOptions& options, TImportResult& result,
             TImportProgress& progress)
      : Scene(scene), Options(options), Result(result), Summary(result.Summary),
        Progress(progress), Search(modelDir, options.TextureDirs) {}

  bool Run(const std::string& extension, std::string& error);

 private:
  // ---- set-up
  void ChooseAxes(const std::string& extension);
  void MarkAnimated(const aiNode& node, bool parentAnimated, int depth);
  std::unordered_set<const aiNode*> Marked, Gathered;  // the nodes each walk has met
  std::unordered_map<std::string, const aiNode*> NodeByName;
  // The node of that name (the first in the walk's order), or null.
  const aiNode* FindNode(const aiString& name) const {
    const auto found = NodeByName.find(name.C_Str());
    return found != NodeByName.end() ? found->second : nullptr;
  }
  void GatherGeometry(const aiNode& node, const aiMatrix4x4& parentWorld, int depth);
  void ChooseScale();
  // ---- pieces of the scene
  int SceneMaterial(unsigned modelMaterial);
  std::string TextureFor(const aiMaterial& material);
  bool PictureBytes(const std::string& reference, TTexturePicture& picture, std::string& why);
  void BuildStatic();
  void PlaceCamerasAndLights();
  // A node's world transform at the animation's start (its own transform
  // where no channel moves it).
  aiMatrix4x4 WorldAtStart(const aiNode& node);
  // The mesh's vertices, and its normals when it has them, in the model's
  // space, posed by its bones at the animation's start. False, with a note,
  // when a bone names no node of the model: the mesh keeps its bind pose.
  // holder is the node that holds the mesh.
  bool PoseSkin(const aiMesh& mesh, const aiNode& holder, std::vector<aiVector3D>& positions, std::vector<aiVector3D>& normals);
  struct TViewObject;
  TCoverageView ViewFrom(const TViewObject& camera) const;
  // The share the model covers from the camera, the orbiting one turned to
  // centre, in its worst opening frame; above the window's top, some share
  // above it. FindCoverageFrames first.
  double Covered(const TViewObject& camera, const TVector3& centre) const;
  void FindCoverageFrames();
  std::vector<std::vector<TCoverageMesh>> CoverageFrames;  // the distinct opening frames' animated meshes
  // What a camera sees in the viewer's first pictures, one list of meshes a
  // picture: the static geometry and the animated one as it stands then.
  std::vector<std::vector<TCoverageMesh>> OpeningViews() const;
  // Whether the scene is walked (a model one can stand in) or orbited.
  bool Walked() const;
  // The camera as the viewer's navigation starts it: turned to the orbit's
  // centre for orbiting, as it is for walking.
  TMatrix AsTheViewerStarts(const TMatrix& camera, const TVector3& centre) const;
  // A camera that frames the box (the whole model, or a part of it), from
  // the side that from names (its x and z), a little above the box's centre.
  TMatrix AddedCameraMatrix(float fovY, const TVector3& from, const TBounds& framed) const;
  void SampleAnimation();
  void ChooseStartCamera();
  void ChooseSettings();
  void AddLights();
  void FinishMaterials();
  // ---- writing
  void WriteScene();
  // The octree section of one static piece, with the materials it uses.
  TZQSOctree PieceOctree(const TSoup& piece) const;
  void WriteMaterials(TZQSWriter& writer, const TSoup& soup);
  void WriteMeshObject(TZQSWriter& writer, const TSoup& soup, const TMatrix& matrix, const std::string& name);
  void WriteAnimated(TZQSWriter& writer, size_t node, const std::string& parentFileId);

  const aiScene& Scene;
  const TImportOptions& Options;
  TImportResult& Result;
  TImportSummary& Summary;
  TImportProgress& Progress;
  TTextureSearch Search;

  TAxes Axes;
  float UnitScale = 1;
  const aiAnimation* Animation = nullptr;
  std::set<const aiNode*> Animated;  // nodes whose world pose changes with the animation
  std::map<std::string, const aiNodeAnim*> Channels;

  // Static geometry in model units converted to the viewer's axes (scale 1);
  // scaled once the factor is known.
  TSoup Static;
  TBounds ModelBox;  // static and animated geometry at frame 0, scale 1
  TSoup AnimatedAtStart;  // the animated geometry in the model's space at frame 0, to see what a camera shows
  std::vector<TSoup> Opening;  // the animated geometry as sampled at each of the viewer's opening frames
  int TurnedNormals = 0;  // meshes whose normals pointed against their winding
  int PosedMeshes = 0, BindPoseMeshes = 0, MorphedMeshes = 0, TooDeepNodes = 0;
  std::map<const aiNode*, aiMatrix4x4> StartWorlds;
  std::unordered_map<const aiNode*, aiMatrix4x4> LocalStarts;  // each node's own transform at the start
  TSceneSettings Settings;

  struct TAnimatedNode {
    const aiNode* Node = nullptr;
    int Parent = -1;  // index into AnimatedNodes of the written parent, -1 none
    std::vector<size_t> Children;
    TSoup Geometry;   // in the node's space, converted axes, scale 1
    std::vector<TMatrix> Poses;
    std::string FileId;
  };
  std::vector<TAnimatedNode> AnimatedNodes;
  std::map<const aiNode*, size_t> AnimatedIndex;
  int Frames = 0;

  std::vector<TSceneMaterial> Materials;
  std::map<unsigned, int> MaterialOfModel;
  std::map<std::string, std::string> TextureOfReference;  // resolved reference -> file name in the scene
  std::set<std::string> TextureNames;

  struct TViewObject {
    int32_t Type = 0;
    std::string Name;
    TMatrix Matrix = IdentityMatrix();
    float Falloff = 1, Theta = 0, Phi = 0;
    float FovY = 45;  // cameras: vertical field of view, degrees
  };
  std::vector<TViewObject> Cameras;  // the first is the start camera
  std::vector<TViewObject> Lights;
  std::vector<TSoup> StaticPieces;  // [0] goes to the octree
  int NextFileId = kFirstFileId;
};

// ---- Axes, units, scale ----------------------------------------------------------

void TConverter::ChooseAxes(const std::string& extension) {
  char up = 'y';
  // Formats whose files are Z-up by convention and that Assimp hands over
  // unrotated.
  static const std::set<std::string> kZUp = {"stl", "3ds", "blend", "3mf", "amf"};
  if (kZUp.count(extension) != 0) up = 'z';
  if (Scene.mMetaData != nullptr) {
    int32_t axis = -1;
    if (Scene.mMetaData->Get("UpAxis", axis)) up = axis == 2 ? 'z' : 'y';
    double factor = 0;
    float factorFloat = 0;
    // FBX states centimetres per unit.
    if (Scene.mMetaData->Get("UnitScaleFactor", factor) && factor > 0) UnitScale = static_cast<float>(factor / 100.0);
    else if (Scene.mMetaData->Get("UnitScaleFactor", factorFloat) && factorFloat > 0) UnitScale = factorFloat / 100.0f;
  }
  if (Options.Up == 'y' || Options.Up == 'z') up = Options.Up;
  Axes.Up = up;
  Axes.Scale = UnitScale;
  Summary.Up = up;
  Summary.UnitScale = UnitScale;
}

void TConverter::MarkAnimated(const aiNode& node, bool parentAnimated, int depth) {
  // A model's nodes are a tree: a node met again (a shared child, a loop)
  // is passed, so that the walk stays linear whatever the graph.
  if (depth > kMaxNodeDepth || !Marked.insert(&node).second) return;
  // The first node of a name in this order, as Assimp's FindNode would
  // give it, without its unbounded recursion.
  NodeByName.emplace(node.mName.C_Str(), &node);
  const bool animated = parentAnimated || Channels.count(node.mName.C_Str()) != 0;
  if (animated) Animated.insert(&node);
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    if (node.mChildren != nullptr && node.mChildren[i] != nullptr) MarkAnimated(*node.mChildren[i], animated, depth + 1);
}

void TConverter::GatherGeometry(const aiNode& node, const aiMatrix4x4& parentWorld, int depth) {
  if (depth > kMaxNodeDepth) {
    ++TooDeepNodes;
    return;
  }
  if (!Gathered.insert(&node).second) return;  // met before: see MarkAnimated
  const aiMatrix4x4 world = parentWorld * node.mTransformation;
  const bool animated = Animated.count(&node) != 0;
  TAnimatedNode* own = nullptr;
  if (animated) {
    AnimatedIndex[&node] = AnimatedNodes.size();
    AnimatedNodes.emplace_back();
    own = &AnimatedNodes.back();
    own->Node = &node;
  }
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    if (node.mMeshes == nullptr || Scene.mMeshes == nullptr || node.mMeshes[i] >= Scene.mNumMeshes) continue;
    const aiMesh* mesh = Scene.mMeshes[node.mMeshes[i]];
    if (mesh == nullptr || mesh->mNumFaces == 0 || mesh->mFaces == nullptr || mesh->mVertices == nullptr ||
        (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0)
      continue;
    const int material = SceneMaterial(mesh->mMaterialIndex);
    if (mesh->mNumAnimMeshes > 0) ++MorphedMeshes;
    // A skinned mesh is posed by its bones at the animation's start, in the
    // model's space: its node's own transform is then no longer applied.
    std::vector<aiVector3D> posed, posedNormals;
    const bool skinned = mesh->HasBones() && PoseSkin(*mesh, node, posed, posedNormals);
    const aiVector3D* positions = skinned ? posed.data() : nullptr;
    const aiVector3D* normals = skinned && mesh->HasNormals() ? posedNormals.data() : nullptr;
    // The box at frame 0 counts animated geometry too, so that the framing
    // shows everything.
    if (animated) {
      aiMatrix4x4 toNode = WorldAtStart(node);
      toNode.Inverse();
      const aiMatrix4x4 transform = skinned ? toNode : aiMatrix4x4();
      const size_t first = AnimatedAtStart.Vertices.size();
      AppendMesh(*mesh, material, skinned ? aiMatrix4x4() : world, Axes, positions, normals, AnimatedAtStart);
      for (size_t v = first; v < AnimatedAtStart.Vertices.size(); ++v) ModelBox.Grow(Position(AnimatedAtStart.Vertices[v]));
      const size_t firstVertex = own->Geometry.Vertices.size(), firstTriangle = own->Geometry.Triangles.size();
      AppendMesh(*mesh, material, transform, Axes, positions, normals, own->Geometry);
      if (NormalsFollowWinding(own->Geometry, firstVertex, firstTriangle)) ++TurnedNormals;
    } else {
      const size_t first = Static.Vertices.size(), firstTriangle = Static.Triangles.size();
      AppendMesh(*mesh, material, skinned ? aiMatrix4x4() : world, Axes, positions, normals, Static);
      for (size_t v = first; v < Static.Vertices.size(); ++v) ModelBox.Grow(Position(Static.Vertices[v]));
      if (NormalsFollowWinding(Static, first, firstTriangle)) ++TurnedNormals;
    }
  }
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    if (node.mChildren != nullptr && node.mChildren[i] != nullptr) GatherGeometry(*node.mChildren[i], world, depth + 1);
}

aiMatrix4x4 TConverter::WorldAtStart(const aiNode& node) {
  const auto known = StartWorlds.find(&node);
  if (known != StartWorlds.end()) return known->second;
  aiMatrix4x4 world;
  int steps = 0;
  for (const aiNode* up = &node; up != nullptr && ++steps <= kMaxNodeDepth; up = up->mParent) {
    // Each node's own pose at the start is found once: many walks pass the
    // same nodes (a looping parent chain all of them, kMaxNodeDepth times).
    auto local = LocalStarts.find(up);
    if (local == LocalStarts.end()) {
      const auto channel = Channels.find(up->mName.C_Str());
      local = LocalStarts.emplace(up, LocalAt(*up, channel != Channels.end() ? channel->second : nullptr, 0.0)).first;
    }
    world = local->second * world;
  }
  StartWorlds[&node] = world;
  return world;
}

bool TConverter::PoseSkin(const aiMesh& mesh, const aiNode& holder, std::vector<aiVector3D>& positions, std::vector<aiVector3D>& normals) {
  std::vector<aiMatrix4x4> blend(mesh.mNumVertices, aiMatrix4x4() * 0.0f);
  std::vector<float> weights(mesh.mNumVertices, 0.0f);
  for (unsigned b = 0; b < mesh.mNumBones; ++b) {
    const aiBone* bone = mesh.mBones != nullptr ? mesh.mBones[b] : nullptr;
    if (bone == nullptr) continue;
    const aiNode* node = FindNode(bone->mName);
    if (node == nullptr) {
      Summary.Notes.push_back(std::string("skinned mesh ") + mesh.mName.C_Str() + " names bone " + bone->mName.C_Str() +
                              ", which the model does not hold: kept in its bind pose");
      ++BindPoseMeshes;
      return false;
    }
    // The offset matrix takes the mesh's bind space into the bone's; the
    // bone's world pose at the start takes it out again, posed.
    const aiMatrix4x4 pose = WorldAtStart(*node) * bone->mOffsetMatrix;
    for (unsigned w = 0; w < bone->mNumWeights && bone->mWeights != nullptr; ++w) {
      const aiVertexWeight& weight = bone->mWeights[w];
      if (weight.mVertexId >= mesh.mNumVertices || !(weight.mWeight > 0) || !std::isfinite(weight.mWeight)) continue;
      blend[weight.mVertexId] = blend[weight.mVertexId] + pose * weight.mWeight;
      weights[weight.mVertexId] += weight.mWeight;
    }
  }
  // A vertex that no bone moves stays where its node's own transform puts it.
  const aiMatrix4x4 unweighted = WorldAtStart(holder);
  positions.resize(mesh.mNumVertices);
  normals.resize(mesh.HasNormals() ? mesh.mNumVertices : 0);
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    const aiMatrix4x4 m = weights[v] > 1e-6f ? blend[v] * (1.0f / weights[v]) : unweighted;
    positions[v] = m * mesh.mVertices[v];
    if (mesh.HasNormals()) normals[v] = NormalMatrix(m) * mesh.mNormals[v];
  }
  ++PosedMeshes;
  return true;
}

void TConverter::ChooseScale() {
  const float diagonal = ModelBox.Diagonal();
  float factor = 1;
  if (Options.Scale > 0) factor = Options.Scale;
  else if (diagonal > 0 && diagonal < kSmallestShown) factor = 1.0f / diagonal;
  Axes.Scale = UnitScale * factor;
  Summary.Scale = factor;
  Summary.AutoScaled = Options.Scale <= 0 && factor != 1;
  Settings.MetresPerUnit = 1.0f / factor;
  // Cameras and lights were placed at the unit scale: move them with the
  // model (about the origin, as everything else).
  for (auto* list : {&Cameras, &Lights})
    for (TViewObject& object : *list) {
      const TVector3 p = Vec3Scale(TranslationOf(object.Matrix), factor);
      object.Matrix = WithTranslation(object.Matrix, p.x, p.y, p.z);
    }
  for (TSoup* soup : {&Static, &AnimatedAtStart})
    for (TZQSVertex& v : soup->Vertices) v.x *= factor, v.y *= factor, v.z *= factor;
  for (TAnimatedNode& node : AnimatedNodes)
    for (TZQSVertex& v : node.Geometry.Vertices) v.x *= factor, v.y *= factor, v.z *= factor;
  if (!ModelBox.Empty()) ModelBox.Min = Vec3Scale(ModelBox.Min, factor), ModelBox.Max = Vec3Scale(ModelBox.Max, factor);
}

TCoverageView TConverter::ViewFrom(const TViewObject& camera) const {
  // The octree is drawn to the box's farthest corner from the camera, and
  // across the whole box from anywhere inside it; the far plane lies
  // beyond. Small models keep the viewer's usual ranges.
  const TVector3 eye = TranslationOf(camera.Matrix);
  float farthest = ModelBox.Diagonal();
  for (int corner = 0; corner < 8 && !ModelBox.Empty(); ++corner) {
    const TVector3 p{corner & 1 ? ModelBox.Max.x : ModelBox.Min.x, corner & 2 ? ModelBox.Max.y : ModelBox.Min.y,
                     corner & 4 ? ModelBox.Max.z : ModelBox.Min.z};
    farthest = std::max(farthest, Vec3Length(Vec3Sub(p, eye)));
  }
  TCoverageView view;
  view.FovYDegrees = camera.FovY;
  view.Aspect = kViewerAspect;
  view.Near = kViewerNear;
  view.OctreeRange = std::max(kOctreeRange, 1.05f * farthest);
  // The viewer's near plane is a thousandth of the far one: a far plane no
  // farther than needed keeps depth steps fine.
  view.Far = std::max(kViewerFar, 1.1f * view.OctreeRange);
  return view;
}

bool TConverter::Walked() const {
  const TVector3 size = Vec3Sub(ModelBox.Max, ModelBox.Min);
  return !ModelBox.Empty() && std::max(size.x, size.z) * Settings.MetresPerUnit >= kRoomSide;
}

TMatrix TConverter::AsTheViewerStarts(const TMatrix& camera, const TVector3& centre) const {
  if (Walked()) return camera;
  TVector3 right, up, forward;
  MatrixAxes(camera, right, up, forward);
  const TVector3 eye = TranslationOf(camera);
  // The orbiting camera turns to the centre; one standing on the centre
  // first steps back twice the model's radius.
  const TVector3 toCentre = Vec3Sub(centre, eye);
  if (Vec3Length(toCentre) <= 1e-3f) {
    const TVector3 back = Vec3Sub(centre, Vec3Scale(Vec3Normalize(forward), ModelBox.Diagonal()));
    return LookAlong(back, forward, std::fabs(Vec3Normalize(forward).y) > 0.99f ? TVector3{0, 0, 1} : TVector3{0, 1, 0});
  }
  const bool vertical = std::fabs(Vec3Normalize(toCentre).y) > 0.99f;
  return LookAlong(eye, toCentre, vertical ? TVector3{0, 0, 1} : TVector3{0, 1, 0});
}

std::vector<std::vector<TCoverageMesh>> TConverter::OpeningViews() const {
  std::vector<std::vector<TCoverageMesh>> views;
  for (const TSoup& animated : Opening)
    views.push_back({{&Static.Vertices, &Static.Triangles, true}, {&animated.Vertices, &animated.Triangles, false}});
  if (views.empty())
    views.push_back(
        {{&Static.Vertices, &Static.Triangles, true}, {&AnimatedAtStart.Vertices, &AnimatedAtStart.Triangles, false}});
  return views;
}

namespace {

// True when the two soups put the same triangles at the same places (to the
// bit), so that they cover the same pixels from any camera.
bool SameShape(const TSoup& a, const TSoup& b) {
  if (a.Vertices.size() != b.Vertices.size() || a.Triangles.size() != b.Triangles.size()) return false;
  for (size_t v = 0; v < a.Vertices.size(); ++v)
    if (std::memcmp(&a.Vertices[v].x, &b.Vertices[v].x, sizeof(float)) != 0 ||
        std::memcmp(&a.Vertices[v].y, &b.Vertices[v].y, sizeof(float)) != 0 ||
        std::memcmp(&a.Vertices[v].z, &b.Vertices[v].z, sizeof(float)) != 0)
      return false;
  for (size_t t = 0; t < a.Triangles.size(); ++t)
    if (std::memcmp(a.Triangles[t].Index, b.Triangles[t].Index, sizeof a.Triangles[t].Index) != 0) return false;
  return true;
}

}  // namespace

void TConverter::FindCoverageFrames() {
  // The animated geometry of each opening frame, once each: a frame that
  // stands as an earlier one covers what it covers.
  CoverageFrames.clear();
  std::vector<const TSoup*> kept;
  for (const TSoup& animated : Opening) {
    if (std::any_of(kept.begin(), kept.end(), [&](const TSoup* earlier) { return SameShape(*earlier, animated); })) continue;
    kept.push_back(&animated);
    CoverageFrames.push_back({{&animated.Vertices, &animated.Triangles, false}});
  }
  if (CoverageFrames.empty()) CoverageFrames.push_back({{&AnimatedAtStart.Vertices, &AnimatedAtStart.Triangles, false}});
}

double TConverter::Covered(const TViewObject& camera, const TVector3& centre) const {
  // A moving model shows only as well as in its worst opening frame. The
  // callers tell no share above the window's top from another, so the
  // drawing stops once a share is known to be above it.
  return LeastCoveredShare(AsTheViewerStarts(camera.Matrix, centre), ViewFrom(camera),
                           {{&Static.Vertices, &Static.Triangles, true}}, CoverageFrames, kMostCovered);
}

TMatrix TConverter::AddedCameraMatrix(float fovY, const TVector3& from, const TBounds& framed) const {
  const TVector3 centre = framed.Centre();
  const float radius = std::max(0.05f, 0.5f * framed.Diagonal());
  // Far enough off for the bounding sphere to fit the vertical field of
  // view (the narrower one) with a margin, a little above the centre.
  const float distance = radius / std::sin(fovY * 0.5f * 3.14159265f / 180.0f) * 1.1f;
  const TVector3 eye = Vec3Add(centre, Vec3Scale(Vec3Normalize({from.x, 0.35f, from.z}), distance));
  return LookAlong(eye, Vec3Sub(centre, eye), {0, 1, 0});
}

void TConverter::ChooseStartCamera() {
  FindCoverageFrames();
  int chosen = -1;
  for (size_t i = 0; i < Cameras.size() && chosen < 0; ++i) {
    const double share = Covered(Cameras[i], ModelBox.Centre());
    if (share >= kLeastCovered && share <= kMostCovered) chosen = static_cast<int>(i);
  }
  if (chosen >= 0) {
    // The start camera is written first; the others follow in their order.
    std::rotate(Cameras.begin(), Cameras.begin() + chosen, Cameras.begin() + chosen + 1);
    Settings.FieldOfView = Cameras[0].FovY;
    return;
  }
  if (!Cameras.empty())
    Summary.Notes.push_back("the model's cameras do not show the model: an added camera is the start camera");
  const float fovY = Cameras.empty() ? kViewerFovY * 180.0f / 3.14159265f : Cameras[0].FovY;
  // From the front (towards -Z, where a Y-up model's front faces once
  // converted); a flat model seen edge-on from there is seen from its side,
  // its back, or at last from wherever it covers most.
  const TVector3 sides[] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, -1}};
  TViewObject added{OT_CAMERA, "Added camera", AddedCameraMatrix(fovY, sides[0], ModelBox)};
  added.FovY = fovY;
  double best = -1;
  TMatrix bestMatrix = added.Matrix;
  TVector3 bestCentre = ModelBox.Centre();  // the orbit turns about the framed box's centre
  // True when a side shows the framed box within the window; the best
  // share below the window's top is kept either way.
  const auto frame = [&](const TBounds& framed) {
    for (const TVector3& side : sides) {
      added.Matrix = AddedCameraMatrix(fovY, side, framed);
      const double share = Covered(added, framed.Centre());
      const bool shows = share >= kLeastCovered && share <= kMostCovered;
      if (shows || (share <= kMostCovered && share > best))
        best = share, bestMatrix = added.Matrix, bestCentre = framed.Centre();
      if (shows) return true;
    }
    return false;
  };
  if (!frame(ModelBox) && best >= 0) {
    // The whole model shows too small from every side: pieces spread far
    // apart. Its densest part is framed instead, the largest that shows.
    // Geometry that stands still through the opening frames counts in each.
    std::vector<TCoverageMesh> meshes;
    for (const std::vector<TCoverageMesh>& view : OpeningViews()) meshes.insert(meshes.end(), view.begin(), view.end());
    for (const TFocusBox& part : DenseParts(meshes, kDensePartSteps)) {
      TBounds framed;
      framed.Grow(part.Min), framed.Grow(part.Max);
      if (frame(framed)) {
        Summary.Notes.push_back("the model is spread too thin to show whole: the added camera frames its densest part");
        break;
      }
    }
    // The viewer's orbit turns about the part the camera frames, not about
    // the empty space between the pieces.
    const TVector3 whole = ModelBox.Centre();
    if (bestCentre.x != whole.x || bestCentre.y != whole.y || bestCentre.z != whole.z)
      Settings.OrbitCentre = {bestCentre.x, bestCentre.y, bestCentre.z};
  }
  added.Matrix = bestMatrix;
  Cameras.insert(Cameras.begin(), added);
  Settings.FieldOfView = fovY;
  Summary.AddedCamera = true;
}

void TConverter::ChooseSettings() {
  // Ranges that serve every camera of the scene, F4 reaches them all.
  for (const TViewObject& camera : Cameras) {
    const TCoverageView view = ViewFrom(camera);
    Settings.OctreeRange = std::max(Settings.OctreeRange, view.OctreeRange);
    Settings.FarPlane = std::max(Settings.FarPlane, view.Far);
  }
  const float metres = Settings.MetresPerUnit;
  const bool walk = Walked();
  Settings.Navigation = walk ? "walk" : "orbit";
  Settings.EyeHeight = walk ? kEyeHeight / metres : 0.0f;
  // Walking pace, or faster on a model so large that walking would not cross
  // it in kLongestWalk seconds.
  const float diagonal = ModelBox.Diagonal();
  Settings.WalkSpeed = walk ? std::max(kWalkingSpeed / metres, diagonal / kLongestWalk) / 60.0f
                            : std::max(1e-4f, diagonal / (kOrbitSeconds * 60.0f));
  Settings.VertexNormals = true;
  Settings.Present = true;
  char line[200];
  std::snprintf(line, sizeof line, "%s; drawn to %.4g units, far plane %.4g, field of view %.4g degrees, speed %.4g units a frame%s",
                Settings.Navigation.c_str(), Settings.OctreeRange, Settings.FarPlane, Settings.FieldOfView, Settings.WalkSpeed,
                walk ? (", eye at " + std::to_string(Settings.EyeHeight).substr(0, 5) + " units").c_str() : "");
  Summary.View = line;
}

// A key light from the start camera's side and above it, and a fill from
// the other side, low: between them every side of the model that the
// start camera sees is lit, but from different angles, so that the normals
// show the shape. They stand first, so that the viewer's narrow start cones
// (20 degrees for its first two lights) are theirs, and far enough off for
// those cones to cover the whole model.
void TConverter::AddLights() {
  TVector3 right, up, forward;
  MatrixAxes(Cameras[0].Matrix, right, up, forward);
  right = Vec3Normalize(right), forward = Vec3Normalize(forward);
  // Level directions: the camera may look down at the model.
  TVector3 back = Vec3Normalize({-forward.x, 0, -forward.z});
  if (Vec3Length(back) < 0.5f) back = {0, 0, -1};
  const TVector3 side = Vec3Normalize({back.z, 0, -back.x});  // the camera's right, level
  const TVector3 centre = ModelBox.Centre();
  const float reach = std::max(0.5f, 0.5f * ModelBox.Diagonal() / kTanNarrowHalfCone);
  const auto place = [&](float toCamera, float sideways, float above) {
    const TVector3 direction = Vec3Normalize(
        Vec3Add(Vec3Add(Vec3Scale(back, toCamera), Vec3Scale(side, sideways)), Vec3Scale(TVector3{0, 1, 0}, above)));
    const TVector3 at = Vec3Add(centre, Vec3Scale(direction, reach));
    return LookAlong(at, Vec3Sub(centre, at), std::fabs(direction.y) > 0.99f ? TVector3{0, 0, 1} : TVector3{0, 1, 0});
  };
  Lights.insert(Lights.begin(), {{OT_LIGHT, "Added key light", place(0.8f, 0.6f, 0.9f)},
                                 {OT_LIGHT, "Added fill light", place(-0.2f, -1.0f, 0.25f)}});
  Summary.AddedLights = kAddedLights;
}

void TConverter::FinishMaterials() {
  const float share = kAmbientTotal / (static_cast<float>(Lights.size()) + kGlobalAmbient);
  for (TSceneMaterial& material : Materials)
    for (int k = 0; k < 3; ++k) material.Colors[4 + k] = material.Colors[k] * share;
}

// ---- Materials and textures ----------------------------------------------------------

int TConverter::SceneMaterial(unsigned modelMaterial) {
  const auto found = MaterialOfModel.find(modelMaterial);
  if (found != MaterialOfModel.end()) return found->second;
  TSceneMaterial material;
  const aiMaterial* source =
      Scene.mMaterials != nullptr && modelMaterial < Scene.mNumMaterials ? Scene.mMaterials[modelMaterial] : nullptr;
  aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1), ambient(0, 0, 0, 1), specular(0, 0, 0, 1), emission(0, 0, 0, 1);
  float opacity = 1, shininess = 0;
  std::string name = "material";
  if (source != nullptr) {
    aiString text;
    if (source->Get(AI_MATKEY_NAME, text) == AI_SUCCESS) name = text.C_Str();
    if (source->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS) source->Get(AI_MATKEY_BASE_COLOR, diffuse);
    source->Get(AI_MATKEY_COLOR_SPECULAR, specular);
    source->Get(AI_MATKEY_COLOR_EMISSIVE, emission);
    source->Get(AI_MATKEY_OPACITY, opacity);
    source->Get(AI_MATKEY_SHININESS, shininess);
  }
  // The ambient colour follows from the diffuse one once the lights are
  // known (FinishMaterials): the viewer's lights each add a white ambient
  // part, so a model's own ambient colour, meant for one ambient light,
  // would wash every face out.
  const aiColor4D colours[4] = {aiColor4D(diffuse.r, diffuse.g, diffuse.b, std::clamp(opacity * diffuse.a, 0.0f, 1.0f)),
                                aiColor4D(ambient.r, ambient.g, ambient.b, 1), aiColor4D(specular.r, specular.g, specular.b, 1),
                                aiColor4D(emission.r, emission.g, emission.b, 1)};
  for (int c = 0; c < 4; ++c) {
    const float values[4] = {colours[c].r, colours[c].g, colours[c].b, colours[c].a};
    for (int k = 0; k < 4; ++k) material.Colors[4 * c + k] = std::isfinite(values[k]) ? std::clamp(values[k], 0.0f, 1.0f) : 0.0f;
  }
  material.Colors[16] = std::isfinite(shininess) ? std::clamp(shininess, 0.0f, 128.0f) : 0.0f;
  // An exponent below 1 is no highlight but a specular part as bright as
  // the light on every lit face (formats write 0 for "no shininess"): such
  // a material shows no highlight.
  if (material.Colors[16] < 1)
    for (int k = 0; k < 3; ++k) material.Colors[8 + k] = 0;
  // IDs are at most 63 characters and unique in the scene.
  std::string id = SafeName(name, 40, "material");
  for (int suffix = 2; std::any_of(Materials.begin(), Materials.end(), [&](const TSceneMaterial& m) { return m.Id == id; });
       ++suffix)
    id = SafeName(name, 40, "material") + "_" + std::to_string(suffix);
  material.Id = id;
  if (source != nullptr) material.TextureFile = TextureFor(*source);
  // A material of no colour at all, with no texture to show and no light
  // of its own, is what readers leave when they cannot read a model's
  // skins: it would be black on the viewer's black. It is drawn grey.
  if (material.TextureFile.empty() && material.Colors[0] + material.Colors[1] + material.Colors[2] == 0 &&
      material.Colors[12] + material.Colors[13] + material.Colors[14] == 0) {
    for (int k = 0; k < 3; ++k) material.Colors[k] = kNoColourGrey;
    Summary.Notes.push_back("material " + name + " has no colour and no texture: drawn grey");
  }
  Materials.push_back(material);
  const int index = static_cast<int>(Materials.size() - 1);
  MaterialOfModel[modelMaterial] = index;
  return index;
}

bool TConverter::PictureBytes(const std::string& reference, TTexturePicture& picture, std::string& why) {
  const aiTexture* embedded = Scene.mTextures != nullptr ? Scene.GetEmbeddedTexture(reference.c_str()) : nullptr;
  if (embedded != nullptr && embedded->pcData != nullptr) {
    if (embedded->mHeight == 0)
      return DecodePicture(reinterpret_cast<const uint8_t*>(embedded->pcData), embedded->mWidth, picture, why);
    return PictureFromTexels(reinterpret_cast<const uint8_t*>(embedded->pcData), static_cast<int>(embedded->mWidth),
                             static_cast<int>(embedded->mHeight), picture, why);
  }
  const std::string file = Search.Find(reference);
  std::vector<uint8_t> bytes;
  if (!file.empty() && ReadWholeFile(file, bytes)) {
    Result.Inputs.push_back(file);
    return DecodePicture(bytes.data(), bytes.size(), picture, why);
  }
  why = "not found";
  return false;
}

std::string TConverter::TextureFor(const aiMaterial& material) {
  aiString path;
  // A material without a diffuse texture shows its base-colour or its
  // emissive one: the viewer has one texture layer.
  if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
      material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
      material.GetTexture(aiTextureType_EMISSIVE, 0, &path) != AI_SUCCESS)
    return "";
  const std::string reference = path.C_Str();
  if (reference.empty()) return "";
  const auto known = TextureOfReference.find(reference);
  if (known != TextureOfReference.end()) return known->second;
  TTexturePicture picture;
  std::string why;
  std::string name;
  if (!PictureBytes(reference, picture, why)) {
    // Reported once: later materials with the same reference find the
    // empty name in the cache.
    Summary.Notes.push_back("texture " + reference + " cannot be read (" + why + "): its materials keep their colour");
  } else {
    const TImage scaled = ToPowerOfTwo(picture.Rgb, Options.MaxTexture);
    std::string extension;
    TImportedFile file;
    file.Bytes = EncodeForScene(picture, scaled, extension);
    std::string normalised = reference;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    const std::string stem = SafeName(fs::path(normalised).stem().string(), 24, "texture");
    name = Options.TextureFolder + "/" + stem + extension;
    for (int suffix = 2; TextureNames.count(Lower(name)) != 0; ++suffix)
      name = Options.TextureFolder + "/" + stem + "_" + std::to_string(suffix) + extension;
    TextureNames.insert(Lower(name));
    file.Name = name;
    Result.Textures.push_back(std::move(file));
    if (picture.HadAlpha)
      Summary.Notes.push_back("texture " + reference + ": alpha channel dropped (the viewer draws opaque textures)");
  }
  TextureOfReference[reference] = name;
  return name;
}

// ---- Cameras and lights ----------------------------------------------------------------

void TConverter::PlaceCamerasAndLights() {
  auto worldOf = [&](const aiString& name) {
    aiMatrix4x4 world;
    int steps = 0;
    for (const aiNode* node = FindNode(name); node != nullptr;
         node = node->mParent) {
      // A node graph read without Assimp's check could loop.
      if (++steps > kMaxNodeDepth) break;
      world = node->mTransformation * world;
    }
    return world;
  };
  for (unsigned i = 0; i < Scene.mNumCameras; ++i) {
    const aiCamera* camera = Scene.mCameras != nullptr ? Scene.mCameras[i] : nullptr;
    if (camera == nullptr) continue;
    const aiMatrix4x4 world = worldOf(camera->mName);
    const aiMatrix3x3 turn(world);
    const TVector3 eye = Axes.Point(world * camera->mPosition);
    const TVector3 forward = Vec3Normalize(Axes.Direction(turn * camera->mLookAt));
    const TVector3 up = Vec3Normalize(Axes.Direction(turn * camera->mUp));
    if (Vec3Length(forward) < 0.5f || Vec3Length(up) < 0.5f || std::fabs(Dot(forward, up)) > 0.999f) {
      Summary.Notes.push_back(std::string("camera ") + camera->mName.C_Str() + " dropped: no usable view direction");
      continue;
    }
    TViewObject object{OT_CAMERA, camera->mName.C_Str(), LookAlong(eye, forward, up)};
    // Assimp's readers give the whole horizontal angle (Collada's yfov
    // comes back as the xfov of its aspect); the viewer's is vertical.
    const float aspect = camera->mAspect > 0 && std::isfinite(camera->mAspect) ? camera->mAspect : kViewerAspect;
    const float halfX = camera->mHorizontalFOV / 2;
    if (std::isfinite(halfX) && halfX > 0 && halfX < 1.56f)
      object.FovY = std::clamp(2.0f * std::atan(std::tan(halfX) / aspect) * 180.0f / 3.14159265f, 1.0f, 179.0f);
    Cameras.push_back(object);
  }
  Summary.Cameras = static_cast<int>(Cameras.size());
  for (unsigned i = 0; i < Scene.mNumLights; ++i) {
    const aiLight* light = Scene.mLights != nullptr ? Scene.mLights[i] : nullptr;
    if (light == nullptr) continue;
    if (light->mType == aiLightSource_AMBIENT) {
      Summary.Notes.push_back(std::string("ambient light ") + light->mName.C_Str() +
                              " dropped: every light of the viewer has an ambient part");
      continue;
    }
    if (static_cast<int>(Lights.size()) >= kMaxLights - kAddedLights) {
      Summary.Notes.push_back(std::string("light ") + light->mName.C_Str() +
                              " dropped: the viewer lights at most 8, two of them the added key and fill");
      continue;
    }
    const aiMatrix4x4 world = worldOf(light->mName);
    const aiMatrix3x3 turn(world);
    TViewObject object{OT_LIGHT, light->mName.C_Str()};
    TVector3 position = Axes.Point(world * light->mPosition);
    TVector3 direction = Vec3Normalize(Axes.Direction(turn * light->mDirection));
    const TVector3 centre = ModelBox.Centre();
    const float reach = std::max(1.0f, 0.5f * ModelBox.Diagonal() / kTanNarrowHalfCone);
    if (light->mType == aiLightSource_DIRECTIONAL) {
      // The viewer's lights all stand somewhere: a sun stands far off
      // against its direction, shining at the model.
      if (Vec3Length(direction) < 0.5f) direction = {0, -1, 0};
      position = Vec3Sub(centre, Vec3Scale(direction, reach));
    } else if (light->mType != aiLightSource_SPOT || Vec3Length(direction) < 0.5f) {
      // A point light is a narrow spot at start in the viewer: aimed at the
      // model, it lights it.
      direction = Vec3Sub(centre, position);
      if (Vec3Length(direction) < 1e-6f) direction = {0, -1, 0};
    }
    const TVector3 up = std::fabs(Vec3Normalize(direction).y) > 0.99f ? TVector3{0, 0, 1} : TVector3{0, 1, 0};
    object.Matrix = LookAlong(position, direction, up);
    object.Falloff = 1;
    object.Theta = light->mAngleInnerCone;
    object.Phi = light->mAngleOuterCone;
    Lights.push_back(object);
  }
  Summary.Lights = static_cast<int>(Lights.size());
}

// ---- Animation -------------------------------------------------------------------------

aiVector3D Lerp(const aiVector3D& a, const aiVector3D& b, float t) { return a + (b - a) * t; }

template <typename Key>
std::pair<unsigned, float> Bracket(const Key* keys, unsigned count, double time) {
  if (count <= 1 || time <= keys[0].mTime) return {0, 0.0f};
  if (time >= keys[count - 1].mTime) return {count - 1, 0.0f};
  const Key* next = std::upper_bound(keys, keys + count, time, [](double t, const Key& k) { return t < k.mTime; });
  // Keys out of time order (or NaN times) can put the bound at either end.
  if (next == keys) return {0, 0.0f};
  if (next == keys + count) return {count - 1, 0.0f};
  const unsigned i = static_cast<unsigned>(next - keys) - 1;
  const double span = keys[i + 1].mTime - keys[i].mTime;
  return {i, span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f};
}

// The node's transform relative to its parent at time (ticks).
aiMatrix4x4 LocalAt(const aiNode& node, const aiNodeAnim* channel, double time) {
  if (channel == nullptr) return node.mTransformation;
  aiVector3D scaling, position;
  aiQuaternion rotation;
  node.mTransformation.Decompose(scaling, rotation, position);
  if (channel->mNumPositionKeys > 0 && channel->mPositionKeys != nullptr) {
    const auto [i, t] = Bracket(channel->mPositionKeys, channel->mNumPositionKeys, time);
    const unsigned j = std::min(i + 1, channel->mNumPositionKeys - 1);
    position = Lerp(channel->mPositionKeys[i].mValue, channel->mPositionKeys[j].mValue, t);
  }
  if (channel->mNumRotationKeys > 0 && channel->mRotationKeys != nullptr) {
    const auto [i, t] = Bracket(channel->mRotationKeys, channel->mNumRotationKeys, time);
    const unsigned j = std::min(i + 1, channel->mNumRotationKeys - 1);
    aiQuaternion::Interpolate(rotation, channel->mRotationKeys[i].mValue, channel->mRotationKeys[j].mValue, t);
    rotation.Normalize();
  }
  if (channel->mNumScalingKeys > 0 && channel->mScalingKeys != nullptr) {
    const auto [i, t] = Bracket(channel->mScalingKeys, channel->mNumScalingKeys, time);
    const unsigned j = std::min(i + 1, channel->mNumScalingKeys - 1);
    scaling = Lerp(channel->mScalingKeys[i].mValue, channel->mScalingKeys[j].mValue, t);
  }
  return aiMatrix4x4(scaling, rotation, position);
}

// ---- The whole conversion ------------------------------------------------------------

void TConverter::BuildStatic() {
  if (Static.Triangles.empty()) return;
  std::vector<int> all(Static.Triangles.size());
  std::iota(all.begin(), all.end(), 0);
  if (Static.Vertices.size() <= kMaxPieceVertices) {
    StaticPieces.push_back(std::move(Static));
    return;
  }
  std::vector<int> stamp(Static.Vertices.size(), 0);
  int mark = 0;
  std::vector<std::vector<int>> pieces;
  SplitPieces(Static, std::move(all), stamp, mark, pieces);
  // Largest first: the first octree, the one an old viewer shows.
  std::sort(pieces.begin(), pieces.end(),
            [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
  std::vector<int32_t> renumbered(Static.Vertices.size(), -1);
  for (const std::vector<int>& piece : pieces) StaticPieces.push_back(Compact(Static, piece, renumbered));
  Static = TSoup();
}

// Animated nodes: a track for every node whose world pose moves, sampled
// once per frame, in the scene's axes and scale.
void TConverter::SampleAnimation() {
  std::vector<bool> written(AnimatedNodes.size(), false);
  for (size_t i = AnimatedNodes.size(); i-- > 0;) {
    TAnimatedNode& node = AnimatedNodes[i];
    if (!node.Geometry.Triangles.empty()) written[i] = true;
    const aiNode* parent = node.Node->mParent;
    const auto parentIndex = parent != nullptr ? AnimatedIndex.find(parent) : AnimatedIndex.end();
    // A parent stands before its children in the walk's order; a parent
    // link that points elsewhere (not the tree the walk followed) is not
    // taken, so that objects never become their own ancestors.
    if (parentIndex != AnimatedIndex.end() && parentIndex->second < i) {
      node.Parent = static_cast<int>(parentIndex->second);
      if (written[i]) written[node.Parent] = true;
    }
  }
  if (Animation != nullptr && !AnimatedNodes.empty()) {
    const double ticksPerSecond = Animation->mTicksPerSecond > 0 ? Animation->mTicksPerSecond : 25.0;
    const double seconds = std::max(0.0, Animation->mDuration) / ticksPerSecond;
    // Compared before it is made an int: a huge or endless duration is cut
    // like any long one.
    const double wanted = std::ceil(seconds * Options.Fps - 1e-6);
    const int maxFrames = Options.MaxFrames;
    Frames = !(wanted <= maxFrames) ? maxFrames + 1 : std::max(1, static_cast<int>(wanted));
    if (Frames > maxFrames) {
      Summary.Notes.push_back("animation cut to its first " + std::to_string(maxFrames) + " frames");
      Frames = maxFrames;
    }
    for (TAnimatedNode& node : AnimatedNodes) node.Poses.resize(Frames + 1);
    // Above a track's first node the nodes count with their own transforms,
    // the same in every frame: their product is taken once, not per frame (a
    // parent chain that loops is followed kMaxNodeDepth steps).
    std::vector<aiMatrix4x4> stillParents(AnimatedNodes.size());
    for (size_t i = 0; i < AnimatedNodes.size(); ++i) {
      if (AnimatedNodes[i].Parent >= 0) continue;
      int steps = 0;
      for (const aiNode* up = AnimatedNodes[i].Node->mParent; up != nullptr && ++steps <= kMaxNodeDepth; up = up->mParent)
        stillParents[i] = up->mTransformation * stillParents[i];
    }
    std::vector<const aiNodeAnim*> channels(AnimatedNodes.size(), nullptr);
    for (size_t i = 0; i < AnimatedNodes.size(); ++i) {
      const auto channel = Channels.find(AnimatedNodes[i].Node->mName.C_Str());
      if (channel != Channels.end()) channels[i] = channel->second;
    }
    // Nodes stand in depth-first order, every parent before its children:
    // in each frame a node's world matrix is set before its children read it.
    std::vector<aiMatrix4x4> world(AnimatedNodes.size());
    for (int frame = 0; frame <= Frames; ++frame) {
      const double time = std::min(Animation->mDuration, frame * ticksPerSecond / Options.Fps);
      for (size_t i = 0; i < AnimatedNodes.size(); ++i) {
        const aiNode& node = *AnimatedNodes[i].Node;
        const aiMatrix4x4& parentWorld = AnimatedNodes[i].Parent >= 0 ? world[AnimatedNodes[i].Parent] : stillParents[i];
        world[i] = parentWorld * LocalAt(node, channels[i], time);
        AnimatedNodes[i].Poses[frame] = Axes.Matrix(world[i]);
      }
      if (frame % 16 == 0) Progress.Step(0.6f + 0.1f * frame / Frames, "sampling animation");
    }
    // The animation plays from the first picture on: what the start camera
    // sees is what stands there in the opening frames.
    for (int frame = 0; frame <= std::min(Frames, kOpeningFrames); ++frame) {
      TSoup& posed = Opening.emplace_back();
      for (const TAnimatedNode& node : AnimatedNodes) {
        const int32_t first = static_cast<int32_t>(posed.Vertices.size());
        for (TZQSVertex v : node.Geometry.Vertices) {
          const TVector3 p = Vec3TransformCoord({v.x, v.y, v.z}, node.Poses[frame]);
          v.x = p.x, v.y = p.y, v.z = p.z;
          posed.Vertices.push_back(v);
        }
        for (TBuildTriangle t : node.Geometry.Triangles) {
          for (int32_t& index : t.Index) index += first;
          posed.Triangles.push_back(t);
        }
      }
    }
  }
  for (size_t i = 0; i < AnimatedNodes.size(); ++i) {
    if (!written[i]) continue;
    AnimatedNodes[i].FileId = "pending";
    if (AnimatedNodes[i].Parent >= 0) AnimatedNodes[AnimatedNodes[i].Parent].Children.push_back(i);
  }
}

bool TConverter::Run(const std::string& extension, std::string& error) {
  ChooseAxes(extension);
  if (Scene.mNumAnimations > 0 && Scene.mAnimations != nullptr && Scene.mAnimations[0] != nullptr) {
    Animation = Scene.mAnimations[0];
    for (unsigned i = 0; i < Animation->mNumChannels && Animation->mChannels != nullptr; ++i)
      if (Animation->mChannels[i] != nullptr) Channels[Animation->mChannels[i]->mNodeName.C_Str()] = Animation->mChannels[i];
    if (Scene.mNumAnimations > 1)
      Summary.Notes.push_back(std::to_string(Scene.mNumAnimations - 1) +
                              " further animations dropped: the viewer plays one track per object");
  }
  if (Scene.mRootNode == nullptr) {
    error = "the model holds no triangles";
    return false;
  }
  MarkAnimated(*Scene.mRootNode, false, 0);
  GatherGeometry(*Scene.mRootNode, aiMatrix4x4(), 0);
  if (TooDeepNodes > 0)
    Summary.Notes.push_back("nodes nested deeper than " + std::to_string(kMaxNodeDepth) + " levels dropped");
  Progress.Step(0.6f, "converting");
  size_t triangles = Static.Triangles.size();
  for (const TAnimatedNode& node : AnimatedNodes) triangles += node.Geometry.Triangles.size();
  if (triangles == 0) {
    error = "the model holds no triangles";
    return false;
  }
  if (TurnedNormals > 0)
    Summary.Notes.push_back(std::to_string(TurnedNormals) +
                            " meshes had normals against the winding of their faces: turned round");
  if (PosedMeshes > 0)
    Summary.Notes.push_back(std::to_string(PosedMeshes) + " skinned meshes posed by their bones at the animation's start");
  if (MorphedMeshes > 0)
    Summary.Notes.push_back(std::to_string(MorphedMeshes) + " morphing meshes imported in their rest pose");

  PlaceCamerasAndLights();
  ChooseScale();
  SampleAnimation();
  ChooseStartCamera();
  ChooseSettings();
  AddLights();
  FinishMaterials();

  Progress.Step(0.7f, "building the octree");
  BuildStatic();
  WriteScene();
  Progress.Step(1.0f, "done");
  return true;
}

// ---- Writing -----------------------------------------------------------------------------

void TConverter::WriteMaterials(TZQSWriter& writer, const TSoup& soup) {
  std::vector<bool> used(Materials.size(), false);
  for (const TBuildTriangle& t : soup.Triangles) used[t.Material] = true;
  for (size_t m = 0; m < Materials.size(); ++m) {
    if (!used[m]) continue;
    TZQSMaterial material;
    material.Id = Materials[m].Id;
    material.TextureFile = Materials[m].TextureFile;
    std::copy(std::begin(Materials[m].Colors), std::end(Materials[m].Colors), material.Colors);
    writer.Material(material);
    if (!material.TextureFile.empty()) writer.Texture(material.TextureFile);
  }
}

std::vector<std::pair<std::string, std::vector<int32_t>>> ListsOf(const TSoup& soup,
                                                                  const std::vector<TSceneMaterial>& materials) {
  std::vector<std::vector<int32_t>> lists(materials.size());
  for (const TBuildTriangle& t : soup.Triangles) lists[t.Material].insert(lists[t.Material].end(), t.Index, t.Index + 3);
  std::vector<std::pair<std::string, std::vector<int32_t>>> named;
  for (size_t m = 0; m < materials.size(); ++m)
    if (!lists[m].empty()) named.emplace_back(materials[m].Id, std::move(lists[m]));
  return named;
}

void TConverter::WriteMeshObject(TZQSWriter& writer, const TSoup& soup, const TMatrix& matrix, const std::string& name) {
  writer.ObjectId(std::to_string(NextFileId++));
  writer.ObjectType(OT_VISIBLEOBJECT);
  writer.FileName(name.substr(0, 200));
  writer.ObjectMatrix(matrix);
  WriteMaterials(writer, soup);
  writer.Vertices(soup.Vertices);
  for (const auto& [material, indices] : ListsOf(soup, Materials)) writer.IndexList(material, indices);
  Summary.ObjectTriangles += static_cast<int>(soup.Triangles.size());
  ++Summary.Objects;
}

// One object block per piece of the node's geometry (65,536 vertices each),
// the first carrying the node's children; every piece plays the node's
// track.
void TConverter::WriteAnimated(TZQSWriter& writer, size_t index, const std::string& parentFileId) {
  TAnimatedNode& node = AnimatedNodes[index];
  std::vector<TSoup> pieces;
  if (node.Geometry.Vertices.size() <= kMaxPieceVertices) {
    pieces.push_back(node.Geometry);
  } else {
    std::vector<int> all(node.Geometry.Triangles.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<int> stamp(node.Geometry.Vertices.size(), 0);
    int mark = 0;
    std::vector<std::vector<int>> parts;
    SplitPieces(node.Geometry, std::move(all), stamp, mark, parts);
    std::vector<int32_t> renumbered(node.Geometry.Vertices.size(), -1);
    for (const std::vector<int>& part : parts) pieces.push_back(Compact(node.Geometry, part, renumbered));
  }
  std::vector<TVector3> parentPositions;
  if (node.Parent >= 0)
    for (const TMatrix& pose : AnimatedNodes[node.Parent].Poses) parentPositions.push_back(TranslationOf(pose));
  const std::vector<TZQSAnimKey> keys = TrackKeys(node.Poses, parentPositions);
  for (size_t p = 0; p < pieces.size(); ++p) {
    const bool child = !parentFileId.empty();
    if (child) writer.BeginChild();
    else writer.BeginObject();
    const std::string fileId = std::to_string(NextFileId);
    if (p == 0) node.FileId = fileId;
    WriteMeshObject(writer, pieces[p], node.Poses.empty() ? IdentityMatrix() : node.Poses[0], node.Node->mName.C_Str());
    if (child) writer.Parent(parentFileId);
    if (!keys.empty()) {
      writer.AnimSettings(Frames, 0, 1, 3);  // playing from the start, rewinding at the end: a loop
      for (const TZQSAnimKey& key : keys) writer.AnimKey(key);
      ++Summary.Animations;
    }
    ++Summary.AnimatedObjects;
    if (p == 0)
      for (size_t childIndex : node.Children) WriteAnimated(writer, childIndex, fileId);
    if (child) writer.EndChild();
    else writer.EndObject();
  }
}

TZQSOctree TConverter::PieceOctree(const TSoup& piece) const {
  TZQSOctree octree;
  std::vector<bool> used(Materials.size(), false);
  for (const TBuildTriangle& t : piece.Triangles) used[t.Material] = true;
  std::vector<std::string> ids;
  for (size_t m = 0; m < Materials.size(); ++m) {
    ids.push_back(Materials[m].Id);
    if (!used[m]) continue;
    TZQSOctreeMaterial material;
    material.Id = Materials[m].Id;
    material.TextureFile = Materials[m].TextureFile;
    std::copy(std::begin(Materials[m].Colors), std::end(Materials[m].Colors), material.Colors);
    octree.Materials.push_back(material);
  }
  octree.Vertices = piece.Vertices;
  TOctreeBuildOptions options;
  options.MaxTrianglesPerLeaf = Options.LeafTriangles;
  options.MaxDepth = 12;
  octree.Root = BuildOctree(piece.Vertices, piece.Triangles, ids, options);
  return octree;
}

void TConverter::WriteScene() {
  TZQSWriter writer;
  // The scene's bulk, its vertex records and indices, in one allocation (a
  // little more where the octrees' nodes and names go).
  size_t bulk = 0;
  for (const TSoup& piece : StaticPieces)
    bulk += piece.Vertices.size() * kVertexRecordBytes + piece.Triangles.size() * 3 * 4;
  for (const TAnimatedNode& node : AnimatedNodes)
    bulk += node.Geometry.Vertices.size() * kVertexRecordBytes + node.Geometry.Triangles.size() * 3 * 4;
  writer.Reserve(bulk + bulk / 16 + 4096);
  writer.Version(kSceneVersion);
  writer.SceneSettings(Settings);
  // Cameras are written first: the start camera's loaded ID is one more
  // than its number on file.
  writer.StartCamera(std::to_string(NextFileId + 1));
  // Every static piece becomes an octree: the first in BT_OCTREE, the others
  // in extra octree blocks. A piece whose block cannot be written (a
  // material name that reads as a marker) is written as an object below.
  std::vector<size_t> objectPieces;
  for (size_t p = 0; p < StaticPieces.size(); ++p) {
    const TZQSOctree octree = PieceOctree(StaticPieces[p]);
    if (p == 0) {
      writer.Octree(octree);
    } else if (!writer.ExtraOctree(octree)) {
      objectPieces.push_back(p);
      continue;
    }
    const TOctreeStats stats = MeasureOctree(octree.Root);
    ++Summary.Octrees;
    Summary.OctreeNodes += stats.Nodes;
    Summary.OctreeLeaves += stats.Leaves;
    Summary.OctreeTriangles += stats.Triangles;
    Summary.OctreeVertices += static_cast<int>(octree.Vertices.size());
  }
  Progress.Step(0.85f, "writing");
  for (const std::vector<TViewObject>* list : {&Cameras, &Lights}) {
    for (const TViewObject& object : *list) {
      writer.BeginObject();
      writer.ObjectId(std::to_string(NextFileId++));
      writer.ObjectType(object.Type);
      writer.FileName(object.Name.substr(0, 200));
      writer.ObjectMatrix(object.Matrix);
      if (object.Type == OT_CAMERA) writer.ProjMatrix(CameraProjection(Settings.FieldOfView, Settings.FarPlane));
      else writer.LightValues(object.Falloff, object.Theta, object.Phi);
      writer.EndObject();
      ++Summary.Objects;
    }
  }
  for (size_t p : objectPieces) {
    writer.BeginObject();
    WriteMeshObject(writer, StaticPieces[p], IdentityMatrix(), "Static piece " + std::to_string(p));
    writer.EndObject();
    ++Summary.StaticObjects;
  }
  if (StaticPieces.size() > 1)
    Summary.Notes.push_back("static geometry has more than 65,536 vertices: split into " +
                            std::to_string(StaticPieces.size()) + " spatially compact pieces, each an octree");
  if (!objectPieces.empty())
    Summary.Notes.push_back(std::to_string(objectPieces.size()) +
                            " static pieces written as objects (drawn without culling): a material name holds "
                            "bytes that an old viewer would take for a block marker");
  for (size_t i = 0; i < AnimatedNodes.size(); ++i)
    if (!AnimatedNodes[i].FileId.empty() && AnimatedNodes[i].Parent < 0) WriteAnimated(writer, i, "");
  Summary.AnimationFrames = Summary.Animations > 0 ? Frames : 0;
  Summary.Materials = static_cast<int>(Materials.size());
  Summary.Textures = static_cast<int>(Result.Textures.size());
  Result.Scene = writer.TakeData();
}

bool ValidOptions(const TImportOptions& options, std::string& error) {
  if (options.LeafTriangles < 1 || options.LeafTriangles > 1000000) error = "--leaf-triangles must lie in 1..1000000";
  else if (options.Fps < 1 || options.Fps > 1000) error = "--fps must lie in 1..1000";
  else if (options.MaxFrames < 1 || options.MaxFrames > 5000) error = "frames per track must lie in 1..5000";
  else if (options.MaxTexture < 1 || options.MaxTexture > 8192 || (options.MaxTexture & (options.MaxTexture - 1)) != 0)
    error = "--max-texture must be a power of two up to 8192";
  else if (!(options.Scale >= 0) || !std::isfinite(options.Scale)) error = "--scale must be a positive number";
  else if (options.TextureFolder.empty() || options.TextureFolder.size() > 24) error = "texture folder name too long";
  else return true;
  return false;
}

void Prepare(Assimp::Importer& importer) {
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // Pivots as nodes of their own would split one animated node in several.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
}

// True when some mesh has nearly three vertices per triangle: its faces do
// not share their corners (STL, Assimp's OBJ meshes), and welding them
// keeps the vertex array within what 16-bit indices reach.
bool RepeatsVertices(const aiScene& scene) {
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    const aiMesh* mesh = scene.mMeshes[i];
    if (mesh != nullptr && mesh->mNumFaces > 0 && mesh->mNumVertices > 2 * mesh->mNumFaces) return true;
  }
  return false;
}

bool Convert(const aiScene* scene, Assimp::Importer& importer, const std::string& modelDir, const std::string& extension,
             const TImportOptions& options, TImportResult& result, TImportProgress& progress, std::string& error) {
  // The importer owns the scene; the weld changes its meshes in place.
  if (scene != nullptr && RepeatsVertices(*scene))
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
      if (scene->mMeshes[i] != nullptr) JoinIdenticalVertices(*scene->mMeshes[i]);
  if (scene == nullptr) {
    const std::string why = importer.GetErrorString();
    if (NoTriangles(why)) error = "the model holds no triangles";
    else error = why.empty() ? "unsupported or unreadable model" : "cannot read the model: " + why;
    return false;
  }
  result = TImportResult();
  TConverter converter(*scene, modelDir, options, result, progress);
  return converter.Run(extension, error);
}

class TAssimpProgress : public Assimp::ProgressHandler {
 public:
  explicit TAssimpProgress(TImportProgress& progress) : Progress(progress) {}
  bool Update(float percentage) override {
    if (percentage >= 0) Progress.Step(0.5f * std::clamp(percentage, 0.0f, 1.0f), "reading");
    return true;
  }

 private:
  TImportProgress& Progress;
};

// Reads with read(importer, flags), checked by Assimp first. A model that
// only Assimp's check refuses is read again unchecked, and one that Assimp's
// post-processing refuses (an empty solid that the triangulation calls an
// invalid primitive) is read again bare; each retry takes a fresh importer:
// some of Assimp's readers keep state from a failed read and crash on a
// second read with the same importer (OpenGEX frees a node twice).
template <typename Read>
bool ReadAndConvert(Read read, const std::string& modelDir, const std::string& extension, const TImportOptions& options,
                    TImportResult& result, TImportProgress& progress, std::string& error) {
  auto importer = std::make_unique<Assimp::Importer>();
  Prepare(*importer);
  if (options.Progress) importer->SetProgressHandler(new TAssimpProgress(progress));  // the importer owns it
  const aiScene* scene = read(*importer, kReadFlags | kValidate);
  if (scene == nullptr && RefusedByTheCheckOnly(importer->GetErrorString())) {
    importer = std::make_unique<Assimp::Importer>();
    Prepare(*importer);
    scene = read(*importer, kReadFlags);
  }
  // Smooth normals need Assimp's verbose form, one vertex per face corner;
  // a model that a reader hands over in the shared form is read bare, as it
  // was when Assimp's own normal step refused it.
  const bool shared = scene != nullptr && (scene->mFlags & AI_SCENE_FLAGS_NON_VERBOSE_FORMAT) != 0;
  if ((scene == nullptr && !NoTriangles(importer->GetErrorString())) || shared) {
    auto bare = std::make_unique<Assimp::Importer>();
    const aiScene* bareScene = read(*bare, 0);
    if (bareScene != nullptr) {
      importer = std::move(bare), scene = bareScene;
    } else if (shared) {
      error = "cannot read the model: Post-processing order mismatch: expecting pseudo-indexed (\"verbose\") vertices here";
      return false;
    }
  } else if (scene != nullptr) {
    // The importer owns the scene; the normals are added to its meshes.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
      if (scene->mMeshes[i] != nullptr) GenerateSmoothNormals(*scene->mMeshes[i], kCreaseAngle);
  }
  return Convert(scene, *importer, modelDir, extension, options, result, progress, error);
}

}  // namespace

bool ImportModelFile(const std::string& path, const TImportOptions& options, TImportResult& result,
                     std::string& error) {
  if (!ValidOptions(options, error)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot open " + path;
    return false;
  }
  TImportProgress progress(options.Progress);
  const fs::path file(path);
  const std::string suffix = file.extension().string();
  const std::string extension = Lower(suffix.empty() ? suffix : suffix.substr(1));
  const std::string modelDir = file.parent_path().empty() ? "." : file.parent_path().string();
  const bool ok = ReadAndConvert(
      [&](Assimp::Importer& importer, unsigned flags) { return importer.ReadFile(path, flags); }, modelDir, extension,
      options, result, progress, error);
  progress.Finish();
  result.Inputs.insert(result.Inputs.begin(), path);
  return ok;
}

bool ImportAssimpScene(const aiScene& scene, const TImportOptions& options, TImportResult& result, std::string& error) {
  if (!ValidOptions(options, error)) return false;
  TImportProgress progress(false);
  result = TImportResult();
  TConverter converter(scene, "", options, result, progress);
  return converter.Run("", error);
}

bool ImportModelMemory(const uint8_t* data, size_t size, const std::string& formatHint, const TImportOptions& options,
                       TImportResult& result, std::string& error) {
  if (!ValidOptions(options, error)) return false;
  if (data == nullptr || size == 0) {
    error = "empty model";
    return false;
  }
  TImportProgress progress(false);
  return ReadAndConvert(
      [&](Assimp::Importer& importer, unsigned flags) {
        return importer.ReadFileFromMemory(data, size, flags, formatHint.c_str());
      },
      "", Lower(formatHint), options, result, progress, error);
}
