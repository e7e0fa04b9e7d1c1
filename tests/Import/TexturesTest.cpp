// Texture pictures for imported scenes: the power-of-two side a picture is
// scaled to, and the refusal of a header that claims huge sides.
#include "ImportTextures.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportTexturesTest, SidesGoToTheNearestPowerOfTwoWithinTheLimit) {
  struct TCase {
    int Side, Limit, Expected;
  };
  const TCase cases[] = {
      {1, 1024, 1},    {2, 1024, 2},     {3, 1024, 4},      {5, 1024, 4},  {6, 1024, 8},   {300, 1024, 256},
      {384, 1024, 512}, {1000, 1024, 1024}, {4000, 1024, 1024}, {513, 512, 512}, {200, 64, 64}, {1, 1, 1},
  };
  for (const TCase& c : cases) EXPECT_EQ(PowerOfTwoSide(c.Side, c.Limit), c.Expected) << c.Side << " within " << c.Limit;
}

TEST(ImportTexturesTest, AHeaderClaimingHugeSidesIsRefusedBeforeDecoding) {
  // A TGA header of 60,000 x 60,000 true-colour pixels and no pixels.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = 0x60, tga[13] = 0xEA, tga[14] = 0x60, tga[15] = 0xEA;
  tga[16] = 24;
  TTexturePicture picture;
  std::string error;
  EXPECT_FALSE(DecodePicture(tga.data(), tga.size(), picture, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(picture.Rgb.Rgb.empty());
}

}  // namespace
