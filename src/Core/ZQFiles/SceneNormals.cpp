#include "Core/ZQFiles/SceneNormals.h"

#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/Octree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>

namespace {

constexpr int32_t kMaxVertices = 65536;
// Around a position shared by more faces than this, every face's normal is
// summed without the crease test, which would cost the square of their
// number (a fan of a million triangles around one centre, say).
constexpr size_t kMaxCreaseFan = 256;
// Two corner normals this close (cosine) share one vertex.
constexpr float kSameNormalCosine = 0.9999f;

struct TVec {
  float x = 0, y = 0, z = 0;
};

TVec NormalAt(const std::vector<float>& normals, int32_t vertex) {
  const float* n = &normals[static_cast<size_t>(vertex) * kNormalFloats];
  return {n[0], n[1], n[2]};
}

TVec Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
TVec Cross(const TVec& a, const TVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec Unit(const TVec& v) {
  const float length = std::sqrt(Dot(v, v));
  if (!(length > 0.0f) || !std::isfinite(length)) return {};
  return {v.x / length, v.y / length, v.z / length};
}

// The position's bits as a key: vertices at the same place are one corner
// of the surface however many copies the file holds (seams of texture
// coordinates, say).
struct TPositionKey {
  uint32_t Bits[3];
  bool operator==(const TPositionKey& other) const { return std::memcmp(Bits, other.Bits, sizeof Bits) == 0; }
};
struct TPositionHash {
  size_t operator()(const TPositionKey& key) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t bits : key.Bits) h = (h ^ bits) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

TPositionKey KeyOf(const float* vertex) {
  TPositionKey key{};
  for (int i = 0; i < 3; ++i) {
    // 0 and -0 are one place.
    const float value = vertex[i] == 0.0f ? 0.0f : vertex[i];
    std::memcpy(&key.Bits[i], &value, sizeof(uint32_t));
  }
  return key;
}

// Marks a list whose normals are not to be drawn: rejected ones keep the
// note, and no list drawn without normals holds an array.
void DropObjectNormals(TSceneObject& object, TNormalsSource source) {
  object.Normals.Release();
  object.NormalsSource = source;
}

template <typename F>
void ForEachOctreeList(TOctreeNode* root, F visit) {
  std::vector<TOctreeNode*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    TOctreeNode* node = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->Count; ++i) {
      auto* list = static_cast<TMOOMSBuffer*>(node->Items[i]);
      if (list != nullptr && list->Data != nullptr) visit(*list);
    }
    for (TOctreeNode* child : node->Children)
      if (child != nullptr) pending.push_back(child);
  }
}

// Splitting vertices renumbers the corners of the lists: their largest
// indices, which the draws rely on, are found again.
void RefindLargestIndices(TSceneObject& object) {
  for (int i = 0; i < object.Meshes.Count; ++i) {
    auto* mesh = static_cast<TIndexBuffer*>(object.Meshes.Items[i]);
    if (mesh == nullptr || mesh->Indices.Data == nullptr) continue;
    const int count = mesh->Indices.DataSize / kIndexBytes;
    mesh->LargestIndex = LargestIndex(static_cast<const uint16_t*>(mesh->Indices.Data), count - count % 3);
  }
}

void RefindLargestIndex(TOctree& octree) {
  octree.LargestIndex = -1;
  ForEachOctreeList(octree.Root, [&](TMOOMSBuffer& list) {
    octree.LargestIndex =
        std::max(octree.LargestIndex, LargestIndex(static_cast<const uint16_t*>(list.Data), list.DataSize / kIndexBytes));
  });
}

