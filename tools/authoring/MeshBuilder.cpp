/*
 * Turns panels, boxes and quads into one list of vertices and one of triangles, each triangle
 * tagged with an index into Materials. AddBox goes through AddPanel, which cuts its rectangle
 * along grid lines and skips the cells inside holes; AddQuad appends its two triangles directly.
 * Adding only appends, so vertex and material indices handed out earlier stay valid. IndexLists
 * and Bounds read what has been gathered so far and change nothing.
 */
#include "MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The grid lines of one panel axis: both ends, every hole edge inside the
// span, and enough lines between them that no interval exceeds cell.
std::vector<float> GridLines(float length, float cell, const std::vector<float>& cuts) {
  std::vector<float> breaks{0.0f, length};
  for (float cut : cuts)
    if (cut > 0.0f && cut < length) breaks.push_back(cut);
  std::sort(breaks.begin(), breaks.end());
  // Holes that share an edge give the same cut twice; without this step the grid would get cells
  // of no width.
  breaks.erase(std::unique(breaks.begin(), breaks.end(), [](float a, float b) { return std::fabs(a - b) < 1e-4f; }),
               breaks.end());
  std::vector<float> lines;
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    const float span = breaks[i + 1] - breaks[i];
    // The small allowance keeps rounding from adding a piece: a span of 1.2 over a cell of 0.3 may
    // divide to slightly more than 4 and must still give 4, not 5.
    const int pieces = std::max(1, static_cast<int>(std::ceil(span / cell - 1e-4f)));
    // Each span emits its start but not its end, which is the next span's start; the push after
    // the loop closes the last one. A length of 12 with cuts at 5.4 and 6.6 and a cell of 0.3
    // gives 18 + 4 + 18 pieces, so 41 lines.
    for (int p = 0; p < pieces; ++p) lines.push_back(breaks[i] + span * static_cast<float>(p) / static_cast<float>(pieces));
  }
  lines.push_back(length);
  return lines;
}

TVector3 At(const TVector3& origin, const TVector3& uDir, float u, const TVector3& vDir, float v) {
  return Vec3Add(origin, Vec3Add(Vec3Scale(uDir, u), Vec3Scale(vDir, v)));
}

}  // namespace

// Registering IDs before any geometry is added fixes their order, and with it the order of the
// index lists.
int TMeshBuilder::MaterialIndex(const std::string& id) {
  for (size_t i = 0; i < Materials.size(); ++i)
    if (Materials[i] == id) return static_cast<int>(i);
  Materials.push_back(id);
  return static_cast<int>(Materials.size() - 1);
}

void TMeshBuilder::AddPanel(const TVector3& origin, const TVector3& uDir, float width, const TVector3& vDir,
                            float height, const std::string& material, float cell, const TPanelTexture& texture,
                            const std::vector<TPanelHole>& holes) {
  // Returning before MaterialIndex keeps a panel without area from registering its material.
  if (width <= 0 || height <= 0 || cell <= 0) return;
  std::vector<float> uCuts, vCuts;
  for (const TPanelHole& hole : holes) {
    uCuts.push_back(hole.U0);
    uCuts.push_back(hole.U1);
    vCuts.push_back(hole.V0);
    vCuts.push_back(hole.V1);
  }
  const std::vector<float> us = GridLines(width, cell, uCuts);
  const std::vector<float> vs = GridLines(height, cell, vCuts);
  const int materialIndex = MaterialIndex(material);

  // Grid points are made on first use, so points surrounded by holes cost
  // nothing.
  std::map<std::pair<size_t, size_t>, int32_t> made;
  // Gives the vertex index of grid point (i, j), so that the cells around it share one vertex. The
  // map lasts for this call only, so panels that meet keep separate vertices and can differ in
  // texture coordinates there.
  auto point = [&](size_t i, size_t j) {
    const auto key = std::make_pair(i, j);
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
    const TVector3 p = At(origin, uDir, us[i], vDir, vs[j]);
    TZQSVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
    // With Size 2 and OffsetU -6, the point 3 along the panel gets u = -1.5, the same as the start
    // of a neighbour whose OffsetU is -3.
    vertex.u = (texture.OffsetU + us[i]) / texture.Size;
    // The file's v grows downwards in the picture.
    vertex.v = -(texture.OffsetV + vs[j]) / texture.Size;
    const int32_t index = static_cast<int32_t>(Vertices.size());
    Vertices.push_back(vertex);
    made.emplace(key, index);
    return index;
  };
  for (size_t j = 0; j + 1 < vs.size(); ++j) {
    for (size_t i = 0; i + 1 < us.size(); ++i) {
      // Hole edges lie on grid lines, so a cell is wholly inside or outside a hole and its centre
      // decides without comparing edges that rounding may have moved.
      const float cu = 0.5f * (us[i] + us[i + 1]);
      const float cv = 0.5f * (vs[j] + vs[j + 1]);
      const bool inHole = std::any_of(holes.begin(), holes.end(), [&](const TPanelHole& h) {
        return cu > h.U0 && cu < h.U1 && cv > h.V0 && cv < h.V1;
      });
      if (inHole) continue;
      // The corners run from uDir towards vDir; swapping the two directions reverses the winding
      // of both triangles.
      const int32_t a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
      Triangles.push_back({{a, b, c}, materialIndex});
      Triangles.push_back({{a, c, d}, materialIndex});
    }
  }
}

