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
#include <type_traits>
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
  ai_real DistanceOf(const aiVector3D& p) const { return CalculateDistance(p); }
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
// low receives the box's lowest corner.
ai_real PositionTolerance(const aiMesh& mesh, aiVector3D& low) {
  low = aiVector3D(1e10f, 1e10f, 1e10f);
  aiVector3D high(-1e10f, -1e10f, -1e10f);
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    const aiVector3D& p = mesh.mVertices[i];
    low = aiVector3D(std::min(p.x, low.x), std::min(p.y, low.y), std::min(p.z, low.z));
    high = aiVector3D(std::max(p.x, high.x), std::max(p.y, high.y), std::max(p.z, high.z));
  }
  return (high - low).Length() * ai_real(1e-4);
}

// The vertices of one position: ranks (places in the sorted entries) from
// First on.
struct TPositionGroup {
  unsigned First, Count;
};

// What Assimp's SpatialSort::FindPositions gives for a position of the
// mesh, the same vertices in the same order, without walking the sort's
// whole slab between the position's distance to its plane less and plus
// the radius (a few thousand entries a query on a large rounded mesh): the
// positions near the query are taken from a grid of cells four radii wide
// and kept when FindPositions would keep them, in the sort's order. Works
// where every position and the radius are finite numbers (Usable), the
// sorted distances then rising.
class TNearPositions {
 public:
  TNearPositions(const TSortedPositions& sorted, ai_real radius, const aiVector3D& low,
                 const std::vector<TPositionGroup>& groups, const std::vector<unsigned>& ranks)
      : Sorted(sorted), Entries(sorted.Entries()), Radius(radius), Low(low), Groups(groups), Ranks(ranks) {
    Cell = 4 * radius;
    Ready = std::isfinite(radius) && radius > 0 && std::isfinite(Cell);
    std::vector<uint64_t> keys(groups.size());
    for (size_t g = 0; g < groups.size() && Ready; ++g) Ready = CellKeyOf(PositionOf(g), keys[g]);
    if (!Ready) return;
    // The cells in an open table, each with its groups in one array.
    size_t size = 16;
    while (size < 2 * groups.size()) size *= 2;
    TableKeys.assign(size, 0);
    TableCells.assign(size, kNoCell);
    std::vector<unsigned> cellOf(groups.size());
    std::vector<unsigned> counts;
    for (size_t g = 0; g < groups.size(); ++g) {
      unsigned& cell = Slot(keys[g]);
      if (cell == kNoCell) cell = static_cast<unsigned>(counts.size()), counts.push_back(0);
      cellOf[g] = cell;
      ++counts[cell];
    }
    CellStart.assign(counts.size() + 1, 0);
    for (size_t c = 0; c < counts.size(); ++c) CellStart[c + 1] = CellStart[c] + counts[c];
    CellGroups.resize(groups.size());
    std::vector<unsigned> filled(CellStart.begin(), CellStart.end() - 1);
    for (size_t g = 0; g < groups.size(); ++g) CellGroups[filled[cellOf[g]]++] = static_cast<unsigned>(g);
  }

  bool Usable() const { return Ready; }

