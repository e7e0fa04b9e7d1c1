// The scene settings block: its bytes, the old loader's skip over every block
// the writer makes, the values a load takes, and what bad blocks give.
#include "SceneFixture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace {

using SceneSettingsTest = SceneLoadTest;

// The two markers are spelled out as file bytes, so the tests compare the writer's output with
// fixed bytes and not with the integer constants it writes from.
const TBytes kBegin = {0xAB, 0xCD, 0xEF, 0x01};
const TBytes kEnd = {0x10, 0xFE, 0xDC, 0xBA};

TBytes Text(const std::string& text) { return TBytes(text.begin(), text.end()); }

// Joins the pieces in order, with nothing added between them. A braced byte list converts to a
// piece too, so expected files can be spelled out as ID, marker, payload, marker.
TBytes Cat(std::initializer_list<TBytes> pieces) {
  TBytes all;
  for (const TBytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

TBytes Bytes(const TZQSWriter& w) { return w.Data(); }

// Entries that hold every byte value 0..255 in their keys and values, and
// both markers' patterns.
std::vector<std::pair<std::string, std::string>> EveryByte() {
  // Four runs of 64 consecutive byte values cover 0 to 255 in the values; each key is the first 16
  // bytes of its run. The first key therefore starts with a zero byte, and '=' and '|' occur
  // within the values.
  std::vector<std::pair<std::string, std::string>> entries;
  for (int first = 0; first < 256; first += 64) {
    std::string text;
    for (int b = first; b < first + 64; ++b) text.push_back(static_cast<char>(b));
    entries.emplace_back(text.substr(0, 16), text);
  }
  // The %41 is plain text that looks like an escape. It must come back as those three characters
  // and not as the letter A, so '%' itself has to survive the round trip.
  entries.emplace_back("\xAB\xCD\xEF\x01", "\x10\xFE\xDC\xBA%41|=");
  return entries;
}

// Each known field differs from its default, so a field that a load fails to take shows up in
// ExpectSame. The numbers also lie within the accepted ranges, so a load keeps them without a
// message.
TSceneSettings Sample() {
  TSceneSettings s;
  s.MetresPerUnit = 0.0254f;
  s.OctreeRange = 250.0f;
  s.FarPlane = 1200.5f;
  s.FieldOfView = 39.6f;
  s.WalkSpeed = 0.025f;
  s.EyeHeight = 1.7f;
  s.Navigation = "walk";
  s.VertexNormals = true;
  s.OrbitCentre = {{1.5f, -2.0f, 1e3f}};
  // The value holds '=', '|' and '%', the characters that the text form uses itself.
  s.Extra = {{"Sky", "blue"}, {"Note", "a=b|c%d"}};
  return s;
}

// Floats are compared exactly, so the written text must read back to the same float. A NaN would
// never compare equal, so settings holding one cannot be checked here. Present is left out; the
// load tests check it where it matters.
void ExpectSame(const TSceneSettings& a, const TSceneSettings& b) {
  EXPECT_EQ(a.MetresPerUnit, b.MetresPerUnit);
  EXPECT_EQ(a.OctreeRange, b.OctreeRange);
  EXPECT_EQ(a.FarPlane, b.FarPlane);
  EXPECT_EQ(a.FieldOfView, b.FieldOfView);
  EXPECT_EQ(a.WalkSpeed, b.WalkSpeed);
  EXPECT_EQ(a.EyeHeight, b.EyeHeight);
  EXPECT_EQ(a.Navigation, b.Navigation);
  EXPECT_EQ(a.VertexNormals, b.VertexNormals);
  EXPECT_EQ(a.OrbitCentre, b.OrbitCentre);
  EXPECT_EQ(a.Extra, b.Extra);
}

TEST(SceneSettingsBlock, WritesCountThenKeyValueStrings) {
  TSceneSettings settings;
  settings.FieldOfView = 60.0f;
  settings.VertexNormals = true;
  settings.Extra = {{"Sky", "blue|sea"}, {"a=b", "\xAB"}};
  TZQSWriter w;
  ASSERT_TRUE(w.SceneSettings(settings));
  // The ID 200 is C8 00 00 00 in the file. The count 10 is the eight known keys plus two extras,
  // and each string ends with '|'. Inside an entry '|' becomes %7C, '=' in a key becomes %3D and
  // the byte AB becomes %AB.
  const TBytes expected = Cat({{0xC8, 0x00, 0x00, 0x00}, kBegin,
                               Text("10|MetresPerUnit=1|OctreeRange=10|FarPlane=100|FieldOfView=60|WalkSpeed=0.1|"
                                    "EyeHeight=0|Navigation=|VertexNormals=1|Sky=blue%7Csea|a%3Db=%AB|"),
                               kEnd});
  EXPECT_EQ(Bytes(w), expected);
  // An orbit centre, only when there is one, after the other known keys.
  TSceneSettings centred;
  centred.OrbitCentre = {{0.5f, -2.0f, 1000.0f}};
  TZQSWriter c;
  ASSERT_TRUE(c.SceneSettings(centred));
  // The count is 9: the eight known keys and the centre, whose three numbers are separated by
  // single spaces.
  EXPECT_EQ(Bytes(c), Cat({{0xC8, 0x00, 0x00, 0x00}, kBegin,
                           Text("9|MetresPerUnit=1|OctreeRange=10|FarPlane=100|FieldOfView=45|WalkSpeed=0.1|"
                                "EyeHeight=0|Navigation=|VertexNormals=0|OrbitCentre=0.5 -2 1000|"),
                           kEnd}));
}

TEST(SceneSettingsBlock, TheOldSkipPassesEveryBlockTheWriterWrites) {
  // Case 0 stays at the defaults. The cases are only written and skipped, never loaded, so they
  // may hold values that a load would refuse, such as the NaN below.
  std::vector<TSceneSettings> cases(6);
  cases[1] = Sample();
  cases[2].Extra = EveryByte();
  cases[3].FieldOfView = std::numeric_limits<float>::quiet_NaN();
  cases[3].FarPlane = -std::numeric_limits<float>::infinity();
  cases[3].OctreeRange = -0.0f;
  // Numbers whose float bytes would hold marker patterns if written raw.
  float begin = 0.0f;
  float end = 0.0f;
  std::memcpy(&begin, kBegin.data(), 4);
  std::memcpy(&end, kEnd.data(), 4);
  cases[4].MetresPerUnit = begin;
  cases[4].WalkSpeed = end;
  // Long entries up to the reader's limit: 499 characters as written.
  cases[5].Extra = {{"Long", std::string(494, 'x')}, {"LongEscaped", std::string(161, '\xEF')}};
  // Keys and values of random bytes, drawn from the markers' bytes and a few
  // others, so that their patterns come up often.
  std::mt19937 random(23);
  const uint8_t kBytes[] = {0xAB, 0xCD, 0xEF, 0x01, 0x10, 0xFE, 0xDC, 0xBA, '%', '|', '=', 'A', 0x00, 0x7F};
  for (int i = 0; i < 50; ++i) {
    TSceneSettings settings;
    for (int entry = 0; entry < 4; ++entry) {
      std::string key, value;
      // Even if all 80 bytes of key and value were escaped to three characters, an entry would
      // have 80 * 3 + 1 = 241 characters, well below the limit of 499, so the writer must accept
      // it.
      for (int k = 0; k < 20; ++k) key.push_back(static_cast<char>(kBytes[random() % sizeof kBytes]));
      for (int k = 0; k < 60; ++k) value.push_back(static_cast<char>(kBytes[random() % sizeof kBytes]));
      settings.Extra.emplace_back(key, value);
    }
    cases.push_back(settings);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TZQSWriter w;
    ASSERT_TRUE(w.SceneSettings(cases[i]));
    w.Version(5030);  // what follows is read as the next block
    const TBytes bytes = w.Data();
    // The version block behind the settings takes 16 bytes: ID, begin marker, value and end marker
    // of four bytes each. Taking them off gives the place just past the settings' end marker.
    const size_t blockEnd = bytes.size() - 16;
    // No window of the payload, nor one overlapping a marker, is a marker.
    for (size_t at = 5; at + 4 <= blockEnd; ++at) {
      // The begin marker stands at 4 to 7, so starting at 5 leaves it out but still covers windows
      // that overlap it. The end marker is the one other place where a match is right.
      if (at == blockEnd - 4) continue;  // the block's own end marker
      const TBytes window(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
      EXPECT_NE(window, kBegin) << at;
      EXPECT_NE(window, kEnd) << at;
    }
    TDataFile file;
    file.OpenBytes(bytes);
    // Reading the ID first puts the file at the begin marker, where the skip starts. It must stop
    // right behind the end marker, so that the next integer is the version block's ID.
    EXPECT_EQ(file.ReadInt(), BT_SCENESETTINGS);
    EXPECT_EQ(file.SkipBlock(), 1);
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(blockEnd));
    EXPECT_EQ(file.ReadInt(), BT_VERSION);
  }
}

// The entry is 4 + 1 + 495 = 500 characters, one over the limit. A refusal must add no bytes; the
// version block written first makes the size compared something other than zero.
TEST(SceneSettingsBlock, RefusesAnEntryLongerThanTheReaderTakes) {
  TSceneSettings settings;
  settings.Extra = {{"Long", std::string(495, 'x')}};
  TZQSWriter w;
  w.Version(5030);
  const size_t before = w.Data().size();
  EXPECT_FALSE(w.SceneSettings(settings));
  EXPECT_EQ(w.Data().size(), before);
}

TEST_F(SceneSettingsTest, ALoadTakesTheBlockAndStartsFromTheDefaults) {
  // There is no Fresh between the loads. The second settings have defaults in all known fields, so
  // values left over from Sample would make the comparison fail.
  for (const TSceneSettings& written : {Sample(), [] {
         TSceneSettings extreme;
         extreme.Extra = EveryByte();
         return extreme;
       }()}) {
    TZQSWriter w;
    w.Version(5030);
    ASSERT_TRUE(w.SceneSettings(written));
    WriteObject(w, "4", OT_VISIBLEOBJECT);
    Load(w);
    EXPECT_TRUE(Boxes.Texts().empty());
    EXPECT_TRUE(App.Settings.Present);
    ExpectSame(App.Settings, written);
    // The text 4 becomes the ID 5 on loading, so finding it shows that reading went on behind the
    // settings block.
    EXPECT_NE(Object("5"), nullptr);
  }
  // The next load without a block has the defaults again.
  TZQSWriter plain;
  WriteObject(plain, "4", OT_VISIBLEOBJECT);
  Load(plain);
  EXPECT_FALSE(App.Settings.Present);
  ExpectSame(App.Settings, TSceneSettings());
}

TEST_F(SceneSettingsTest, ValuesOutOfRangeAreNamedInOneMessageAndGetTheirDefaults) {
  TZQSWriter w;
  // Built by hand, because the block needs text that a float field cannot give, such as
  // WalkSpeed=fast, and the same key more than once.
  w.BeginBlock(BT_SCENESETTINGS);
  const std::vector<std::string> entries = {
      "FieldOfView=180", "OctreeRange=0",   "FarPlane=-5",     "WalkSpeed=fast", "EyeHeight=-1",
      "MetresPerUnit=2", "VertexNormals=2", "Navigation=orbit", "EyeHeight=nan",   "OrbitCentre=1 2",
      "OrbitCentre=1  2 3", "OrbitCentre=inf 0 0",
  };
  w.String(std::to_string(entries.size()));
  for (const std::string& entry : entries) w.String(entry);
  w.EndBlock();
  w.StartCamera("9");
  Load(w);
  // Entries that cannot be read come first, in file order; then come the values out of range, in
  // the order of the known keys. EyeHeight=-1 is not named because the later EyeHeight=nan
  // replaced it before the ranges were checked.
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Scene settings out of range, defaults used: WalkSpeed=fast "
                                                    "VertexNormals=2 OrbitCentre=1 2 OrbitCentre=1  2 3 "
                                                    "OctreeRange=0 FarPlane=-5 FieldOfView=180 EyeHeight=nan "
                                                    "OrbitCentre=inf 0 0"});
  TSceneSettings expected;
  expected.MetresPerUnit = 2.0f;
  expected.Navigation = "orbit";
  ExpectSame(App.Settings, expected);
  // Refused values do not make the block count as absent, unlike a damaged payload.
  EXPECT_TRUE(App.Settings.Present);
  EXPECT_STREQ(App.CurrentCamera, "9");

  // The edges of the ranges are taken.
  Fresh();
  TZQSWriter edges;
  edges.BeginBlock(BT_SCENESETTINGS);
  edges.String("3");
  edges.String("FieldOfView=1");
  // Zero is the default as well, so only the empty message list shows that it was accepted.
  edges.String("EyeHeight=0");
  edges.String("FarPlane=1e-30");
  edges.EndBlock();
  Load(edges);
  EXPECT_TRUE(Boxes.Texts().empty());
  EXPECT_EQ(App.Settings.FieldOfView, 1.0f);
  EXPECT_EQ(App.Settings.FarPlane, 1e-30f);
}

