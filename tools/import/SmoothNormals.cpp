#include "SmoothNormals.h"

#include <assimp/SpatialSort.h>
#include <assimp/defs.h>
#include <assimp/mesh.h>
#include <assimp/qnan.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Assimp's spatial sort, with its sorted entries readable: vertices at one
// position stand next to each other among those of equal distance to the
// sorting plane.
class TSortedPositions : public Assimp::SpatialSort {
 public:
  TSortedPositions(const aiVector3D* positions, unsigned count) : SpatialSort(positions, count, sizeof(aiVector3D)) {}
  const auto& Entries() const { return mPositions; }
};

// A position's bits, with -0 taken as 0 (they are one value to every
// comparison the steps make); NaNs of different bits stay apart.
struct TPositionKey {
  uint32_t Bits[3];
  bool operator==(const TPositionKey& other) const { return std::memcmp(Bits, other.Bits, sizeof Bits) == 0; }
  bool operator<(const TPositionKey& other) const { return std::memcmp(Bits, other.Bits, sizeof Bits) < 0; }
};

TPositionKey KeyOf(const aiVector3D& p) {
  TPositionKey key;
  const float values[3] = {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z};
  std::memcpy(key.Bits, values, sizeof key.Bits);
  return key;
}

uint32_t HashOf(const TPositionKey& key) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t bits : key.Bits) h = (h ^ bits) * 1099511628211ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// The latest kept vertex at each position: open addressing over slots of a
// hash and a vertex, grown to stay at most half full, so that a weld of
// millions of vertices allocates a few times and not once per position.
class TLatestAt {
 public:
  static constexpr unsigned kNone = 0xffffffffu;
  // The slot's vertex for key (kNone when none is kept there yet), to be
  // read and replaced; positionOf gives the position of a kept vertex.
  template <typename PositionOf>
  unsigned& At(const TPositionKey& key, PositionOf positionOf) {
    if (2 * (Used + 1) > Slots.size()) Rehash(std::max<size_t>(1024, 2 * Slots.size()));
    const uint32_t hash = HashOf(key);
    const size_t mask = Slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      TSlot& slot = Slots[i];
      if (slot.Vertex == kNone) {
        slot.Hash = hash;
        ++Used;
        return slot.Vertex;
      }
      if (slot.Hash == hash && KeyOf(positionOf(slot.Vertex)) == key) return slot.Vertex;
    }
  }

 private:
  struct TSlot {
    uint32_t Hash = 0;
    unsigned Vertex = kNone;
  };
  void Rehash(size_t size) {
    std::vector<TSlot> old(size);
    old.swap(Slots);
    const size_t mask = Slots.size() - 1;
    for (const TSlot& slot : old) {
      if (slot.Vertex == kNone) continue;
      size_t i = slot.Hash & mask;
      while (Slots[i].Vertex != kNone) i = (i + 1) & mask;
      Slots[i] = slot;
    }
  }
  std::vector<TSlot> Slots;
  size_t Used = 0;
};

// The tolerance within which Assimp's steps take two positions of a mesh
// for one: a ten-thousandth of its box's diagonal, the box grown from
// +-1e10 as Assimp grows it.
ai_real PositionTolerance(const aiMesh& mesh) {
  aiVector3D low(1e10f, 1e10f, 1e10f), high(-1e10f, -1e10f, -1e10f);
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    const aiVector3D& p = mesh.mVertices[i];
    low = aiVector3D(std::min(p.x, low.x), std::min(p.y, low.y), std::min(p.z, low.z));
    high = aiVector3D(std::max(p.x, high.x), std::max(p.y, high.y), std::max(p.z, high.z));
  }
  return (high - low).Length() * ai_real(1e-4);
}

