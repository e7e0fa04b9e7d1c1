#include "Render/Overlay.h"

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
#include <cstdlib>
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

// The glyph bitmaps as their lists hold them, kept to join the glyphs of a
// line into one bitmap. The bits past each row's width are cleared, so that
// rows can be joined byte by byte.
std::vector<Platform::TGlyphBitmap> GlyphBitmaps;

// Glyphs joined side by side at their advances: the bitmap that one glBitmap
// draws for what one glBitmap per glyph draws. Left and Bottom say where it
// lies relative to the raster position at the first glyph.
struct TJoinedLine {
  GLubyte Codes[kPrintBufferSize] = {};
  int Count = 0;
  int Left = 0, Bottom = 0, Width = 0, Height = 0;
  bool Overlaps = false;  // some pixel is set by more than one glyph
  uint64_t LastUse = 0;
  std::vector<uint8_t> Rows;  // bottom to top, (Width + 7) / 8 bytes each
  GLuint List = 0;            // draws Rows at the raster position, moving nothing
};

// A few recently drawn lines: the same text at the next frame (or the next
// object) is drawn from its joined bitmap's list again. The slots keep their
// storage, so a frame allocates nothing in our code once they are large
// enough. Their lists follow the font's in the same block of names.
constexpr int kJoinedLineSlots = 4;
constexpr int kFontListCount = Platform::kOverlayGlyphCount + kJoinedLineSlots;
TJoinedLine JoinedLines[kJoinedLineSlots];
uint64_t JoinedLineUses = 0;

