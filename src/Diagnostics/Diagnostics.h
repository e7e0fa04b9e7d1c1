// Diagnostics: temporary strings, the join helper, trace entries, the log and
// its two remembered entries, the "ZQ Core Message" box and the numbered
// error report.
//
// Every helper that returns text returns a temporary string owned by the
// ring of 50 slots: callers never free it and copy it before 50 further
// temporary strings are made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

// Copies text into a fixed field, cut to what the field holds (N - 1
// characters and the zero byte); a null text gives the empty text. Safe when
// the text overlaps the field, as when a field is copied onto itself.
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  if (length > N - 1) length = N - 1;
  std::memmove(field, text, length);
  field[length] = '\0';
}

// The ring of temporary strings.
class TStrRing {
 public:
  static constexpr int kSlotCount = 50;
  TStrRing();
  ~TStrRing();
  TStrRing(const TStrRing&) = delete;
  TStrRing& operator=(const TStrRing&) = delete;

  // Replaces the current slot's string with a copy of text (a null text is
  // stored as the empty text). The slot keeps its heap block and grows it
  // only for a longer text, so a steady stream of texts allocates nothing.
  // The current slot does not move.
  void Put(const char* text);
  // The same for the length characters at text (no zero needed after them).
  void Put(const char* text, std::size_t length);
  // The current slot's block, grown to hold length characters and a zero;
  // its text is left to the caller to write. Null when out of memory.
  char* Claim(std::size_t length) {
    // Most texts fit the block their slot already holds.
    if (Written[Current] && length < SlotBytes[Current]) return Slots[Current];
    return ClaimNew(length);
  }
  // Whether text lies in the current slot's block (which Claim may free).
  bool InCurrentSlot(const char* text) const {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto block = reinterpret_cast<std::uintptr_t>(Slots[Current]);
    return Written[Current] && Slots[Current] != nullptr && address >= block && address < block + SlotBytes[Current];
  }
  // The current slot's string (null for a slot not written since the start
  // or the last Reset); the current slot then advances (49 -> 0).
  const char* Next() {
    const char* text = Written[Current] ? Slots[Current] : nullptr;
    Current = Current + 1 < kSlotCount ? Current + 1 : 0;
    return text;
  }
  // Empties every slot and returns to slot 0, as at start (tests, fuzzing).
  // Blocks of the usual sizes are kept for the texts to come, poisoned under
  // AddressSanitizer until their slot is written again, so that a text held
  // across a reset is still reported as freed memory.
  void Reset();
  // The current slot's number (0 to 49): code that stands in for a run of
  // temporary strings it does not make turns the ring by as many slots.
  int Position() const { return Current; }

 private:
  // Claim for a slot not written since the last Reset or too small.
  char* ClaimNew(std::size_t length);

  int Current = 0;
  char** Slots = nullptr;
  unsigned SlotBytes[kSlotCount] = {};  // size of each slot's block
  bool Written[kSlotCount] = {};        // the slot holds a text since the last Reset
};

extern TStrRing StrRing;

// Joins text pieces. The list ends with the first piece (the first argument
// included) whose last character is "|"; that "|" is dropped. Null pieces
// after the first are skipped. The result is cut at 1023 characters and is a
// temporary string. Every call must pass a piece that ends in "|".
const char* JoinStr(const char* first, ...);
// JoinStr over pieces whose lengths are known: the same text in the same
// ring slot, for callers that join many entries a frame.
const char* JoinPieces(std::initializer_list<std::string_view> pieces);
// "%d" of value, a temporary string.
const char* IntToStr(int value);
// "%d" of value written into buffer, without the ring.
using TDecimalBuffer = std::array<char, 12>;
std::string_view DecimalText(int value, TDecimalBuffer& buffer);
// Name and extension of path, without drive and directories ("\" and "/"
// both separate). The result lives in one static buffer that the next call
// overwrites.
const char* FileTitle(const char* path);
// The same name and extension as a view into path, without the copy (at
// most 511 characters, as FileTitle's copy holds); constexpr, so that trace
// sources join their heads with it when they are made.
constexpr std::string_view FileTitleView(const char* path) {
  constexpr std::size_t kTitleLength = 511;
  if (path == nullptr) path = "";
  // After the last separator: "/", "\\", or the colon of a drive letter.
  std::size_t length = 0;
  while (path[length] != '\0') ++length;
  std::size_t start = path[0] != '\0' && path[1] == ':' ? 2 : 0;
  for (std::size_t i = 0; i < length; ++i)
    if ((path[i] == '/' || path[i] == '\\') && i + 1 > start) start = i + 1;
  const std::size_t titleLength = length - start < kTitleLength ? length - start : kTitleLength;
  return {path + start, titleLength};
}