TEST_F(SceneSettingsTest, ADamagedPayloadIsPassedAndTheLoadGoesOn) {
  const struct {
    const char* Name;
    // The strings are written as they stand, without escaping. The first is the entry count, which
    // must match the number of entries that follow.
    std::vector<std::string> Strings;
  } cases[] = {
      {"CountNoNumber", {"two", "FieldOfView=60"}},
      {"CountTooHigh", {"3", "FieldOfView=60"}},
      {"CountTooLow", {"0", "FieldOfView=60"}},
      {"NoEquals", {"1", "FieldOfView"}},
      {"BadEscape", {"1", "Sky=%G1"}},
      {"CutEscape", {"1", "Sky=%4"}},
      {"ByteOutsideText", {"1", "Sky=\x7F"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TZQSWriter w;
    w.BeginBlock(BT_SCENESETTINGS);
    for (const std::string& text : c.Strings) w.String(text);
    w.EndBlock();
    WriteObject(w, "4", OT_VISIBLEOBJECT);
    Load(w);
    // Position 4 is the begin marker, right after the four-byte ID, as the block opens the file.
    // One bad entry drops the whole block: the readable FieldOfView=60 is not kept either.
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"Scene settings block damaged at position 4, defaults used"});
    EXPECT_FALSE(App.Settings.Present);
    ExpectSame(App.Settings, TSceneSettings());
    EXPECT_NE(Object("5"), nullptr);
  }
}

