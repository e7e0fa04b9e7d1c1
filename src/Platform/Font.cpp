// The overlay's glyphs: a bold sans face found through fontconfig, rendered
// by FreeType as one-bit bitmaps.
#include "Platform/Platform.h"
#include "Platform/TestHooks.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

namespace Platform {
namespace {

// The file and face index of the best bold sans-serif match, or an empty
// path when fontconfig knows no font at all.
std::string FindBoldSansFont(int& faceIndex) {
  faceIndex = 0;
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold"));
  if (pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) faceIndex = index;
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}

// Copies FreeType's top-to-bottom mono rows into bottom-to-top rows of
// (width + 7) / 8 bytes, the layout glBitmap reads with an unpack alignment
// of 1.
void CopyMonoRows(const FT_Bitmap& bitmap, TGlyphBitmap& glyph) {
  const int rowBytes = (glyph.Width + 7) / 8;
  glyph.Rows.assign(static_cast<size_t>(rowBytes) * glyph.Height, 0);
  const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  for (int row = 0; row < glyph.Height; ++row) {
    // A negative pitch means FreeType stored the rows bottom-up already.
    const int sourceRow = bitmap.pitch < 0 ? row : glyph.Height - 1 - row;
    std::memcpy(&glyph.Rows[static_cast<size_t>(row) * rowBytes],
                bitmap.buffer + static_cast<size_t>(sourceRow) * pitch, rowBytes);
  }
}

const std::vector<TGlyphBitmap>* GlyphFeed = nullptr;

}  // namespace

void FeedOverlayGlyphs(const std::vector<TGlyphBitmap>* glyphs) { GlyphFeed = glyphs; }

bool RenderOverlayGlyphs(int pixelHeight, std::vector<TGlyphBitmap>& glyphs) {
  glyphs.clear();
  if (GlyphFeed != nullptr) {
    if (GlyphFeed->size() != static_cast<size_t>(kOverlayGlyphCount)) return false;
    glyphs = *GlyphFeed;
    return true;
  }
  int faceIndex = 0;
  const std::string path = FindBoldSansFont(faceIndex);
  if (path.empty()) return false;

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Face(library, path.c_str(), faceIndex, &face) == 0 &&
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) == 0;
  if (ok) {
    glyphs.resize(kOverlayGlyphCount);
    for (int i = 0; i < kOverlayGlyphCount; ++i) {
      TGlyphBitmap& glyph = glyphs[i];
      // A code the face cannot render keeps an empty bitmap without advance.
      if (FT_Load_Char(face, static_cast<FT_ULong>(kOverlayFirstCode + i), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        continue;
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.Advance = static_cast<int>(slot->advance.x >> 6);
      if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr) continue;
      glyph.Width = static_cast<int>(bitmap.width);
      glyph.Height = static_cast<int>(bitmap.rows);
      glyph.OriginX = -slot->bitmap_left;
      glyph.OriginY = glyph.Height - slot->bitmap_top;
      CopyMonoRows(bitmap, glyph);
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!ok) glyphs.clear();
  return ok;
}

}  // namespace Platform
