/*
 * Checks that the generated wall and floor pictures can be tiled, stored as JPEG and produced
 * again byte for byte. Each entry of one table supplies a function that draws a picture, and both
 * parameterized tests run on every entry. One compares the step across the wrapped edges with the
 * steps inside the picture; the other encodes, decodes and measures the mean error.
 */
#include "DemoTextures.h"

#include "CaseName.h"
#include "TestSupport.h"

#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Decodes a JPEG byte image with the library's plain interface.
TImage DecodeJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // The error handler must be in place before the decompressor is created, since creation already
  // reports failures through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The output size is valid only once decompression has started.
  TImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  EXPECT_EQ(info.output_components, 3);
  while (info.output_scanline < info.output_height) {
    // The row points into the image itself, so scanlines are decoded in place. Each read advances
    // output_scanline, which ends the loop.
    JSAMPROW row = image.At(0, static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// Both images must have the same size and not be empty: the loop indexes b by a's length. The
// result is in channel levels, 0 to 255.
float MeanAbsDifference(const TImage& a, const TImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int(a.Rgb[i]) - int(b.Rgb[i]));
  return static_cast<float>(sum / static_cast<double>(a.Rgb.size()));
}

// Mean difference between two columns (wrapping) of a picture.
float ColumnStep(const TImage& image, int x0, int x1) {
  double sum = 0;
  for (int y = 0; y < image.Height; ++y)
    for (int c = 0; c < 3; ++c) sum += std::abs(int(image.At(x0, y)[c]) - int(image.At(x1, y)[c]));
  return static_cast<float>(sum / (image.Height * 3));
}

// Takes any two rows; passing the last and the first measures the wrap.
float RowStep(const TImage& image, int y0, int y1) {
  double sum = 0;
  for (int x = 0; x < image.Width; ++x)
    for (int c = 0; c < 3; ++c) sum += std::abs(int(image.At(x, y0)[c]) - int(image.At(x, y1)[c]));
  return static_cast<float>(sum / (image.Width * 3));
}

struct TPictureCase {
  const char* Name;
  // Draws the picture anew on each call, which the reproducibility check relies on.
  std::function<TImage()> Make;
};

const TPictureCase kPictures[] = {
    {"bricks", [] { return MakeBricks(256); }},
    {"planks", [] { return MakePlanks(256); }},
    {"tiles", [] { return MakeTiles(128); }},
    {"metal", [] { return MakeMetal(256); }},
    {"plaster", [] { return MakePlaster(128, 0.9f, 0.85f, 0.7f); }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TPictureCase.
void PrintTo(const TPictureCase& c, std::ostream* out) { *out << c.Name; }

class PictureTest : public ::testing::TestWithParam<TPictureCase> {};

// The pictures repeat across whole walls: the step from the last column to
// the first (and the last row to the first) must be no harsher than the
// harshest step inside the picture (a joint), or every repeat shows a seam.
TEST_P(PictureTest, RepeatsWithoutSeam) {
  const TImage image = GetParam().Make();
  ASSERT_GT(image.Width, 2);
  float harshestColumn = 0, harshestRow = 0;
  // Only inner neighbours count: at width 256 the pairs run from 0 and 1 to 254 and 255, leaving
  // out the wrap.
  for (int x = 0; x + 1 < image.Width; ++x) harshestColumn = std::max(harshestColumn, ColumnStep(image, x, x + 1));
  for (int y = 0; y + 1 < image.Height; ++y) harshestRow = std::max(harshestRow, RowStep(image, y, y + 1));
  // The slack is 2 levels: with a harshest inner step of 10, a wrap step of 12 still passes.
  EXPECT_LE(ColumnStep(image, image.Width - 1, 0), harshestColumn + 2);
  EXPECT_LE(RowStep(image, image.Height - 1, 0), harshestRow + 2);
}

TEST_P(PictureTest, SurvivesJpegAndIsReproducible) {
  const TImage image = GetParam().Make();
  const std::vector<uint8_t> bytes = EncodeJpeg(image, 90);
  ASSERT_GT(bytes.size(), 100u);
  // A JPEG stream opens with the start-of-image marker, FF D8.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  const TImage decoded = DecodeJpeg(bytes);
  ASSERT_EQ(decoded.Width, image.Width);
  ASSERT_EQ(decoded.Height, image.Height);
  // JPEG is lossy, so the decoded picture only has to be close on average.
  EXPECT_LT(MeanAbsDifference(image, decoded), 6.0f);
  EXPECT_EQ(GetParam().Make().Rgb, image.Rgb);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureTest, ::testing::ValuesIn(kPictures), TCaseName());

}  // namespace
