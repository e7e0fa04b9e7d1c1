#include "PictureFiles.h"

#include "TestSupport.h"

namespace {

TEST(PictureFilesTest, BmpIsBottomUpBgrWithPaddedRows) {
  TImage image(3, 2);
  image.At(0, 0)[0] = 0x11;  // top-left red
  image.At(2, 1)[2] = 0x22;  // bottom-right blue
  const std::vector<uint8_t> bytes = EncodeBmp(image);
  // 3 pixels of 3 bytes = 9, padded to 12 per row; 14 + 40 header bytes.
  const std::vector<uint8_t> header = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,      // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, width, height, planes, bits
      0, 0, 0, 0, 24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  };
  ASSERT_EQ(bytes.size(), 78u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54), header);
  // First stored row is the bottom one: its last pixel is blue 0x22 (B first).
  const std::vector<uint8_t> bottom = {0, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> top = {0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 66), bottom);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 66, bytes.end()), top);
}

TEST(PictureFilesTest, WritersReportUnwritablePaths) {
  const TImage image(8, 8);
  std::string error;
  EXPECT_FALSE(WriteJpeg("/nonexistent-dir/x.jpg", image, 90, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.jpg"), std::string::npos);
  error.clear();
  EXPECT_FALSE(WriteBmp("/nonexistent-dir/x.bmp", image, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.bmp"), std::string::npos);
  EXPECT_TRUE(EncodeJpeg(TImage(), 90).empty());
  EXPECT_TRUE(EncodeBmp(TImage()).empty());
}

}  // namespace