// Pushes the client pixel-store state and sets it to read glyph rows as
// they are kept: byte-packed, most significant bit leftmost, no skips.
void PushBytePackedUnpack() {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

// ORs the glyph's rows into the line's rows with its lower left at (left,
// bottom) of the line bitmap, which holds the glyph's box. The glyph's bits
// past its width are clear, so no byte outside that box is touched.
void JoinGlyph(TJoinedLine& line, const Platform::TGlyphBitmap& glyph, int left, int bottom) {
  const int glyphRowBytes = (glyph.Width + 7) / 8;
  const int lineRowBytes = (line.Width + 7) / 8;
  const int shift = left % 8;
  for (int row = 0; row < glyph.Height; ++row) {
    const uint8_t* from = &glyph.Rows[static_cast<size_t>(row) * glyphRowBytes];
    uint8_t* to = &line.Rows[static_cast<size_t>(bottom + row) * lineRowBytes + left / 8];
    for (int b = 0; b < glyphRowBytes; ++b) {
      const uint8_t high = static_cast<uint8_t>(from[b] >> shift);
      if ((to[b] & high) != 0) line.Overlaps = true;
      to[b] |= high;
      if (shift != 0) {
        const auto low = static_cast<uint8_t>(from[b] << (8 - shift));
        if (low == 0) continue;
        if ((to[b + 1] & low) != 0) line.Overlaps = true;
        to[b + 1] |= low;
      }
    }
  }
}

// The joined bitmap of codes[0..count), from the slots or made in the least
// recently used one.
const TJoinedLine& JoinedLine(const GLubyte* codes, int count) {
  ++JoinedLineUses;
  TJoinedLine* oldest = &JoinedLines[0];
  for (TJoinedLine& line : JoinedLines) {
    if (line.LastUse != 0 && line.Count == count && std::equal(codes, codes + count, line.Codes)) {
      line.LastUse = JoinedLineUses;
      return line;
    }
    if (line.LastUse < oldest->LastUse) oldest = &line;
  }
  TJoinedLine& line = *oldest;
  line.LastUse = JoinedLineUses;
  line.Count = count;
  std::copy(codes, codes + count, line.Codes);
  line.Overlaps = false;
  // The box around every glyph's bitmap, the first glyph's raster position
  // at (0, 0).
  int left = INT_MAX, right = INT_MIN, bottom = INT_MAX, top = INT_MIN, advance = 0;
  for (int i = 0; i < count; ++i) {
    const Platform::TGlyphBitmap& glyph = GlyphBitmaps[codes[i] - Platform::kOverlayFirstCode];
    if (glyph.Width > 0 && glyph.Height > 0) {
      left = std::min(left, advance - glyph.OriginX);
      right = std::max(right, advance - glyph.OriginX + glyph.Width);
      bottom = std::min(bottom, -glyph.OriginY);
      top = std::max(top, glyph.Height - glyph.OriginY);
    }
    advance += glyph.Advance;
  }
  if (left > right) left = right = bottom = top = 0;  // no glyph has pixels
  line.Left = left;
  line.Bottom = bottom;
  line.Width = right - left;
  line.Height = top - bottom;
  line.Rows.assign(static_cast<size_t>((line.Width + 7) / 8) * line.Height, 0);
  advance = 0;
  for (int i = 0; i < count; ++i) {
    const Platform::TGlyphBitmap& glyph = GlyphBitmaps[codes[i] - Platform::kOverlayFirstCode];
    if (glyph.Width > 0 && glyph.Height > 0)
      JoinGlyph(line, glyph, advance - glyph.OriginX - left, -glyph.OriginY - bottom);
    advance += glyph.Advance;
  }
  // Drawn from a list as the glyphs were: Mesa (22.3) draws a bitmap given
  // straight from client memory through state it then fails to free with
  // the context.
  glNewList(line.List, GL_COMPILE);
  PushBytePackedUnpack();
  glBitmap(line.Width, line.Height, static_cast<GLfloat>(-line.Left), static_cast<GLfloat>(-line.Bottom), 0.0f, 0.0f,
           line.Rows.empty() ? nullptr : line.Rows.data());
  glPopClientAttrib();
  glEndList();
  return line;
}

// GL places a bitmap at the floor of the raster position less its whole
// origin (an implementation may add a tiny bias first). That floor is the
// same wherever the bias and float rounding take the position, when it is a
// whole number or keeps a fraction well away from the next whole number,
// and is small enough that rounding moves it by far less than that margin.
bool FloorIsSafe(float position) {
  constexpr float kLimit = 8192.0f, kMargin = 1.0f / 64;
  if (!(std::fabs(position) < kLimit)) return false;
  const float fraction = position - std::floor(position);
  return fraction == 0 || (fraction >= kMargin && fraction <= 1 - kMargin);
}

// State under which a pixel set twice differs from one set once.
bool SecondWriteDiffers() {
  return glIsEnabled(GL_BLEND) || glIsEnabled(GL_COLOR_LOGIC_OP) || glIsEnabled(GL_INDEX_LOGIC_OP) ||
         glIsEnabled(GL_STENCIL_TEST);
}

// Draws codes[0..count) with one glBitmap from the raster position x (the
// position GL holds), and moves it to end, where glyph by glyph GL would
// have moved it. False, with nothing drawn, when one bitmap could not set
// exactly the pixels the glyphs' own bitmaps set.
bool DrawJoined(const GLubyte* codes, int count, float x, float y, float end) {
  if (!FloorIsSafe(y)) return false;
  // Each glyph must land where the first one does, moved by the whole
  // advances before it: then the joined bitmap, placed at the first glyph's
  // floor, holds every glyph where its own bitmap would have put it.
  float walk = x;
  int advance = 0;
  for (int i = 0; i < count; ++i) {
    if (!FloorIsSafe(walk) || std::floor(walk) != std::floor(x) + static_cast<float>(advance)) return false;
    const int step = GlyphBitmaps[codes[i] - Platform::kOverlayFirstCode].Advance;
    walk += static_cast<float>(step);
    advance += step;
  }
  const TJoinedLine& line = JoinedLine(codes, count);
  if (line.Overlaps && SecondWriteDiffers()) return false;
  // The line's own move lands on end in one float addition when it can;
  // otherwise the glyphs' advances are added one by one as GL adds them.
  const float move = end - x;
  const bool moveExact = x + move == end;
  glCallList(line.List);
  if (moveExact)
    glBitmap(0, 0, 0, 0, move, 0, nullptr);
  else
    for (int i = 0; i < count; ++i)
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(GlyphBitmaps[codes[i] - Platform::kOverlayFirstCode].Advance), 0, nullptr);
  return true;
}

// Calls the lists of codes[from..to) with the raster position at x, except
// for glyphs wholly outside the window, which only move it (an empty bitmap
// of their advance each).
void SendGlyphs(const GLubyte* codes, GLsizei from, GLsizei to, float x, float y, int width, int height) {
  GLsizei sendFrom = from;
  for (GLsizei i = from; i < to; ++i) {
    const TGlyphExtent& glyph = GlyphExtents[codes[i] - Platform::kOverlayFirstCode];
    if (PlaceGlyph(glyph, x, y, width, height) == TGlyphPlace::Outside) {
      if (sendFrom < i) glCallLists(i - sendFrom, GL_UNSIGNED_BYTE, codes + sendFrom);
      glBitmap(0, 0, 0, 0, glyph.Advance, 0, nullptr);
      sendFrom = i + 1;
    }
    x += glyph.Advance;
  }
  if (sendFrom < to) glCallLists(to - sendFrom, GL_UNSIGNED_BYTE, codes + sendFrom);
}

}  // namespace

uint32_t FontBase = 0;

