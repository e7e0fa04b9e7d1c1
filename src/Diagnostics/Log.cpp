#include "Diagnostics/Diagnostics.h"

#include "Core/ZQFiles/DataFile.h"
#include "Platform/Platform.h"

#include <cstdio>
#include <cstring>

char LastLogEntry[256];
char PrevLogEntry[256];
char ErrorPlace[256];

namespace {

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

std::string_view KindText(TTraceKind kind) {
  switch (kind) {
    case TTraceKind::Entering: return " - Entering: ";
    case TTraceKind::Exiting: return " - Exiting: ";
    case TTraceKind::Note: break;
  }
  return " - Pozn: ";
}

}  // namespace

int LogWrite(const char* entry) {
  // Unless --log opened the sink (or a memory file is attached), the entry
  // reaches no file; the two remembered entries are all that survives of it.
  if (LogFile.Handle >= 0 || LogFile.Memory != nullptr) LogFile.WriteText(entry);
  std::memcpy(PrevLogEntry, LastLogEntry, sizeof PrevLogEntry);
  CopyText(LastLogEntry, entry);
  return 1;
}

int LogSkip(const char*) { return 1; }

bool OpenLogFile(const char* path) {
  CloseLogFile();
  // The sink is only ever written, so its descriptor needs none of the
  // reader's buffer state.
  LogFile.Handle = OpenWrite(path);
  return LogFile.Handle >= 0;
}

void CloseLogFile() {
  if (LogFile.Handle >= 0) CloseFile(LogFile.Handle);
  LogFile.Handle = -1;
}

void ResetLog() {
  CloseLogFile();
  LogFile.Memory = nullptr;
  LastLogEntry[0] = '\0';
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
  // Per-frame code builds thousands of these: the pieces go in with their
  // lengths, and the title is a view into the path.
  const char* lineText = IntToStr(line);
  return JoinPieces({"\n", source.Stamp, " ", FileTitleView(source.Path), " Line: ", lineText, KindText(kind),
                     text != nullptr ? text : "", "|"});
}

void SetErrorPlace(const TTraceSource& source, int line) {
  const char* lineText = IntToStr(line);
  CopyText(ErrorPlace, JoinPieces({source.Stamp, " ", FileTitleView(source.Path), " Line: ", lineText, "|"}));
}
