// Procedural pictures for the bundled demo scene and the two file formats
// they are written in: JPEG (through libjpeg's compressor) and 24-bit BMP.
//
// Every picture is a pure function of its arguments: the same call gives the
// same pixels on every machine (the noise is a hash, not a library random
// generator), so the generated scene is reproducible byte for byte, except
// for the sign's lettering, which comes from the platform's font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB picture, rows from top to bottom, 3 bytes a pixel.
struct TImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;

  TImage() = default;
  TImage(int width, int height);
  uint8_t* At(int x, int y) { return &Rgb[(static_cast<size_t>(y) * Width + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &Rgb[(static_cast<size_t>(y) * Width + x) * 3]; }
  void Set(int x, int y, float r, float g, float b);  // components 0..1, clamped
};

// Value noise in [0, 1) from integer lattice hashes; seed separates pictures.
float LatticeNoise(int x, int y, uint32_t seed);
// Smooth noise at (x / cell, y / cell), repeating every periodX cells
// across and periodY cells down (0: no repeat), so pictures whose size is a
// whole number of periods repeat without seams.
float SmoothNoise(float x, float y, float cell, int periodX, int periodY, uint32_t seed);

// Wall bricks in running bond with mortar joints; tiles seamlessly.
TImage MakeBricks(int size);
// Floor planks of varying shade with grain and joints; tiles seamlessly.
TImage MakePlanks(int size);
// A chequer of glazed tiles with grout lines; size must be a multiple of 8.
TImage MakeTiles(int size);
// Brushed metal with a rivet row; tiles seamlessly.
TImage MakeMetal(int size);
// Lightly mottled plaster for ceilings and room walls.
TImage MakePlaster(int size, float r, float g, float b);
// Striped wallpaper; size must be a multiple of 8.
TImage MakeWallpaper(int size, const float base[3], const float stripe[3]);
// A sign: lettering centred on a coloured plate with a frame. When no font
// can be found the plate is drawn without lettering.
TImage MakeSign(const std::string& text, int width, int height, const float plate[3], const float ink[3]);

// Writes image as a baseline JPEG of the given quality (1..100). On failure
// returns false and says why in error.
bool WriteJpeg(const std::string& path, const TImage& image, int quality, std::string& error);
// The JPEG file as bytes (same encoder), for embedding.
std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality);
// Writes image as an uncompressed 24-bit BMP (bottom-up rows, BGR, rows
// padded to four bytes). On failure returns false and says why in error.
bool WriteBmp(const std::string& path, const TImage& image, std::string& error);
std::vector<uint8_t> EncodeBmp(const TImage& image);