void BuildOverlayFont() {
  FontBase = 0;
  FontReach = {};
  std::vector<Platform::TGlyphBitmap> glyphs;
  if (!Platform::RenderOverlayGlyphs(kOverlayPixelHeight, glyphs)) return;
  const GLuint base = glGenLists(kFontListCount);
  if (base == 0) return;
  GlyphBitmaps.resize(Platform::kOverlayGlyphCount);
  for (int slot = 0; slot < kJoinedLineSlots; ++slot) {
    JoinedLines[slot].LastUse = 0;
    JoinedLines[slot].List = base + Platform::kOverlayGlyphCount + slot;
  }
  JoinedLineUses = 0;

  // glBitmap takes its pixels with the unpack state in force when the list
  // is compiled; the glyph rows are byte-packed.
  PushBytePackedUnpack();
  for (int i = 0; i < Platform::kOverlayGlyphCount; ++i) {
    const Platform::TGlyphBitmap& glyph = glyphs[i];
    GlyphExtents[i] = {glyph.OriginX, glyph.OriginY, glyph.Width, glyph.Height, static_cast<float>(glyph.Advance)};
    if (glyph.Advance < 0) FontReach.Forward = false;
    FontReach.Left = std::max(FontReach.Left, glyph.OriginX);
    FontReach.Below = std::max(FontReach.Below, glyph.OriginY);
    FontReach.Above = std::max(FontReach.Above, glyph.Height - glyph.OriginY);
    // glBitmap reads only each row's first Width bits; the joined lines
    // take whole bytes.
    Platform::TGlyphBitmap& kept = GlyphBitmaps[i];
    kept = glyph;
    const int rowBytes = (glyph.Width + 7) / 8;
    if (glyph.Width % 8 != 0)
      for (int row = 0; row < glyph.Height; ++row)
        kept.Rows[static_cast<size_t>(row) * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (glyph.Width % 8));
    glNewList(base + i, GL_COMPILE);
    glBitmap(glyph.Width, glyph.Height, static_cast<GLfloat>(glyph.OriginX), static_cast<GLfloat>(glyph.OriginY),
             static_cast<GLfloat>(glyph.Advance), 0.0f, glyph.Rows.empty() ? nullptr : glyph.Rows.data());
    glEndList();
  }
  glPopClientAttrib();

  // Every slot holds the longest line a print can join without growing: the
  // slots pass between the lines in turn, and a slot that had to grow when
  // a line grew (a new frame rate) would allocate in that frame.
  int widestAdvance = 0, rightmost = 0;
  for (const Platform::TGlyphBitmap& glyph : glyphs) {
    widestAdvance = std::max(widestAdvance, std::abs(glyph.Advance));
    rightmost = std::max(rightmost, glyph.Width - glyph.OriginX);
  }
  const int64_t span = int64_t{kPrintBufferSize - 1} * widestAdvance * (FontReach.Forward ? 1 : 2);
  const int64_t width = span + rightmost + FontReach.Left;
  const int64_t height = int64_t{FontReach.Above} + FontReach.Below;
  for (TJoinedLine& line : JoinedLines) line.Rows.reserve(static_cast<size_t>((width + 7) / 8 * height));
  FontBase = base;
}

void DeleteOverlayFont() {
  if (FontBase == 0) return;
  // The window may be closed with its context gone already; the lists went
  // with it.
  if (Platform::HasGLContext()) glDeleteLists(FontBase, kFontListCount);
  FontBase = 0;
}

void PrintOverlay(const char* format, ...) {
  if (format == nullptr || FontBase == 0) return;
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

  // x follows the raster position as GL moves it: glyph by glyph, in float.
  // The glyphs from the first that shows pixels up to the point past which
  // none can show are drawn as one joined bitmap; the ones before it go one
  // by one.
  float x = raster[0];
  GLsizei firstShown = -1;
  float firstShownX = 0;
  GLsizei i = 0;
  for (; i < count; ++i) {
    const TGlyphExtent& glyph = GlyphExtents[codes[i] - Platform::kOverlayFirstCode];
    const TGlyphPlace place = PlaceGlyph(glyph, x, raster[1], width, height);
    if (place == TGlyphPlace::NeverAgain) break;
    if (firstShown < 0 && place == TGlyphPlace::Shows && glyph.Width > 0 && glyph.Height > 0) {
      firstShown = i;
      firstShownX = x;
    }
    x += glyph.Advance;
  }
  glPushAttrib(GL_LIST_BIT);
  glListBase(FontBase - Platform::kOverlayFirstCode);
  if (firstShown < 0) {
    SendGlyphs(codes, 0, i, raster[0], raster[1], width, height);
  } else {
    SendGlyphs(codes, 0, firstShown, raster[0], raster[1], width, height);
    if (!DrawJoined(codes + firstShown, i - firstShown, firstShownX, raster[1], x))
      SendGlyphs(codes, firstShown, i, firstShownX, raster[1], width, height);
  }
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
