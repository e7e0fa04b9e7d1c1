// The BMP and JPEG decoders on pictures built byte by byte: what they make
// of each variant, and what they refuse before allocating.
#include "Core/Pictures/Pictures.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Pictures::TDecodeResult;
using Pictures::TPicture;
using Pictures::TPictureLimits;

// Three values as 12 bytes, lowest byte first: 0xF800 becomes 00 F8 00 00. The bit-field case
// passes them in the palette's place, since the red, green and blue masks follow a 40-byte header
// there.
std::vector<uint8_t> Le32(uint32_t a, uint32_t b, uint32_t c) {
  std::vector<uint8_t> out;
  for (uint32_t v : {a, b, c}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

// Palette entries as stored: blue, green, red, zero.
std::vector<uint8_t> Palette(const std::vector<std::vector<uint8_t>>& rgb, size_t entryBytes = 4) {
  std::vector<uint8_t> out;
  for (const auto& colour : rgb) {
    // The colour {10, 20, 30} is stored as 30, 20, 10.
    out.insert(out.end(), {colour[2], colour[1], colour[0]});
    // Entries of three bytes, without the zero, belong to the 12-byte core header.
    if (entryBytes == 4) out.push_back(0);
  }
  return out;
}

// Every damaged BMP gives this one message, whatever is wrong with it.
const char kUnknown[] = "Unknown DIB file format.";

TEST(BmpDecodeTest, EachVariantGivesRgbRowsBottomFirst) {
  std::vector<uint8_t> corePalette = Palette({{0, 0, 9}, {9, 0, 0}}, 3);
  // The core header has no field for the number of colours, so a picture of 8 bits must bring all
  // 256 entries, 768 bytes, even if its pixels use two.
  corePalette.resize(256 * 3, 0);
  const struct {
    const char* Name;
    // In order: width, height (negative for top row first), bits a pixel, compression, palette
    // colours, header size, palette or masks, pixel data. Stored rows are padded to four bytes:
    // two pixels of 24 bits take 6 bytes and 2 of padding.
    TBmpFields Fields;
    // The height expected is positive for either row order: a stored -2 gives 2.
    int Width, Height;
    // Bottom row first, without padding. With height -2 the first stored row is the top one, so it
    // comes last here. In the 1-bit case 0xA0 0x80 is 1010 0000 1, so pixels 0, 2 and 8 are white.
    // Channels of 5 bits are scaled to the full range: 31 gives 255, and 16 gives 132. In the RLE8
    // case 3, 1 is three pixels of colour 1, and 0, 3 starts three literal ones, padded to an even
    // count.
    std::vector<uint8_t> Rgb;
  } cases[] = {
      {"24 bits, rows padded", {2, 2, 24, 0, 0, 40, {}, {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0}},
       2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"24 bits, top row first", {2, -2, 24, 0, 0, 40, {}, {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0}},
       2, 2, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"8 bits with a palette", {3, 1, 8, 0, 2, 40, Palette({{10, 20, 30}, {40, 50, 60}}), {1, 0, 1, 0}},
       3, 1, {40, 50, 60, 10, 20, 30, 40, 50, 60}},
      {"1 bit", {9, 1, 1, 0, 2, 40, Palette({{0, 0, 0}, {255, 255, 255}}), {0xA0, 0x80, 0, 0}},
       9, 1, {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}},
      {"4 bits", {3, 1, 4, 0, 3, 40, Palette({{10, 0, 0}, {0, 20, 0}, {0, 0, 30}}), {0x12, 0x00, 0, 0}},
       3, 1, {0, 20, 0, 0, 0, 30, 10, 0, 0}},
      {"16 bits, 5-5-5", {2, 1, 16, 0, 0, 40, {}, {0x00, 0x7C, 0x10, 0x00}}, 2, 1, {255, 0, 0, 0, 0, 132}},
      {"16 bits, 5-6-5 bit fields", {2, 1, 16, 3, 0, 40, Le32(0xF800, 0x07E0, 0x001F), {0xE0, 0x07, 0x1F, 0xF8}},
       2, 1, {0, 255, 0, 255, 0, 255}},
      {"32 bits", {1, 1, 32, 0, 0, 40, {}, {1, 2, 3, 4}}, 1, 1, {3, 2, 1}},
      {"the core header", {2, 1, 8, 0, 0, 12, corePalette, {0, 1, 0, 0}}, 2, 1, {0, 0, 9, 9, 0, 0}},
      {"the V5 header", {1, 1, 24, 0, 0, 124, {}, {7, 8, 9, 0}}, 1, 1, {9, 8, 7}},
      // Runs, end of row, a padded literal run, end of picture; what no
      // run reaches has colour 0.
      {"RLE8", {4, 2, 8, 1, 3, 40, Palette({{0, 0, 0}, {100, 0, 0}, {0, 200, 0}}),
                {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1}},
       4, 2, {100, 0, 0, 100, 0, 0, 100, 0, 0, 0, 0, 0, 0, 200, 0, 100, 0, 0, 0, 200, 0, 0, 0, 0}},
      // A run past the row's end is clipped; a move past the top ends it.
      {"RLE8 out of bounds", {2, 2, 8, 1, 2, 40, Palette({{0, 0, 0}, {255, 0, 0}}), {255, 1, 0, 2, 0, 5, 1, 1}},
       2, 2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"RLE4", {4, 1, 4, 2, 3, 40, Palette({{0, 0, 0}, {100, 0, 0}, {0, 200, 0}}), {4, 0x12, 0, 1}},
       4, 1, {100, 0, 0, 0, 200, 0, 100, 0, 0, 0, 200, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file = BuildBmp(c.Fields);
    TPicture picture;
    std::string error;
    // A failure here ends the whole test, so the cases after it do not run.
    ASSERT_EQ(Pictures::DecodeBmp(file.data(), file.size(), TPictureLimits{}, picture, error), TDecodeResult::Ok)
        << error;
    EXPECT_EQ(picture.Width, c.Width);
    EXPECT_EQ(picture.Height, c.Height);
    EXPECT_EQ(picture.Rgb, c.Rgb);
  }
}

TEST(BmpDecodeTest, DamagedFilesAreRefused) {
  // A complete picture of one pixel, so that the changed first letter is the only reason to refuse
  // it.
  std::vector<uint8_t> notBmp = BuildBmp({1, 1, 24, 0, 0, 40, {}, {0, 0, 0, 0}});
  notBmp[0] = 'X';
  // Compression 3 calls for 12 bytes of masks after the header, and this file ends before them.
  std::vector<uint8_t> masksCut = BuildBmp({1, 1, 16, 3, 0, 40, {}, {}});
  const struct {
    const char* Name;
    // Apart from the largest width, each file must be refused for its damage and not for its size.
    // For "palette cut off", a colour count of 0 at 8 bits means 256 entries, 1024 bytes, where
    // the file has four.
    std::vector<uint8_t> File;
  } cases[] = {
      {"empty", {}},
      {"no BM", notBmp},
      {"only the file header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}},
      {"a 20-byte header", BuildBmp({1, 1, 24, 0, 0, 20, {}, {0, 0, 0, 0}})},
      {"no width", BuildBmp({0, 1, 24, 0, 0, 40, {}, {0, 0, 0, 0}})},
      {"no height", BuildBmp({1, 0, 24, 0, 0, 40, {}, {0, 0, 0, 0}})},
      {"7 bits a pixel", BuildBmp({1, 1, 7, 0, 0, 40, {}, {0, 0, 0, 0}})},
      {"RLE8 of 24 bits", BuildBmp({1, 1, 24, 1, 0, 40, {}, {0, 1}})},
      {"RLE top row first", BuildBmp({1, -1, 8, 1, 1, 40, Palette({{0, 0, 0}}), {0, 1}})},
      {"an unknown compression", BuildBmp({1, 1, 24, 4, 0, 40, {}, {0, 0, 0, 0}})},
      {"masks cut off", masksCut},
      {"palette cut off", BuildBmp({1, 1, 8, 0, 0, 40, {}, {0, 0, 0, 0}})},
      // Rows the file does not hold are refused before the picture is
      // allocated (48 MB would fit the limits).
      {"rows cut off", BuildBmp({4000, 4000, 24, 0, 0, 40, {}, {}})},
      {"the largest width, no rows", BuildBmp({INT32_MAX, 1, 32, 0, 0, 40, {}, {}})},
  };
  // With the limits out of the way, only the decoder's own checks against the file's length stand
  // between a claimed size and its allocation.
  TPictureLimits unlimited;
  unlimited.MaxSide = INT_MAX;
  unlimited.MaxBytes = UINT64_MAX;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const TPictureLimits& limits : {TPictureLimits{}, unlimited}) {
      TPicture picture;
      std::string error;
      // The one case whose result depends on the limits. A width of 2147483647 is over the default
      // side limit, so it is too large before the missing rows matter. Without limits it is
      // damaged: its single row would need about 8.6 GB, a count that does not fit 32 bits.
      const bool tooLarge = std::string(c.Name) == "the largest width, no rows" && limits.MaxSide != INT_MAX;
      // For the empty file the size is 0 and the pointer may be null.
      EXPECT_EQ(Pictures::DecodeBmp(c.File.data(), c.File.size(), limits, picture, error),
                tooLarge ? TDecodeResult::TooLarge : TDecodeResult::Damaged);
      if (!tooLarge) {
        EXPECT_EQ(error, kUnknown);
      }
      // A refused file must leave no pixels behind, whichever check stopped it.
      EXPECT_TRUE(picture.Rgb.empty());
    }
  }
}

// A palette of 256 entries, then the data: 54 + 1024 + 2 bytes for "end of
// picture", a file of 1,080 bytes that claims any size it likes.
std::vector<uint8_t> EmptyRle8(int32_t width, int32_t height) {
  // The length of run-length data says nothing about the picture's size, so the check for missing
  // rows cannot refuse such a file; only the limits can.
  return BuildBmp({width, height, 8, 1, 0, 40, std::vector<uint8_t>(1024, 0x40), {0, 1}});
}

TEST(PictureLimitsTest, SizesAreRefusedFromTheHeader) {
  TPictureLimits unlimited;
  unlimited.MaxSide = INT_MAX;
  unlimited.MaxBytes = UINT64_MAX;
  // Only the side is limited here; the byte limit keeps its default.
  TPictureLimits four;
  four.MaxSide = 4;
  // One byte less than a picture of 2 x 2 needs: 2 * 2 * 3 = 12. The case with a limit of exactly
  // 12 passes, so the limit itself is still allowed.
  TPictureLimits elevenBytes;
  elevenBytes.MaxBytes = 11;
  // Real pictures of 8 x 8, small to encode; the cases below make their headers claim other sizes.
  const std::vector<uint8_t> rgb8x8 = EncodeJpeg(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {1, 2, 3})));
  const std::vector<uint8_t> cmyk8x8 = EncodeJpeg(
      TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {1, 2, 3})), TJpegKind::Cmyk, true);
  const struct {
    const char* Name;
    bool Jpeg;
    std::vector<uint8_t> File;
    // Side first, then bytes; {} takes the defaults. Both count: 8000 is within 8192 a side, but
    // 8000 * 8000 * 3 is 192,000,000 bytes, more than 67,108,864.
    TPictureLimits Limits;
    TDecodeResult Result;
    // The side is reported before the bytes: 40000 x 40000 breaks both limits and the message
    // names the side. For a height of -2147483648 it must show 2147483648, which an int cannot
    // hold.
    std::string Error;
  } cases[] = {
      {"BMP header of 54 bytes claiming 40000 x 40000", false, BuildBmp({40000, 40000, 24, 0, 0, 40, {}, {}}), {},
       TDecodeResult::TooLarge, "40000 x 40000 pixels, more than 8192 a side"},
      {"RLE8 of 1,080 bytes claiming 60000 x 50000", false, EmptyRle8(60000, 50000), {}, TDecodeResult::TooLarge,
       "60000 x 50000 pixels, more than 8192 a side"},
      {"RLE8 of 1,080 bytes claiming 8000 x 8000", false, EmptyRle8(8000, 8000), {}, TDecodeResult::TooLarge,
       "8000 x 8000 pixels, more than 67108864 bytes decoded"},
      {"RLE8 of 1,080 bytes within the limits", false, EmptyRle8(64, 64), {}, TDecodeResult::Ok, ""},
      // Sides that do not fit an int, with no limit to stop them first.
      {"BMP claiming 2147483647 x -2147483648", false, BuildBmp({INT32_MAX, INT32_MIN, 32, 0, 0, 40, {}, {}}),
       unlimited, TDecodeResult::TooLarge, "2147483647 x 2147483648 pixels, more than 2147483647 a side"},
      {"BMP of 5 x 1, at most 4 a side", false, BuildBmp({5, 1, 24, 0, 0, 40, {}, std::vector<uint8_t>(16)}), four,
       TDecodeResult::TooLarge, "5 x 1 pixels, more than 4 a side"},
      {"BMP of 2 x 2, at most 11 bytes", false, BuildBmp({2, 2, 24, 0, 0, 40, {}, std::vector<uint8_t>(16)}),
       elevenBytes, TDecodeResult::TooLarge, "2 x 2 pixels, more than 11 bytes decoded"},
      {"BMP of 2 x 2, at most 12 bytes", false, BuildBmp({2, 2, 24, 0, 0, 40, {}, std::vector<uint8_t>(16)}),
       {8192, 12}, TDecodeResult::Ok, ""},
      {"JPEG header claiming 26800 x 26800", true, WithJpegSize(rgb8x8, 26800, 26800), {},
       TDecodeResult::TooLarge, "26800 x 26800 pixels, more than 8192 a side"},
      {"JPEG claiming 8000 x 8000", true, WithJpegSize(rgb8x8, 8000, 8000), {}, TDecodeResult::TooLarge,
       "8000 x 8000 pixels, more than 67108864 bytes decoded"},
      // Progressive CMYK of the largest sides: gigabytes of coefficients.
      {"progressive CMYK JPEG claiming 65500 x 65500", true, WithJpegSize(cmyk8x8, 65500, 65500), {},
       TDecodeResult::TooLarge, "65500 x 65500 pixels, more than 8192 a side"},
      {"JPEG of 9 x 8, at most 8 a side", true, WithJpegSize(rgb8x8, 9, 8), {8, Pictures::kPictureBudget},
       TDecodeResult::TooLarge, "9 x 8 pixels, more than 8 a side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    std::string error;
    const TDecodeResult result = c.Jpeg ? Pictures::DecodeJpeg(c.File.data(), c.File.size(), c.Limits, picture, error)
                                        : Pictures::DecodeBmp(c.File.data(), c.File.size(), c.Limits, picture, error);
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(error, c.Error);
    // Pixels are there exactly when the result is Ok.
    EXPECT_EQ(picture.Rgb.empty(), c.Result != TDecodeResult::Ok);
  }
  // Holds the helper to the 1,080 bytes that the case names state.
  EXPECT_EQ(EmptyRle8(1, 1).size(), 1080u);
}