void MeshSmoothNormals(aiMesh& mesh, ai_real cosLimit) {
  const unsigned count = mesh.mNumVertices;
  // Each vertex first takes the normal of its face (the last face that
  // names it), NaN for points and lines.
  std::vector<aiVector3D> faceNormals(count);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mIndices == nullptr) continue;
    bool inRange = true;
    for (unsigned i = 0; i < face.mNumIndices; ++i) inRange = inRange && face.mIndices[i] < count;
    if (!inRange) continue;
    if (face.mNumIndices < 3) {
      for (unsigned i = 0; i < face.mNumIndices; ++i)
        faceNormals[face.mIndices[i]] = aiVector3D(std::numeric_limits<ai_real>::quiet_NaN());
      continue;
    }
    const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
    const aiVector3D& b = mesh.mVertices[face.mIndices[1]];
    const aiVector3D& c = mesh.mVertices[face.mIndices[face.mNumIndices - 1]];
    const aiVector3D normal = ((b - a) ^ (c - a)).NormalizeSafe();
    for (unsigned i = 0; i < face.mNumIndices; ++i) faceNormals[face.mIndices[i]] = normal;
  }
  const ai_real tolerance = PositionTolerance(mesh);
  const TSortedPositions sorted(mesh.mVertices, count);
  const auto& entries = sorted.Entries();
  auto smooth = std::make_unique<aiVector3D[]>(count);
  // The vertices near one position are the same for every vertex at it:
  // they are looked up once per position, and every vertex there sums, in
  // the order found, the face normals within the crease of its own.
  std::vector<unsigned> found;
  std::vector<std::pair<TPositionKey, unsigned>> run;
  const auto atPosition = [&](const unsigned* members, size_t size) {
    sorted.FindPositions(mesh.mVertices[members[0]], tolerance, found);
    for (size_t m = 0; m < size; ++m) {
      const unsigned i = members[m];
      const aiVector3D own = faceNormals[i];
      aiVector3D sum;
      for (unsigned near : found) {
        const aiVector3D& v = faceNormals[near];
        if (is_not_qnan(v.x) && (near == i || v * own >= cosLimit)) sum += v;
      }
      smooth[i] = sum.NormalizeSafe();
    }
  };
  std::vector<unsigned> members;
  for (size_t start = 0; start < entries.size();) {
    // A run of equal distances to the plane (NaN distances stand alone).
    size_t end = start + 1;
    while (end < entries.size() && entries[end].mDistance == entries[start].mDistance) ++end;
    run.clear();
    for (size_t k = start; k < end; ++k) run.emplace_back(KeyOf(entries[k].mPosition), entries[k].mIndex);
    // Mostly one position; otherwise grouped by position (a sort, so that a
    // hostile run of one distance costs n log n).
    const bool onePosition =
        std::all_of(run.begin(), run.end(), [&](const auto& entry) { return entry.first == run.front().first; });
    if (!onePosition)
      std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t g = 0; g < run.size();) {
      size_t h = g + 1;
      while (h < run.size() && run[h].first == run[g].first) ++h;
      members.clear();
      for (size_t k = g; k < h; ++k) members.push_back(run[k].second);
      atPosition(members.data(), members.size());
      g = h;
    }
    start = end;
  }
  mesh.mNormals = smooth.release();
}

constexpr unsigned kNoVertex = 0xffffffffu;
constexpr unsigned kJoined = 0x80000000u;  // a vertex replaced by an earlier one
constexpr float kJoinTolerance = 1e-5f;

bool Near(const aiVector3D& a, const aiVector3D& b) {
  return !((a - b).SquareLength() > kJoinTolerance * kJoinTolerance);
}

bool NearColour(const aiColor4D& a, const aiColor4D& b) {
  const aiColor4D d(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
  return !(d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a > kJoinTolerance * kJoinTolerance);
}

// Whether vertices a and b of mesh agree in every channel it has; a channel
// it lacks counts as zero for both.
bool SameVertex(const aiMesh& mesh, unsigned a, unsigned b, unsigned uvChannels, unsigned colourChannels) {
  if (!Near(mesh.mVertices[a], mesh.mVertices[b])) return false;
  if (mesh.HasNormals() && !Near(mesh.mNormals[a], mesh.mNormals[b])) return false;
  if (mesh.HasTangentsAndBitangents() &&
      (!Near(mesh.mTangents[a], mesh.mTangents[b]) || !Near(mesh.mBitangents[a], mesh.mBitangents[b])))
    return false;
  for (unsigned c = 0; c < uvChannels; ++c)
    if (!Near(mesh.mTextureCoords[c][a], mesh.mTextureCoords[c][b])) return false;
  for (unsigned c = 0; c < colourChannels; ++c)
    if (!NearColour(mesh.mColors[c][a], mesh.mColors[c][b])) return false;
  return true;
}

template <typename T>
void Keep(T*& array, const std::vector<unsigned>& kept) {
  if (array == nullptr) return;
  std::unique_ptr<T[]> old(array);
  array = new T[kept.size()];
  for (size_t i = 0; i < kept.size(); ++i) array[i] = old[kept[i]];
}

// Keeps the vertices kept (old numbers, in their new order) of a mesh or a
// morph target, every channel it has.
template <typename TMesh>
void KeepVertices(TMesh& mesh, const std::vector<unsigned>& kept) {
  Keep(mesh.mVertices, kept);
  Keep(mesh.mNormals, kept);
  Keep(mesh.mTangents, kept);
  Keep(mesh.mBitangents, kept);
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS && mesh.mColors[c] != nullptr; ++c) Keep(mesh.mColors[c], kept);
  for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[c] != nullptr; ++c)
    Keep(mesh.mTextureCoords[c], kept);
  mesh.mNumVertices = static_cast<unsigned>(kept.size());
}

}  // namespace

