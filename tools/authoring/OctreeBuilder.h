// Builds the static-geometry tree of a scene's octree section from a
// triangle soup: each node's box is split at its centre into up to eight
// octants, each triangle goes to the octant of its centroid, and a node
// becomes a leaf once it holds few enough triangles, reaches the depth
// limit, or cannot be split further (all centroids in one octant).
//
// What the viewer relies on, and the builder guarantees:
// - every triangle lands in exactly one leaf, once;
// - a node's box contains every vertex of every triangle below it, so
//   rejecting a node's box in the view test never hides geometry in view;
// - only leaves carry index lists, at most one per material, none empty;
// - every node has 1 to 8 children or is a leaf; no leaf is empty, except
//   the root of an empty soup.
#pragma once

#include "Core/ZQFiles/ZQSWriter.h"
#include "MeshBuilder.h"

#include <string>
#include <vector>

struct TOctreeBuildOptions {
  int MaxTrianglesPerLeaf = 512;
  int MaxDepth = 8;  // the root is depth 0
};

struct TOctreeStats {
  int Nodes = 0;
  int Leaves = 0;
  int Depth = 0;  // deepest leaf; 0 when the root is a leaf
  int Triangles = 0;
};

// The tree for triangles over vertices; material IDs name each triangle's
// Material index. Triangles with an out-of-range vertex or material index
// are left out.
TZQSOctreeNode BuildOctree(const std::vector<TZQSVertex>& vertices, const std::vector<TBuildTriangle>& triangles,
                           const std::vector<std::string>& materialIds, const TOctreeBuildOptions& options = {});

TOctreeStats MeasureOctree(const TZQSOctreeNode& root);
