#include "Render/OctreeView.h"

#include "Core/Application.h"
#include "Core/Octree.h"
#include "Core/Scene.h"
#include "Render/Render.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace {

constexpr int kDrawListBuckets = 64;
// The indices DrawOctree hands the GL in one draw at most: whole triangles,
// few enough that the block stays in the cache while the GL reads it.
constexpr int kDrawBlockIndices = 3 * 16384;
// In a frame whose octree pass draws more than kFlushFrameIndices, the
// indices it draws before it hands the GL what it has queued (glFlush). A
// driver that bins the triangles of a frame before it rasterises them
// (Mesa's llvmpipe) holds them until a flush: with the whole of a big model
// in view that is a hundred megabytes, queued for nothing, since the pass
// never reads back. Each flush costs a little, so a frame of a smaller pass
// does not flush. Flushing changes no pixel.
constexpr int64_t kFlushIndices = 3 * 65536;
constexpr int64_t kFlushFrameIndices = 3 * 2000000;

const TDrawList DrawListPrototype;

// The first-met position the next new material of this pass gets.
int32_t NextDrawOrder = 0;

TBox NodeBox(const TOctreeNode& node) {
  TBox box;
  box.Min = {node.BoxMin[0], node.BoxMin[1], node.BoxMin[2]};
  box.Max = {node.BoxMax[0], node.BoxMax[1], node.BoxMax[2]};
  return box;
}

// Every list of the last pass is emptied and marked unmet; the records and
// their blocks stay for this pass to refill. A record that the pass did not
// make itself cannot be refilled: then the lists start over. Lists without
// an index (an octree that was never reset) get one, so that the lookups
// below find their records without a message.
void BeginPass(TMOOMS3& drawLists) {
  NextDrawOrder = 0;
  if (drawLists.BucketCount == 0) drawLists.RebuildIndex(kDrawListBuckets);
  for (int i = 0; i < drawLists.Count; ++i) {
    auto* list = dynamic_cast<TDrawList*>(drawLists.Items[i]);
    if (list == nullptr) {
      drawLists.Clear(1);
      return;
    }
    list->DataSize = 0;
    list->Ranges.clear();  // keeps the capacity for this pass
    list->Order = -1;
  }
}

// The list of that material for this pass, added at the end when new.
TDrawList* PassList(TMOOMS3& drawLists, const char* materialID) {
  auto* list = static_cast<TDrawList*>(drawLists.Find(materialID));
  if (list == nullptr) {
    const int index = drawLists.Add(DrawListPrototype, materialID);
    if (index < 0) return nullptr;
    list = static_cast<TDrawList*>(drawLists.Items[index]);
  }
  if (list->Order < 0) list->Order = NextDrawOrder++;
  return list;
}

// Drops the lists no leaf of this pass named and puts the others into their
// first-met order. Nothing moves (and nothing is allocated) when the pass
// met the same materials in the same order as the store holds them.
void FinishPass(TMOOMS3& drawLists) {
  bool inOrder = true;
  for (int i = 0; i < drawLists.Count && inOrder; ++i)
    inOrder = static_cast<TDrawList*>(drawLists.Items[i])->Order == i;
  if (inOrder) return;

  // From the end, so that the record the store moves into a gap has been
  // looked at already.
  for (int i = drawLists.Count - 1; i >= 0; --i)
    if (static_cast<TDrawList*>(drawLists.Items[i])->Order < 0) drawLists.Remove(i);
  // The orders left are 0 .. Count - 1: each record is swapped into its slot.
  for (int i = 0; i < drawLists.Count; ++i) {
    while (static_cast<TDrawList*>(drawLists.Items[i])->Order != i) {
      const int target = static_cast<TDrawList*>(drawLists.Items[i])->Order;
      std::swap(drawLists.Items[i], drawLists.Items[target]);
    }
  }
  for (int i = 0; i < drawLists.Count; ++i) drawLists.Items[i]->Index = i;
  drawLists.RebuildIndex(drawLists.BucketCount);
}

void GatherLeaf(TMOOMS3& drawLists, TOctreeNode& leaf) {
  for (int i = 0; i < leaf.Count; ++i) {
    auto* source = static_cast<TMOOMSBuffer*>(leaf.Items[i]);
    TDrawList* list = PassList(drawLists, source->ID);
    if (list == nullptr) continue;
    list->Append(static_cast<const uint16_t*>(source->Data), source->DataSize / kIndexBytes);
  }
}

// Clears InView in a subtree down to the nodes that are 0 already. A frame
// sets InView only on nodes whose parent is in view, so below a 0 every flag
// is 0: the cost is that of the nodes that were in view, not of the tree.
void ClearVisited(TOctreeNode* node) {
  if (node == nullptr || node->InView == 0) return;
  node->InView = 0;
  for (TOctreeNode* child : node->Children) ClearVisited(child);
}

