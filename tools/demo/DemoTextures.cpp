/*
 * Computes the demo's pictures pixel by pixel, with no image files read. LatticeNoise turns
 * integer coordinates and a seed into a repeatable pseudo-random value, SmoothNoise blends four of
 * these, and Grain adds two octaves that repeat at the picture's edges. The square materials use
 * this noise to vary a pattern laid out by integer division of the picture size. MakeSign instead
 * mixes plate and ink colours by the text coverage that LetteringCoverage rasterises from the
 * platform's glyph bitmaps, so its result also depends on the font found. No state is kept between
 * calls, so the pictures can be made in any order.
 */
#include "DemoTextures.h"

#include "Platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Noise ----------------------------------------------------------------------

float LatticeNoise(int x, int y, uint32_t seed) {
  // A 32-bit integer hash (lowbias32); the same on every machine.
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // Keeps the top 24 bits, which a float holds exactly, so the result lies in 0 to just under 1
  // and never rounds up to 1.
  return static_cast<float>(h >> 8) / 16777216.0f;
}

// Blends the four lattice values around the point. A period counts cells, not pixels, and 0 or
// less turns wrapping off on that axis. With cell 32 and period 8, x = 255 lies between lattice
// columns 7 and 8; column 8 wraps to 0, the column that x = 0 starts from, so the edges meet.
float SmoothNoise(float x, float y, float cell, int periodX, int periodY, uint32_t seed) {
  const float fx = x / cell;
  const float fy = y / cell;
  const int x0 = static_cast<int>(std::floor(fx));
  const int y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(x0);
  const float ty = fy - static_cast<float>(y0);
  // Adding the period before the second remainder keeps negative coordinates in range, because %
  // in C++ takes the sign of the left operand.
  auto wrap = [](int v, int period) { return period > 0 ? ((v % period) + period) % period : v; };
  // The slope of this curve is zero at 0 and 1, which hides the cell borders that a linear blend
  // would show.
  auto smooth = [](float t) { return t * t * (3 - 2 * t); };
  const float a = LatticeNoise(wrap(x0, periodX), wrap(y0, periodY), seed);
  const float b = LatticeNoise(wrap(x0 + 1, periodX), wrap(y0, periodY), seed);
  const float c = LatticeNoise(wrap(x0, periodX), wrap(y0 + 1, periodY), seed);
  const float d = LatticeNoise(wrap(x0 + 1, periodX), wrap(y0 + 1, periodY), seed);
  const float sx = smooth(tx);
  const float sy = smooth(ty);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

namespace {

// Two octaves of tileable smooth noise over a picture of the given size.
float Grain(int x, int y, int size, float cell, uint32_t seed) {
  // Whole cells across the picture. The fine octave halves the cell and doubles the period, so
  // both span the same width: size 256 with cell 8 gives 32 coarse and 64 fine cells. The seam
  // closes only if the cell divides the size.
  const int period = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) / cell)));
  const float fine = SmoothNoise(static_cast<float>(x), static_cast<float>(y), cell / 2, period * 2, period * 2, seed + 1);
  const float coarse = SmoothNoise(static_cast<float>(x), static_cast<float>(y), cell, period, period, seed);
  return 0.65f * coarse + 0.35f * fine;
}

}  // namespace

// ---- Pictures ---------------------------------------------------------------------

