// Texture picture files made for tests: 24-bit BMP written byte by byte,
// and JPEG encoded with the same library the viewer decodes with; PNG
// pictures the programs wrote, read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture given top row first, 3 bytes a pixel (r, g, b).
struct TTestPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
  // Each row filled with one colour: rows[0] is the top row.
  static TTestPicture Rows(int width, const std::vector<std::vector<uint8_t>>& rows);
};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A PNG file read back as 8-bit RGB; false when it is no PNG.
bool ReadPng(const std::string& path, TTestPicture& picture);

// An uncompressed 24-bit BMP (rows bottom to top, padded to 4 bytes).
std::vector<uint8_t> EncodeBmp(const TTestPicture& picture);
bool WriteBmp(const std::string& path, const TTestPicture& picture);

enum class TJpegKind { Rgb, Grey, Cmyk };
// A JPEG at quality 100, baseline or progressive. Grey takes the red byte of
// each pixel; Cmyk writes the inverted CMYK of the colours with an Adobe
// marker.
std::vector<uint8_t> EncodeJpeg(const TTestPicture& picture, TJpegKind kind = TJpegKind::Rgb, bool progressive = false);
bool WriteJpeg(const std::string& path, const TTestPicture& picture, TJpegKind kind = TJpegKind::Rgb);

// Picture files built byte by byte: BMP files from their header fields,
// and JPEG files changed where the format says.
struct TBmpFields {
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  uint32_t Colours = 0;     // palette entries; 0: all the depth allows
  uint32_t HeaderBytes = 40;  // 12: the core header
  std::vector<uint8_t> Extra;   // masks, then palette, as stored after the header
  std::vector<uint8_t> Pixels;  // the pixel data as stored
};
std::vector<uint8_t> BuildBmp(const TBmpFields& fields);

// The frame header's sides set to width x height.
std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height);
// The first scan repeated so that the file has scans scans in all.
std::vector<uint8_t> WithJpegScans(const std::vector<uint8_t>& jpeg, int scans);