// The depth of the walk is the depth of the tree, which its reader bounds.
// Every node that this frame does not reach lies below a rejected node,
// whose subtree is cleared here: the flags end as if the whole tree had been
// cleared first.
void VisitNode(TOctree& octree, TOctreeNode* node, const TMatrix& cameraMatrix, const TMatrix& projMatrix,
               int drawAll) {
  if (node == nullptr) return;
  if (drawAll == 0 && !BoxInFrustum(NodeBox(*node), cameraMatrix, projMatrix)) {
    ClearVisited(node);
    return;
  }
  node->InView = 1;
  if (IsLeaf(*node)) GatherLeaf(octree.DrawLists, *node);
  for (TOctreeNode* child : node->Children) VisitNode(octree, child, cameraMatrix, projMatrix, drawAll);
}

}  // namespace

void TDrawList::Release() {
  std::vector<TIndexRange>().swap(Ranges);
  Order = -1;
  TMOOMSBuffer::Release();
}

void TDrawList::OnAdded() {
  TMOOMSBuffer::OnAdded();
  Ranges.clear();
  Order = -1;
}

bool TDrawList::Append(const uint16_t* indices, int count) {
  if (count <= 0 || indices == nullptr) return count == 0;
  const int64_t needed = static_cast<int64_t>(DataSize) + static_cast<int64_t>(count) * kIndexBytes;
  if (needed > INT32_MAX) return false;
  try {
    Ranges.push_back({indices, count});
  } catch (const std::bad_alloc&) {
    return false;
  }
  DataSize = static_cast<int32_t>(needed);
  return true;
}

void CullOctree(TOctree& octree, TOctreeNode* node, const TMatrix& cameraMatrix, const TMatrix& projMatrix,
                int drawAll) {
  const bool frameStart = node == octree.Root;
  if (frameStart) {
    BeginPass(octree.DrawLists);
    if (octree.InViewPartial) ClearInView(octree.Root);
    octree.InViewPartial = false;
  } else {
    octree.InViewPartial = true;
  }
  VisitNode(octree, node, cameraMatrix, projMatrix, drawAll);
  if (frameStart) FinishPass(octree.DrawLists);
}

void BoxCorners(const TBox& box, TVector3 (&corners)[8]) {
  for (int i = 0; i < 8; ++i) {
    corners[i].x = (i & 1) != 0 ? box.Max.x : box.Min.x;
    corners[i].y = (i & 2) != 0 ? box.Max.y : box.Min.y;
    corners[i].z = (i & 4) != 0 ? box.Max.z : box.Min.z;
  }
}

bool BoxInFrustum(const TBox& box, const TMatrix& cameraMatrix, const TMatrix& projMatrix) {
  // The corners of the view at unit distance in camera space, into world
  // space: A right top, B left top, C left bottom, D right bottom.
  const float a = 1.0f / projMatrix[0];
  const float b = 1.0f / projMatrix[5];
  const TVector3 eye = {cameraMatrix[12], cameraMatrix[13], cameraMatrix[14]};
  const TVector3 forward = {cameraMatrix[8], cameraMatrix[9], cameraMatrix[10]};
  const TVector3 rayA = Vec3Sub(Vec3TransformCoord({a, b, 1.0f}, cameraMatrix), eye);
  const TVector3 rayB = Vec3Sub(Vec3TransformCoord({-a, b, 1.0f}, cameraMatrix), eye);
  const TVector3 rayC = Vec3Sub(Vec3TransformCoord({-a, -b, 1.0f}, cameraMatrix), eye);
  const TVector3 rayD = Vec3Sub(Vec3TransformCoord({a, -b, 1.0f}, cameraMatrix), eye);
  // Side-plane normals through the eye, each pointing out of the view.
  const TVector3 sides[4] = {Cross(rayC, rayB), Cross(rayA, rayD), Cross(rayD, rayC), Cross(rayB, rayA)};
  // The draw range, in lengths of the camera's Z axis: 10 unless the
  // scene's settings give another.
  const TVector3 farPoint = Vec3Add(eye, Vec3Scale(forward, App.Settings.OctreeRange));

  TVector3 corners[8];
  BoxCorners(box, corners);
  auto anyCorner = [&corners](auto inside) {
    for (const TVector3& corner : corners)
      if (inside(corner)) return true;
    return false;
  };
  if (!anyCorner([&](const TVector3& c) { return Dot(Vec3Sub(c, eye), forward) > 0; })) return false;
  if (!anyCorner([&](const TVector3& c) { return Dot(Vec3Sub(c, farPoint), forward) < 0; })) return false;
  for (const TVector3& normal : sides)
    if (!anyCorner([&](const TVector3& c) { return Dot(Vec3Sub(c, eye), normal) < 0; })) return false;
  return true;
}

