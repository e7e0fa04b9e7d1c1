// Encodes screenshots and converted textures as PNG through libpng.
#include "Platform/Platform.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

struct TPngError {
  char Text[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<TPngError*>(png_get_error_ptr(png));
  std::snprintf(error->Text, sizeof error->Text, "%s", message != nullptr ? message : "PNG error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The encoder's bytes go to a byte vector.
struct TPngSink {
  std::vector<uint8_t>* Bytes = nullptr;
};

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  sink->Bytes->insert(sink->Bytes->end(), data, data + length);
}

void OnPngFlush(png_structp) {}

// Plain C data only between setjmp and a possible longjmp.
bool WriteRows(TPngSink* sink, int width, int height, const uint8_t* rgb, TPngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(error.Text, sizeof error.Text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    std::snprintf(error.Text, sizeof error.Text, "out of memory");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
  // Fast settings: one filter for every row and run-length deflate at its
  // quickest level write a frame about ten times faster than the library's
  // defaults (which try every filter at level 6), the pixels the same and
  // the file about a quarter larger.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const char* path, int width, int height, const uint8_t* rgb, std::string& error) {
  if (path == nullptr || rgb == nullptr || width <= 0 || height <= 0) {
    error = "no image to write";
    return false;
  }
  // Encoded whole first, then written under a temporary name and renamed:
  // a failure leaves no part of a picture and an older file as it was.
  std::vector<uint8_t> png;
  return EncodePng(width, height, rgb, png, error) && ReplaceFile(path, png, error);
}

bool EncodePng(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  if (rgb == nullptr || width <= 0 || height <= 0) {
    error = "no image to write";
    return false;
  }
  TPngError pngError;
  TPngSink sink;
  sink.Bytes = &png;
  if (!WriteRows(&sink, width, height, rgb, pngError)) {
    error = pngError.Text;
    png.clear();
    return false;
  }
  return true;
}

}  // namespace Platform
