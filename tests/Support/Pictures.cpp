#include "Pictures.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

TTestPicture TTestPicture::Rows(int width, const std::vector<std::vector<uint8_t>>& rows) {
  TTestPicture picture;
  picture.Width = width;
  picture.Height = static_cast<int>(rows.size());
  for (const auto& colour : rows) {
    for (int x = 0; x < width; ++x) picture.Rgb.insert(picture.Rgb.end(), colour.begin(), colour.begin() + 3);
  }
  return picture;
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> EncodeBmp(const TTestPicture& picture) {
  const uint32_t rowBytes = (static_cast<uint32_t>(picture.Width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(picture.Height);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(picture.Width));
  Put32(out, static_cast<uint32_t>(picture.Height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int row = picture.Height - 1; row >= 0; --row) {
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = &picture.Rgb[3 * (static_cast<size_t>(row) * picture.Width + x)];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (uint32_t pad = static_cast<uint32_t>(picture.Width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

bool WriteBmp(const std::string& path, const TTestPicture& picture) { return WriteBytes(path, EncodeBmp(picture)); }

std::vector<uint8_t> EncodeJpeg(const TTestPicture& picture, TJpegKind kind, bool progressive) {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  jpeg_mem_dest(&encoder, &buffer, &bytes);
  encoder.image_width = static_cast<JDIMENSION>(picture.Width);
  encoder.image_height = static_cast<JDIMENSION>(picture.Height);
  encoder.input_components = kind == TJpegKind::Grey ? 1 : kind == TJpegKind::Cmyk ? 4 : 3;
  encoder.in_color_space = kind == TJpegKind::Grey ? JCS_GRAYSCALE : kind == TJpegKind::Cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 100, TRUE);
  // No chroma subsampling: colours stay where they are drawn.
  for (int c = 0; c < encoder.num_components; ++c) {
    encoder.comp_info[c].h_samp_factor = 1;
    encoder.comp_info[c].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.Width) * 4);
  while (encoder.next_scanline < encoder.image_height) {
    const uint8_t* rgb = &picture.Rgb[3 * static_cast<size_t>(encoder.next_scanline) * picture.Width];
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = rgb + 3 * x;
      if (kind == TJpegKind::Grey) {
        row[x] = p[0];
      } else if (kind == TJpegKind::Cmyk) {
        // Inverted CMYK without black: the stored bytes are the colours.
        row[4 * x + 0] = p[0];
        row[4 * x + 1] = p[1];
        row[4 * x + 2] = p[2];
        row[4 * x + 3] = 255;
      } else {
        row[3 * x + 0] = p[0];
        row[3 * x + 1] = p[1];
        row[3 * x + 2] = p[2];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::vector<uint8_t> out(buffer, buffer + bytes);
  std::free(buffer);
  return out;
}

bool WriteJpeg(const std::string& path, const TTestPicture& picture, TJpegKind kind) {
  return WriteBytes(path, EncodeJpeg(picture, kind));
}
