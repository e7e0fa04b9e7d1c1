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

namespace {

// Slot blocks start at this size and double, so that the texts of one
// slot settle on one block after a few frames.
constexpr std::size_t kMinSlotBytes = 128;

}  // namespace

void TStrRing::Put(const char* text) {
  if (text == nullptr) text = "";
  const std::size_t length = std::strlen(text);
  if (length + 1 > SlotBytes[Current]) {
    std::size_t bytes = SlotBytes[Current] < kMinSlotBytes ? kMinSlotBytes : SlotBytes[Current];
    while (bytes < length + 1) bytes *= 2;
    // A text inside the old block is no longer than the block, so only a
    // text from elsewhere gets here: the old block can go.
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) {
      // Out of memory: as much of the text as the old block holds.
      if (Slots[Current] == nullptr) return;
      std::memmove(Slots[Current], text, SlotBytes[Current] - 1);
      Slots[Current][SlotBytes[Current] - 1] = '\0';
      return;
    }
    std::free(Slots[Current]);
    Slots[Current] = block;
    SlotBytes[Current] = static_cast<unsigned>(bytes);
  }
  // The text may be the slot's own string or a part of it.
  std::memmove(Slots[Current], text, length + 1);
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
    SlotBytes[i] = 0;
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