  // The indices of the vertices near p (a position of the mesh), as
  // FindPositions(p, radius) gives them.
  void Find(const aiVector3D& p, std::vector<unsigned>& found) {
    found.clear();
    const size_t n = Entries.size();
    const ai_real dist = Sorted.DistanceOf(p);
    const ai_real minDist = dist - Radius, maxDist = dist + Radius;
    if (n == 0 || maxDist < Entries.front().mDistance || minDist > Entries.back().mDistance) return;
    // Where FindPositions starts: its binary search and single steps, as
    // they are, since ties at the start decide which entries it sees.
    unsigned index = static_cast<unsigned>(n) / 2, step = static_cast<unsigned>(n) / 4;
    while (step > 1) {
      if (Entries[index].mDistance < minDist) index += step;
      else index -= step;
      step /= 2;
    }
    while (index > 0 && Entries[index].mDistance > minDist) index--;
    while (index < n - 1 && Entries[index].mDistance < minDist) index++;
    // And where it stops: the first entry from there not below maxDist.
    const auto stop = std::partition_point(Entries.begin() + index, Entries.end(),
                                           [&](const auto& entry) { return entry.mDistance < maxDist; });
    const size_t end = static_cast<size_t>(stop - Entries.begin());
    const ai_real squared = Radius * Radius;
    const ai_real reach = Radius * ai_real(1.01);  // what rounding of the cells' arithmetic may hide
    int64_t lo[3], hi[3];
    const ai_real axes[3] = {p.x, p.y, p.z}, origin[3] = {Low.x, Low.y, Low.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = static_cast<int64_t>(std::floor((axes[a] - origin[a] - reach) / Cell));
      hi[a] = static_cast<int64_t>(std::floor((axes[a] - origin[a] + reach) / Cell));
    }
    Candidates.clear();
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          if (x < -1 || y < -1 || z < -1 || x >= kCells - 1 || y >= kCells - 1 || z >= kCells - 1) continue;
          const unsigned cell = Lookup(Pack(x, y, z));
          if (cell == kNoCell) continue;
          for (unsigned c = CellStart[cell]; c < CellStart[cell + 1]; ++c) {
            const TPositionGroup& group = Groups[CellGroups[c]];
            // Every vertex of a group is at one position (bits apart only
            // in the sign of a zero, which no difference sees).
            if (!((PositionOf(CellGroups[c]) - p).SquareLength() < squared)) continue;
            for (unsigned r = group.First; r < group.First + group.Count; ++r)
              if (Ranks[r] >= index && Ranks[r] < end) Candidates.push_back(Ranks[r]);
          }
        }
    std::sort(Candidates.begin(), Candidates.end());
    for (unsigned rank : Candidates) found.push_back(Entries[rank].mIndex);
  }

 private:
  static constexpr unsigned kNoCell = 0xffffffffu;
  static constexpr int64_t kCells = int64_t{1} << 20;  // per axis, the first for the cells below the box

  static uint64_t Pack(int64_t x, int64_t y, int64_t z) {
    return static_cast<uint64_t>(x + 1) | static_cast<uint64_t>(y + 1) << 21 | static_cast<uint64_t>(z + 1) << 42;
  }
  const aiVector3D& PositionOf(size_t group) const { return Entries[Ranks[Groups[group].First]].mPosition; }
  bool CellKeyOf(const aiVector3D& p, uint64_t& key) const {
    const ai_real axes[3] = {p.x, p.y, p.z}, origin[3] = {Low.x, Low.y, Low.z};
    int64_t cell[3];
    for (int a = 0; a < 3; ++a) {
      const ai_real at = std::floor((axes[a] - origin[a]) / Cell);
      if (!std::isfinite(at) || at < -1 || at >= static_cast<ai_real>(kCells - 1)) return false;
      cell[a] = static_cast<int64_t>(at);
    }
    key = Pack(cell[0], cell[1], cell[2]);
    return true;
  }
  size_t SlotOf(uint64_t key) const {
    const size_t mask = TableKeys.size() - 1;
    // Every bit of the key into the low ones (the mix of splitmix64).
    uint64_t h = key;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    size_t i = static_cast<size_t>(h ^ (h >> 31)) & mask;
    while (TableCells[i] != kNoCell && TableKeys[i] != key) i = (i + 1) & mask;
    return i;
  }
  // The cell's number, to be set when it is kNoCell.
  unsigned& Slot(uint64_t key) {
    const size_t i = SlotOf(key);
    TableKeys[i] = key;
    return TableCells[i];
  }
  unsigned Lookup(uint64_t key) const { return TableCells[SlotOf(key)]; }

  const TSortedPositions& Sorted;
  const std::vector<std::remove_cvref_t<decltype(std::declval<TSortedPositions>().Entries()[0])>>& Entries;
  const ai_real Radius;
  const aiVector3D Low;
  const std::vector<TPositionGroup>& Groups;
  const std::vector<unsigned>& Ranks;
  ai_real Cell = 0;
  bool Ready = false;
  std::vector<uint64_t> TableKeys;
  std::vector<unsigned> TableCells, CellStart, CellGroups, Candidates;
};

// The vertices from which a mesh's positions are found through the grid.
constexpr unsigned kGridVertices = 1u << 16;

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
  aiVector3D low;
  const ai_real tolerance = PositionTolerance(mesh, low);
  const TSortedPositions sorted(mesh.mVertices, count);
  const auto& entries = sorted.Entries();
  // The vertices at one position: those of a run of equal distances to the
  // sort's plane (NaN distances stand alone) with the same bits, grouped by
  // a sort where a run holds several positions (so that a hostile run of
  // one distance costs n log n).
  std::vector<TPositionGroup> groups;
  std::vector<unsigned> ranks;
  ranks.reserve(entries.size());
  std::vector<std::pair<TPositionKey, unsigned>> run;
  for (size_t start = 0; start < entries.size();) {
    size_t end = start + 1;
    while (end < entries.size() && entries[end].mDistance == entries[start].mDistance) ++end;
    run.clear();
    for (size_t k = start; k < end; ++k) run.emplace_back(KeyOf(entries[k].mPosition), static_cast<unsigned>(k));
    const bool onePosition =
        std::all_of(run.begin(), run.end(), [&](const auto& entry) { return entry.first == run.front().first; });
    if (!onePosition) std::sort(run.begin(), run.end());
    for (size_t g = 0; g < run.size();) {
      size_t h = g + 1;
      while (h < run.size() && run[h].first == run[g].first) ++h;
      groups.push_back({static_cast<unsigned>(ranks.size()), static_cast<unsigned>(h - g)});
      for (size_t k = g; k < h; ++k) ranks.push_back(run[k].second);
      g = h;
    }
    start = end;
  }
  // The vertices near one position are the same for every vertex at it:
  // they are looked up once per position, and every vertex there sums, in
  // the order found, the face normals within the crease of its own.
  // Small meshes have short slabs: Assimp's own search serves them.
  TNearPositions near(sorted, count >= kGridVertices ? tolerance : 0, low, groups, ranks);
  auto smooth = std::make_unique<aiVector3D[]>(count);
  std::vector<unsigned> found;
  for (const TPositionGroup& group : groups) {
    const aiVector3D& position = entries[ranks[group.First]].mPosition;
    if (near.Usable()) near.Find(position, found);
    else sorted.FindPositions(position, tolerance, found);
    for (unsigned m = group.First; m < group.First + group.Count; ++m) {
      const unsigned i = entries[ranks[m]].mIndex;
      const aiVector3D own = faceNormals[i];
      aiVector3D sum;
      for (unsigned other : found) {
        const aiVector3D& v = faceNormals[other];
        if (is_not_qnan(v.x) && (other == i || v * own >= cosLimit)) sum += v;
      }
      smooth[i] = sum.NormalizeSafe();
    }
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
