// How much of the viewer's picture a model covers from a camera, found by
// drawing its triangles flat into a small coverage raster with the viewer's
// projection and ranges. The import trusts a model camera as the start
// camera only when the share lies between a few pixels' worth and nearly
// the whole frame (a camera inside a closed mesh sees one face filling it).
#pragma once

#include "MeshBuilder.h"
#include "Math/ZQMath.h"

#include <vector>

struct TCoverageView {
  float FovYDegrees = 45;  // vertical
  float Aspect = 4.0f / 3.0f;
  float Near = 0.1f;
  float OctreeRange = 10;  // static triangles show only with a corner nearer than this
  float Far = 100;
};

struct TCoverageMesh {
  const std::vector<TZQSVertex>* Vertices = nullptr;
  const std::vector<TBuildTriangle>* Triangles = nullptr;
  bool Static = false;  // drawn by the octree, within its range
};

// The share (0 to 1) of a width x height picture that the meshes cover from
// camera, an object matrix (rows: right, up, view direction, position).
// Triangles are clipped to the near and far planes; indices out of range
// and corners that are no finite numbers are passed over. The work is
// bounded: past a budget of pixel tests the share found so far is returned.
double CoveredShare(const TMatrix& camera, const TCoverageView& view, const std::vector<TCoverageMesh>& meshes,
                    int width = 160, int height = 120);

// The least share over several pictures from one camera that hold the
// still meshes and one list of frames each (the opening frames of an
// animation), when it is no more than enough; otherwise some share above
// enough. Each frame's share is the one CoveredShare gives for the still
// meshes followed by the frame's, budget included.
double LeastCoveredShare(const TMatrix& camera, const TCoverageView& view, const std::vector<TCoverageMesh>& still,
                         const std::vector<std::vector<TCoverageMesh>>& frames, double enough, int width = 160,
                         int height = 120);
