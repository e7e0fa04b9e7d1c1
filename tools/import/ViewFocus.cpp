/*
 * Finds where the surface area of the meshes is concentrated, on finer and finer grids.
 * PlacedTriangles reduces the meshes to usable triangles; DenseParts then sorts these into cubes
 * once per grid, sums the area per cube, scores the block around each occupied cube and boxes the
 * triangles of the best one. Every grid searches all the triangles afresh, so a later box need not
 * lie inside an earlier one.
 */
#include "ViewFocus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

struct TPlaced {
  TVector3 Centre;
  double Area;
  const TZQSVertex* Corners[3];
};

bool Finite(const TZQSVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::vector<TPlaced> PlacedTriangles(const std::vector<TCoverageMesh>& meshes) {
  std::vector<TPlaced> placed;
  for (const TCoverageMesh& mesh : meshes) {
    if (mesh.Vertices == nullptr || mesh.Triangles == nullptr) continue;
    const std::vector<TZQSVertex>& vertices = *mesh.Vertices;
    for (const TBuildTriangle& triangle : *mesh.Triangles) {
      TPlaced p{};
      bool usable = true;
      for (int k = 0; k < 3 && usable; ++k) {
        const int32_t index = triangle.Index[k];
        usable = index >= 0 && static_cast<size_t>(index) < vertices.size() && Finite(vertices[index]);
        if (usable) p.Corners[k] = &vertices[index];
      }
      if (!usable) continue;
      const TVector3 a{p.Corners[0]->x, p.Corners[0]->y, p.Corners[0]->z};
      const TVector3 b{p.Corners[1]->x, p.Corners[1]->y, p.Corners[1]->z};
      const TVector3 c{p.Corners[2]->x, p.Corners[2]->y, p.Corners[2]->z};
      p.Area = 0.5 * Vec3Length(Cross(Vec3Sub(b, a), Vec3Sub(c, a)));
      if (!(p.Area > 0) || !std::isfinite(p.Area)) continue;
      p.Centre = Vec3Scale(Vec3Add(Vec3Add(a, b), c), 1.0f / 3.0f);
      placed.push_back(p);
    }
  }
  return placed;
}

// A cube of the grid, and its place as one number (each index below 2^20).
struct TCell {
  int64_t X, Y, Z;
  // X fills the highest bits, then Y, then Z, so keys sort by X first; a negative index would
  // spill ones over the fields above it.
  int64_t Key() const { return (X << 40) | (Y << 20) | Z; }
};

}  // namespace

