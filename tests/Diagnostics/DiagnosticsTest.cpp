#include "Diagnostics/Diagnostics.h"

#include "TestSupport.h"

#include <sanitizer/asan_interface.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

class DiagnosticsTest : public GlobalStateTest {};

TEST_F(DiagnosticsTest, JoinStrEndRules) {
  EXPECT_STREQ(JoinStr("No text specified!|"), "No text specified!");
  EXPECT_STREQ(JoinStr("Scene:", "EEXECUTE_ANIMEND", " received|"), "Scene:EEXECUTE_ANIMEND received");
  EXPECT_STREQ(JoinStr("a", nullptr, "b", "|"), "ab");
  EXPECT_STREQ(JoinStr("first|", "ignored", "|"), "first");
  EXPECT_STREQ(JoinStr("a", "", "b|"), "ab");  // an empty piece does not end the list
  EXPECT_STREQ(JoinStr("|"), "");
}

TEST_F(DiagnosticsTest, JoinStrCutsAt1023Characters) {
  const std::string longPiece(2000, 'x');
  const char* joined = JoinStr(longPiece.c_str(), "|");
  // 1023 characters fit; the last one is dropped as if it were the "|".
  EXPECT_EQ(std::strlen(joined), 1022u);
}

// JoinPieces writes straight into the ring slot; it must give JoinStr's
// text in JoinStr's slot, also when a piece lives in the slot it replaces.
TEST_F(DiagnosticsTest, JoinPiecesGivesWhatJoinStrGives) {
  const std::string longPiece(2000, 'y');
  struct TCase {
    std::string_view First, Second, Third;
  };
  const TCase cases[] = {
      {"Scene:", "EEXECUTE_ANIMEND", " received|"},
      {"first|", "ignored", "|"},
      {"a", "", "b|"},
      {"|", "x", "|"},
      {longPiece, "tail", "|"},
  };
  for (const TCase& c : cases) {
    const std::string first(c.First), second(c.Second), third(c.Third);
    const std::string joined = JoinStr(first.c_str(), second.c_str(), third.c_str());
    const char* pieces = JoinPieces({c.First, c.Second, c.Third});
    EXPECT_EQ(pieces, std::string(joined)) << c.Second;
  }
  // Fill the ring so that the next slot holds a known text, then join that
  // very text: the piece must survive its own slot being rewritten.
  const char* oldest = JoinStr("oldest text of the ring|");
  for (int i = 0; i < TStrRing::kSlotCount - 1; ++i) IntToStr(i);
  const char* rejoined = JoinPieces({"<", oldest, ">|"});
  EXPECT_EQ(rejoined, oldest) << "the join takes the oldest string's slot";
  EXPECT_STREQ(rejoined, "<oldest text of the ring>");
}

TEST_F(DiagnosticsTest, RingKeepsEachStringForFiftyMore) {
  const char* first = IntToStr(7);
  const char* later[TStrRing::kSlotCount];
  for (int i = 0; i < TStrRing::kSlotCount - 1; ++i) later[i] = IntToStr(100 + i);
  EXPECT_STREQ(first, "7") << "the 49th later string must not replace it";
  later[TStrRing::kSlotCount - 1] = IntToStr(999);  // takes the first string's slot
  for (int i = 0; i < TStrRing::kSlotCount - 1; ++i) EXPECT_STREQ(later[i], std::to_string(100 + i).c_str());
  EXPECT_STREQ(later[TStrRing::kSlotCount - 1], "999");
}

TEST_F(DiagnosticsTest, RingResetEmptiesEverySlotAndPoisonsTheTextsItHeld) {
  const char* held = IntToStr(4711);
  const std::string longText(3000, 'x');
  StrRing.Put(longText.c_str());
  StrRing.Next();
  StrRing.Reset();
  // Every slot reads as empty until it is written again, as at start.
  for (int i = 0; i < TStrRing::kSlotCount; ++i) EXPECT_EQ(StrRing.Next(), nullptr) << "slot " << i;
#if NADRO_TEST_ASAN
  // A text held across the reset is memory that the sanitizer reports.
  EXPECT_TRUE(__asan_address_is_poisoned(held));
#endif
  // A second reset with nothing written between leaves them so.
  StrRing.Reset();
  for (int i = 0; i < TStrRing::kSlotCount; ++i) EXPECT_EQ(StrRing.Next(), nullptr) << "slot " << i;
#if NADRO_TEST_ASAN
  EXPECT_TRUE(__asan_address_is_poisoned(held));
#endif
  // Written again, the slots give their new texts, a long one included.
  EXPECT_STREQ(IntToStr(12), "12");
  StrRing.Put(longText.c_str());
  EXPECT_EQ(StrRing.Next(), longText);
  EXPECT_STREQ(JoinStr("a", "b|"), "ab");
  for (int i = 3; i < TStrRing::kSlotCount; ++i) EXPECT_EQ(StrRing.Next(), nullptr) << "slot " << i;
  (void)held;
}

