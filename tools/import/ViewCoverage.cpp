#include "ViewCoverage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Pixel tests one call makes at most (a few tenths of a second): a hostile
// model of a million screen-filling triangles stops here, with the share
// found so far.
constexpr uint64_t kPixelBudget = 200'000'000;

struct TEyePoint {
  float x, y, z;  // along the camera's right, up and view direction
};

TEyePoint Between(const TEyePoint& a, const TEyePoint& b, float depth) {
  const float t = (depth - a.z) / (b.z - a.z);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, depth};
}

// The polygon's part on the side of depth that keep (+1 nearer than far,
// -1 beyond near) marks.
int ClipAt(const TEyePoint* in, int count, float depth, float keep, TEyePoint* out) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const TEyePoint& a = in[i];
    const TEyePoint& b = in[(i + 1) % count];
    const bool aInside = keep * (depth - a.z) >= 0, bInside = keep * (depth - b.z) >= 0;
    if (aInside) out[written++] = a;
    if (aInside != bInside) out[written++] = Between(a, b, depth);
  }
  return written;
}

// An import draws one picture after another, all of one size (every
// camera candidate, every opening frame): a picture's pixels go back here
// when it is done and the next picture takes them, instead of asking the
// allocator for them and clearing fresh memory each time.
std::vector<std::vector<uint8_t>>& SparePixels() {
  thread_local std::vector<std::vector<uint8_t>> spare;
  return spare;
}

std::vector<uint8_t> TakePixels(size_t count) {
  std::vector<std::vector<uint8_t>>& spare = SparePixels();
  std::vector<uint8_t> pixels;
  if (!spare.empty()) {
    pixels = std::move(spare.back());
    spare.pop_back();
  }
  pixels.assign(count, 0);
  return pixels;
}

void GiveBackPixels(std::vector<uint8_t>&& pixels) {
  constexpr size_t kKept = 4;  // a picture, its copy and room for nesting
  std::vector<std::vector<uint8_t>>& spare = SparePixels();
  if (spare.size() < kKept && pixels.capacity() > 0) spare.push_back(std::move(pixels));
}

class TRaster {
 public:
  TRaster(int width, int height) : Width(width), Height(height), Covered(TakePixels(static_cast<size_t>(width) * height)) {}
  TRaster(const TRaster& other)
      : Width(other.Width), Height(other.Height), Tested(other.Tested), CoveredPixels(other.CoveredPixels),
        Covered(TakePixels(0)) {
    Covered.assign(other.Covered.begin(), other.Covered.end());
  }
  TRaster& operator=(const TRaster& other) {
    Width = other.Width, Height = other.Height;
    Tested = other.Tested, CoveredPixels = other.CoveredPixels;
    Covered.assign(other.Covered.begin(), other.Covered.end());
    return *this;
  }
  ~TRaster() { GiveBackPixels(std::move(Covered)); }

