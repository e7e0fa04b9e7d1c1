#include "Overlay.h"

#include "Core/Application.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kOverlayPixelHeight = 16;
constexpr int kPrintBufferSize = 256;

}  // namespace

void BuildOverlayFont() {
  App.FontBase = 0;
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
  glPushAttrib(GL_LIST_BIT);
  glListBase(App.FontBase - Platform::kOverlayFirstCode);
  glCallLists(count, GL_UNSIGNED_BYTE, codes);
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