TImage MakeBricks(int size) {
  TImage image(size, size);
  const int rows = 8;  // brick courses per picture
  const int bricksPerRow = 4;
  // Used as a divisor below, so size must be at least 8. Size 256 gives courses 32 high, bricks 64
  // wide and joints 4 wide.
  const int courseHeight = size / rows;
  const int brickWidth = size / bricksPerRow;
  const int joint = std::max(2, size / 64);
  for (int y = 0; y < size; ++y) {
    const int course = y / courseHeight;
    const int offset = (course % 2) * brickWidth / 2;  // running bond
    for (int x = 0; x < size; ++x) {
      // The remainder lets a brick cut by the right edge go on at the left with the same index,
      // and so the same shade. At size 256 in course 1, x = 240 gives 272 % 256 = 16 and x = 0
      // gives 32, both in brick 0.
      const int shifted = (x + offset) % size;
      const int brick = shifted / brickWidth;
      const bool mortar = (y % courseHeight) < joint || (shifted % brickWidth) < joint;
      const float grain = Grain(x, y, size, 8, 11);
      if (mortar) {
        const float m = 0.62f + 0.12f * grain;
        image.Set(x, y, m, m * 0.97f, m * 0.9f);
        continue;
      }
      // Each brick gets its own shade.
      const float shade = 0.78f + 0.3f * LatticeNoise(brick, course, 12);
      const float speck = 0.85f + 0.3f * grain;
      image.Set(x, y, 0.66f * shade * speck, 0.30f * shade * speck, 0.22f * shade * speck);
    }
  }
  return image;
}

TImage MakePlanks(int size) {
  TImage image(size, size);
  const int planks = 4;
  const int plankWidth = size / planks;
  const int joint = std::max(1, size / 128);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int plank = x / plankWidth;
      // Butt joints at a different height on each plank.
      const int buttAt = static_cast<int>(LatticeNoise(plank, 0, 21) * static_cast<float>(size));
      // The vertical gap covers joint columns, while the butt joint extends to both sides of
      // buttAt: with joint 2 it covers three rows.
      const bool gap = (x % plankWidth) < joint || std::abs(y - buttAt) < joint;
      const float shade = 0.8f + 0.35f * LatticeNoise(plank, 1, 22);
      // Grain: stretched noise along the plank with a few rings.
      // Cells 32 / 6 pixels across and 32 down, whole periods of the picture.
      const float stretched =
          SmoothNoise(static_cast<float>(x) * 6, static_cast<float>(y), 32, size * 6 / 32, size / 32, 23);
      // The rings repeat about every 14 pixels (2 pi / 0.45), and the noise shifts their phase so
      // that the lines waver. Counting x from the plank's own edge restarts the pattern on each
      // plank.
      const float rings = 0.5f + 0.5f * std::sin(static_cast<float>(x % plankWidth) * 0.45f + stretched * 9);
      const float wood = shade * (0.78f + 0.16f * rings + 0.12f * stretched);
      if (gap) {
        image.Set(x, y, 0.16f, 0.10f, 0.06f);
      } else {
        image.Set(x, y, 0.62f * wood, 0.42f * wood, 0.24f * wood);
      }
    }
  }
  return image;
}

TImage MakeTiles(int size) {
  TImage image(size, size);
  const int tiles = 4;
  // An even number of tiles per side keeps the checkerboard alternating where the picture repeats.
  // The size must be at least 4, since tileSize divides below.
  const int tileSize = size / tiles;
  const int grout = std::max(1, size / 64);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int tx = x / tileSize;
      const int ty = y / tileSize;
      const bool inGrout = (x % tileSize) < grout || (y % tileSize) < grout;
      const float grain = Grain(x, y, size, 8, 31);
      if (inGrout) {
        const float g = 0.45f + 0.1f * grain;
        image.Set(x, y, g, g, g * 0.95f);
        continue;
      }
      // Glaze highlight towards the top-left of each tile.
      const float lx = static_cast<float>(x % tileSize) / static_cast<float>(tileSize);
      const float ly = static_cast<float>(y % tileSize) / static_cast<float>(tileSize);
      const float glaze = 0.92f + 0.08f * (1 - 0.5f * (lx + ly)) + 0.05f * grain;
      if ((tx + ty) % 2 == 0) {
        image.Set(x, y, 0.86f * glaze, 0.84f * glaze, 0.78f * glaze);
      } else {
        image.Set(x, y, 0.16f * glaze, 0.28f * glaze, 0.42f * glaze);
      }
    }
  }
  return image;
}

