#include "Diagnostics/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TStrRing::TStrRing() { Slots = static_cast<char**>(std::calloc(kSlotCount, sizeof(char*))); }

TStrRing::~TStrRing() {
  if (Slots == nullptr) return;
  for (int i = 0; i < kSlotCount; ++i) std::free(Slots[i]);
  std::free(Slots);
  Slots = nullptr;
}

void TStrRing::Put(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t length = std::strlen(text);
  std::free(Slots[Current]);
  Slots[Current] = static_cast<char*>(std::malloc(length + 1));
  std::memcpy(Slots[Current], text, length + 1);
}

const char* TStrRing::Next() {
  const char* text = Slots[Current];
  Current = (Current + 1) % kSlotCount;
  return text;
}

void TStrRing::Reset() {
  for (int i = 0; i < kSlotCount; ++i) {
    std::free(Slots[i]);
    Slots[i] = nullptr;
  }
  Current = 0;
}

namespace {

constexpr std::size_t kJoinBufferSize = 1024;

bool EndsWithBar(const char* text) {
  const std::size_t length = std::strlen(text);
  return length > 0 && text[length - 1] == '|';
}

// Appends as much of piece as fits, keeping the buffer zero-terminated.
void Append(char* buffer, std::size_t& used, const char* piece) {
  while (*piece != '\0' && used + 1 < kJoinBufferSize) buffer[used++] = *piece++;
  buffer[used] = '\0';
}

}  // namespace

const char* JoinStr(const char* first, ...) {
  char buffer[kJoinBufferSize];
  std::size_t used = 0;
  buffer[0] = '\0';
  Append(buffer, used, first != nullptr ? first : "");
  if (first == nullptr || !EndsWithBar(first)) {
    va_list pieces;
    va_start(pieces, first);
    for (;;) {
      const char* piece = va_arg(pieces, const char*);
      if (piece == nullptr) continue;
      Append(buffer, used, piece);
      if (EndsWithBar(piece)) break;
    }
    va_end(pieces);
  }
  if (used > 0) buffer[--used] = '\0';
  StrRing.Put(buffer);
  return StrRing.Next();
}

const char* IntToStr(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  StrRing.Put(text);
  return StrRing.Next();
}

const char* FileTitle(const char* path) {
  // Holds a name and an extension of up to 255 characters each.
  static char title[512];
  if (path == nullptr) path = "";
  const char* start = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || (*c == ':' && c == path + 1)) start = c + 1;
  }
  std::snprintf(title, sizeof title, "%s", start);
  return title;
}
