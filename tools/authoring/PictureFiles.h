// Pictures as the authoring tools hold them (8-bit RGB, rows top to
// bottom) and the two file formats the viewer reads that they are written
// in: JPEG (through libjpeg's compressor) and uncompressed 24-bit BMP.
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

// Writes image as a baseline JPEG of the given quality (1..100). On failure
// returns false and says why in error.
bool WriteJpeg(const std::string& path, const TImage& image, int quality, std::string& error);
// The JPEG file as bytes (same encoder), for embedding.
std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality);
// Writes image as an uncompressed 24-bit BMP (bottom-up rows, BGR, rows
// padded to four bytes). On failure returns false and says why in error.
bool WriteBmp(const std::string& path, const TImage& image, std::string& error);
std::vector<uint8_t> EncodeBmp(const TImage& image);
