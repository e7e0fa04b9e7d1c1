// Where an added camera looks when a framing of the whole model shows too
// little of it: a model of a few small pieces spread far apart (instances
// on a wide grid, a long thin chain) covers less than a percent of any
// picture that holds all of it. The import then frames the part that holds
// the most surface area, ever smaller parts until one shows.
#pragma once

#include "ViewCoverage.h"

#include <vector>

struct TFocusBox {
  TVector3 Min, Max;
};

// Boxes around ever denser parts of the meshes, coarsest first: over the
// box of the triangles' centres, of longest side L, a grid of cubes of side
// L/4, then L/8, ... (steps grids); in each, the block of 3 x 3 x 3 cubes
// that holds the most triangle area, given as the box of the triangles
// whose centres lie in it. A box the grid before gave already is left out.
// Triangles of zero area, with corners that are no finite numbers or
// indices out of range are passed over; none left gives no box. The work is
// linear in the triangles per grid.
std::vector<TFocusBox> DenseParts(const std::vector<TCoverageMesh>& meshes, int steps);
