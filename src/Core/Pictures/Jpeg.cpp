// JPEG pictures through libjpeg, read from memory. The size in the frame
// header is checked before decompression starts; the decoder's own working
// memory and its number of scans are bounded too, so that a damaged file
// costs neither gigabytes nor minutes.
#include "Core/Pictures/Pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace Pictures {
namespace {

// The decoder's error manager: instead of ending the program, a fatal error
// keeps the decoder's own message and jumps back to the decode call.
struct TJpegErrors {
  jpeg_error_mgr Manager;  // first: the decoder's err pointer is this struct
  jpeg_progress_mgr Progress;
  std::jmp_buf Return;
  char Message[JMSG_LENGTH_MAX];
  bool TooManyScans;
};

void JpegFail(j_common_ptr decoder) {
  auto* errors = reinterpret_cast<TJpegErrors*>(decoder->err);
  errors->Manager.format_message(decoder, errors->Message);
  std::longjmp(errors->Return, 1);
}

// Warnings about recoverable damage are not shown; the picture still loads.
void JpegQuiet(j_common_ptr) {}

// Called between scans and rows: a file of many scans is refused before
// each of them costs a pass over the picture.
void JpegProgress(j_common_ptr common) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
  if (decoder->input_scan_number <= kMaxJpegScans) return;
  auto* errors = reinterpret_cast<TJpegErrors*>(common->err);
  errors->TooManyScans = true;
  std::longjmp(errors->Return, 1);
}

// One decoded row of 1 (grey) or 4 (CMYK) components as RGB.
void RowToRgb(const uint8_t* in, size_t width, int components, bool inverted, uint8_t* out) {
  for (size_t x = 0; x < width; ++x, out += 3) {
    if (components == 1) {
      out[0] = out[1] = out[2] = in[x];
    } else {
      // Adobe writes inverted CMYK; others write it plain.
      const uint8_t* ink = in + 4 * x;
      const unsigned black = inverted ? ink[3] : 255u - ink[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned amount = inverted ? ink[c] : 255u - ink[c];
        out[c] = static_cast<uint8_t>(amount * black / 255u);
      }
    }
  }
}

}  // namespace

// No object with a destructor lives in this function's frame: the decoder's
// errors leave it by a long jump. The picture belongs to the caller's frame.
TDecodeResult DecodeJpeg(const uint8_t* data, size_t size, const TPictureLimits& limits, TPicture& picture,
                         std::string& error) {
  picture = TPicture{};
  error.clear();
  jpeg_decompress_struct decoder;
  TJpegErrors errors;
  uint8_t* volatile scratch = nullptr;
  volatile TDecodeResult failure = TDecodeResult::Damaged;
  decoder.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JpegFail;
  errors.Manager.output_message = JpegQuiet;
  errors.Message[0] = '\0';
  errors.TooManyScans = false;
  errors.Progress.progress_monitor = JpegProgress;
  if (setjmp(errors.Return) != 0) {
    const int code = errors.Manager.msg_code;
    jpeg_destroy_decompress(&decoder);
    std::free(scratch);
    picture = TPicture{};
    if (errors.TooManyScans) {
      error = "more than " + std::to_string(kMaxJpegScans) + " scans";
      return TDecodeResult::TooLarge;
    }
    if (failure == TDecodeResult::TooLarge || code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
      if (error.empty()) error = "more working memory than allowed";
      return TDecodeResult::TooLarge;
    }
    error = errors.Message;
    return TDecodeResult::Damaged;
  }
  jpeg_CreateDecompress(&decoder, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  decoder.progress = &errors.Progress;
  // Progressive and multi-scan files keep every coefficient of the picture
  // (2 bytes a sample, up to ten components): twice the picture budget and
  // a little more for tables and rows. Past it the decoder stops, as it has
  // no backing store to spill to.
  decoder.mem->max_memory_to_use = static_cast<long>(limits.MaxBytes * 4 + (8 << 20));
  jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
  jpeg_read_header(&decoder, TRUE);
  uint64_t bytes = 0;
  if (!CheckPictureSize(decoder.image_width, decoder.image_height, limits, bytes, error)) {
    failure = TDecodeResult::TooLarge;
    std::longjmp(errors.Return, 1);
  }
  // Greyscale and CMYK pictures are decoded as they are and turned into RGB
  // row by row; every other kind the decoder turns into RGB itself.
  if (decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK) {
    decoder.out_color_space = JCS_CMYK;
  } else if (decoder.jpeg_color_space != JCS_GRAYSCALE) {
    decoder.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&decoder);
  const size_t width = decoder.output_width;
  const size_t height = decoder.output_height;
  const int components = decoder.output_components;
  if (width != decoder.image_width || height != decoder.image_height ||
      (components != 1 && components != 3 && components != 4)) {
    std::snprintf(errors.Message, sizeof errors.Message, "%s", "Unsupported JPEG colour format.");
    std::longjmp(errors.Return, 1);
  }
  bool allocated = true;
  try {
    picture.Rgb.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (components != 3) scratch = static_cast<uint8_t*>(std::malloc(width * static_cast<size_t>(components)));
  if (!allocated || (components != 3 && scratch == nullptr)) {
    std::snprintf(errors.Message, sizeof errors.Message, "%s", "Out of memory.");
    std::longjmp(errors.Return, 1);
  }
  const bool inverted = decoder.saw_Adobe_marker != 0;
  // The first scan line is the top row: it lands in the last row, so the
  // picture is stored bottom to top.
  while (decoder.output_scanline < decoder.output_height) {
    uint8_t* row = picture.Rgb.data() + (height - 1 - decoder.output_scanline) * width * 3;
    JSAMPROW target = components == 3 ? row : scratch;
    if (jpeg_read_scanlines(&decoder, &target, 1) != 1) break;
    if (components != 3) RowToRgb(scratch, width, components, inverted, row);
  }
  std::free(scratch);
  scratch = nullptr;
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  picture.Width = static_cast<int>(width);
  picture.Height = static_cast<int>(height);
  return TDecodeResult::Ok;
}

}  // namespace Pictures