// Where the log's entries go. Write receives each entry while IsOpen says
// that entries reach something; Reset closes what the sink writes to and
// detaches what a test attached. The program installs its log file's sink
// before anything runs (LogFile, in the data file's room); without a sink
// an entry reaches nothing.
struct TLogSink {
  void (*Write)(const char* entry);
  bool (*IsOpen)();
  void (*Reset)();
};
// Makes sink (null: none) the log's sink from now on; the sink must live
// as long as it is installed.
void SetLogSink(const TLogSink* sink);

// Hands entry to the log sink (closed unless OpenLogFile opened it), moves
// LastLogEntry into PrevLogEntry and keeps at most 255 characters of entry
// in LastLogEntry. Always 1.
int LogWrite(const char* entry);
// True while entries reach a log file or an attached memory file; without
// a sink an entry leaves nothing behind but LastLogEntry and PrevLogEntry.
bool LogHasSink();
// Accepts an entry and drops it (per-frame code). Always 1.
int LogSkip(const char* entry);
extern char LastLogEntry[256];
extern char PrevLogEntry[256];
// Empties both remembered entries and ErrorPlace and resets the log sink:
// a log file is closed, a memory file detached (tests).
void ResetLog();

// A modal box with the caption "ZQ Core Message" and one OK button.
void CoreMessageBox(const char* text);

// The numbered error texts; never null. Unknown codes give the text of 1.
const char* ErrorText(int code);
// Logs "\nLightError: " + the last log entry, an empty line, ErrorPlace, ":",
// ErrorText(code) and, when text is not null, ": " and text; the report is
// cut to 255 characters before the head is added. Code 0 logs nothing.
// Always 0.
int ReportError(int code, const char* text);
extern char ErrorPlace[256];

// ---- Trace entries -------------------------------------------------------

// A source file that writes trace entries: its build stamp and its path as
// the entries name it ("Core\\Events.cpp" gives the title "Events.cpp").
// The head that all its entries share ("\n" stamp " " title " Line: ") is
// joined once, when the source is made.
struct TTraceSource {
  static constexpr std::size_t kHeadCapacity = 128;

  constexpr TTraceSource(std::string_view stamp, const char* path) : Stamp(stamp), Path(path) {
    const std::string_view pieces[] = {"\n", stamp, " ", FileTitleView(path), " Line: "};
    std::size_t used = 0;
    for (const std::string_view piece : pieces) {
      // A piece that ends in "|" ends a join early, and a long head would be
      // cut: such a source joins its entries piece by piece.
      if (used + piece.size() > kHeadCapacity || (!piece.empty() && piece.back() == '|')) return;
      for (const char c : piece) Head[used++] = c;
    }
    HeadLength = used;
  }

  std::string_view Stamp;
  const char* Path;
  char Head[kHeadCapacity] = {};
  std::size_t HeadLength = 0;  // 0: no head joined, the entries are joined piece by piece
};

enum class TTraceKind { Entering, Exiting, Note };

// "\n" stamp " " title " Line: " line, then " - Entering: ", " - Exiting: "
// or " - Pozn: ", then text; a temporary string.
const char* TraceEntry(const TTraceSource& source, int line, TTraceKind kind, const char* text);
// Sets ErrorPlace to stamp " " title " Line: " line.
void SetErrorPlace(const TTraceSource& source, int line);

inline int TraceWrite(const TTraceSource& source, int line, TTraceKind kind, const char* text) {
  return LogWrite(TraceEntry(source, line, kind, text));
}
inline int TraceSkip(const TTraceSource& source, int line, TTraceKind kind, const char* text) {
  return LogSkip(TraceEntry(source, line, kind, text));
}