void GenerateSmoothNormals(aiMesh& mesh, float creaseDegrees) {
  if (mesh.mNormals != nullptr || mesh.mVertices == nullptr || mesh.mNumVertices == 0 ||
      (mesh.mFaces == nullptr && mesh.mNumFaces > 0) ||
      (mesh.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) == 0)
    return;
  MeshSmoothNormals(mesh, std::cos(AI_DEG_TO_RAD(std::max(std::min(creaseDegrees, 175.0f), 0.0f))));
}

void JoinIdenticalVertices(aiMesh& mesh) {
  if (!mesh.HasPositions() || !mesh.HasFaces()) return;
  const unsigned count = mesh.mNumVertices;
  std::vector<bool> used(count, false);
  for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices && mesh.mFaces[f].mIndices != nullptr; ++i)
      if (mesh.mFaces[f].mIndices[i] < count) used[mesh.mFaces[f].mIndices[i]] = true;
  const unsigned uvChannels = mesh.GetNumUVChannels(), colourChannels = mesh.GetNumColorChannels();
  std::vector<unsigned> kept;  // the old number of each new vertex
  kept.reserve(count);
  std::vector<unsigned> replaced(count, kNoVertex);
  // The kept vertices at each position, the latest first: a vertex joins
  // the latest one it agrees with.
  TLatestAt latest;
  const auto positionOf = [&](unsigned index) -> const aiVector3D& { return mesh.mVertices[kept[index]]; };
  std::vector<unsigned> earlier;  // per new vertex, the kept one before it at its position
  earlier.reserve(count);
  for (unsigned v = 0; v < count; ++v) {
    if (!used[v]) continue;
    unsigned& head = latest.At(KeyOf(mesh.mVertices[v]), positionOf);
    unsigned match = kNoVertex;
    for (unsigned k = head; k != kNoVertex && match == kNoVertex; k = earlier[k])
      if (SameVertex(mesh, kept[k], v, uvChannels, colourChannels)) match = k;
    if (match != kNoVertex) {
      replaced[v] = match | kJoined;
      continue;
    }
    const unsigned index = static_cast<unsigned>(kept.size());
    kept.push_back(v);
    earlier.push_back(head);
    head = index;
    replaced[v] = index;
  }
  KeepVertices(mesh, kept);
  for (unsigned a = 0; a < mesh.mNumAnimMeshes && mesh.mAnimMeshes != nullptr; ++a)
    if (mesh.mAnimMeshes[a] != nullptr && mesh.mAnimMeshes[a]->mNumVertices == count)
      KeepVertices(*mesh.mAnimMeshes[a], kept);
  // Indices past the old vertices stay past the new ones.
  for (unsigned f = 0; f < mesh.mNumFaces; ++f)
    for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices && mesh.mFaces[f].mIndices != nullptr; ++i) {
      unsigned& index = mesh.mFaces[f].mIndices[i];
      index = index < count ? replaced[index] & ~kJoined : kNoVertex;
    }
  // A bone keeps the weights of the vertices kept, renumbered; one that
  // would keep none keeps what it had.
  for (unsigned b = 0; b < mesh.mNumBones && mesh.mBones != nullptr; ++b) {
    aiBone* bone = mesh.mBones[b];
    if (bone == nullptr || bone->mWeights == nullptr) continue;
    std::vector<aiVertexWeight> weights;
    weights.reserve(bone->mNumWeights);
    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
      const aiVertexWeight& weight = bone->mWeights[w];
      if (weight.mVertexId < count && (replaced[weight.mVertexId] & kJoined) == 0)
        weights.emplace_back(replaced[weight.mVertexId], weight.mWeight);
    }
    if (weights.empty()) continue;
    delete[] bone->mWeights;
    bone->mNumWeights = static_cast<unsigned>(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
  }
}
