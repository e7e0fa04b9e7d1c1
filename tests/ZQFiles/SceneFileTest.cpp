// The scene file container: the top-level loop, the version check, skipped
// blocks, damaged markers and the messages a user sees.
#include "SceneFixture.h"

#include <cstring>

namespace {

using SceneFileTest = SceneLoadTest;

// The start of a trace entry, up to the source line number. That number comes right after this
// text and is left out, so the tests do not depend on it.
const std::string kTrace = "\nTue Dec  9 17:51:18 2003 ZQFiles.cpp Line: ";

// Matches both ends of an entry and ignores what stands between them, the line number. With the
// kind " - Pozn: " and a path, the entry has to begin with kTrace and end in " - Pozn: " plus that
// path.
bool IsTrace(const std::string& entry, const char* kind, const std::string& text) {
  if (entry.compare(0, kTrace.size(), kTrace) != 0) return false;
  const std::string tail = std::string(kind) + text;
  // The sizes are compared first: for an entry shorter than the tail the unsigned subtraction
  // would wrap and compare would throw.
  return entry.size() >= tail.size() && entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SceneFileTest, AnEmptyFileLoadsNothingAndSaysSo) {
  Load(TBytes{});
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_EQ(App.Objects.Count, 0);
  EXPECT_STREQ(App.SceneFile, Path.c_str());
  EXPECT_EQ(std::string(SceneLoader.Directory), Dir.Dir());
  EXPECT_EQ(SceneLoader.Handle, -1);
  const auto entries = Log.Entries();
  // An ASSERT, since size() - 2 below would wrap with fewer than two entries.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_TRUE(IsTrace(entries[entries.size() - 2], " - Pozn: ", Path));
  EXPECT_TRUE(IsTrace(entries.back(), " - Exiting: ", "Loading ZQS File - Succes"));
  EXPECT_TRUE(IsTrace(entries.front(), " - Entering: ", "Reseting scene"));
}

TEST_F(SceneFileTest, AMissingFileIsReported) {
  const std::string path = Dir.Dir() + "none.zqs";
  SceneLoader.LoadSceneFile(path.c_str());
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"File not found! " + path});
  EXPECT_EQ(Boxes.Boxes()[0].Caption, "ZQ Core Message");
  EXPECT_STREQ(App.SceneFile, path.c_str());
  EXPECT_EQ(App.Objects.Count, 0);
  // A folder is no scene file either.
  Boxes.Clear();
  SceneLoader.LoadSceneFile(Dir.Dir().c_str());
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{"File not found! " + Dir.Dir()});
}

