// Picture files built byte by byte for the decoder tests: BMP files from
// their header fields, and JPEG files changed where the format says.
#pragma once

#include <cstdint>
#include <vector>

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