TEST_F(DiagnosticsTest, IntToStrAndFileTitle) {
  EXPECT_STREQ(IntToStr(-5), "-5");
  EXPECT_STREQ(IntToStr(0), "0");
  EXPECT_STREQ(FileTitle("Core\\Events.cpp"), "Events.cpp");
  EXPECT_STREQ(FileTitle("C:\\src\\Core/ZQFiles.cpp"), "ZQFiles.cpp");
  EXPECT_STREQ(FileTitle("Keyboard.cpp"), "Keyboard.cpp");
}

TEST_F(DiagnosticsTest, LogKeepsLastTwoEntriesCutAt255) {
  LogWrite("first");
  LogWrite("second %s");
  EXPECT_STREQ(LastLogEntry, "second %s");
  EXPECT_STREQ(PrevLogEntry, "first");
  const std::string longEntry(400, 'e');
  LogWrite(longEntry.c_str());
  EXPECT_EQ(std::strlen(LastLogEntry), 255u);
  LogSkip("dropped");
  EXPECT_EQ(std::strlen(LastLogEntry), 255u);
}

TEST_F(DiagnosticsTest, TraceEntryFormat) {
  const TTraceSource events{"Tue Nov 11 10:58:48 2003", "Core\\Events.cpp"};
  EXPECT_STREQ(TraceEntry(events, 42, TTraceKind::Entering, "SendZQEvent(...)"),
               "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 42 - Entering: SendZQEvent(...)");
  EXPECT_STREQ(TraceEntry(events, 7, TTraceKind::Exiting, "X"),
               "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 7 - Exiting: X");
  EXPECT_STREQ(TraceEntry(events, 9, TTraceKind::Note, "Undefined object!"),
               "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 9 - Pozn: Undefined object!");
}

// Entries of a source with a joined head go straight into their slot; they
// must be the join of their pieces, whatever the text holds or where it lives.
TEST_F(DiagnosticsTest, TraceEntryIsTheJoinOfItsPieces) {
  const std::string longPath = "Core/" + std::string(200, 'p') + ".cpp";
  const TTraceSource events{"Tue Nov 11 10:58:48 2003", "Core\\Events.cpp"};
  const TTraceSource drive{"Mon Oct 27 19:58:50 2003", "C:\\src\\Core/ZQFiles.cpp"};
  const TTraceSource closedStamp{"stamp|", "a/b.cpp"};
  const TTraceSource longTitle{"Mon Oct 27 19:58:50 2003", longPath.c_str()};
  // "\n" stamp " Events.cpp Line: 42 - Pozn: " is 54 characters: a text of
  // 968 makes exactly 1023 with the closing "|".
  const std::string fits(968, 't'), cut(969, 't'), past(1500, 't');
  struct TCase {
    const TTraceSource* Source;
    TTraceKind Kind;
    std::string Text;
  };
  const TCase cases[] = {
      {&events, TTraceKind::Note, "Loading scene object"},
      {&events, TTraceKind::Entering, ""},
      {&events, TTraceKind::Exiting, "ends in a bar|"},
      {&events, TTraceKind::Note, "|"},
      {&events, TTraceKind::Note, "bar| inside"},
      {&events, TTraceKind::Note, fits},
      {&events, TTraceKind::Note, cut},
      {&events, TTraceKind::Note, past},
      {&events, TTraceKind::Note, past + "|"},
      {&drive, TTraceKind::Note, "drive"},
      {&closedStamp, TTraceKind::Note, "after a closed stamp"},
      {&longTitle, TTraceKind::Entering, "long title"},
  };
  for (const TCase& c : cases) {
    const std::string stamp(c.Source->Stamp);
    const std::string kind = c.Kind == TTraceKind::Entering  ? " - Entering: "
                             : c.Kind == TTraceKind::Exiting ? " - Exiting: "
                                                             : " - Pozn: ";
    const std::string expected = JoinStr("\n", stamp.c_str(), " ", FileTitle(c.Source->Path), " Line: ", "42",
                                         kind.c_str(), c.Text.c_str(), "|");
    EXPECT_EQ(TraceEntry(*c.Source, 42, c.Kind, c.Text.c_str()), expected) << c.Text.substr(0, 40);
  }
  EXPECT_STREQ(TraceEntry(events, 5, TTraceKind::Note, nullptr), "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 5 - Pozn: ");

  // A text in the slot that the entry takes survives, and so does one in
  // the slot passed over for the line number (its digits are not written
  // into the ring).
  const char* inEntrySlot = JoinStr("held text|");
  for (int i = 0; i < TStrRing::kSlotCount - 2; ++i) IntToStr(i);
  EXPECT_STREQ(TraceEntry(events, 7, TTraceKind::Note, inEntrySlot),
               "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 7 - Pozn: held text");
  const char* inLineSlot = JoinStr("held text|");
  for (int i = 0; i < TStrRing::kSlotCount - 1; ++i) IntToStr(i);
  EXPECT_STREQ(TraceEntry(events, 7, TTraceKind::Note, inLineSlot),
               "\nTue Nov 11 10:58:48 2003 Events.cpp Line: 7 - Pozn: held text");
  // The ring turns by two slots an entry, as when the line number took one.
  const char* before = JoinStr("before|");
  TraceEntry(events, 8, TTraceKind::Note, "two slots");
  for (int i = 0; i < TStrRing::kSlotCount - 3; ++i) IntToStr(i);
  EXPECT_STREQ(before, "before");
  IntToStr(-1);
  EXPECT_STREQ(before, "-1");
}

