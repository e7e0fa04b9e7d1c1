#include "Overlay.h"

#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOverlayPixelHeight = 16;
constexpr int kPrintBufferSize = 256;

// Where each list's bitmap lies relative to the raster position, and how far
// it moves it: PrintOverlay leaves out glyphs that would land wholly
// outside the window.
struct TGlyphExtent {
  int Left = 0, Bottom = 0, Width = 0, Height = 0;
  float Advance = 0;
};
TGlyphExtent GlyphExtents[Platform::kOverlayGlyphCount];

// The font's reach around the raster position, over all its glyphs.
struct TFontReach {
  bool Forward = true;  // no glyph moves the raster position back
  int Left = 0;         // most pixels a bitmap starts left of the position
  int Below = 0;        // most pixels a bitmap reaches below it
  int Above = 0;        // most pixels a bitmap reaches above it
};
TFontReach FontReach;

enum class TGlyphPlace { Shows, Outside, NeverAgain };

// Where a glyph drawn with the raster position at (x, y) lands in a width x
// height window. GL places a bitmap at the floor of the position less its
// origin; one pixel of slack on each side covers any rounding there. Once
// the position is so far right, or so far above or below, that no glyph of
// the font could touch the window, no later glyph of the line can either.
TGlyphPlace PlaceGlyph(const TGlyphExtent& glyph, float x, float y, int width, int height) {
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  if (FontReach.Forward && (x - static_cast<float>(FontReach.Left) - 1 >= w ||
                            y - static_cast<float>(FontReach.Below) - 1 >= h || y + static_cast<float>(FontReach.Above) + 1 <= 0))
    return TGlyphPlace::NeverAgain;
  if (glyph.Width <= 0 || glyph.Height <= 0) return TGlyphPlace::Shows;  // draws nothing; sent with its neighbours
  const float left = x - static_cast<float>(glyph.Left), bottom = y - static_cast<float>(glyph.Bottom);
  const bool touches = left - 1 < w && left + 1 + static_cast<float>(glyph.Width) > 0 && bottom - 1 < h &&
                       bottom + 1 + static_cast<float>(glyph.Height) > 0;
  return touches ? TGlyphPlace::Shows : TGlyphPlace::Outside;
}

}  // namespace

void BuildOverlayFont() {
  App.FontBase = 0;
  FontReach = {};
  std::vector<Platform::TGlyphBitmap> glyphs;
  if (!Platform::RenderOverlayGlyphs(kOverlayPixelHeight, glyphs)) return;
  const GLuint base = glGenLists(Platform::kOverlayGlyphCount);
  if (base == 0) return;

  // glBitmap takes its pixels with the unpack state in force when the list
  // is compiled; the glyph rows are byte-packed.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  for (int i = 0; i < Platform::kOverlayGlyphCount; ++i) {
    const Platform::TGlyphBitmap& glyph = glyphs[i];
    GlyphExtents[i] = {glyph.OriginX, glyph.OriginY, glyph.Width, glyph.Height, static_cast<float>(glyph.Advance)};
    if (glyph.Advance < 0) FontReach.Forward = false;
    FontReach.Left = std::max(FontReach.Left, glyph.OriginX);
    FontReach.Below = std::max(FontReach.Below, glyph.OriginY);
    FontReach.Above = std::max(FontReach.Above, glyph.Height - glyph.OriginY);
    glNewList(base + i, GL_COMPILE);
    glBitmap(glyph.Width, glyph.Height, static_cast<GLfloat>(glyph.OriginX), static_cast<GLfloat>(glyph.OriginY),
             static_cast<GLfloat>(glyph.Advance), 0.0f, glyph.Rows.empty() ? nullptr : glyph.Rows.data());
    glEndList();
  }
  glPopClientAttrib();
  App.FontBase = base;
}

void DeleteOverlayFont() {
  if (App.FontBase == 0) return;
  // The window may be closed with its context gone already; the lists went
  // with it.
  if (Platform::HasGLContext()) glDeleteLists(App.FontBase, Platform::kOverlayGlyphCount);
  App.FontBase = 0;
}

