#include "OctreeBuilder.h"

#include <algorithm>

namespace {

struct TBuildContext {
  const std::vector<TZQSVertex>& Vertices;
  const std::vector<TBuildTriangle>& Triangles;
  const std::vector<std::string>& MaterialIds;
  const TOctreeBuildOptions& Options;
  std::vector<TVector3> Centroids;  // of every triangle, found once: each level of the tree reads them twice
};

TVector3 Position(const TZQSVertex& v) { return {v.x, v.y, v.z}; }

void Grow(TVector3& min, TVector3& max, const TVector3& p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// BuildNode calls this once for the centroids' box and again to choose the octant; both passes
// must agree for the split to separate anything.
TVector3 Centroid(const TBuildContext& context, int triangle) {
  const TBuildTriangle& t = context.Triangles[triangle];
  TVector3 sum;
  for (int corner = 0; corner < 3; ++corner) sum = Vec3Add(sum, Position(context.Vertices[t.Index[corner]]));
  return Vec3Scale(sum, 1.0f / 3.0f);
}

// Members with materials 2, 0, 2 give two lists: three indices for material 0, then six for
// material 2.
void MakeLeaf(const TBuildContext& context, const std::vector<int>& members, TZQSOctreeNode& node) {
  // One list per material, in material order.
  for (size_t m = 0; m < context.MaterialIds.size(); ++m) {
    TZQSOctreeList list;
    list.MaterialId = context.MaterialIds[m];
    for (int triangle : members) {
      const TBuildTriangle& t = context.Triangles[triangle];
      if (t.Material == static_cast<int>(m)) list.Indices.insert(list.Indices.end(), t.Index, t.Index + 3);
    }
    if (!list.Indices.empty()) node.Lists.push_back(std::move(list));
  }
}

// The box of every vertex of the triangles, grown in their order from the
// first one's first corner.
void VertexBox(const TBuildContext& context, const std::vector<int>& members, TZQSOctreeNode& node) {
  TVector3 min = Position(context.Vertices[context.Triangles[members[0]].Index[0]]);
  TVector3 max = min;
  for (int triangle : members)
    for (int corner = 0; corner < 3; ++corner)
      Grow(min, max, Position(context.Vertices[context.Triangles[triangle].Index[corner]]));
  node.BoxMin = min;
  node.BoxMax = max;
}

// The box of a node from its children's boxes: the same as its vertices'
// box, except where a side is zero (which zero a box keeps, -0 or +0,
// depends on the order it met its vertices in) or a box holds NaN (kept or
// passed by the order too); then false, and the box is to be grown anew.
bool BoxOfChildren(TZQSOctreeNode& node) {
  const auto plain = [](const TVector3& v) {
    return v.x == v.x && v.y == v.y && v.z == v.z && v.x != 0 && v.y != 0 && v.z != 0;
  };
  TVector3 min = node.Children.front().BoxMin, max = node.Children.front().BoxMax;
  for (const TZQSOctreeNode& child : node.Children) {
    if (!plain(child.BoxMin) || !plain(child.BoxMax)) return false;
    Grow(min, max, child.BoxMin);
    Grow(min, max, child.BoxMax);
  }
  node.BoxMin = min;
  node.BoxMax = max;
  return true;
}

// Recursion depth is bounded by Options.MaxDepth.
void BuildNode(const TBuildContext& context, const std::vector<int>& members, int depth, TZQSOctreeNode& node) {
  const bool small = static_cast<int>(members.size()) <= context.Options.MaxTrianglesPerLeaf;
  if (small || depth >= context.Options.MaxDepth) {
    VertexBox(context, members, node);
    MakeLeaf(context, members, node);
    return;
  }
  // Split at the middle of the centroids' box, so that thin slabs of
  // geometry still divide.
  TVector3 centreMin{1e30f, 1e30f, 1e30f}, centreMax{-1e30f, -1e30f, -1e30f};
  for (int triangle : members) Grow(centreMin, centreMax, context.Centroids[triangle]);
  const TVector3 split = Vec3Scale(Vec3Add(centreMin, centreMax), 0.5f);
  std::vector<int> octants[8];
  for (int triangle : members) {
    const TVector3& c = context.Centroids[triangle];
    const int octant = (c.x >= split.x ? 1 : 0) | (c.y >= split.y ? 2 : 0) | (c.z >= split.z ? 4 : 0);
    octants[octant].push_back(triangle);
  }
  const int used = static_cast<int>(std::count_if(std::begin(octants), std::end(octants),
                                                  [](const std::vector<int>& o) { return !o.empty(); }));
  if (used < 2) {
    // All centroids coincide on the split: no split can separate them.
    VertexBox(context, members, node);
    MakeLeaf(context, members, node);
    return;
  }
  for (const std::vector<int>& octant : octants) {
    if (octant.empty()) continue;
    node.Children.emplace_back();
    BuildNode(context, octant, depth + 1, node.Children.back());
  }
  // The children's triangles are the node's, so their boxes make its box.
  if (!BoxOfChildren(node)) VertexBox(context, members, node);
}

// Triangles and depth are taken at leaves only. An empty root still counts as one node and one
// leaf.
void Measure(const TZQSOctreeNode& node, int depth, TOctreeStats& stats) {
  ++stats.Nodes;
  if (node.Children.empty()) {
    ++stats.Leaves;
    stats.Depth = std::max(stats.Depth, depth);
    for (const TZQSOctreeList& list : node.Lists) stats.Triangles += static_cast<int>(list.Indices.size() / 3);
    return;
  }
  for (const TZQSOctreeNode& child : node.Children) Measure(child, depth + 1, stats);
}

}  // namespace

TZQSOctreeNode BuildOctree(const std::vector<TZQSVertex>& vertices, const std::vector<TBuildTriangle>& triangles,
                           const std::vector<std::string>& materialIds, const TOctreeBuildOptions& options) {
  TBuildContext context{vertices, triangles, materialIds, options, {}};
  std::vector<int> members;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const TBuildTriangle& t = triangles[i];
    const bool indicesValid = std::all_of(t.Index, t.Index + 3, [&](int32_t index) {
      return index >= 0 && static_cast<size_t>(index) < vertices.size();
    });
    if (indicesValid && t.Material >= 0 && static_cast<size_t>(t.Material) < materialIds.size())
      members.push_back(static_cast<int>(i));
  }
  context.Centroids.resize(triangles.size());
  for (int triangle : members) context.Centroids[triangle] = Centroid(context, triangle);
  TZQSOctreeNode root;
  if (!members.empty()) BuildNode(context, members, 0, root);
  return root;
}

TOctreeStats MeasureOctree(const TZQSOctreeNode& root) {
  TOctreeStats stats;
  Measure(root, 0, stats);
  return stats;
}