void ComputeObjectNormals(TSceneObject& object) {
  const int vertexCount = object.VertexCount();
  std::vector<std::span<uint16_t>> lists;
  for (int i = 0; i < object.Meshes.Count; ++i) {
    auto* mesh = static_cast<TIndexBuffer*>(object.Meshes.Items[i]);
    if (mesh != nullptr && mesh->Indices.Data != nullptr)
      lists.emplace_back(static_cast<uint16_t*>(mesh->Indices.Data), mesh->Indices.DataSize / kIndexBytes);
  }
  if (vertexCount == 0 || lists.empty()) return DropObjectNormals(object, TNormalsSource::None);
  std::vector<float> normals;
  std::vector<int32_t> splits;
  ComputeSmoothNormals(static_cast<const float*>(object.Vertices.Data), vertexCount, lists, kCreaseAngleDegrees,
                       normals, splits);
  if (!splits.empty()) RefindLargestIndices(object);
  if (!splits.empty()) {
    const std::vector<float> old(static_cast<const float*>(object.Vertices.Data),
                                 static_cast<const float*>(object.Vertices.Data) + vertexCount * kVertexFloats);
    auto* fresh = static_cast<float*>(object.AllocVertices(vertexCount + static_cast<int>(splits.size())));
    if (fresh == nullptr) return DropObjectNormals(object, TNormalsSource::None);
    std::memcpy(fresh, old.data(), old.size() * sizeof(float));
    for (size_t i = 0; i < splits.size(); ++i)
      std::memcpy(fresh + (vertexCount + i) * kVertexFloats, old.data() + static_cast<size_t>(splits[i]) * kVertexFloats,
                  kVertexBytes);
  }
  float* out = object.AllocNormals(static_cast<int>(normals.size() / kNormalFloats));
  if (out == nullptr) return DropObjectNormals(object, TNormalsSource::None);
  std::memcpy(out, normals.data(), normals.size() * sizeof(float));
  object.NormalsSource = TNormalsSource::Computed;
}

void ComputeOctreeNormals(TOctree& octree) {
  std::vector<std::span<uint16_t>> lists;
  ForEachOctreeList(octree.Root, [&](TMOOMSBuffer& list) {
    lists.emplace_back(static_cast<uint16_t*>(list.Data), list.DataSize / kIndexBytes);
  });
  octree.Normals.clear();
  octree.NormalsSource = TNormalsSource::None;
  if (octree.VertexCount == 0 || octree.Vertices == nullptr || lists.empty()) return;
  std::vector<int32_t> splits;
  ComputeSmoothNormals(octree.Vertices, octree.VertexCount, lists, kCreaseAngleDegrees, octree.Normals, splits);
  if (!splits.empty()) RefindLargestIndex(octree);
  if (!splits.empty()) {
    const int32_t count = octree.VertexCount + static_cast<int32_t>(splits.size());
    auto* fresh = static_cast<float*>(std::malloc(static_cast<size_t>(count) * kVertexBytes));
    if (fresh == nullptr) {
      octree.Normals.clear();
      return;
    }
    std::memcpy(fresh, octree.Vertices, static_cast<size_t>(octree.VertexCount) * kVertexBytes);
    for (size_t i = 0; i < splits.size(); ++i)
      std::memcpy(fresh + (octree.VertexCount + i) * kVertexFloats,
                  octree.Vertices + static_cast<size_t>(splits[i]) * kVertexFloats, kVertexBytes);
    octree.ReplaceVertexArray(fresh, count);
  }
  octree.NormalsSource = TNormalsSource::Computed;
}

}  // namespace

bool ParseNormalsMode(const char* text, TNormalsMode& mode) {
  const std::string name = text != nullptr ? text : "";
  if (name == "auto") mode = TNormalsMode::Auto;
  else if (name == "file") mode = TNormalsMode::File;
  else if (name == "compute") mode = TNormalsMode::Compute;
  else if (name == "off") mode = TNormalsMode::Off;
  else return false;
  return true;
}

