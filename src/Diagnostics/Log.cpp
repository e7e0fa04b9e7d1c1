#include "Diagnostics/Diagnostics.h"

#include "Platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

char LastLogEntry[256];
char PrevLogEntry[256];
char ErrorPlace[256];

namespace {

// Characters in LastLogEntry before its terminator: only this file writes
// the two entries, so moving the last into the previous copies that many
// bytes instead of the whole array (the interceptors of the sanitizer build
// check every byte a copy touches, and the object reader logs every block
// it skips).
std::size_t LastLogLength = 0;

const char* const kErrorTexts[] = {
    "\nVse se zda vyt v poradku...",
    "\nNeidentifikovatelna zakerna chyba.",
    "\nMalo pameti pro MOOMS2",
    "\nPro MOOMS2 byl pouzit nepoctivy objekt",
    "\nObjekt neexistuje",
    "\nSpatne ID objektu",
    "\nID odkazuje na nulovy objekt",
    "\nMOOMS2 nema zadne objekty",
    "\nChyba pri vytvareni LOG souboru",
    "\nChybne pretypovani objektu",
    "\nTextura nenalezena",
    "\nNezname struktury v souboru!",
    "\nChyby souboru, ujistete se, ze neni poskozen!",
    "\nNejdriv musite vybrat objekt!",
    "\nGroupa neobsahuje zadny objekt!",
    "\nNulova velikost souboru/objektu!",
    "\nFunkce jeste neni implementovana!",
};

// JoinPieces cuts its text at this many characters, the closing "|" included.
constexpr std::size_t kJoinLimit = 1023;

std::string_view KindText(TTraceKind kind) {
  switch (kind) {
    case TTraceKind::Entering: return " - Entering: ";
    case TTraceKind::Exiting: return " - Exiting: ";
    case TTraceKind::Note: break;
  }
  return " - Pozn: ";
}

const TLogSink* LogSink = nullptr;

}  // namespace

void SetLogSink(const TLogSink* sink) { LogSink = sink; }

int LogWrite(const char* entry) {
  // Unless --log opened the sink (or a memory file is attached), the entry
  // reaches no file; the two remembered entries are all that survives of it.
  if (LogHasSink()) LogSink->Write(entry);
  std::memcpy(PrevLogEntry, LastLogEntry, LastLogLength);
  PrevLogEntry[LastLogLength] = '\0';
  if (entry == nullptr) entry = "";
  LastLogLength = std::min(std::strlen(entry), sizeof LastLogEntry - 1);
  std::memmove(LastLogEntry, entry, LastLogLength);
  LastLogEntry[LastLogLength] = '\0';
  return 1;
}

bool LogHasSink() { return LogSink != nullptr && LogSink->IsOpen(); }

int LogSkip(const char*) { return 1; }

void ResetLog() {
  if (LogSink != nullptr) LogSink->Reset();
  LastLogEntry[0] = '\0';
  LastLogLength = 0;
  PrevLogEntry[0] = '\0';
  ErrorPlace[0] = '\0';
}

void CoreMessageBox(const char* text) {
  Platform::ShowMessageBox("ZQ Core Message", text, Platform::TBoxButtons::Ok, Platform::TBoxIcon::None);
}

const char* ErrorText(int code) {
  constexpr int kCount = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
  if (code < 0 || code >= kCount) return kErrorTexts[1];
  return kErrorTexts[code];
}

int ReportError(int code, const char* text) {
  if (code == 0) return 0;
  const char* report = text != nullptr
                           ? JoinStr(LastLogEntry, "\n\n", ErrorPlace, ":", ErrorText(code), ": ", text, "|")
                           : JoinStr(LastLogEntry, "\n\n", ErrorPlace, ":", ErrorText(code), "|");
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", report);
  LogWrite(JoinStr("\nLightError: ", buffer, "|"));
  return 0;
}

const char* TraceEntry(const TTraceSource& source, int line, TTraceKind kind, const char* text) {
  // The line number's text is needed only here: it is made on the stack,
  // and the ring slot it has always taken is passed over, not written (the
  // ring turns as it always has; text is measured after that, as the join
  // of the pieces measures it).
  TDecimalBuffer lineBuffer;
  const std::string_view lineText = DecimalText(line, lineBuffer);
  StrRing.Next();
  const std::string_view kindText = KindText(kind);
  if (text == nullptr) text = "";
  if (source.HeadLength == 0 || StrRing.InCurrentSlot(text)) {
    return JoinPieces({"\n", source.Stamp, " ", FileTitleView(source.Path), " Line: ", lineText, kindText, text, "|"});
  }
  // Per-frame code builds thousands of these: the shared head, the line,
  // the kind and the text go straight into the slot. The join's rules, for
  // pieces of which only the text can end in "|": the text and a closing
  // "|", cut to 1023 characters, less the last one.
  const std::size_t lineLength = lineText.size();
  const std::size_t textLength = std::strlen(text);
  const bool closed = textLength > 0 && text[textLength - 1] == '|';
  const std::size_t joined = source.HeadLength + lineLength + kindText.size() + textLength + (closed ? 0 : 1);
  const std::size_t length = std::min<std::size_t>(joined, kJoinLimit) - 1;
  char* block = StrRing.Claim(length);
  if (block == nullptr) {
    return JoinPieces({"\n", source.Stamp, " ", FileTitleView(source.Path), " Line: ", lineText, kindText, text, "|"});
  }
  std::size_t used = 0;
  for (const std::string_view piece :
       {std::string_view(source.Head, source.HeadLength), lineText, kindText,
        std::string_view(text, textLength)}) {
    const std::size_t count = std::min(piece.size(), length - used);
    std::memcpy(block + used, piece.data(), count);
    used += count;
  }
  block[length] = '\0';
  return StrRing.Next();
}

void SetErrorPlace(const TTraceSource& source, int line) {
  const char* lineText = IntToStr(line);
  CopyText(ErrorPlace, JoinPieces({source.Stamp, " ", FileTitleView(source.Path), " Line: ", lineText, "|"}));
}