TEST_F(SceneSettingsTest, ALaterBlockReplacesAnEarlierOne) {
  // Sample has an orbit centre and extras, which the second block does not mention. They must be
  // gone afterwards, so the blocks are not merged.
  TSceneSettings first = Sample();
  TSceneSettings second;
  second.FarPlane = 7.0f;
  TZQSWriter w;
  ASSERT_TRUE(w.SceneSettings(first));
  ASSERT_TRUE(w.SceneSettings(second));
  Load(w);
  ExpectSame(App.Settings, second);
}

}  // namespace

namespace {

TEST(SceneSettingsHead, AFileOpensWithSettingsOnlyWhenTheBlockFollowsTheVersion) {
  const TTempDir dir;
  const auto file = [&](const char* name, const TBytes& bytes) {
    const std::string path = (dir.Path / name).string();
    // The stream is a temporary that closes at the end of the statement, so the bytes are on file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  // The value 5000 is 0x1388, stored low byte first as 88 13 00 00.
  const TBytes version = Cat({{0x01, 0, 0, 0}, kBegin, {0x88, 0x13, 0, 0}, kEnd});  // 5000
  const TBytes settingsId = {0xC8, 0, 0, 0};
  TZQSWriter imported;
  imported.Version(5000);
  ASSERT_TRUE(imported.SceneSettings(Sample()));
  imported.StartCamera("9");
  TZQSWriter later;
  later.Version(5000);
  later.StartCamera("9");
  ASSERT_TRUE(later.SceneSettings(Sample()));
  // The head alone is enough: 16 bytes of version block, the settings ID and its begin marker, 24
  // bytes in all. With the last four missing the answer is already no.
  const struct {
    const char* Name;
    TBytes Bytes;
    bool Opens;
  } cases[] = {
      {"as the import writes it", imported.Data(), true},
      {"the head alone", Cat({version, settingsId, kBegin}), true},
      {"settings after the start camera", later.Data(), false},
      {"settings without a version first", Cat({settingsId, kBegin, version}), false},
      {"a version block without its end marker", Cat({{0x01, 0, 0, 0}, kBegin, {0x88, 0x13, 0, 0}, settingsId, kBegin}), false},
      {"cut before the settings' marker", Cat({version, settingsId}), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SceneOpensWithSettings(file(c.Name, c.Bytes).c_str()), c.Opens) << c.Name;
  // A missing file, a folder and a null path all give false.
  EXPECT_FALSE(SceneOpensWithSettings((dir.Path / "missing.zqs").c_str()));
  EXPECT_FALSE(SceneOpensWithSettings(dir.Path.c_str()));
  EXPECT_FALSE(SceneOpensWithSettings(nullptr));
}

}  // namespace
