// Reads the octree section of a scene file into App.Octree: the material
// table, the shared vertex array and the tree of boxes with their per-material
// triangle lists.
//
// The section is read through File, which forwards every read to the scene
// loader's own stream, so both share one position. Counts read from the file
// are checked against what remains of it before anything is allocated; a
// count that cannot be right is reported as damage and ends the section.
#include "Core/Octree.h"

#include "Core/Application.h"
#include "Core/Stream/VertexLayout.h"
#include "Core/Stream/ZQSFormat.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Diagnostics/Diagnostics.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

static_assert(std::endian::native == std::endian::little, "vertex records are read as host floats");

constexpr int kMaxChildren = 8;
// Deeper than any tree of float boxes can usefully be split; bounds both the
// reader's recursion and the destructor's.
constexpr int kMaxTreeDepth = 32;
// Smallest records, used to bound counts against the bytes that remain:
// tag, empty ID, colours, empty texture name, tag.
constexpr int64_t kMinMaterialRecordBytes = 4 + 1 + 68 + 1 + 4;
// Empty ID and a count of 0.
constexpr int64_t kMinIndexListBytes = 1 + 4;
// Tag, no lists, boxes, tag, no children.
constexpr int64_t kMinNodeRecordBytes = 4 + 4 + 24 + 4 + 4;

// Nodes with at most this many lists index them by their chains alone.
constexpr int32_t kChainIndexedLists = 16;

enum class TNodeResult { Read, BadTag, Damaged };

// True when count records of at least recordBytes each can stand in what
// remains of the file (never overflows: the division is on the remaining side).
bool CountFits(TDataFile& file, int32_t count, int64_t recordBytes) {
  return count >= 0 && count <= file.Remaining() / recordBytes;
}

// Reads one node record into slot. A wrong first tag leaves the slot
// unchanged; a wrong tag after the boxes keeps the node without children.
// Damaged counts (reported by the loader, with their position), a child
// count above 8 and a tree deeper than kMaxTreeDepth end the whole tree:
// nothing more of it is read.
// largest grows to the largest index of the lists read.
TNodeResult ReadNode(TDataFile& file, TSceneLoader& loader, TOctreeNode*& slot, int depth, int32_t& largest) {
  const int64_t tagPosition = file.Tell();
  if (file.ReadInt() != kOctreeNodeTag) return TNodeResult::BadTag;
  if (depth > kMaxTreeDepth) {
    loader.Damaged(tagPosition);
    return TNodeResult::Damaged;
  }
  auto* node = new TOctreeNode();
  slot = node;

  const int64_t listCountPosition = file.Tell();
  const int32_t listCount = file.ReadInt();
  if (!CountFits(file, listCount, kMinIndexListBytes)) {
    loader.Damaged(listCountPosition);
    return TNodeResult::Damaged;
  }
  // A node holds a list per material, usually a few: its 32 chains then
  // answer faster than a lookup that would first have to be allocated.
  if (listCount <= kChainIndexedLists) node->IndexByChains();
  for (int32_t list = 0; list < listCount; ++list) {
    // A copy on the stack: the store's messages below write texts of their own.
    char materialId[kMaxReadStringLength + 1];
    CopyText(materialId, file.ReadString());
    const int64_t countPosition = file.Tell();
    const int32_t indexCount = file.ReadInt();
    if (!CountFits(file, indexCount, 4) || indexCount > INT_MAX / 4) {
      loader.Damaged(countPosition);
      return TNodeResult::Damaged;
    }
    // A second list of the same material (or an ID the store refuses) has no
    // place in the node: the store reports it and the indices are passed over.
    const int record = node->AddBuffer(indexCount * 2, materialId, 1);
    if (record < 0) {
      file.SkipBytes(static_cast<int64_t>(indexCount) * 4);
      continue;
    }
    // The words go straight from the file into the list's 16-bit indices.
    auto* indices = static_cast<uint16_t*>(static_cast<TMOOMSBuffer*>(node->Items[record])->Data);
    file.ReadIndexWords(indexCount, indices);
    largest = std::max(largest, LargestIndex(indices, indexCount));
  }

  const TVector3 boxMin = file.ReadVector();
  const TVector3 boxMax = file.ReadVector();
  node->BoxMin[0] = boxMin.x;
  node->BoxMin[1] = boxMin.y;
  node->BoxMin[2] = boxMin.z;
  node->BoxMax[0] = boxMax.x;
  node->BoxMax[1] = boxMax.y;
  node->BoxMax[2] = boxMax.z;
  if (file.ReadInt() != kOctreeEndTag) return TNodeResult::BadTag;

  const int64_t childCountPosition = file.Tell();
  const int32_t childCount = file.ReadInt();
  if (childCount > kMaxChildren || !CountFits(file, childCount, kMinNodeRecordBytes)) {
    loader.Damaged(childCountPosition);
    return TNodeResult::Damaged;
  }
  // A child with a wrong tag leaves its slot empty and the next child is
  // read from where it stopped.
  for (int32_t child = 0; child < childCount; ++child)
    if (ReadNode(file, loader, node->Children[child], depth + 1, largest) == TNodeResult::Damaged) return TNodeResult::Damaged;
  return TNodeResult::Read;
}