TEST_F(SceneFileTest, DirectoryIsThePathUpToItsLastSeparator) {
  const struct {
    const char* Path;
    const char* Directory;
  } cases[] = {
      {"nadro/nadro22h.zqs", "nadro/"},
      {"scene.zqs", ""},
      {"C:\\scenes\\a.zqs", "\\scenes\\"},
      {"a/b\\c.zqs", "a/b\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    SceneLoader.LoadSceneFile(c.Path);
    EXPECT_STREQ(SceneLoader.Directory, c.Directory);
    EXPECT_STREQ(App.SceneFile, c.Path);
  }
}

// 3144 to 5030 load quietly. A lower version ends the load before the object and the camera behind
// it are read; a higher one brings a warning and the load goes on. A file with no version block is
// accepted as it is.
TEST_F(SceneFileTest, VersionBounds) {
  const std::string newer = "Soubor byl vytvoren vyssi verzi Zoquenu, pri jeho nahravani mohou nastat potize";
  const struct {
    int Version;  // 0: no version block
    std::vector<std::string> Boxes;
    bool RestLoaded;
  } cases[] = {
      {3144, {}, true},
      {5030, {}, true},
      {3143, {"Soubor byl vytvoren starou verzi Zoquenu (3143), ."}, false},
      {-7, {"Soubor byl vytvoren starou verzi Zoquenu (-7), ."}, false},
      {5031, {newer}, true},
      {0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    Fresh();
    TZQSWriter w;
    if (c.Version != 0) w.Version(c.Version);
    WriteObject(w, "10", OT_VISIBLEOBJECT);
    // The two 11s come about differently: the object's text 10 gains 1 on loading, while the
    // camera text is taken as written.
    w.StartCamera("11");
    Load(w);
    EXPECT_EQ(Boxes.Texts(), c.Boxes);
    EXPECT_EQ(Object("11") != nullptr, c.RestLoaded);
    EXPECT_EQ(std::string(App.CurrentCamera), c.RestLoaded ? "11" : "");
    EXPECT_EQ(SceneLoader.Handle, -1);
  }
}

TEST_F(SceneFileTest, UnknownBlocksArePassedWhole) {
  TZQSWriter w;
  w.Version(4000);
  // The skip has to pair nested markers. If it stopped at the end marker of block 1, block 125 and
  // a stray end marker would be read at the top level.
  w.BeginBlock(7);  // an unknown block holding two complete blocks
  w.Int(99);
  w.IntBlock(1, 5);
  w.StringBlock(125, "not a camera");
  w.EndBlock();
  w.IntBlock(2, 1);  // unused top-level blocks
  w.IntBlock(45, 1);
  w.StartCamera("first");
  w.StartCamera("second");
  WriteObject(w, "1", OT_CAMERA);
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_STREQ(App.CurrentCamera, "second");  // the later one wins
  EXPECT_NE(Object("2"), nullptr);
}

// A long stretch of unknown IDs, each followed by a word that opens no block
// (here often a top-level ID itself), is passed pair by pair up to whatever
// comes after it, from disk across the read buffer's edges and from memory.
TEST_F(SceneFileTest, RunsOfUnknownWordsArePassedUpToWhatFollows) {
  struct TCase {
    const char* name;
    void (*after)(TZQSWriter&);
    std::vector<std::string> boxes;
    const char* camera;
    const char* object;
  };
  const TCase cases[] = {
      {"a start camera", [](TZQSWriter& w) { w.StartCamera("after"); }, {}, "after", nullptr},
      {"an object", [](TZQSWriter& w) { WriteObject(w, "7", OT_CAMERA); }, {}, "", "8"},
      {"an unknown block",
       [](TZQSWriter& w) {
         w.BeginBlock(7);
         w.StringBlock(125, "inside");
         w.EndBlock();
         w.StartCamera("after");
       },
       {},
       "after",
       nullptr},
      {"a closing marker",
       [](TZQSWriter& w) {
         w.Int(7);
         // An end marker where the skip looks for a begin marker makes it fail. The ID 7 stands at
         // 98320, so this word is at 98324, the position in the box.
         w.Int(kBlockEnd);
         for (const uint8_t last : {2, 4, 6}) w.Raw(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, last}.data(), 8);
         w.StartCamera("after");
       },
       {"Chyba pri Skipu", "Pozice: 98324", "2", "4", "6"},
       "after",
       nullptr},
      {"a top-level ID without its marker",
       [](TZQSWriter& w) {
         // The 5 stands in the marker's place. The check reads the three words behind it and shows
         // them in reverse; the position is the one just behind the 5, 98320 + 8 = 98328. The load
         // ends there, so the camera that follows is not reached.
         w.Int(BT_STARTCAMERA);
         for (const int32_t word : {5, 1, 2, 3}) w.Int(word);
         w.StartCamera("after");
       },
       {"\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 5\n3\n2\n1\nPozice: 98328"},
       "",
       nullptr},
      {"the end, in the middle of a pair", [](TZQSWriter& w) { w.Raw("\x07\0\0\0\x09", 5); }, {}, "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TZQSWriter w;
    w.Version(4000);  // 16 bytes
    // 12288 pairs of 8 bytes make 98304 bytes. With the version block before them, whatever
    // c.after writes starts at 98320, the base of the positions expected above.
    for (int32_t i = 0; i < 12288; ++i) {  // 96 KiB of pairs
      w.Int(1000 + i);
      w.Int(i % 130);
    }
    c.after(w);
    for (const bool fromMemory : {false, true}) {
      SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
      Fresh();
      const int objectsBefore = App.Objects.Count;
      if (fromMemory) {
        LoadBytes(w.Data());
      } else {
        Load(w);
      }
      EXPECT_EQ(Boxes.Texts(), c.boxes);
      EXPECT_STREQ(App.CurrentCamera, c.camera);
      EXPECT_EQ(App.Objects.Count - objectsBefore, c.object != nullptr ? 1 : 0);
      if (c.object != nullptr) {
        EXPECT_NE(Object(c.object), nullptr);
      }
    }
  }
}

TEST_F(SceneFileTest, AFailingSkipShowsThePositionAndThreeDumpWords) {
  TZQSWriter w;
  w.StartCamera("cam");  // 4 + 4 + 4 + 4 = 16 bytes
  w.Int(7);              // an unknown ID at 16, its end marker first
  w.Int(kBlockEnd);
  // A dump step takes eight bytes and shows the last four as a signed big-endian number: 0A 0B 0C
  // 0D gives 168496141 and FF FF FF FE gives -2. The four 9s are read but not shown.
  w.Raw(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 5}.data(), 8);
  w.Raw(std::vector<uint8_t>{9, 9, 9, 9, 0x0A, 0x0B, 0x0C, 0x0D}.data(), 8);
  w.Raw(std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}.data(), 8);
  w.StartCamera("later");  // read after the three words
  Load(w);
  EXPECT_EQ(Boxes.Texts(),
            (std::vector<std::string>{"Chyba pri Skipu", "Pozice: 20", "5", "168496141", "-2"}));
  EXPECT_STREQ(App.CurrentCamera, "later");
}