TImage MakeMetal(int size) {
  TImage image(size, size);
  const int rivetSpacing = size / 4;
  const float rivetRadius = static_cast<float>(size) / 40;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Brushing: noise stretched along x.
      // Cells 64 pixels across and 8 down.
      const float brush = SmoothNoise(static_cast<float>(x), static_cast<float>(y) * 8, 64, size / 64, size / 8, 41);
      const float fine = LatticeNoise(x % size, y, 42);
      float m = 0.55f + 0.16f * brush + 0.06f * fine;
      // A row of rivets near the top and the bottom of the picture.
      for (int row : {size / 8, size - size / 8}) {
        // Centre of the rivet column that x falls in. Size 256 gives centres at 32, 96, 160 and
        // 224, with a radius of 6.4, so no rivet reaches into the next column.
        const float cx = static_cast<float>((x / rivetSpacing) * rivetSpacing + rivetSpacing / 2);
        const float dx = static_cast<float>(x) - cx;
        const float dy = static_cast<float>(y - row);
        const float d = std::sqrt(dx * dx + dy * dy);
        // Replaces the brushed value with a slope that is brighter towards low x and y, which
        // makes the rivet look raised. With radius 6.4, an offset of (-4, -4) gives about 0.94 and
        // (4, 4) about 0.62.
        if (d < rivetRadius) m = 0.78f - 0.25f * (dx + dy) / (2 * rivetRadius);
      }
      image.Set(x, y, m * 0.93f, m * 0.96f, m);
    }
  }
  return image;
}

TImage MakePlaster(int size, float r, float g, float b) {
  TImage image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float mottle = Grain(x, y, size, 32, 51);
      const float speck = LatticeNoise(x, y, 52);
      // Mottle and speck move the given colour between 0.88 and just under 1.06 of its value.
      const float shade = 0.88f + 0.14f * mottle + 0.04f * speck;
      image.Set(x, y, r * shade, g * shade, b * shade);
    }
  }
  return image;
}

namespace {

// The lettering's coverage (0..1) over a width x height picture, text
// centred, as large as fits in the given share of the picture. Glyphs are
// rendered at twice the size and averaged 2 x 2, which smooths the one-bit
// glyphs. False when no font can be found.
bool LetteringCoverage(const std::string& text, int width, int height, std::vector<float>& coverage) {
  // Sized and zeroed before any return, so a caller that ignores a false result still gets a full,
  // blank map.
  coverage.assign(static_cast<size_t>(width) * height, 0.0f);
  constexpr int kSuper = 2;
  std::vector<Platform::TGlyphBitmap> glyphs;
  // Measure at a trial size, then scale the size to fit both ways.
  const int trial = 100;
  if (!Platform::RenderOverlayGlyphs(trial, glyphs)) return false;
  int trialWidth = 0;
  for (unsigned char ch : text)
    if (ch >= Platform::kOverlayFirstCode && ch - Platform::kOverlayFirstCode < Platform::kOverlayGlyphCount)
      trialWidth += glyphs[ch - Platform::kOverlayFirstCode].Advance;
  // Also false for text without a drawable character, which keeps the division below from dividing
  // by zero.
  if (trialWidth <= 0) return false;
  // For a 256 x 64 picture and a trial width of 500, the width allows 0.84 * 512 / 500 * 100 = 86
  // and the height 0.62 * 128 = 79, so the size is 79. The minimum of 8 can overflow a tiny
  // picture; the bounds checks below then cut the text off.
  const float byWidth = 0.84f * static_cast<float>(width * kSuper) / static_cast<float>(trialWidth) * trial;
  const float byHeight = 0.62f * static_cast<float>(height * kSuper);
  const int size = std::max(8, static_cast<int>(std::min(byWidth, byHeight)));
  if (!Platform::RenderOverlayGlyphs(size, glyphs)) return false;

  // Measured again at the final size, because advances need not scale exactly from the trial.
  // Characters outside the glyph range are skipped here and in the drawing loop alike, or the
  // centring would be off.
  int textWidth = 0, ascent = 0;
  for (unsigned char ch : text) {
    if (ch < Platform::kOverlayFirstCode || ch - Platform::kOverlayFirstCode >= Platform::kOverlayGlyphCount) continue;
    const Platform::TGlyphBitmap& glyph = glyphs[ch - Platform::kOverlayFirstCode];
    textWidth += glyph.Advance;
    ascent = std::max(ascent, glyph.Height - glyph.OriginY);
  }
  const int superWidth = width * kSuper, superHeight = height * kSuper;
  int pen = (superWidth - textWidth) / 2;
  // Baseline in upward coordinates: capitals centred vertically.
  const int baseline = (superHeight - ascent) / 2;
  const float share = 1.0f / (kSuper * kSuper);
  for (unsigned char ch : text) {
    if (ch < Platform::kOverlayFirstCode || ch - Platform::kOverlayFirstCode >= Platform::kOverlayGlyphCount) continue;
    const Platform::TGlyphBitmap& glyph = glyphs[ch - Platform::kOverlayFirstCode];
    // Rows take whole bytes, with the leftmost pixel in the highest bit: a glyph 10 wide uses 2
    // bytes, and column 9 is bit 0x40 of the second.
    const int rowBytes = (glyph.Width + 7) / 8;
    for (int row = 0; row < glyph.Height; ++row) {
      const int up = baseline - glyph.OriginY + row;  // rows are stored bottom to top
      const int y = superHeight - 1 - up;
      if (y < 0 || y >= superHeight) continue;
      for (int column = 0; column < glyph.Width; ++column) {
        const uint8_t bits = glyph.Rows[static_cast<size_t>(row) * rowBytes + column / 8];
        if ((bits & (0x80 >> (column % 8))) == 0) continue;
        const int x = pen - glyph.OriginX + column;
        if (x < 0 || x >= superWidth) continue;
        // Each set sub-pixel adds a quarter, so four fill a pixel. Overlapping glyphs can push the
        // sum past 1, which MakeSign clamps.
        coverage[static_cast<size_t>(y / kSuper) * width + x / kSuper] += share;
      }
    }
    pen += glyph.Advance;
  }
  return true;
}

}  // namespace