// Header, material table, vertex array and tree; 1 when the header and the
// material table were read.
int ReadSection(TOctree& octree, TSceneLoader& loader, int64_t vertexBudget, bool* overBudget) {
  // Read from the loader's stream itself: octree.File shares it meanwhile,
  // so the two stand at one position, and the loader's own reads take their
  // bytes straight from its window.
  TDataFile& file = loader;
  TApplication* scene = octree.Scene;
  if (file.ReadInt() != kOctreeHeaderTag) return 0;
  if (file.ReadInt() != kOctreeEndTag) return 0;

  const int64_t materialCountPosition = file.Tell();
  const int32_t materialCount = file.ReadInt();
  if (!CountFits(file, materialCount, kMinMaterialRecordBytes)) {
    loader.Damaged(materialCountPosition);
    return 0;
  }
  for (int32_t i = 0; i < materialCount; ++i) {
    if (file.ReadInt() != kOctreeMaterialTag) return 0;
    const std::string id = file.ReadString();
    float colors[17];
    file.ReadMaterialColors(colors);
    const std::string texture = std::string(file.Directory) + file.ReadString();
    // A material defined earlier in the file keeps its texture and colours.
    if (scene != nullptr && scene->Materials.Find(id.c_str()) == nullptr) {
      const int index = scene->Materials.AddMaterial(id.c_str(), texture.c_str(), nullptr);
      if (index >= 0) static_cast<TMaterial*>(scene->Materials.GetAt(index))->SetColors(colors);
    }
    if (file.ReadInt() != kOctreeEndTag) return 0;
  }

  const int64_t vertexCountPosition = file.Tell();
  const int32_t vertexCount = file.ReadInt();
  if (!CountFits(file, vertexCount, kVertexRecordBytes) || vertexCount > INT_MAX / kVertexRecordBytes) {
    loader.Damaged(vertexCountPosition);
    return 1;
  }
  if (vertexCount > vertexBudget) {
    if (overBudget != nullptr) *overBudget = true;
    return 1;
  }
  // A loaded section always has an array, even an empty one.
  octree.Vertices = octree.NewVertexArray(vertexCount);
  if (octree.Vertices == nullptr) return 1;
  float* normals = nullptr;
  if (loader.KeepsFileNormals()) {
    octree.Normals.resize(static_cast<size_t>(vertexCount) * kNormalFloats);
    normals = octree.Normals.data();
  }
  file.ReadVertexRecords(vertexCount, octree.Vertices, normals);
  octree.VertexCount = vertexCount;

  // Every list counts, also a trailing part of a triangle: a draw list
  // gathers lists one after the other.
  octree.LargestIndex = -1;
  ReadNode(file, loader, octree.Root, 0, octree.LargestIndex);
  return 1;
}

}  // namespace

int TOctree::Load(TSceneLoader& loader, int64_t vertexBudget, bool* overBudget) {
  // A second section replaces the first instead of leaking it.
  Clear(1);
  VertexCount = 0;

  // Memory, Handle and Directory are the loader's while the section is read.
  File.ShareWith(&loader);
  const int result = ReadSection(*this, loader, vertexBudget, overBudget);
  File.ShareWith(nullptr);
  return result;
}

