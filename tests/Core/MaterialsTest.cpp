// Textures from BMP and JPEG files, and the texture and material lookups.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Pictures.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// These tests write small pictures into a temporary folder, load them through
// TTexture::LoadTexture and check the result code, the message boxes and, where a GL window
// exists, the pixels that reached OpenGL. Tests based on GlobalStateTest have no GL context, so
// there a texture is decoded but gets no GL name. The last two tests go one level up, to the
// stores: AddMaterial brings in its texture as FindOrAddTexture does, and both return the index of
// an existing record instead of making a second.
const std::vector<uint8_t> kRed{255, 0, 0};
const std::vector<uint8_t> kBlue{0, 0, 255};
const std::vector<uint8_t> kGreen{0, 255, 0};

// Top red, bottom blue, 8 x 8.
TTestPicture RedOverBlue() { return TTestPicture::Rows(8, {kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue}); }

// The texture's level 0 as RGB rows, first row first.
std::vector<uint8_t> TextureRows(uint32_t name, int& width, int& height) {
  // The texture stays bound after the call. Level 0 is read because it holds the picture at full
  // size.
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3 + 3);
  // Rows are packed without padding. With the default alignment of 4, a row of three pixels would
  // take 12 bytes instead of 9, and the callers' row offsets would be wrong.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

