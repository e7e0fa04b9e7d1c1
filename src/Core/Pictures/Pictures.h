// Texture pictures decoded from the bytes of BMP and JPEG files.
//
// Both decoders read a picture's size from its header and check it against
// the limits before they allocate anything for its pixels, so a few hostile
// bytes cannot ask for gigabytes. They never read outside the bytes given,
// and every loop over them ends on garbage input. Safe for untrusted input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pictures {

// The longest side accepted where no GL context can say what it takes.
constexpr int kNoContextMaxSide = 8192;
// The most bytes one decoded picture may hold (3 a pixel): 4096 x 4096 fits.
constexpr uint64_t kPictureBudget = 64ull << 20;
// The most one scene's textures may hold: the files' bytes and the decoded
// pictures, which the GL keeps for the whole run.
constexpr uint64_t kSceneTextureBudget = 256ull << 20;
// The most scans a JPEG file may have; ordinary progressive files have ten
// or so, and each scan costs a pass over the whole picture.
constexpr int kMaxJpegScans = 256;

struct TPictureLimits {
  int MaxSide = kNoContextMaxSide;
  uint64_t MaxBytes = kPictureBudget;
};

// A picture as textures are made from it: 3 bytes a pixel (red, green,
// blue), rows from the bottom of the picture to its top, no padding.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

enum class TDecodeResult {
  Ok,
  Damaged,   // not a picture the decoder can read; Error is the box text
  TooLarge,  // refused by the limits; Error says why (no file name)
};

// Decodes a BMP file of 1, 4, 8, 16, 24 or 32 bits a pixel (uncompressed,
// RLE4, RLE8 or bit fields; the core, 40-byte and later headers). On Ok
// fills picture; otherwise picture is left empty and error holds the text.
TDecodeResult DecodeBmp(const uint8_t* data, size_t size, const TPictureLimits& limits, TPicture& picture,
                        std::string& error);

// Decodes a JPEG file (colour, greyscale or CMYK; baseline or progressive).
// Recoverable damage is passed over silently; a file the decoder cannot read
// gives the decoder's own message. Same result contract as DecodeBmp.
TDecodeResult DecodeJpeg(const uint8_t* data, size_t size, const TPictureLimits& limits, TPicture& picture,
                         std::string& error);

// The bytes a picture of width x height (both positive) takes decoded, 3 a
// pixel; false when the limits refuse it, with reason filled ("26800 x
// 26800 pixels, more than 8192 a side").
bool CheckPictureSize(int64_t width, int64_t height, const TPictureLimits& limits, uint64_t& bytes,
                      std::string& reason);

}  // namespace Pictures
