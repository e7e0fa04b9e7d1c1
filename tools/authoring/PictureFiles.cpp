/*
 * Turns pictures held in memory into JPEG or BMP bytes and writes those bytes to disk. Both JPEG
 * routes, from a TImage and from raw samples, end in RunCompressor, which drives libjpeg and turns
 * its fatal errors into a false return. BMP bytes are laid out by hand. The file writers finish
 * encoding before they open the file, so a failed encode leaves an existing file as it was.
 */
#include "PictureFiles.h"

#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The cast comes first so that the byte count is multiplied out in size_t rather than int.
TImage::TImage(int width, int height) : Width(width), Height(height), Rgb(static_cast<size_t>(width) * height * 3, 0) {}

void TImage::Set(int x, int y, float r, float g, float b) {
  uint8_t* p = At(x, y);
  // Clamping before the cast keeps out-of-range input from wrapping. Halves round up: 0.5 becomes
  // 127.5, stored as 128.
  auto byte = [](float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
  p[0] = byte(r);
  p[1] = byte(g);
  p[2] = byte(b);
}

// ---- JPEG ------------------------------------------------------------------------

namespace {

struct TJpegErrorManager {
  // Must stay the first member: JpegErrorExit casts the library's pointer to Base back to the
  // whole record.
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->Message);
  // libjpeg requires that error_exit not return, so control jumps back to the setjmp in
  // RunCompressor. The message is formatted first, while the error details are at hand.
  std::longjmp(manager->Jump, 1);
}

// Everything the compressor touches lives in this record, owned by the
// caller of RunCompressor, so that no local of the function that calls
// setjmp changes between setjmp and a longjmp.
struct TJpegJob {
  jpeg_compress_struct Info;
  TJpegErrorManager Errors;
  unsigned char* Buffer = nullptr;
  unsigned long BufferSize = 0;
  const TJpegSamples* Samples = nullptr;
  const TJpegOptions* Options = nullptr;
};

J_COLOR_SPACE ColourSpace(int components) {
  return components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
}

// False with the library's message in job.Errors.Message on failure.
bool RunCompressor(TJpegJob& job) {
  // The error manager has to be in place before jpeg_create_compress, which can already report
  // errors through it.
  job.Info.err = jpeg_std_error(&job.Errors.Base);
  job.Errors.Base.error_exit = JpegErrorExit;
  job.Errors.Message[0] = '\0';
  // Zero on the direct call; a library error comes back here with 1 and takes the cleanup branch.
  if (setjmp(job.Errors.Jump) != 0) {
    jpeg_destroy_compress(&job.Info);
    return false;
  }
  const TJpegSamples& samples = *job.Samples;
  const TJpegOptions& options = *job.Options;
  jpeg_create_compress(&job.Info);
  jpeg_mem_dest(&job.Info, &job.Buffer, &job.BufferSize);
  job.Info.image_width = static_cast<JDIMENSION>(samples.Width);
  job.Info.image_height = static_cast<JDIMENSION>(samples.Height);
  job.Info.input_components = samples.Components;
  job.Info.in_color_space = ColourSpace(samples.Components);
  // Chooses defaults from in_color_space, so the colour space must be set before it, and every
  // override of quality, sampling or restarts after it.
  jpeg_set_defaults(&job.Info);
  jpeg_set_quality(&job.Info, std::clamp(options.Quality, 1, 100), TRUE);
  if (options.FullResolution) {
    for (int c = 0; c < job.Info.num_components; ++c) {
      job.Info.comp_info[c].h_samp_factor = 1;
      job.Info.comp_info[c].v_samp_factor = 1;
    }
  }
  // Applied after FullResolution, so the two combine: with FirstSampling 2 on an RGB picture, the
  // first component gets 2 x 2 while the others stay 1 x 1.
  if (options.FirstSampling > 0) {
    job.Info.comp_info[0].h_samp_factor = options.FirstSampling;
    job.Info.comp_info[0].v_samp_factor = options.FirstSampling;
  }
  job.Info.restart_interval = options.RestartInterval;
  if (options.Progressive) jpeg_simple_progression(&job.Info);
  jpeg_start_compress(&job.Info, TRUE);
  const size_t stride = static_cast<size_t>(samples.Width) * static_cast<size_t>(samples.Components);
  while (job.Info.next_scanline < job.Info.image_height) {
    // The library's row type is not const, but compression only reads the row. next_scanline
    // advances inside jpeg_write_scanlines, which is what ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(samples.Data + job.Info.next_scanline * stride);
    jpeg_write_scanlines(&job.Info, &row, 1);
  }
  jpeg_finish_compress(&job.Info);
  jpeg_destroy_compress(&job.Info);
  return true;
}

}  // namespace

