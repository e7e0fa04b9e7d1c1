// The text overlay: 96 bitmap display lists of a bold sans face for the
// codes 32 to 127, a printf-style print at the current raster position, and
// the number formatters of the position text.
#pragma once

#include <cstdint>

// The first of the overlay font's display lists; 0 while there is no font.
extern uint32_t FontBase;

// Makes the 96 lists for the current GL context (and, after them, a few
// lists for whole printed lines) and stores their first name in
// FontBase. Without a usable font FontBase stays 0 and the overlay
// draws nothing.
void BuildOverlayFont();
// Deletes the lists starting at FontBase (when a GL context is still
// current) and sets it to 0.
void DeleteOverlayFont();
// Formats like printf (at most 255 characters) and draws the text at the
// current raster position; each character advances it. The pixels and the
// raster position are those of calling each character's list. A null format, or no
// font, draws nothing; bytes outside 32..127 are skipped.
void PrintOverlay(const char* format, ...) __attribute__((format(printf, 1, 2)));
// x with three decimals, the digits beyond them dropped (not rounded), the
// sign kept for -1 < x < 0 ("-0.250"); a temporary string.
const char* FormatCoord(float x);
// "x: X y: Y z: Z" with FormatCoord numbers; a temporary string.
const char* FormatPosition(float x, float y, float z);
