#include "Diagnostics/Diagnostics.h"

#include <algorithm>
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
  Put(text, std::strlen(text));
}

void TStrRing::Put(const char* text, std::size_t length) {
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
  std::memmove(Slots[Current], text, length);
  Slots[Current][length] = '\0';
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

// Appends as much of piece (length characters) as fits, keeping the buffer
// zero-terminated; true when the piece ends in "|", which ends the list.
bool Append(char* buffer, std::size_t& used, const char* piece, std::size_t length) {
  const std::size_t fits = std::min(length, kJoinBufferSize - 1 - used);
  std::memcpy(buffer + used, piece, fits);
  used += fits;
  buffer[used] = '\0';
  return length > 0 && piece[length - 1] == '|';
}

}  // namespace

const char* JoinStr(const char* first, ...) {
  char buffer[kJoinBufferSize];
  std::size_t used = 0;
  buffer[0] = '\0';
  const char* start = first != nullptr ? first : "";
  if (!Append(buffer, used, start, std::strlen(start))) {
    va_list pieces;
    va_start(pieces, first);
    for (;;) {
      const char* piece = va_arg(pieces, const char*);
      if (piece == nullptr) continue;
      if (Append(buffer, used, piece, std::strlen(piece))) break;
    }
    va_end(pieces);
  }
  if (used > 0) buffer[--used] = '\0';
  StrRing.Put(buffer, used);
  return StrRing.Next();
}

const char* IntToStr(int value) {
  // "%d" written out by hand: trace entries make one for every line number.
  char text[16];
  char* end = text + sizeof text;
  char* digits = end;
  auto magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--digits = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--digits = '-';
  StrRing.Put(digits, static_cast<std::size_t>(end - digits));
  return StrRing.Next();
}

const char* FileTitle(const char* path) {
  // Holds a name and an extension of up to 255 characters each.
  static char title[512];
  if (path == nullptr) path = "";
  // After the last separator: "/", "\\", or the colon of a drive letter.
  const char* start = path;
  if (path[0] != '\0' && path[1] == ':') start = path + 2;
  for (const char separator : {'/', '\\'}) {
    const char* last = std::strrchr(path, separator);
    if (last != nullptr && last + 1 > start) start = last + 1;
  }
  const std::size_t length = std::min(std::strlen(start), sizeof title - 1);
  std::memcpy(title, start, length);
  title[length] = '\0';
  return title;
}
