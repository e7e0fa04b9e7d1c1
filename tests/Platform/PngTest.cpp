// The screenshot writer, read back with libpng.
#include "Pictures.h"
#include "Platform/Platform.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <vector>

// Writes small RGB pictures with Platform::WritePng, reads one back to compare its size and bytes,
// and checks that failing calls give a reason.
TEST(PngWriterTest, WritesRowsTopToBottom) {
  const TTempDir folder;
  const std::string path = folder.File("test.png");
  // Rows of 9 bytes follow each other without padding, 18 bytes in all.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9,  // top row
                                    10, 11, 12, 13, 14, 15, 255, 0, 128};
  std::string error;
  ASSERT_TRUE(Platform::WritePng(path.c_str(), 3, 2, rgb.data(), error)) << error;
  TTestPicture image;
  ASSERT_TRUE(ReadPng(path, image));
  EXPECT_EQ(image.Width, 3);
  EXPECT_EQ(image.Height, 2);
  EXPECT_EQ(image.Rgb, rgb);
  std::remove(path.c_str());
}

TEST(PngWriterTest, FailuresSayWhy) {
  const uint8_t pixel[3] = {};
  // The last path could be written, so there it is the width of 0 that makes the call fail.
  struct TCase {
    const char* Path;
    int Width;
  } cases[] = {{"/nonexistent-dir/x.png", 1}, {"/", 1}, {"out.png", 0}};
  for (const TCase& c : cases) {
    std::string error;
    EXPECT_FALSE(Platform::WritePng(c.Path, c.Width, 1, pixel, error)) << c.Path;
    EXPECT_FALSE(error.empty()) << c.Path;
  }
}