bool NormalsAreUnit(const float* normals, int64_t count) {
  // Compared squared, without a root: |n| within 1 +- t is |n|^2 within
  // (1 +- t)^2. A NaN fails both comparisons, an infinite one the upper.
  constexpr float kLow = (1.0f - kUnitNormalTolerance) * (1.0f - kUnitNormalTolerance);
  constexpr float kHigh = (1.0f + kUnitNormalTolerance) * (1.0f + kUnitNormalTolerance);
  // Without a branch inside, the squared lengths of whole rows of normals
  // at once: a scene's check costs a few instructions a vertex.
  constexpr int kRow = 8;
  const auto outside = [](const float* n) {
    const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    return static_cast<int>(!(squared >= kLow)) | static_cast<int>(!(squared <= kHigh));
  };
  int found = 0;
  int64_t i = 0;
  for (; i + kRow <= count && found == 0; i += kRow, normals += kRow * kNormalFloats)
    for (int k = 0; k < kRow; ++k) found |= outside(normals + k * kNormalFloats);
  for (; i < count; ++i, normals += kNormalFloats) found |= outside(normals);
  return found == 0;
}

void ComputeSmoothNormals(const float* vertices, int32_t vertexCount, std::span<const std::span<uint16_t>> lists,
                          float creaseDegrees, std::vector<float>& normals, std::vector<int32_t>& splitSources) {
  splitSources.clear();
  normals.assign(static_cast<size_t>(vertexCount) * kNormalFloats, 0.0f);
  if (vertexCount <= 0) return;
  const float creaseCosine = std::cos(creaseDegrees * std::numbers::pi_v<float> / 180.0f);

  // Triangles (their first index in their list) and their face normals, of
  // the length of twice their area.
  struct TTriangle {
    uint16_t* Corners;
    TVec Area;
    TVec Unit;
  };
  std::vector<TTriangle> triangles;
  for (const std::span<uint16_t>& list : lists) {
    for (size_t t = 0; t + 3 <= list.size(); t += 3) {
      uint16_t* corners = list.data() + t;
      if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) continue;
      const float* a = vertices + static_cast<size_t>(corners[0]) * kVertexFloats;
      const float* b = vertices + static_cast<size_t>(corners[1]) * kVertexFloats;
      const float* c = vertices + static_cast<size_t>(corners[2]) * kVertexFloats;
      // Front faces are clockwise seen from outside (the scene files' left-
      // handed convention), so this normal points out of a closed mesh.
      const TVec area = Cross(Sub(c, a), Sub(b, a));
      triangles.push_back({corners, area, Unit(area)});
    }
  }

  // The place of each vertex, and the triangles around each place.
  std::vector<int32_t> placeOf(static_cast<size_t>(vertexCount));
  std::unordered_map<TPositionKey, int32_t, TPositionHash> places;
  places.reserve(static_cast<size_t>(vertexCount));
  for (int32_t v = 0; v < vertexCount; ++v)
    placeOf[v] = places.emplace(KeyOf(vertices + static_cast<size_t>(v) * kVertexFloats), static_cast<int32_t>(places.size()))
                     .first->second;
  std::vector<uint32_t> aroundStart(places.size() + 1, 0);
  for (const TTriangle& triangle : triangles)
    for (int k = 0; k < 3; ++k) ++aroundStart[placeOf[triangle.Corners[k]] + 1];
  for (size_t p = 1; p < aroundStart.size(); ++p) aroundStart[p] += aroundStart[p - 1];
  std::vector<uint32_t> around(aroundStart.back());
  {
    std::vector<uint32_t> fill(aroundStart.begin(), aroundStart.end() - 1);
    for (uint32_t t = 0; t < triangles.size(); ++t)
      for (int k = 0; k < 3; ++k) around[fill[placeOf[triangles[t].Corners[k]]]++] = t;
  }

  // Each corner's normal: the faces around its place that meet its own face
  // within the crease angle, weighted by their area.
  std::vector<uint8_t> given(static_cast<size_t>(vertexCount), 0);
  // Per source vertex, the new vertices made for it (index into splitSources).
  std::unordered_map<int32_t, std::vector<int32_t>> splitsOf;
  for (const TTriangle& triangle : triangles) {
    for (int k = 0; k < 3; ++k) {
      const int32_t vertex = triangle.Corners[k];
      const int32_t place = placeOf[vertex];
      const uint32_t first = aroundStart[place];
      const uint32_t last = aroundStart[place + 1];
      const bool creased = last - first <= kMaxCreaseFan && Dot(triangle.Unit, triangle.Unit) > 0.0f;
      TVec sum;
      uint32_t previous = UINT32_MAX;
      for (uint32_t i = first; i < last; ++i) {
        const uint32_t other = around[i];
        if (other == previous) continue;  // a triangle with two corners at one place counts once
        previous = other;
        const TTriangle& face = triangles[other];
        if (creased && Dot(face.Unit, triangle.Unit) < creaseCosine) continue;
        sum = {sum.x + face.Area.x, sum.y + face.Area.y, sum.z + face.Area.z};
      }
      TVec normal = Unit(sum);
      if (Dot(normal, normal) == 0.0f) normal = triangle.Unit;
      if (Dot(normal, normal) == 0.0f) normal = {0.0f, 0.0f, 1.0f};

      if (given[vertex] == 0) {
        given[vertex] = 1;
        float* slot = &normals[static_cast<size_t>(vertex) * kNormalFloats];
        slot[0] = normal.x;
        slot[1] = normal.y;
        slot[2] = normal.z;
        continue;
      }
      if (Dot(NormalAt(normals, vertex), normal) >= kSameNormalCosine) continue;
      int32_t target = -1;
      for (int32_t split : splitsOf[vertex]) {
        if (Dot(NormalAt(normals, vertexCount + split), normal) >= kSameNormalCosine) {
          target = vertexCount + split;
          break;
        }
      }
      if (target < 0) {
        const int32_t next = vertexCount + static_cast<int32_t>(splitSources.size());
        if (next >= kMaxVertices) continue;  // no room: the vertex keeps its first normal
        splitsOf[vertex].push_back(static_cast<int32_t>(splitSources.size()));
        splitSources.push_back(vertex);
        normals.insert(normals.end(), {normal.x, normal.y, normal.z});
        target = next;
      }
      triangle.Corners[k] = static_cast<uint16_t>(target);
    }
  }
  // Vertices no triangle uses get a normal all the same.
  for (int32_t v = 0; v < vertexCount; ++v)
    if (given[v] == 0) normals[static_cast<size_t>(v) * kNormalFloats + 2] = 1.0f;
}