TEST_F(SceneFileTest, ADamagedMarkerEndsTheLoad) {
  TZQSWriter w;
  w.StartCamera("first");
  w.Int(BT_STARTCAMERA);  // at 18
  w.Int(5);               // the begin marker's place, behind it 26
  w.Int(1);
  w.Int(2);
  w.Int(3);
  w.Int(kBlockEnd);
  // Stays unread, because a bad marker at the top level stops the whole load. Inside an object
  // block it would end that object and leave the rest of the file to be read.
  WriteObject(w, "40", OT_VISIBLEOBJECT);
  Load(w);
  EXPECT_EQ(Boxes.Texts(),
            std::vector<std::string>{
                "\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: 5\n3\n2\n1\nPozice: 26"});
  EXPECT_STREQ(App.CurrentCamera, "first");
  EXPECT_EQ(App.Objects.Count, 0);
  EXPECT_EQ(SceneLoader.Handle, -1);
}

// The marker check of a known block takes either value in either place. Skipping an unknown ID is
// stricter: there an end marker in first place is an error.
TEST_F(SceneFileTest, EitherMarkerIsAcceptedInEitherPlace) {
  TZQSWriter w;
  w.Int(BT_STARTCAMERA);
  w.Int(kBlockEnd);
  w.String("swapped");
  w.Int(kBlockBegin);
  w.Int(BT_VERSION);
  w.Int(kBlockEnd);
  w.Int(4000);
  w.Int(kBlockEnd);
  Load(w);
  EXPECT_TRUE(Boxes.Boxes().empty());
  EXPECT_STREQ(App.CurrentCamera, "swapped");
}

TEST_F(SceneFileTest, AStartCameraTextDoesNotOverrunItsField) {
  TZQSWriter w;
  w.StartCamera(std::string(300, 'c'));
  Load(w);
  // The length follows the field's size, leaving one byte for the terminator. The 300 characters
  // written must stay more than the field can hold for this to test the cut.
  EXPECT_EQ(std::string(App.CurrentCamera), std::string(sizeof App.CurrentCamera - 1, 'c'));
}

TEST_F(SceneFileTest, ResetSceneEmptiesTheStoresButKeepsTheirIndexes) {
  TZQSWriter w;
  WriteObject(w, "1", OT_VISIBLEOBJECT);
  // A block without a type adds its material but no object, so the object count below is 1, not 2.
  w.BeginObject();
  w.Material(TZQSMaterial{"mat", "", {}});
  w.EndObject();
  Load(w);
  ASSERT_EQ(App.Objects.Count, 1);
  ASSERT_EQ(App.Materials.Count, 1);
  EXPECT_EQ(SceneLoader.ResetScene(), 0);
  EXPECT_EQ(App.Objects.Count, 0);
  EXPECT_EQ(App.Materials.Count, 0);
  EXPECT_EQ(App.Objects.BucketCount, 64);
  EXPECT_EQ(App.Materials.BucketCount, 32);
  EXPECT_EQ(App.Textures.BucketCount, 32);
  // A second load starts from the empty scene.
  Load(w);
  // An object left over from the first load would make this 2.
  EXPECT_EQ(App.Objects.Count, 1);
  EXPECT_TRUE(Boxes.Boxes().empty());
}

}  // namespace