bool EncodeJpegSamples(const TJpegSamples& samples, const TJpegOptions& options, std::vector<uint8_t>& out,
                       std::string& error) {
  out.clear();
  if (samples.Width <= 0 || samples.Height <= 0 || samples.Data == nullptr ||
      (samples.Components != 1 && samples.Components != 3 && samples.Components != 4)) {
    error = "empty picture";
    return false;
  }
  TJpegJob job;
  job.Samples = &samples;
  job.Options = &options;
  const bool ok = RunCompressor(job);
  if (ok) out.assign(job.Buffer, job.Buffer + job.BufferSize);
  else error = job.Errors.Message;
  // jpeg_mem_dest allocates with malloc and leaves the result to its caller, hence free, and only
  // after the bytes are copied out.
  std::free(job.Buffer);
  return ok;
}

namespace {

// The authoring pictures' encoding: RGB at a quality, all else the library's.
bool CompressJpeg(const TImage& image, int quality, std::vector<uint8_t>& out, std::string& error) {
  // Keeps the encoder from reading past Rgb when the size fields disagree with it. A default 0 x 0
  // image passes here and is refused by EncodeJpegSamples.
  if (image.Rgb.size() != static_cast<size_t>(image.Width) * image.Height * 3) {
    out.clear();
    error = "empty picture";
    return false;
  }
  TJpegOptions options;
  options.Quality = quality;
  return EncodeJpegSamples({image.Width, image.Height, 3, image.Rgb.data()}, options, out, error);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Closing flushes buffered bytes, so a full disk may show up only here; it also runs after a
  // short write.
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// Lowest byte first, whatever the host's byte order: 54 in 4 bytes gives 54, 0, 0, 0.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Failure shows only as an empty result; the reason is dropped.
std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality) {
  std::vector<uint8_t> bytes;
  std::string error;
  CompressJpeg(image, quality, bytes, error);
  return bytes;
}

bool WriteJpeg(const std::string& path, const TImage& image, int quality, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!CompressJpeg(image, quality, bytes, error)) {
    // The encoder's message lacks the path, while those of WriteBytes already carry it.
    error = path + ": " + error;
    return false;
  }
  return WriteBytes(path, bytes, error);
}

// ---- BMP -------------------------------------------------------------------------

std::vector<uint8_t> EncodeBmp(const TImage& image) {
  std::vector<uint8_t> out;
  if (image.Width <= 0 || image.Height <= 0) return out;
  // Rounds up to a multiple of four: width 5 needs 15 bytes, and 18 with the low two bits cleared
  // is 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(image.Width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.Height);
  const uint32_t headerBytes = 14 + 40;
  // File header.
  out.push_back('B');
  out.push_back('M');
  PutLE(out, headerBytes + pixelBytes, 4);
  PutLE(out, 0, 4);            // reserved
  PutLE(out, headerBytes, 4);  // offset of the pixels
  // Information header (BITMAPINFOHEADER).
  PutLE(out, 40, 4);
  PutLE(out, static_cast<uint32_t>(image.Width), 4);
  PutLE(out, static_cast<uint32_t>(image.Height), 4);  // positive: rows bottom-up
  PutLE(out, 1, 2);                                    // planes
  PutLE(out, 24, 2);                                   // bits per pixel
  PutLE(out, 0, 4);                                    // no compression
  PutLE(out, pixelBytes, 4);
  // Pixels per metre: 2835 x 0.0254 is about 72 per inch.
  PutLE(out, 2835, 4);  // 72 dpi
  PutLE(out, 2835, 4);
  PutLE(out, 0, 4);  // palette size
  PutLE(out, 0, 4);
  for (int y = image.Height - 1; y >= 0; --y) {
    for (int x = 0; x < image.Width; ++x) {
      const uint8_t* p = image.At(x, y);
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    // Width 5 gets one zero byte here, matching the rowBytes used in the header's sizes.
    for (uint32_t pad = static_cast<uint32_t>(image.Width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

bool WriteBmp(const std::string& path, const TImage& image, std::string& error) {
  const std::vector<uint8_t> bytes = EncodeBmp(image);
  if (bytes.empty()) {
    error = path + ": empty picture";
    return false;
  }
  return WriteBytes(path, bytes, error);
}
