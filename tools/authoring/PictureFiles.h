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

// What the JPEG encoder is given: Components bytes a pixel (1: grey, 3: RGB,
// 4: CMYK as stored), rows top to bottom; the bytes stay the caller's.
struct TJpegSamples {
  int Width = 0;
  int Height = 0;
  int Components = 3;
  const uint8_t* Data = nullptr;
};
// How it encodes them, beyond the library's defaults.
struct TJpegOptions {
  int Quality = 90;              // 1..100 (clamped)
  bool Progressive = false;      // the library's simple progression
  unsigned RestartInterval = 0;  // MCUs between restart markers; 0: none
  int FirstSampling = 0;         // the first component's h and v factors; 0: the library's
  bool FullResolution = false;   // every component sampled 1 x 1: no chroma subsampling
};
// The JPEG file of samples as bytes. On failure (no samples, or the
// library's refusal) returns false and says why in error.
bool EncodeJpegSamples(const TJpegSamples& samples, const TJpegOptions& options, std::vector<uint8_t>& out,
                       std::string& error);

// Writes image as a baseline JPEG of the given quality (1..100). On failure
// returns false and says why in error.
bool WriteJpeg(const std::string& path, const TImage& image, int quality, std::string& error);
// The JPEG file as bytes (same encoder), for embedding.
std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality);
// Writes image as an uncompressed 24-bit BMP (bottom-up rows, BGR, rows
// padded to four bytes). On failure returns false and says why in error.
bool WriteBmp(const std::string& path, const TImage& image, std::string& error);
std::vector<uint8_t> EncodeBmp(const TImage& image);
