// Material and texture blocks: materials defined and redefined, textures
// named by path and loaded once, missing and damaged texture blocks.
#include "SceneFixture.h"

#include "Pictures.h"

#include <filesystem>

namespace {

using MaterialBlockTest = SceneLoadTest;

TZQSMaterial Material(const std::string& id, const std::string& texture, float first) {
  TZQSMaterial material;
  material.Id = id;
  material.TextureFile = texture;
  for (int i = 0; i < 17; ++i) material.Colors[i] = first + static_cast<float>(i);
  return material;
}

TMaterial* FindMaterial(const char* id) { return dynamic_cast<TMaterial*>(App.Materials.Find(id, nullptr)); }
TTexture* FindTexture(const std::string& id) {
  return dynamic_cast<TTexture*>(App.Textures.Find(id.c_str(), nullptr));
}

TEST_F(MaterialBlockTest, ALaterMaterialBlockRedefinesTheMaterial) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Material(Material("stone", "a.jpg", 1)); });
  WriteObject(w, "2", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Material(Material("stone", "b.jpg", 100));
    o.Material(Material("bare", "", 0));
    o.Material(Material("long", std::string(80, 't') + ".jpg", 0));
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(App.Materials.Count, 3);
  TMaterial* stone = FindMaterial("stone");
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(std::string(stone->Texture), Dir.Dir() + "b.jpg");
  const float* groups[4] = {stone->Diffuse, stone->Ambient, stone->Specular, stone->Emission};
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(groups[g][i], 100.0f + static_cast<float>(4 * g + i));
  }
  EXPECT_EQ(stone->Shininess, 116.0f);
  // An empty first layer leaves the bare scene directory.
  EXPECT_EQ(std::string(FindMaterial("bare")->Texture), Dir.Dir());
  // A path longer than the field is cut to it.
  EXPECT_EQ(std::string(FindMaterial("long")->Texture), (Dir.Dir() + std::string(80, 't')).substr(0, 63));
  // Materials do not load their textures.
  EXPECT_EQ(App.Textures.Count, 0);
  const auto plain = Log.PlainEntries();
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nEntering BT_MATERIAL"), 4);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "\nExiting BT_MATERIAL"), 4);
}

TEST_F(MaterialBlockTest, TexturesAreLoadedOncePerPath) {
  ASSERT_TRUE(WriteBmp(Dir.Dir() + "wood.bmp", TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}})));
  const std::vector<uint8_t> embedded(5000, 0xAB);
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
    o.Texture("wood.bmp", embedded);
    o.FileName("first");
  });
  WriteObject(w, "2", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
    o.Texture("wood.bmp", {});  // found: only its payload is read
    o.FileName("second");
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  ASSERT_EQ(App.Textures.Count, 1);
  TTexture* texture = FindTexture(Dir.Dir() + "wood.bmp");
  ASSERT_NE(texture, nullptr);
  // The picture comes from the file, not from the embedded copy.
  EXPECT_EQ(texture->File.Size, std::filesystem::file_size(Dir.Dir() + "wood.bmp"));
  EXPECT_STREQ(Object("2")->FileName, "first");
  EXPECT_STREQ(Object("3")->FileName, "second");
  EXPECT_TRUE(Log.PlainEntries().size() >= 4);
}

TEST_F(MaterialBlockTest, AMissingTextureEndsItsObjectAndTheFileGoesOn) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Texture("gone.jpg");
    o.FileName("not reached");
  });
  WriteObject(w, "5", OT_VISIBLEOBJECT);
  Load(w);
  // A plain box of its own, not the core message.
  ASSERT_FALSE(Boxes.Boxes().empty());
  EXPECT_EQ(Boxes.Boxes()[0].Caption, "Error");
  EXPECT_EQ(Boxes.Boxes()[0].Text, "Unable to load file gone.jpg");
  EXPECT_EQ(Boxes.Boxes()[0].Buttons, Platform::TBoxButtons::Ok);
  EXPECT_EQ(Boxes.Boxes()[0].Icon, Platform::TBoxIcon::None);
  EXPECT_STREQ(Object("2")->FileName, "");
  TTexture* texture = FindTexture(Dir.Dir() + "gone.jpg");
  ASSERT_NE(texture, nullptr);  // the record stays, without a picture
  EXPECT_EQ(texture->GLName, 0u);
  EXPECT_EQ(texture->File.Size, 0u);
  // What is left of the object is read by the top-level loop to the end.
  const auto entries = Log.Entries();
  ASSERT_FALSE(entries.empty());
  const std::string done = "Loading ZQS File - Succes";
  EXPECT_EQ(entries.back().substr(entries.back().size() - done.size()), done);
}

TEST_F(MaterialBlockTest, WindowsTextureNamesAreFound) {
  std::filesystem::create_directories(Dir.Path / "maps");
  ASSERT_TRUE(WriteBmp(Dir.Dir() + "maps/Wood.bmp", TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}})));
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) {
    o.Material(Material("wood", "Maps\\WOOD.BMP", 0));
    o.Texture("Maps\\WOOD.BMP");
  });
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  // The ID is the text as written, so the material finds its texture.
  const std::string id = Dir.Dir() + "Maps\\WOOD.BMP";
  TTexture* texture = FindTexture(id);
  ASSERT_NE(texture, nullptr);
  EXPECT_GT(texture->File.Size, 0u);
  EXPECT_EQ(std::string(FindMaterial("wood")->Texture), id);
}

TEST_F(MaterialBlockTest, TextureBlockEdges) {
  ASSERT_TRUE(WriteBmp(Dir.Dir() + "a.bmp", TTestPicture::Rows(2, {{1, 2, 3}, {4, 5, 6}})));
  const std::string kDamage = "\nChyby souboru, ujistete se, ze neni poskozen!\nPozice: ";
  const struct {
    const char* Name;
    int32_t EmbeddedSize;  // written as the size; -2: a normal block of size 0
    std::vector<std::string> Boxes;
    bool ObjectGoesOn;
  } cases[] = {
      {"embedded copy of size 0", -2, {}, true},
      // 59, marker, ID block (14), type block (16), texture ID and marker
      // (8), "a.bmp|" (6), "a.bmp|" (6): the size stands at 58.
      {"negative embedded size", -1, {kDamage + "58"}, false},
      {"embedded size beyond the file", 1 << 30, {kDamage + "58"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    WriteObject(w, "1", OT_VISIBLEOBJECT, [&](TZQSWriter& o) {
      if (c.EmbeddedSize == -2) {
        o.Texture("a.bmp", {});
      } else {
        o.BeginBlock(BT_TEXTURE);
        o.String("a.bmp");
        o.String("a.bmp");
        EXPECT_EQ(o.Data().size(), 58u);
        o.Int(c.EmbeddedSize);
        o.EndBlock();
      }
      o.FileName("after");
    });
    Load(w);
    const std::vector<std::string> texts = Boxes.Texts();
    ASSERT_GE(texts.size(), c.Boxes.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(c.Boxes.size())),
              c.Boxes);
    ASSERT_NE(Object("2"), nullptr);
    EXPECT_EQ(std::string(Object("2")->FileName), c.ObjectGoesOn ? "after" : "");
  }
}

TEST_F(MaterialBlockTest, ATextureBlockWithoutANameNamesTheSceneFolder) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT, [](TZQSWriter& o) { o.Texture(""); });
  Load(w);
  // The folder cannot be opened as a file.
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Unable to load file "});
  EXPECT_NE(FindTexture(Dir.Dir()), nullptr);
}

}  // namespace