std::vector<TFocusBox> DenseParts(const std::vector<TCoverageMesh>& meshes, int steps) {
  std::vector<TFocusBox> boxes;
  const std::vector<TPlaced> placed = PlacedTriangles(meshes);
  TVector3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
  for (const TPlaced& p : placed) {
    min = {std::min(min.x, p.Centre.x), std::min(min.y, p.Centre.y), std::min(min.z, p.Centre.z)};
    max = {std::max(max.x, p.Centre.x), std::max(max.y, p.Centre.y), std::max(max.z, p.Centre.z)};
  }
  const float side = std::max({max.x - min.x, max.y - min.y, max.z - min.z});
  // Without triangles side is negative; with one triangle, or centres that all coincide, it is 0
  // and no grid can be laid.
  if (placed.empty() || !(side > 0) || !std::isfinite(side)) return boxes;
  steps = std::clamp(steps, 0, 16);
  std::vector<TCell> cellsOf(placed.size()), occupied;
  std::vector<std::pair<int64_t, size_t>> order(placed.size());
  std::vector<double> areas;
  for (int step = 0; step < steps; ++step) {
    // With side 16 the first grid has 4 cubes of size 4 along it, the next 8 of size 2. The limit
    // of 16 steps ends at 131072 cubes a side, which keeps each index within the key's 20 bits.
    const int64_t cells = int64_t{4} << step;
    const float size = side / static_cast<float>(cells);
    const auto cellOf = [&](const TVector3& p) {
      const auto index = [&](float at, float from) {
        const float steps = std::floor((at - from) / size);
        // A quotient that no whole number holds (infinite on cubes of next
        // to no size, or no number) has always counted as the first cube:
        // the conversion gave the lowest number, clamped to 0.
        if (!(steps >= -9223372036854775808.0f && steps < 9223372036854775808.0f)) return int64_t{0};
        // The farthest centre lands one past the end: side 16 and size 4 give 16 / 4 = 4, which is
        // brought back to cube 3.
        return std::clamp(static_cast<int64_t>(steps), int64_t{0}, cells - 1);
      };
      return TCell{index(p.x, min.x), index(p.y, min.y), index(p.z, min.z)};
    };
    // Each triangle's cube, then the occupied cubes in the order of their
    // place, each with the area of its triangles added up in the
    // triangles' order.
    for (size_t i = 0; i < placed.size(); ++i) {
      cellsOf[i] = cellOf(placed[i].Centre);
      order[i] = {cellsOf[i].Key(), i};
    }
    // Sorting by key puts a cube's triangles side by side, so one pass can add them up, and leaves
    // occupied in key order, which the binary search in areaAt relies on.
    std::sort(order.begin(), order.end());
    occupied.clear();
    areas.clear();
    for (const auto& [key, i] : order) {
      if (occupied.empty() || occupied.back().Key() != key) {
        occupied.push_back(cellsOf[i]);
        areas.push_back(0.0);
      }
      areas.back() += placed[i].Area;
    }
    const auto areaAt = [&](const TCell& cell) {
      const auto found = std::lower_bound(occupied.begin(), occupied.end(), cell.Key(),
                                          [](const TCell& c, int64_t key) { return c.Key() < key; });
      return found != occupied.end() && found->Key() == cell.Key() ? areas[found - occupied.begin()] : 0.0;
    };
    // The block of 3 x 3 x 3 cubes around each occupied cube; the densest
    // wins, the lowest place among equals.
    TCell best{};
    double bestArea = -1;
    for (const TCell& cell : occupied) {
      double area = 0;
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            const TCell near{cell.X + dx, cell.Y + dy, cell.Z + dz};
            // Negative places must be skipped before Key is formed; a place one past the upper end
            // still has a key of its own, matches no occupied cube and adds 0.
            if (near.X < 0 || near.Y < 0 || near.Z < 0) continue;
            area += areaAt(near);  // an empty cube adds 0, which leaves the sum as it was
          }
      if (area > bestArea || (area == bestArea && cell.Key() < best.Key())) best = cell, bestArea = area;
    }
    TFocusBox box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (size_t i = 0; i < placed.size(); ++i) {
      const TPlaced& p = placed[i];
      const TCell& cell = cellsOf[i];
      // Centres decide membership, but whole triangles are boxed, so the box can reach beyond the
      // block. The best cube is itself occupied, so at least one triangle passes and the box is
      // not left inverted.
      if (std::abs(cell.X - best.X) > 1 || std::abs(cell.Y - best.Y) > 1 || std::abs(cell.Z - best.Z) > 1) continue;
      for (const TZQSVertex* corner : p.Corners) {
        box.Min = {std::min(box.Min.x, corner->x), std::min(box.Min.y, corner->y), std::min(box.Min.z, corner->z)};
        box.Max = {std::max(box.Max.x, corner->x), std::max(box.Max.y, corner->y), std::max(box.Max.z, corner->z)};
      }
    }
    // Exact equality is enough: the limits are copied from vertices, not computed, so the same
    // triangles give the same numbers.
    const bool same = !boxes.empty() && boxes.back().Min.x == box.Min.x && boxes.back().Min.y == box.Min.y &&
                      boxes.back().Min.z == box.Min.z && boxes.back().Max.x == box.Max.x &&
                      boxes.back().Max.y == box.Max.y && boxes.back().Max.z == box.Max.z;
    if (!same) boxes.push_back(box);
  }
  return boxes;
}