::testing::AssertionResult Near(const std::vector<uint8_t>& rgb, size_t pixel, const std::vector<uint8_t>& want) {
  for (int c = 0; c < 3; ++c) {
    // JPEG is lossy, so each channel may be off by up to 12: for a wanted 255, 243 passes and 242
    // fails. The bytes are widened to int before the subtraction, so a negative difference does
    // not wrap.
    if (std::abs(rgb[3 * pixel + c] - want[c]) > 12) {
      // The casts print the channels as numbers; as bytes they would come out as characters.
      return ::testing::AssertionFailure() << "pixel " << pixel << ": " << int(rgb[3 * pixel]) << ","
                                           << int(rgb[3 * pixel + 1]) << "," << int(rgb[3 * pixel + 2]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(JpegDecodeTest, ColourGreyAndCmykPicturesGiveRgbRowsBottomFirst) {
  const std::vector<uint8_t> red{255, 0, 0};
  const std::vector<uint8_t> blue{0, 0, 255};
  // Rows are given from the top, four red and then four blue. The decoder returns the bottom row
  // first, so blue is expected at the start of the pixels.
  const TTestPicture redOverBlue = TTestPicture::Rows(8, {red, red, red, red, blue, blue, blue, blue});
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    // The grey case expects 200 in all three channels, the red value of its source as it stands; a
    // weighted brightness of {200, 0, 0} would be near 60.
    std::vector<uint8_t> Bottom, Top;
  } cases[] = {
      {"colour", EncodeJpeg(redOverBlue), blue, red},
      {"progressive", EncodeJpeg(redOverBlue, TJpegKind::Rgb, true), blue, red},
      {"CMYK", EncodeJpeg(redOverBlue, TJpegKind::Cmyk), blue, red},
      {"grey", EncodeJpeg(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {200, 0, 0})), TJpegKind::Grey),
       {200, 200, 200}, {200, 200, 200}},
      // Repeated scans are recoverable damage, up to the limit.
      {"progressive, 200 scans", WithJpegScans(EncodeJpeg(redOverBlue, TJpegKind::Rgb, true), 200), blue, red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    std::string error;
    ASSERT_EQ(Pictures::DecodeJpeg(c.File.data(), c.File.size(), TPictureLimits{}, picture, error), TDecodeResult::Ok)
        << error;
    // The sizes are asserted before any pixel is read, because Near indexes without a bounds
    // check: pixel 63 reads up to byte 191 of 192.
    ASSERT_EQ(picture.Width, 8);
    ASSERT_EQ(picture.Height, 8);
    ASSERT_EQ(picture.Rgb.size(), 8u * 8 * 3);
    // Pixel 0 is the left end of the bottom row, and pixel 63 = 7 * 8 + 7 the right end of the top
    // row.
    EXPECT_TRUE(Near(picture.Rgb, 0, c.Bottom));
    EXPECT_TRUE(Near(picture.Rgb, 63, c.Top));
  }
}

TEST(JpegDecodeTest, UnreadableFilesGiveTheDecodersMessage) {
  const std::vector<uint8_t> good = EncodeJpeg(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {9, 9, 9})));
  const std::string text = "this is no picture";
  std::vector<std::vector<uint8_t>> stripes;
  // Each row has its own colour, from {0, 0, 255} at the top to {252, 0, 3} at the bottom, so the
  // scan holds enough data for the last 40 bytes to be cut from it.
  for (int row = 0; row < 64; ++row) stripes.push_back({static_cast<uint8_t>(row * 4), 0, static_cast<uint8_t>(255 - row * 4)});
  const std::vector<uint8_t> striped = EncodeJpeg(TTestPicture::Rows(64, stripes));
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    TDecodeResult Result;
    // The text case names the first two bytes it found, 0x74 and 0x68 for "th". A scan that breaks
    // off still counts as a picture and leaves the message empty. The 300 scans are over the limit
    // of 256, where the 200 of the test above are still read.
    std::string Error;
  } cases[] = {
      {"empty", {}, TDecodeResult::Damaged, "Empty input file"},
      {"text", {text.begin(), text.end()}, TDecodeResult::Damaged, "Not a JPEG file: starts with 0x74 0x68"},
      {"the start only", {good.begin(), good.begin() + 20}, TDecodeResult::Damaged,
       "JPEG datastream contains no image"},
      {"cut in the scan", {striped.begin(), striped.end() - 40}, TDecodeResult::Ok, ""},
      {"300 scans", WithJpegScans(EncodeJpeg(TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {9, 9, 9})),
                                             TJpegKind::Rgb, true), 300),
       TDecodeResult::TooLarge, "more than 256 scans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPicture picture;
    std::string error;
    // The pixels are not looked at here: what a cut scan leaves in the missing part is not laid
    // down by this test.
    EXPECT_EQ(Pictures::DecodeJpeg(c.File.data(), c.File.size(), TPictureLimits{}, picture, error), c.Result);
    EXPECT_EQ(error, c.Error);
  }
}

}  // namespace