TEST_F(DiagnosticsTest, ErrorTexts) {
  EXPECT_STREQ(ErrorText(0), "\nVse se zda vyt v poradku...");
  EXPECT_STREQ(ErrorText(12), "\nChyby souboru, ujistete se, ze neni poskozen!");
  EXPECT_STREQ(ErrorText(16), "\nFunkce jeste neni implementovana!");
  for (int code : {1, 17, -1, 1000}) EXPECT_STREQ(ErrorText(code), "\nNeidentifikovatelna zakerna chyba.");
}

TEST_F(DiagnosticsTest, ReportErrorFormat) {
  EXPECT_EQ(ReportError(0, "nothing"), 0);
  EXPECT_STREQ(LastLogEntry, "");

  LogWrite("\nprevious");
  SetErrorPlace({"Mon Oct 27 19:58:50 2003", "Keyboard.cpp"}, 88);
  EXPECT_STREQ(ErrorPlace, "Mon Oct 27 19:58:50 2003 Keyboard.cpp Line: 88");
  EXPECT_EQ(ReportError(1, "Reading keyboard failed"), 0);
  EXPECT_STREQ(LastLogEntry,
               "\nLightError: \nprevious\n\nMon Oct 27 19:58:50 2003 Keyboard.cpp Line: 88:"
               "\nNeidentifikovatelna zakerna chyba.: Reading keyboard failed");

  ResetLog();
  ReportError(4, nullptr);
  EXPECT_STREQ(LastLogEntry, "\nLightError: \n\n:\nObjekt neexistuje");
}

TEST_F(DiagnosticsTest, ReportIsCutTo255BeforeTheHead) {
  const std::string longText(600, 'k');
  ReportError(2, longText.c_str());
  // The head adds 13 characters to the 255 of the report; LastLogEntry keeps 255.
  const std::string head = "\nLightError: ";
  EXPECT_EQ(std::string(LastLogEntry).substr(0, head.size()), head);
  EXPECT_EQ(std::strlen(LastLogEntry), 255u);
}

TEST_F(DiagnosticsTest, CoreMessageBoxCaption) {
  CoreMessageBox("hello");
  ASSERT_EQ(Boxes.Boxes().size(), 1u);
  EXPECT_EQ(Boxes.Boxes()[0].Caption, "ZQ Core Message");
  EXPECT_EQ(Boxes.Boxes()[0].Text, "hello");
  EXPECT_EQ(Boxes.Boxes()[0].Buttons, Platform::TBoxButtons::Ok);
  // A plain box: the text and OK, no icon beside it.
  EXPECT_EQ(Boxes.Boxes()[0].Icon, Platform::TBoxIcon::None);
}

}  // namespace
