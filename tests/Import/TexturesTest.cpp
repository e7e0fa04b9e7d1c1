// Texture pictures for imported scenes: the power-of-two side a picture is
// scaled to, the refusal of a header that claims huge sides, and where a
// texture that a model names is found on disk.
#include "ImportTextures.h"
#include "TextureSearch.h"

#include "TempFiles.h"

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

TEST(TextureSearchTest, ReferencesAreFoundByTheirTrailingPartsAboveTheModel) {
  TTempDir dir;
  // A content root: the model three folders down, its textures elsewhere.
  const std::string model = dir.File("game/models/players/hero");
  std::filesystem::create_directories(model);
  dir.Write("game/textures/Set/Wall.JPG", "w");
  dir.Write("game/models/players/hero/skin.jpg", "s");
  dir.Write("game/models/players/hero/Near.png", "n");
  dir.Write("extra/wall.jpg", "x");
  dir.Write("a/b/c/d/e/f/g/h/deep.png", "d");
  struct TCase {
    const char* Reference;
    bool WithExtra;
    const char* Expected;  // relative to dir, "" for not found
  };
  const TCase cases[] = {
      {"Near.png", false, "game/models/players/hero/Near.png"},
      {"near.PNG", false, "game/models/players/hero/Near.png"},
      {"..\\..\\..\\textures\\set\\wall.jpg", false, "game/textures/Set/Wall.JPG"},
      {"C:\\work\\game\\textures\\set\\wall.jpg", false, "game/textures/Set/Wall.JPG"},
      {"textures/set/wall.jpg", false, "game/textures/Set/Wall.JPG"},
      {"models/players/hero/skin.tga", false, "game/models/players/hero/skin.jpg"},
      {"file://skin.jpg", false, "game/models/players/hero/skin.jpg"},
      {"textures/set/wall.jpg", true, "extra/wall.jpg"},
      {"textures/set/missing.jpg", false, ""},
      {"..", false, ""},
      {"", false, ""},
  };
  for (const TCase& c : cases) {
    TTextureSearch search(model, c.WithExtra ? std::vector<std::string>{dir.File("extra")} : std::vector<std::string>{});
    const std::string found = search.Find(c.Reference);
    const std::string expected = *c.Expected != '\0' ? dir.File(c.Expected) : "";
    EXPECT_EQ(std::filesystem::path(found).lexically_normal(), std::filesystem::path(expected).lexically_normal())
        << c.Reference;
  }
  // Seven folders up is beyond the search.
  TTextureSearch deep(dir.File("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o"), {});
  std::filesystem::create_directories(dir.File("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o"));
  EXPECT_EQ(deep.Find("deep.png"), "");
  TTextureSearch six(dir.File("a/b/c/d/e/f/g/h/1/2/3/4/5/6"), {});
  EXPECT_NE(six.Find("h/deep.png"), "");
}

}  // namespace