::testing::AssertionResult Near(const uint8_t* got, const std::vector<uint8_t>& want, int tolerance) {
  // Compares one RGB pixel channel by channel; a difference equal to the tolerance still passes.
  // Both sides must hold at least three values.
  for (int c = 0; c < 3; ++c) {
    if (std::abs(static_cast<int>(got[c]) - static_cast<int>(want[c])) > tolerance) {
      return ::testing::AssertionFailure() << "got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    }
  }
  return ::testing::AssertionSuccess();
}

using TextureFileTest = GlobalStateTest;

// The result is 1 when a picture was read and -1 when the name fits no reader. Upper and lower
// case count the same, and .gif goes to the JPEG reader, as g.gif shows: it holds JPEG data and
// loads.
TEST_F(TextureFileTest, TheExtensionChoosesTheReader) {
  TTempDir dir;
  struct TCase {
    const char* Name;
    int Result;
    std::vector<std::string> Boxes;
  };
  ASSERT_TRUE(WriteBmp(dir.File("a.bmp"), RedOverBlue()));
  ASSERT_TRUE(WriteBmp(dir.File("b.BMP"), RedOverBlue()));
  ASSERT_TRUE(WriteJpeg(dir.File("c.jpg"), RedOverBlue()));
  ASSERT_TRUE(WriteJpeg(dir.File("d.JpG"), RedOverBlue()));
  ASSERT_TRUE(WriteJpeg(dir.File("e.jpeg"), RedOverBlue()));
  // The content is a good JPEG, so this file is turned down for its name alone; the same holds for
  // e.jpeg.
  ASSERT_TRUE(WriteJpeg(dir.File("f.png"), RedOverBlue()));
  ASSERT_TRUE(WriteJpeg(dir.File("g.gif"), RedOverBlue()));
  // The whole name is "bmp", with no dot, so it has no extension and gets no reader.
  dir.Write("bmp", "BM");
  const TCase cases[] = {
      {"a.bmp", 1, {}},  {"b.BMP", 1, {}},  {"c.jpg", 1, {}}, {"d.JpG", 1, {}},
      {"e.jpeg", -1, {}}, {"f.png", -1, {}}, {"g.gif", 1, {}}, {"bmp", -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.Clear();
    TTexture texture;
    const std::string path = dir.File(c.Name);
    EXPECT_EQ(texture.LoadTexture(path.c_str()), c.Result);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
    // The file's bytes are kept whatever the reader made of them.
    EXPECT_EQ(texture.File.Size, std::filesystem::file_size(path));
    EXPECT_EQ(texture.GLName, 0u);  // no GL context: decoded only
  }
}

// Result 0 is kept for a missing JPEG; the other failures give -1. FindOrAddTexture treats the two
// differently, as its test below shows. A missing file with an unknown extension fails without a
// message.
TEST_F(TextureFileTest, MissingAndUnreadableFiles) {
  TTempDir dir;
  // The reader names the first two bytes it found: "th" is 0x74 0x68 here, and "GI" is 0x47 0x49
  // for cut.gif.
  dir.Write("bad.jpg", "this is no picture");
  dir.Write("bad.bmp", "BM but nothing more");
  dir.Write("cut.gif", "GIF89a");
  std::filesystem::create_directories(dir.Path / "folder.jpg");
  // Kept in a variable because the path is also part of the expected message.
  const std::string missingBmp = dir.File("none.bmp");
  const struct {
    std::string Path;
    int Result;
    std::vector<std::string> Boxes;
  } cases[] = {
      {dir.File("none.jpg"), 0, {"Unable to load JPG File!"}},
      {missingBmp, -1, {"Failed to open DIB file " + missingBmp + ".\n"}},
      {dir.File("bad.jpg"), -1, {"Not a JPEG file: starts with 0x74 0x68"}},
      {dir.File("cut.gif"), -1, {"Not a JPEG file: starts with 0x47 0x49"}},
      {dir.File("bad.bmp"), -1, {"Unknown DIB file format."}},
      {dir.File("folder.jpg"), -1, {}},  // a folder is no picture, quietly
      {dir.File("none.png"), -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    Boxes.Clear();
    TTexture texture;
    EXPECT_EQ(texture.LoadTexture(c.Path.c_str()), c.Result);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
    for (const auto& box : Boxes.Boxes()) EXPECT_EQ(box.Caption, "Error");
    EXPECT_EQ(texture.GLName, 0u);
  }
}

TEST_F(TextureFileTest, WindowsNamesAreFoundWhateverTheirCase) {
  TTempDir dir;
  std::filesystem::create_directories(dir.Path / "Tex");
  ASSERT_TRUE(WriteBmp(dir.File("Tex/Wood.bmp"), RedOverBlue()));
  TTexture texture;
  // Differs from the file on disk in the case of both folder and file name and in the backslash,
  // so on a file system that tells cases apart the plain path would not open.
  const std::string written = dir.Path.string() + "/tex\\WOOD.BMP";
  EXPECT_EQ(texture.LoadTexture(written.c_str()), 1);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_GT(texture.File.Size, 0u);
}

using TextureUploadTest = GLWindowTest;

// OpenGL takes the first row of a texture as its bottom one, so a picture with red above blue must
// read back with blue first. BMP stores its rows bottom up and JPEG top down, so the two readers
// reach the same order from opposite ends.
TEST_F(TextureUploadTest, PicturesAreUploadedBottomRowFirst) {
  TTempDir dir;
  ASSERT_TRUE(WriteBmp(dir.File("p.bmp"), RedOverBlue()));
  ASSERT_TRUE(WriteJpeg(dir.File("p.jpg"), RedOverBlue()));
  // The source pixels are (200, 0, 0) and the expected result is 200 in all three channels: the
  // grey value is the first channel, not a weighted brightness.
  ASSERT_TRUE(WriteJpeg(dir.File("grey.jpg"), TTestPicture::Rows(8, std::vector<std::vector<uint8_t>>(8, {200, 0, 0})),
                        TJpegKind::Grey));
  // Must come back as ordinary RGB, with the same colours as the plain JPEG.
  ASSERT_TRUE(WriteJpeg(dir.File("cmyk.jpg"), RedOverBlue(), TJpegKind::Cmyk));
  // A width whose rows are no multiple of four bytes.
  ASSERT_TRUE(WriteBmp(dir.File("odd.bmp"), TTestPicture::Rows(3, {kGreen, kRed})));
  const struct {
    const char* Name;
    std::vector<uint8_t> Bottom;
    std::vector<uint8_t> Top;
    int Width;
    // JPEG loses a little colour, so its pixels may be off by up to 12; those from a BMP must
    // match exactly.
    int Tolerance;
    // The JPEG textures are expected to use mipmaps when drawn small, the BMP ones only their
    // single level.
    GLint MinFilter;
  } cases[] = {
      {"p.bmp", kBlue, kRed, 8, 0, GL_LINEAR},
      {"p.jpg", kBlue, kRed, 8, 12, GL_LINEAR_MIPMAP_NEAREST},
      {"grey.jpg", {200, 200, 200}, {200, 200, 200}, 8, 3, GL_LINEAR_MIPMAP_NEAREST},
      {"cmyk.jpg", kBlue, kRed, 8, 12, GL_LINEAR_MIPMAP_NEAREST},
      {"odd.bmp", kRed, kGreen, 3, 0, GL_LINEAR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTexture texture;
    ASSERT_EQ(texture.LoadTexture(dir.File(c.Name).c_str()), 1);
    ASSERT_NE(texture.GLName, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // LoadTexture leaves its texture bound. The filter queries below ask about whichever texture
    // is bound, so this has to hold before they mean anything.
    EXPECT_EQ(static_cast<uint32_t>(bound), texture.GLName);
    GLint minFilter = 0;
    GLint magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, c.MinFilter);
    EXPECT_EQ(magFilter, GL_LINEAR);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> rgb = TextureRows(texture.GLName, width, height);
    EXPECT_EQ(width, c.Width);
    const size_t row = static_cast<size_t>(width) * 3;
    // Offset 3 is the second pixel of the row. In the last row of an 8 x 8 picture it is at 24 * 7
    // + 3 = 171, and for the 3 x 2 one at 9 + 3 = 12.
    EXPECT_TRUE(Near(&rgb[3], c.Bottom, c.Tolerance));                                 // first row: bottom
    EXPECT_TRUE(Near(&rgb[row * static_cast<size_t>(height - 1) + 3], c.Top, c.Tolerance));  // last row: top
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);  // left as it was
  }
  EXPECT_TRUE(Boxes.Boxes().empty());
}

using TextureStoreTest = GlobalStateTest;

TEST_F(TextureStoreTest, FindOrAddTextureLoadsEachPathOnce) {
  TTempDir dir;
  LoadScene(TSceneSource::Empty());
  ASSERT_TRUE(WriteBmp(dir.File("a.bmp"), RedOverBlue()));
  const std::string path = dir.File("a.bmp");
  // Without an ID of its own the texture record is stored under its path.
  const int first = App.Textures.FindOrAddTexture(path.c_str(), nullptr);
  ASSERT_GE(first, 0);
  // Changing the file shows whether it is read again.
  std::filesystem::resize_file(path, 10);
  EXPECT_EQ(App.Textures.FindOrAddTexture(path.c_str(), nullptr), first);
  EXPECT_EQ(App.Textures.Count, 1);
  // The record still has the size from the first reading, more than the 10 bytes the file has now,
  // so the second call did not read it again.
  EXPECT_GT(static_cast<TTexture*>(App.Textures.Items[first])->File.Size, 10u);
  EXPECT_STREQ(App.Textures.Items[first]->ID, path.c_str());

  // An empty path adds no record and gives -1.
  EXPECT_EQ(App.Textures.FindOrAddTexture("", nullptr), -1);
  // A texture that cannot be read is taken out again; a missing JPEG stays.
  EXPECT_EQ(App.Textures.FindOrAddTexture(dir.File("x.png").c_str(), nullptr), -1);
  // A folder fails in the same way. The count checked next shows that neither failed attempt left
  // a record behind.
  EXPECT_EQ(App.Textures.FindOrAddTexture(dir.Path.string().c_str(), nullptr), -1);
  EXPECT_EQ(App.Textures.Count, 1);
  Boxes.Clear();
  // LoadTexture gives 0 for this file rather than -1, so the record stays and its index is
  // returned, although there is no picture in it. The message is still shown.
  const int missing = App.Textures.FindOrAddTexture(dir.File("gone.jpg").c_str(), "my id");
  ASSERT_GE(missing, 0);
  EXPECT_STREQ(App.Textures.Items[missing]->ID, "my id");
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Unable to load JPG File!"});
}

TEST_F(TextureStoreTest, AddMaterialCreatesOnceWithItsTexture) {
  TTempDir dir;
  LoadScene(TSceneSource::Empty());
  ASSERT_TRUE(WriteBmp(dir.File("t.bmp"), RedOverBlue()));
  const std::string file = dir.File("t.bmp");
  // With no texture ID the path serves both as the ID of the texture record and as the material's
  // link to it.
  const int index = App.Materials.AddMaterial("stone", file.c_str(), nullptr);
  ASSERT_GE(index, 0);
  auto* material = static_cast<TMaterial*>(App.Materials.Items[index]);
  EXPECT_STREQ(material->Texture, file.c_str());
  // Diffuse and emission start as black with alpha 1; ambient and specular start with all four
  // values 0, alpha included.
  const float opaqueBlack[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(material->Diffuse[i], opaqueBlack[i]);
    EXPECT_EQ(material->Emission[i], opaqueBlack[i]);
    EXPECT_EQ(material->Ambient[i], 0.0f);
    EXPECT_EQ(material->Specular[i], 0.0f);
  }
  EXPECT_EQ(material->Shininess, 0.0f);
  // Adding the material has loaded its texture too. This is an ASSERT because the next line reads
  // item 0.
  ASSERT_EQ(App.Textures.Count, 1);
  EXPECT_STREQ(App.Textures.Items[0]->ID, file.c_str());
  // An existing ID keeps its material, whatever the texture arguments say.
  EXPECT_EQ(App.Materials.AddMaterial("stone", "other.bmp", "other"), index);
  EXPECT_STREQ(material->Texture, file.c_str());
  EXPECT_EQ(App.Textures.Count, 1);
  // A texture ID of its own names the texture record and the material's link.
  const int keyed = App.Materials.AddMaterial("wood", file.c_str(), "wood texture");
  EXPECT_STREQ(static_cast<TMaterial*>(App.Materials.Items[keyed])->Texture, "wood texture");
  EXPECT_EQ(App.Textures.Count, 1);  // the path was found: no second record
  // An ID the store refuses.
  EXPECT_EQ(App.Materials.AddMaterial(std::string(64, 'm').c_str(), nullptr, nullptr), -1);
}

}  // namespace