void ResolveSceneNormals(TApplication& app, TNormalsMode mode) {
  const bool fromFile = mode == TNormalsMode::File || (mode == TNormalsMode::Auto && app.Settings.VertexNormals);
  for (int i = 0; i < app.Objects.Count; ++i) {
    auto* object = static_cast<TSceneObject*>(app.Objects.Items[i]);
    if (object == nullptr) continue;
    if (mode == TNormalsMode::Compute) {
      ComputeObjectNormals(*object);
    } else if (!fromFile || object->VertexCount() == 0) {
      DropObjectNormals(*object, TNormalsSource::None);
    } else if (object->DrawNormals() == nullptr || !NormalsAreUnit(object->DrawNormals(), object->VertexCount())) {
      DropObjectNormals(*object, TNormalsSource::Rejected);
    } else {
      object->NormalsSource = TNormalsSource::File;
    }
  }
  app.ForEachOctree([&](TOctree& octree) {
    if (mode == TNormalsMode::Compute) {
      ComputeOctreeNormals(octree);
      return;
    }
    octree.NormalsSource = TNormalsSource::None;
    if (fromFile && octree.VertexCount > 0) {
      if (octree.DrawNormals() != nullptr && NormalsAreUnit(octree.DrawNormals(), octree.VertexCount)) {
        octree.NormalsSource = TNormalsSource::File;
        return;
      }
      octree.NormalsSource = TNormalsSource::Rejected;
    }
    octree.Normals.clear();
    octree.Normals.shrink_to_fit();
  });
}
