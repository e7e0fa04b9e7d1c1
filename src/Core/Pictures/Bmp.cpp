// BMP pictures: the file header, one of the DIB headers, an optional
// palette or bit-field masks, then the pixel rows, bottom row first unless
// the height is negative. Decoded straight into the texture's RGB rows, so
// the picture is held once.
#include "Core/Pictures/Pictures.h"

#include <algorithm>
#include <new>

namespace Pictures {
namespace {

// Shared by every refusal of a malformed or unsupported header in DecodeBmp; a picture over the
// limits is reported with the text CheckPictureSize gives instead.
const char kUnknownFormat[] = "Unknown DIB file format.";
const char kOutOfMemory[] = "Out of memory.";

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// The header's own size, the four bytes right after these 14, tells the forms apart: exactly 12 is
// the short one, 40 or more the long one.
constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;

// Put together byte by byte, low byte first, so the fields need no alignment and read the same on
// a host of either byte order.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// One colour channel of a 16- or 32-bit pixel, given by its mask.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
};

// Shift is the position of the lowest set bit and Bits the span from there to the highest: 0x7C00
// gives Shift 10, Bits 5. A zero mask must leave early, as the search for a set bit would not end;
// its Bits stay 0 and Expand answers 0.
TChannel MakeChannel(uint32_t mask) {
  TChannel channel;
  channel.Mask = mask;
  if (mask == 0) return channel;
  while (((mask >> channel.Shift) & 1u) == 0) ++channel.Shift;
  uint32_t rest = mask >> channel.Shift;
  while (rest != 0) {
    ++channel.Bits;
    rest >>= 1;
  }
  return channel;
}

// The channel's value scaled to 8 bits: wider channels keep their top
// bits, narrower ones repeat their bits (5 bits 10110 -> 10110101).
uint8_t Expand(uint32_t pixel, const TChannel& channel) {
  if (channel.Bits == 0) return 0;
  const uint32_t value = (pixel & channel.Mask) >> channel.Shift;
  if (channel.Bits >= 8) return static_cast<uint8_t>(value >> (channel.Bits - 8));
  uint32_t repeated = 0;
  int filled = 0;
  // Repeats until at least 8 bits are filled, then drops the surplus low ones. For 5 bits, 22
  // becomes 22 * 32 + 22 = 726 in 10 bits, and 726 >> 2 = 181; full scale 31 becomes 255.
  while (filled < 8) {
    repeated = repeated << channel.Bits | value;
    filled += channel.Bits;
  }
  return static_cast<uint8_t>(repeated >> (filled - 8));
}

// What the headers say, once checked. The sides are 64 bits wide so that negating the most
// negative 32-bit height and the sums of run-length positions cannot overflow.
struct TLayout {
  int64_t Width = 0;
  int64_t Height = 0;
  bool TopDown = false;
  uint32_t Bits = 0;
  uint32_t Compression = kRgb;
  TChannel Channels[3];
  uint8_t Palette[256][3] = {};  // entries the file does not give stay black
};

// Puts palette colour index at column x of output row y, when the place is
// inside the picture (run-length data may point anywhere).
inline void PutIndex(TPicture& picture, const TLayout& layout, int64_t x, int64_t y, unsigned index) {
  if (x < 0 || x >= layout.Width || y < 0 || y >= layout.Height) return;
  uint8_t* out = picture.Rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(layout.Width) + static_cast<size_t>(x)) * 3;
  const uint8_t* colour = layout.Palette[index & 0xFF];
  out[0] = colour[0];
  out[1] = colour[1];
  out[2] = colour[2];
}