void TMeshBuilder::AddBox(const TVector3& min, const TVector3& max, const std::string& material, float cell,
                          float texSize) {
  // A box that is flat along one axis keeps only the two faces across it, because AddPanel drops
  // the other four.
  const float sx = max.x - min.x, sy = max.y - min.y, sz = max.z - min.z;
  const TVector3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  TPanelTexture texture;
  texture.Size = texSize;
  // Front and back (constant z), left and right (constant x), bottom and top.
  AddPanel(min, X, sx, Y, sy, material, cell, texture);
  AddPanel({min.x, min.y, max.z}, X, sx, Y, sy, material, cell, texture);
  AddPanel(min, Z, sz, Y, sy, material, cell, texture);
  AddPanel({max.x, min.y, min.z}, Z, sz, Y, sy, material, cell, texture);
  AddPanel(min, X, sx, Z, sz, material, cell, texture);
  AddPanel({min.x, max.y, min.z}, X, sx, Z, sz, material, cell, texture);
}

void TMeshBuilder::AddQuad(const TVector3& origin, const TVector3& uEdge, const TVector3& vEdge,
                           const std::string& material, float u0, float v0, float u1, float v1) {
  const int materialIndex = MaterialIndex(material);
  // Taken before the corners are added, so first to first + 3 are the corners in the order of the
  // add calls.
  const int32_t first = static_cast<int32_t>(Vertices.size());
  auto add = [&](const TVector3& p, float u, float v) {
    TZQSVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
    vertex.u = u;
    vertex.v = v;
    Vertices.push_back(vertex);
  };
  add(origin, u0, v0);
  add(Vec3Add(origin, uEdge), u1, v0);
  add(Vec3Add(Vec3Add(origin, uEdge), vEdge), u1, v1);
  add(Vec3Add(origin, vEdge), u0, v1);
  Triangles.push_back({{first, first + 1, first + 2}, materialIndex});
  Triangles.push_back({{first, first + 2, first + 3}, materialIndex});
}

// The indices point into the whole of Vertices, so the lists are valid only together with that
// complete array. Triangles keep their order within a list.
std::vector<std::pair<std::string, std::vector<int32_t>>> TMeshBuilder::IndexLists() const {
  std::vector<std::pair<std::string, std::vector<int32_t>>> lists;
  for (size_t m = 0; m < Materials.size(); ++m) {
    std::vector<int32_t> indices;
    for (const TBuildTriangle& t : Triangles)
      if (t.Material == static_cast<int>(m)) indices.insert(indices.end(), t.Index, t.Index + 3);
    if (!indices.empty()) lists.emplace_back(Materials[m], std::move(indices));
  }
  return lists;
}

void TMeshBuilder::Bounds(TVector3& min, TVector3& max) const {
  min = max = TVector3{};
  if (Vertices.empty()) return;
  // Starting from a real vertex matters: starting from zero would pull the origin into the bounds,
  // and x values 2 to 5 would report 0 to 5.
  min = max = TVector3{Vertices[0].x, Vertices[0].y, Vertices[0].z};
  for (const TZQSVertex& v : Vertices) {
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
  }
}

TMatrix TranslationMatrix(float x, float y, float z) { return WithTranslation(IdentityMatrix(), x, y, z); }
