/*
 * Builds BMP and JPEG files in memory as byte vectors, writes them to disk and reads PNG files
 * back. EncodeBmp lays out the pixel data and leaves the headers to BuildBmp, which tests can also
 * call with header fields of their own. EncodeJpeg turns a picture into samples for the encoder.
 * WithJpegSize and WithJpegScans edit a finished JPEG, finding their place with FindSegment and
 * returning the input unchanged when the segment is not found.
 */
#include "Pictures.h"

#include "PictureFiles.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <png.h>

TTestPicture TTestPicture::Rows(int width, const std::vector<std::vector<uint8_t>>& rows) {
  TTestPicture picture;
  picture.Width = width;
  picture.Height = static_cast<int>(rows.size());
  for (const auto& colour : rows) {
    // Copies the first three bytes of the colour, so each colour must hold at least three. Two
    // pixels of {1, 2, 3} and then of {4, 5, 6} give 1 2 3 1 2 3 4 5 6 4 5 6.
    for (int x = 0; x < width; ++x) picture.Rgb.insert(picture.Rgb.end(), colour.begin(), colour.begin() + 3);
  }
  return picture;
}

namespace {

// Low byte first, as BMP stores its numbers; bits above the 16th are dropped.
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
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    if (jpeg[at + 1] == code) return at;
    // Entropy-coded data follows a scan header and has no length to step over, so the walk cannot
    // go on past it.
    if (jpeg[at + 1] == 0xDA) break;
    // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return jpeg.size();
}

}  // namespace

std::vector<uint8_t> BuildBmp(const TBmpFields& fields) {
  std::vector<uint8_t> out{'B', 'M'};
  // The pixels start after the file header, the info header and Extra: 14 + 40 + 0 = 54 with the
  // default fields.
  const uint32_t offset = 14 + fields.HeaderBytes + static_cast<uint32_t>(fields.Extra.size());
  Put32(out, offset + static_cast<uint32_t>(fields.Pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, fields.HeaderBytes);
  // The core header has 16-bit sides and no compression or palette fields, so Width and Height
  // lose their upper halves here.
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
    // 54 bytes are written by now. A larger header gets zeros for its remaining fields, and a size
    // below 40 cuts the fields off, so the pixel offset stays right either way.
    out.resize(14 + fields.HeaderBytes, 0);
  }
  out.insert(out.end(), fields.Extra.begin(), fields.Extra.end());
  out.insert(out.end(), fields.Pixels.begin(), fields.Pixels.end());
  return out;
}

std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  size_t frame = FindSegment(jpeg, 0xC0);
  if (frame == jpeg.size()) frame = FindSegment(jpeg, 0xC2);
  // Also catches a file with neither a baseline nor a progressive frame, as frame is then the
  // file's size.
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
  // The original scan is already in out, so 3 scans append two copies of its header and data; 1 or
  // less appends none.
  for (int i = 1; i < scans; ++i) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.begin() + static_cast<std::ptrdiff_t>(stop));
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(stop), jpeg.end());
  return out;
}


bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector may have a null data pointer, so fwrite is not called for it.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first so that the file is closed after a failed write too; buffered bytes may
  // reach the disk only here, so its result counts.
  return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> EncodeBmp(const TTestPicture& picture) {
  // Rounded up to a multiple of 4: a width of 2 has 6 colour bytes and a row of 8, which means two
  // padding bytes.
  const uint32_t rowBytes = (static_cast<uint32_t>(picture.Width) * 3 + 3) & ~3u;
  TBmpFields fields;
  fields.Width = picture.Width;
  fields.Height = picture.Height;
  // A positive height means the bottom row is stored first, and each pixel is stored as blue,
  // green, red.
  for (int row = picture.Height - 1; row >= 0; --row) {
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = &picture.Rgb[3 * (static_cast<size_t>(row) * picture.Width + x)];
      fields.Pixels.insert(fields.Pixels.end(), {p[2], p[1], p[0]});
    }
    for (uint32_t pad = static_cast<uint32_t>(picture.Width) * 3; pad < rowBytes; ++pad) fields.Pixels.push_back(0);
  }
  return BuildBmp(fields);
}

bool WriteBmp(const std::string& path, const TTestPicture& picture) { return WriteBytes(path, EncodeBmp(picture)); }

std::vector<uint8_t> EncodeJpeg(const TTestPicture& picture, TJpegKind kind, bool progressive) {
  const int components = kind == TJpegKind::Grey ? 1 : kind == TJpegKind::Cmyk ? 4 : 3;
  std::vector<uint8_t> samples;
  samples.reserve(static_cast<size_t>(picture.Width) * picture.Height * components);
  for (size_t at = 0; at + 2 < picture.Rgb.size(); at += 3) {
    const uint8_t* p = &picture.Rgb[at];
    if (kind == TJpegKind::Grey) {
      samples.push_back(p[0]);
    } else {
      samples.insert(samples.end(), p, p + 3);
      // Inverted CMYK without black: the stored bytes are the colours.
      if (kind == TJpegKind::Cmyk) samples.push_back(255);
    }
  }
  TJpegOptions options;
  options.Quality = 100;
  // No chroma subsampling: colours stay where they are drawn.
  options.FullResolution = true;
  options.Progressive = progressive;
  std::vector<uint8_t> out;
  std::string error;
  EncodeJpegSamples({picture.Width, picture.Height, components, samples.data()}, options, out, error);
  return out;
}

bool WriteJpeg(const std::string& path, const TTestPicture& picture, TJpegKind kind) {
  return WriteBytes(path, EncodeJpeg(picture, kind));
}

bool ReadPng(const std::string& path, TTestPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGB;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Rgb.resize(PNG_IMAGE_SIZE(image));
  // A stride of 0 means tightly packed rows. When this step fails, picture already has the new
  // size.
  return png_image_finish_read(&image, nullptr, picture.Rgb.data(), 0, nullptr) != 0;
}