// Has no bounds checks of its own: the caller must have made sure that Height rows of stride bytes
// lie in the file and that Rgb has its full size.
void DecodeRows(const uint8_t* rows, size_t stride, const TLayout& layout, TPicture& picture) {
  const size_t width = static_cast<size_t>(layout.Width);
  for (int64_t fileRow = 0; fileRow < layout.Height; ++fileRow) {
    // Output row 0 is the bottom of the picture. Files stored bottom row first keep their order;
    // in a top-down file of 10 rows, file row 0 goes to row 9.
    const int64_t y = layout.TopDown ? layout.Height - 1 - fileRow : fileRow;
    const uint8_t* in = rows + static_cast<size_t>(fileRow) * stride;
    uint8_t* out = picture.Rgb.data() + static_cast<size_t>(y) * width * 3;
    for (size_t x = 0; x < width; ++x, out += 3) {
      switch (layout.Bits) {
        case 1:
        case 4:
        case 8: {
          const size_t bit = x * layout.Bits;
          // The leftmost pixel sits in the highest bits of its byte. With 4 bits and x = 3, bit is
          // 12: byte 1, shifted by 8 - 4 - 4 = 0, so the low half. The mask keeps the index below
          // 256, inside Palette.
          const unsigned index = (in[bit / 8] >> (8 - layout.Bits - bit % 8)) & ((1u << layout.Bits) - 1);
          std::copy_n(layout.Palette[index], 3, out);
          break;
        }
        case 24:
          // The file stores blue, green, red; the texture wants red first.
          out[0] = in[3 * x + 2];
          out[1] = in[3 * x + 1];
          out[2] = in[3 * x];
          break;
        default: {
          const uint32_t pixel = layout.Bits == 16 ? U16(in + 2 * x) : U32(in + 4 * x);
          for (int c = 0; c < 3; ++c) out[c] = Expand(pixel, layout.Channels[c]);
          break;
        }
      }
    }
  }
}

// Run-length data: pairs (count, index) and escapes (0, 0) end of row,
// (0, 1) end of picture, (0, 2, dx, dy) move, (0, n) n literal indices.
// Every step consumes input, so the loop ends within size / 2 steps, and
// every pixel written is clipped to the picture.
void DecodeRunLength(const uint8_t* data, size_t size, const TLayout& layout, TPicture& picture) {
  const bool nibbles = layout.Compression == kRle4;
  // Moves, early row ends and data that stops short leave pixels unwritten; these show palette
  // entry 0.
  for (size_t i = 0; i < picture.Rgb.size(); i += 3) std::copy_n(layout.Palette[0], 3, picture.Rgb.data() + i);
  int64_t x = 0;
  int64_t y = 0;
  size_t at = 0;
  while (at + 2 <= size && y < layout.Height) {
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      // Clipping the end here spares steps past the right edge, but x still advances by the whole
      // count: a long run does not wrap into the next row.
      const int64_t stop = std::min<int64_t>(x + count, layout.Width);
      for (int64_t i = 0; x + i < stop; ++i) {
        // In 4-bit data the two halves of value alternate, high half first: count 5 with 0x3A
        // gives 3, 10, 3, 10, 3.
        PutIndex(picture, layout, x + i, y, nibbles ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
      x += count;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      // Data cut off inside an escape ends the decoding quietly; the pixels written so far stand
      // and DecodeBmp still answers Ok.
      if (at + 2 > size) break;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      // Here value is at least 3. Five 4-bit indices take 3 bytes, padded to 4.
      const size_t bytes = nibbles ? (value + 1) / 2 : value;
      const size_t padded = bytes + bytes % 2;  // literal runs end on a 16-bit boundary
      if (at + bytes > size) break;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned index = nibbles ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 15) : data[at + i];
        PutIndex(picture, layout, x + i, y, index);
      }
      x += value;
      // The last run may lack its padding byte, so the step is held to what is left and at does
      // not pass size.
      at += std::min(padded, size - at);
    }
  }
}

}  // namespace