TImage MakeSign(const std::string& text, int width, int height, const float plate[3], const float ink[3]) {
  TImage image(width, height);
  std::vector<float> coverage;
  LetteringCoverage(text, width, height, coverage);  // no font: a plain plate
  coverage.resize(static_cast<size_t>(width) * height, 0.0f);
  const int border = std::max(2, height / 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool frame = x < border || y < border || x >= width - border || y >= height - border;
      // The frame counts as full ink, so it is drawn even when there is no lettering.
      const float c = frame ? 1.0f : std::min(1.0f, coverage[static_cast<size_t>(y) * width + x]);
      const float cloth = 0.93f + 0.07f * LatticeNoise(x, y, 61);
      float rgb[3];
      for (int k = 0; k < 3; ++k) rgb[k] = (plate[k] * (1 - c) + ink[k] * c) * cloth;
      image.Set(x, y, rgb[0], rgb[1], rgb[2]);
    }
  }
  return image;
}

TImage MakeWallpaper(int size, const float base[3], const float stripe[3]) {
  TImage image(size, size);
  const int stripes = 8;
  const int period = size / stripes;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float mottle = Grain(x, y, size, 32, 71);
      // A narrow stripe with soft edges in every period.
      const float phase = static_cast<float>(x % period) / static_cast<float>(period);
      // Full at the middle of the period and zero from a sixth of it away, so the stripe takes up
      // a third. With a period of 32, x = 16 gives 1, x = 18 gives 0.625 and x = 22 gives 0.
      const float band = std::clamp(1.0f - std::fabs(phase - 0.5f) * 6.0f, 0.0f, 1.0f);
      const float shade = 0.9f + 0.12f * mottle;
      float rgb[3];
      for (int k = 0; k < 3; ++k) rgb[k] = (base[k] * (1 - band) + stripe[k] * band) * shade;
      image.Set(x, y, rgb[0], rgb[1], rgb[2]);
    }
  }
  return image;
}