void PrintOverlay(const char* format, ...) {
  if (format == nullptr || App.FontBase == 0) return;
  char text[kPrintBufferSize];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (written <= 0) return;

  // Only codes that have a list of this font are called: any other byte
  // would name a list outside it.
  GLubyte codes[kPrintBufferSize];
  GLsizei count = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const int code = static_cast<unsigned char>(*c);
    if (code >= Platform::kOverlayFirstCode && code < Platform::kOverlayFirstCode + Platform::kOverlayGlyphCount)
      codes[count++] = static_cast<GLubyte>(code);
  }

  // Glyphs that would fall wholly outside the window are not sent: a status
  // line printed once per object runs far beyond the right edge. The raster
  // position still moves as the glyphs would have moved it: glyph by glyph
  // (an empty bitmap each) while later glyphs may still show, and in one
  // step once none of the line can. Without a
  // valid raster position GL draws and moves nothing, and neither does this.
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (valid == GL_FALSE) return;
  int width = 0, height = 0;
  if (!Platform::CurrentDrawableSize(width, height)) width = height = INT_MAX / 2;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  width = std::max(width, viewport[0] + viewport[2]);
  height = std::max(height, viewport[1] + viewport[3]);
  GLfloat raster[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);

  glPushAttrib(GL_LIST_BIT);
  glListBase(App.FontBase - Platform::kOverlayFirstCode);
  // x follows the raster position as GL moves it: glyph by glyph, in float.
  float x = raster[0];
  GLsizei sendFrom = 0;
  GLsizei i = 0;
  for (; i < count; ++i) {
    const TGlyphExtent& glyph = GlyphExtents[codes[i] - Platform::kOverlayFirstCode];
    const TGlyphPlace place = PlaceGlyph(glyph, x, raster[1], width, height);
    if (place == TGlyphPlace::NeverAgain) break;
    if (place == TGlyphPlace::Outside) {
      if (sendFrom < i) glCallLists(i - sendFrom, GL_UNSIGNED_BYTE, codes + sendFrom);
      glBitmap(0, 0, 0, 0, glyph.Advance, 0, nullptr);
      sendFrom = i + 1;
    }
    x += glyph.Advance;
  }
  if (sendFrom < i) glCallLists(i - sendFrom, GL_UNSIGNED_BYTE, codes + sendFrom);
  if (i < count) {
    const float from = x;
    for (; i < count; ++i) x += GlyphExtents[codes[i] - Platform::kOverlayFirstCode].Advance;
    glBitmap(0, 0, 0, 0, x - from, 0, nullptr);
  }
  glPopAttrib();
}

const char* FormatCoord(float x) {
  char text[64];
  // The products are taken in double: the float nearest to 0.7 lies below
  // it and must give 0.699, which a float product would round up to 700.
  const double scaled = static_cast<double>(x) * 1000.0;
  if (!(std::fabs(scaled) < 9.0e18)) {
    // Outside every integer range (or not a number): plain printf text.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(x));
  } else {
    const int64_t whole = static_cast<int64_t>(static_cast<double>(x) * 100.0) / 100;
    int64_t thousandths = static_cast<int64_t>(scaled) % 1000;
    if (thousandths < 0) thousandths = -thousandths;
    if (x > 0 || x <= -1)
      std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(whole), static_cast<long long>(thousandths));
    else if (x < 0 && thousandths != 0)
      std::snprintf(text, sizeof text, "-%lld.%03lld", static_cast<long long>(whole), static_cast<long long>(thousandths));
    else
      std::snprintf(text, sizeof text, "%d.%03d", 0, 0);
  }
  StrRing.Put(text);
  return StrRing.Next();
}

const char* FormatPosition(float x, float y, float z) {
  const char* textX = FormatCoord(x);
  const char* textY = FormatCoord(y);
  const char* textZ = FormatCoord(z);
  return JoinStr("x: ", textX, " y: ", textY, " z: ", textZ, "|");
}