// Everything is checked against size and limits before the pixel memory is requested. On any
// result but Ok the picture is left empty and error holds the reason.
TDecodeResult DecodeBmp(const uint8_t* data, size_t size, const TPictureLimits& limits, TPicture& picture,
                        std::string& error) {
  picture = TPicture{};
  error.clear();
  const auto damaged = [&](const char* text) {
    error = text;
    return TDecodeResult::Damaged;
  };
  // 18 bytes cover both fields read next and keep the subtraction of kFileHeaderBytes from size
  // below from wrapping.
  if (data == nullptr || size < kFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') {
    return damaged(kUnknownFormat);
  }
  const uint32_t pixelOffset = U32(data + 10);
  const uint32_t headerBytes = U32(data + kFileHeaderBytes);
  if (headerBytes != kCoreHeaderBytes && headerBytes < kInfoHeaderBytes) return damaged(kUnknownFormat);
  if (headerBytes > size - kFileHeaderBytes) return damaged(kUnknownFormat);
  const uint8_t* header = data + kFileHeaderBytes;
  const size_t headerEnd = kFileHeaderBytes + headerBytes;

  TLayout layout;
  uint32_t colours = 0;
  if (headerBytes == kCoreHeaderBytes) {
    // The short header has unsigned 16-bit sides and no compression field, so its pictures are
    // bottom-up and stay kRgb.
    layout.Width = U16(header + 4);
    layout.Height = U16(header + 6);
    layout.Bits = U16(header + 10);
  } else {
    layout.Width = I32(header + 4);
    layout.Height = I32(header + 8);
    layout.Bits = U16(header + 14);
    layout.Compression = U32(header + 16);
    colours = U32(header + 32);
  }
  if (layout.Height < 0) {
    layout.TopDown = true;
    layout.Height = -layout.Height;
  }
  if (layout.Width <= 0 || layout.Height <= 0) return damaged(kUnknownFormat);

  const uint32_t bits = layout.Bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return damaged(kUnknownFormat);
  size_t paletteStart = headerEnd;
  // Masks for files that bring none: 8 bits a channel at 32 bits, 5 at 16. Channels are used just
  // for these two depths.
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  if (bits == 16) {
    masks[0] = 0x7C00u;
    masks[1] = 0x03E0u;
    masks[2] = 0x001Fu;
  }
  switch (layout.Compression) {
    case kRgb:
      break;
    case kRle8:
    case kRle4:
      if (bits != (layout.Compression == kRle8 ? 8u : 4u) || layout.TopDown) return damaged(kUnknownFormat);
      break;
    case kBitFields:
    case kAlphaBitFields: {
      if (bits != 16 && bits != 32) return damaged(kUnknownFormat);
      // The masks stand in the longer headers, or after the 40-byte one.
      const uint8_t* at = header + kInfoHeaderBytes;
      // A header of 52 bytes or more has the masks inside, at offset 40. Otherwise they follow it,
      // and whatever comes next starts 12 or 16 bytes later; the fourth mask, alpha, is skipped
      // over but not used.
      if (headerBytes < kInfoHeaderBytes + 12) {
        const size_t maskBytes = layout.Compression == kAlphaBitFields ? 16 : 12;
        if (maskBytes > size - headerEnd) return damaged(kUnknownFormat);
        at = data + headerEnd;
        paletteStart += maskBytes;
      }
      for (int c = 0; c < 3; ++c) masks[c] = U32(at + 4 * c);
      break;
    }
    default:
      return damaged(kUnknownFormat);
  }
  for (int c = 0; c < 3; ++c) layout.Channels[c] = MakeChannel(masks[c]);

  uint64_t pictureBytes = 0;
  if (!CheckPictureSize(layout.Width, layout.Height, limits, pictureBytes, error)) return TDecodeResult::TooLarge;

  size_t paletteEnd = paletteStart;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // Zero means a full palette, and a larger count is cut to it: with 4 bits, 0 and 20 both give
    // 16 entries, while 10 gives 10.
    const size_t entries = colours == 0 || colours > most ? most : colours;
    const size_t entryBytes = headerBytes == kCoreHeaderBytes ? 3 : 4;
    if (paletteStart > size || entries > (size - paletteStart) / entryBytes) return damaged(kUnknownFormat);
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* entry = data + paletteStart + i * entryBytes;  // blue, green, red
      layout.Palette[i][0] = entry[2];
      layout.Palette[i][1] = entry[1];
      layout.Palette[i][2] = entry[0];
    }
    paletteEnd += entries * entryBytes;
  }
  const size_t start = pixelOffset != 0 ? pixelOffset : paletteEnd;
  if (start > size) return damaged(kUnknownFormat);
  const size_t available = size - start;
  const bool runLength = layout.Compression == kRle8 || layout.Compression == kRle4;
  // Rows are padded to 4 bytes. The limits keep width * bits small.
  const uint64_t stride = (static_cast<uint64_t>(layout.Width) * bits + 31) / 32 * 4;
  // Dividing avoids a product that could overflow; Height is above 0 here. For 24 bits and width
  // 5, stride is (120 + 31) / 32 * 4 = 16. Run-length data has no fixed size and checks its own
  // reads.
  if (!runLength && stride > available / static_cast<uint64_t>(layout.Height)) return damaged(kUnknownFormat);

  try {
    picture.Rgb.resize(static_cast<size_t>(pictureBytes));
  } catch (const std::bad_alloc&) {
    picture = TPicture{};
    error = kOutOfMemory;
    return TDecodeResult::Damaged;
  }
  if (runLength) {
    DecodeRunLength(data + start, available, layout, picture);
  } else {
    DecodeRows(data + start, static_cast<size_t>(stride), layout, picture);
  }
  picture.Width = static_cast<int>(layout.Width);
  picture.Height = static_cast<int>(layout.Height);
  return TDecodeResult::Ok;
}

}  // namespace Pictures