bool IsLeaf(const TOctreeNode& node) {
  for (const TOctreeNode* child : node.Children)
    if (child != nullptr) return false;
  return true;
}

void ClearInView(TOctreeNode* node) {
  if (node == nullptr) return;
  node->InView = 0;
  for (TOctreeNode* child : node->Children) ClearInView(child);
}

namespace {

// The block DrawOctree copies ranges into; sized on the first draw.
std::vector<uint16_t> DrawBlock;
// Indices drawn since the last flush, and whether this frame's pass flushes.
int64_t DrawnSinceFlush = 0;
bool FlushPass = false;

void DrawAndFlush(const TOctree& octree, const uint16_t* indices, int count, int32_t largest) {
  DrawTriangleList(octree.Vertices, octree.VertexCount, indices, count, largest);
  DrawnSinceFlush += count;
  if (!FlushPass || DrawnSinceFlush < kFlushIndices) return;
  glFlush();
  DrawnSinceFlush = 0;
}

// The largest index of the list's whole triangles (its ranges
// concatenated, a trailing partial triangle left out); -1 for none.
int32_t LargestGathered(const TDrawList& list) {
  int64_t left = list.DataSize / kIndexBytes;
  left -= left % 3;
  int32_t largest = -1;
  for (const TIndexRange& range : list.Ranges) {
    if (left <= 0) break;
    const int count = static_cast<int>(std::min<int64_t>(range.Count, left));
    largest = std::max(largest, LargestIndex(range.Indices, count));
    left -= count;
  }
  return largest;
}

// Draws the whole triangles of the list's ranges, concatenated, in order. A
// range of a block's size or more that starts a block is drawn from the leaf
// itself, up to its last whole triangle; everything else is joined in
// DrawBlock, which holds whole triangles when it is full. A partial triangle
// at the very end is left out.
void DrawRanges(const TOctree& octree, const TDrawList& list, int32_t largest) {
  static_assert(kDrawBlockIndices % 3 == 0, "a full block must end on a whole triangle");
  if (DrawBlock.size() < static_cast<std::size_t>(kDrawBlockIndices)) DrawBlock.resize(kDrawBlockIndices);
  uint16_t* block = DrawBlock.data();
  int filled = 0;
  for (const TIndexRange& range : list.Ranges) {
    const uint16_t* next = range.Indices;
    int left = range.Count;
    if (filled == 0 && left >= kDrawBlockIndices) {
      const int whole = left - left % 3;
      DrawAndFlush(octree, next, whole, largest);
      next += whole;
      left -= whole;
    }
    while (left > 0) {
      const int taken = std::min(left, kDrawBlockIndices - filled);
      std::copy(next, next + taken, block + filled);
      filled += taken;
      next += taken;
      left -= taken;
      if (filled == kDrawBlockIndices) {
        DrawAndFlush(octree, block, filled, largest);
        filled = 0;
      }
    }
  }
  DrawAndFlush(octree, block, filled, largest);
}

}  // namespace

void PlanOctreeDraws(int64_t indices) {
  FlushPass = indices > kFlushFrameIndices;
  DrawnSinceFlush = 0;
}

void DrawOctree(TOctree& octree, const TSceneObject& camera) {
  SetCameraView(camera);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Positions alone are drawn without a texture-coordinate array: every list
  // of such a tree is drawn with texture 0, which has no picture.
  const bool positionsOnly = octree.VertexFloats == kPositionFloats;
  if (positionsOnly) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, kPositionBytes, octree.Vertices);
  } else {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    SetVertexArrays(octree.Vertices);
  }
  const float* normals = octree.DrawNormals();
  BeginNormalArray(normals, false);  // the view's matrix does not scale
  for (int i = 0; i < octree.DrawLists.Count; ++i) {
    auto* list = dynamic_cast<TDrawList*>(octree.DrawLists.Items[i]);
    if (list == nullptr) continue;
    TMaterial* material = FindMaterial(list->ID);
    glBindTexture(GL_TEXTURE_2D, MaterialTexture(material));
    // A list without a material is drawn with the material state left by
    // what was drawn before.
    if (material != nullptr) ApplyMaterial(*material);
    // The loader's largest index of the whole tree holds for every list. A
    // tree with an index past its vertices, or one built by other code, has
    // each list checked whole: a list with an index past the vertices is
    // not drawn at all.
    int32_t largest = octree.LargestIndex;
    if (largest >= octree.VertexCount) largest = LargestGathered(*list);
    if (largest >= octree.VertexCount) continue;
    DrawRanges(octree, *list, largest);
  }
  EndNormalArray(normals);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}
