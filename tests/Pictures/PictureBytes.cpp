/*
 * Builds BMP and JPEG test inputs as plain byte vectors, with no image library, so that headers
 * can hold values an encoder would refuse. The BMP side writes each header field in little-endian
 * order and then appends the caller's extra and pixel bytes unchanged. The JPEG side takes a
 * finished file, finds a segment by walking the marker lengths, and patches or repeats bytes
 * there; a file without that segment comes back as it was.
 */
#include "PictureBytes.h"

#include <cstddef>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Where the marker segment (0xFF, code) starts, walking the segments from
// the start of the file; the file's size when there is none before a scan.
size_t FindSegment(const std::vector<uint8_t>& jpeg, uint8_t code) {
  size_t at = 2;  // after SOI
  // Four bytes must remain, the marker and its length, before either is read.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    if (jpeg[at + 1] == code) return at;
    if (jpeg[at + 1] == 0xDA) break;
    // The stored length counts its own two bytes but not the marker: a length of 16 moves on by
    // 18.
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return jpeg.size();
}

}  // namespace

std::vector<uint8_t> BuildBmp(const TBmpFields& fields) {
  std::vector<uint8_t> out{'B', 'M'};
  // A 40-byte header with no extra bytes puts the pixels at 54, a 12-byte one at 26.
  const uint32_t offset = 14 + fields.HeaderBytes + static_cast<uint32_t>(fields.Extra.size());
  Put32(out, offset + static_cast<uint32_t>(fields.Pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, fields.HeaderBytes);
  if (fields.HeaderBytes == 12) {
    Put16(out, static_cast<uint32_t>(fields.Width));
    Put16(out, static_cast<uint32_t>(fields.Height));
    Put16(out, 1);
    Put16(out, fields.Bits);
  } else {
    Put32(out, static_cast<uint32_t>(fields.Width));
    Put32(out, static_cast<uint32_t>(fields.Height));
    Put16(out, 1);
    Put16(out, fields.Bits);
    Put32(out, fields.Compression);
    Put32(out, static_cast<uint32_t>(fields.Pixels.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, fields.Colours);
    Put32(out, 0);
    // Pads headers longer than 40 bytes with zeros: for 124, the 54 bytes written so far grow to
    // 138.
    out.resize(14 + fields.HeaderBytes, 0);
  }
  out.insert(out.end(), fields.Extra.begin(), fields.Extra.end());
  out.insert(out.end(), fields.Pixels.begin(), fields.Pixels.end());
  return out;
}

std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  size_t frame = FindSegment(jpeg, 0xC0);
  if (frame == jpeg.size()) frame = FindSegment(jpeg, 0xC2);
  // Also covers a missing frame header, since frame is then the file's size.
  if (frame + 9 > jpeg.size()) return jpeg;
  // FF Cn, length (2), precision (1), height (2), width (2), big-endian.
  jpeg[frame + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[frame + 6] = static_cast<uint8_t>(height);
  jpeg[frame + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[frame + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

std::vector<uint8_t> WithJpegScans(const std::vector<uint8_t>& jpeg, int scans) {
  const size_t start = FindSegment(jpeg, 0xDA);
  if (start == jpeg.size()) return jpeg;
  // The scan's entropy-coded data runs to the next marker that is neither a
  // stuffed 0xFF 0x00 nor a restart marker.
  size_t stop = start + 2 + (static_cast<size_t>(jpeg[start + 2]) << 8 | jpeg[start + 3]);
  while (stop + 1 < jpeg.size() &&
         !(jpeg[stop] == 0xFF && jpeg[stop + 1] != 0x00 && (jpeg[stop + 1] < 0xD0 || jpeg[stop + 1] > 0xD7))) {
    ++stop;
  }
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(stop));
  // Counting starts at 1 because out already holds the first scan; a count of 1 or less adds no
  // copy.
  for (int i = 1; i < scans; ++i) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.begin() + static_cast<std::ptrdiff_t>(stop));
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(stop), jpeg.end());
  return out;
}