  // Fills the triangle given in pixel coordinates, pixel centres inside it.
  void Fill(float ax, float ay, float bx, float by, float cx, float cy) {
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (!(std::fabs(area) > 1e-12f) || !std::isfinite(area)) return;
    // The box is clamped to the raster before it becomes whole numbers.
    const auto column = [&](float x) { return static_cast<int>(std::clamp(x, -1.0f, static_cast<float>(Width))); };
    const auto row = [&](float y) { return static_cast<int>(std::clamp(y, -1.0f, static_cast<float>(Height))); };
    const int x0 = std::max(0, column(std::floor(std::min({ax, bx, cx}))));
    const int x1 = std::min(Width - 1, column(std::ceil(std::max({ax, bx, cx}))));
    const int y0 = std::max(0, row(std::floor(std::min({ay, by, cy}))));
    const int y1 = std::min(Height - 1, row(std::ceil(std::max({ay, by, cy}))));
    const float sign = area > 0 ? 1.0f : -1.0f;
    if (x1 >= x0 && y1 >= y0) Tested += static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(y1 - y0 + 1);
    // A pixel centre is inside when it lies on the inner side of the edges
    // a->b, b->c and c->a. Along a row each edge's value moves one way only
    // (every operation in it is monotonic in px, in floating point too), so
    // the pixels inside one edge are a run from one end of the row and the
    // pixels inside all three one run: each edge's end of it is found by
    // bisection, with the very test a walk over every pixel would make.
    const float corners[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
    for (int y = y0; y <= y1; ++y) {
      const float py = y + 0.5f;
      int first = x0, last = x1;
      for (int k = 0; k < 3 && first <= last; ++k) {
        const float ux = corners[k][0], uy = corners[k][1];
        const float vx = corners[(k + 1) % 3][0], vy = corners[(k + 1) % 3][1];
        const auto inside = [&](int x) {
          const float px = x + 0.5f;
          return sign * ((vx - ux) * (py - uy) - (vy - uy) * (px - ux)) >= 0;
        };
        const bool atFirst = inside(first), atLast = inside(last);
        if (atFirst == atLast) {
          if (!atFirst) first = last + 1;
          continue;
        }
        // in is a pixel inside the edge, out one outside; they close in on
        // the run's end.
        int in = atFirst ? first : last, out = atFirst ? last : first;
        while (std::abs(out - in) > 1) {
          const int middle = in + (out - in) / 2;
          (inside(middle) ? in : out) = middle;
        }
        (atFirst ? last : first) = in;
      }
      if (first > last) continue;
      // A pixel holds 0 or 1: the run's pixels covered before are the sum
      // of its bytes, taken eight at a time.
      uint8_t* const run = Covered.data() + static_cast<size_t>(y) * Width + first;
      const size_t length = static_cast<size_t>(last - first) + 1;
      size_t before = 0, x = 0;
      for (; x + 8 <= length; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, run + x, sizeof eight);
        before += static_cast<size_t>(std::popcount(eight));
      }
      for (; x < length; ++x) before += run[x];
      CoveredPixels += length - before;
      std::memset(run, 1, length);
    }
  }
  // Counted as the pixels are filled: a camera candidate costs its
  // triangles, not a pass over the whole picture.
  double Share() const { return static_cast<double>(CoveredPixels) / static_cast<double>(Covered.size()); }
  // The fewest covered pixels whose share is above enough (one more than
  // the raster holds when none is).
  size_t PixelsAbove(double enough) const {
    const double pixels = static_cast<double>(Covered.size());
    size_t count = enough < 0 ? 0 : static_cast<size_t>(std::min(enough, 1.0) * pixels);
    while (count > 0 && static_cast<double>(count - 1) / pixels > enough) --count;
    while (count <= Covered.size() && !(static_cast<double>(count) / pixels > enough)) ++count;
    return count;
  }
  size_t Pixels() const { return CoveredPixels; }
  bool Spent() const { return Tested > kPixelBudget; }
  int Width, Height;

 private:
  uint64_t Tested = 0;
  size_t CoveredPixels = 0;
  std::vector<uint8_t> Covered;
};

// Draws meshes into a raster as one camera sees them.
class TCameraPicture {
 public:
  TCameraPicture(const TMatrix& camera, const TCoverageView& view, int width, int height) : View(view), Raster(width, height) {
    MatrixAxes(camera, Right, Up, Forward);
    Right = Vec3Normalize(Right), Up = Vec3Normalize(Up), Forward = Vec3Normalize(Forward);
    Eye = TranslationOf(camera);
    TanY = std::tan(view.FovYDegrees * 0.5f * 3.14159265f / 180.0f);
    TanX = TanY * view.Aspect;
  }

  // Draws the mesh's triangles in their order; stops before the pixel
  // budget is spent, or once the share is above enough (filling more only
  // adds to it).
  void Draw(const TCoverageMesh& mesh, double enough) {
    if (mesh.Vertices == nullptr || mesh.Triangles == nullptr) return;
    const std::vector<TZQSVertex>& vertices = *mesh.Vertices;
    // Each vertex is seen once, in the eye's axes and on the picture, and
    // the triangles that need no clipping (nearly all) take it from there.
    Seen.resize(vertices.size());
    for (size_t v = 0; v < vertices.size(); ++v) {
      TSeenVertex& vertex = Seen[v];
      vertex.Eye = ToEye(vertices[v]);
      vertex.Finite = std::isfinite(vertex.Eye.x) && std::isfinite(vertex.Eye.y) && std::isfinite(vertex.Eye.z);
      ToPixel(vertex.Eye, vertex.X, vertex.Y);
    }
    const size_t above = Raster.PixelsAbove(enough);
    for (const TBuildTriangle& triangle : *mesh.Triangles) {
      if (Raster.Spent() || Raster.Pixels() >= above) break;
      const TSeenVertex* corner[3];
      bool valid = true;
      for (int k = 0; k < 3; ++k) {
        const int32_t index = triangle.Index[k];
        valid = valid && index >= 0 && static_cast<size_t>(index) < vertices.size() && Seen[index].Finite;
        if (valid) corner[k] = &Seen[index];
      }
      if (!valid) continue;
      const TEyePoint corners[3] = {corner[0]->Eye, corner[1]->Eye, corner[2]->Eye};
      const float nearest = std::min({corners[0].z, corners[1].z, corners[2].z});
      const float farthest = std::max({corners[0].z, corners[1].z, corners[2].z});
      if (nearest >= View.Far || (mesh.Static && nearest >= View.OctreeRange)) continue;
      if (farthest <= View.Near) continue;
      if (nearest >= View.Near && farthest <= View.Far) {
        // Within both planes the clipping gives the corners as they are.
        Raster.Fill(corner[0]->X, corner[0]->Y, corner[1]->X, corner[1]->Y, corner[2]->X, corner[2]->Y);
        continue;
      }
      // A triangle clipped by two planes has at most five corners.
      TEyePoint nearClipped[5], clipped[6];
      const int afterNear = ClipAt(corners, 3, View.Near, -1, nearClipped);
      const int count = ClipAt(nearClipped, afterNear, View.Far, 1, clipped);
      if (count < 3) continue;
      float px[6], py[6];
      for (int k = 0; k < count; ++k) ToPixel(clipped[k], px[k], py[k]);
      for (int k = 2; k < count; ++k) Raster.Fill(px[0], py[0], px[k - 1], py[k - 1], px[k], py[k]);
    }
  }
  double Share() const { return Raster.Share(); }
  // The picture as drawn so far, to draw on from there more than once.
  const TRaster& Picture() const { return Raster; }
  void StartFrom(const TRaster& picture) { Raster = picture; }

 private:
  TEyePoint ToEye(const TZQSVertex& v) const {
    const TVector3 rel = Vec3Sub({v.x, v.y, v.z}, Eye);
    return TEyePoint{Dot(rel, Right), Dot(rel, Up), Dot(rel, Forward)};
  }
  void ToPixel(const TEyePoint& p, float& x, float& y) const {
    x = (p.x / (p.z * TanX) * 0.5f + 0.5f) * Raster.Width;
    y = (0.5f - p.y / (p.z * TanY) * 0.5f) * Raster.Height;
  }
  struct TSeenVertex {
    TEyePoint Eye;
    float X, Y;
    bool Finite;
  };
  const TCoverageView View;
  TVector3 Right, Up, Forward, Eye;
  float TanX, TanY;
  TRaster Raster;
  std::vector<TSeenVertex> Seen;
};

}  // namespace

double CoveredShare(const TMatrix& camera, const TCoverageView& view, const std::vector<TCoverageMesh>& meshes,
                    int width, int height) {
  TCameraPicture picture(camera, view, width, height);
  for (const TCoverageMesh& mesh : meshes) picture.Draw(mesh, 1.0);
  return picture.Share();
}

double LeastCoveredShare(const TMatrix& camera, const TCoverageView& view, const std::vector<TCoverageMesh>& still,
                         const std::vector<std::vector<TCoverageMesh>>& frames, double enough, int width, int height) {
  // The still meshes come first in every picture: drawn once, each frame
  // goes on from the picture they make. A share only grows as triangles are
  // added, so a frame stops once it is above enough, or no less than the
  // least share found so far.
  TCameraPicture picture(camera, view, width, height);
  for (const TCoverageMesh& mesh : still) picture.Draw(mesh, enough);
  if (frames.empty() || picture.Share() > enough) return picture.Share();
  const TRaster common = frames.size() > 1 ? picture.Picture() : TRaster(0, 0);
  double least = 1;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (f > 0) picture.StartFrom(common);
    const double bound = std::min(enough, std::nextafter(least, 0.0));
    for (const TCoverageMesh& mesh : frames[f]) picture.Draw(mesh, bound);
    least = std::min(least, picture.Share());
  }
  return least;
}
