#include "Diagnostics/Diagnostics.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TStrRing::TStrRing() { Slots = static_cast<char**>(std::calloc(kSlotCount, sizeof(char*))); }

TStrRing::~TStrRing() {
  if (Slots == nullptr) return;
  for (int i = 0; i < kSlotCount; ++i) {
    if (Slots[i] != nullptr && !Written[i]) ASAN_UNPOISON_MEMORY_REGION(Slots[i], SlotBytes[i]);
    std::free(Slots[i]);
  }
  std::free(Slots);
  Slots = nullptr;
}

namespace {

// Slot blocks start at this size and double, so that the texts of one
// slot settle on one block after a few frames.
constexpr std::size_t kMinSlotBytes = 128;
// A reset keeps blocks up to the size of the longest joined text; a larger
// one (a long text put as it is) is freed.
constexpr std::size_t kKeptSlotBytes = 1024;

}  // namespace

void TStrRing::Put(const char* text) {
  if (text == nullptr) text = "";
  Put(text, std::strlen(text));
}

char* TStrRing::ClaimNew(std::size_t length) {
  if (!Written[Current] && Slots[Current] != nullptr) ASAN_UNPOISON_MEMORY_REGION(Slots[Current], SlotBytes[Current]);
  if (length + 1 > SlotBytes[Current]) {
    std::size_t bytes = SlotBytes[Current] < kMinSlotBytes ? kMinSlotBytes : SlotBytes[Current];
    while (bytes < length + 1) bytes *= 2;
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) {
      if (!Written[Current] && Slots[Current] != nullptr) ASAN_POISON_MEMORY_REGION(Slots[Current], SlotBytes[Current]);
      return nullptr;
    }
    std::free(Slots[Current]);
    Slots[Current] = block;
    SlotBytes[Current] = static_cast<unsigned>(bytes);
  }
  Written[Current] = true;
  return Slots[Current];
}

void TStrRing::Put(const char* text, std::size_t length) {
  // A text inside the current block is no longer than the block, so Claim
  // keeps the block for it; only a text from elsewhere can make it grow.
  char* block = Claim(length);
  if (block == nullptr) {
    // Out of memory: as much of the text as the old block holds.
    if (Slots[Current] == nullptr) return;
    if (!Written[Current]) ASAN_UNPOISON_MEMORY_REGION(Slots[Current], SlotBytes[Current]);
    Written[Current] = true;
    std::memmove(Slots[Current], text, SlotBytes[Current] - 1);
    Slots[Current][SlotBytes[Current] - 1] = '\0';
    return;
  }
  // The text may be the slot's own string or a part of it.
  std::memmove(block, text, length);
  block[length] = '\0';
}

void TStrRing::Reset() {
  for (int i = 0; i < kSlotCount; ++i) {
    // A kept block not written since the last reset is poisoned already.
    if (Slots[i] == nullptr || (!Written[i] && SlotBytes[i] <= kKeptSlotBytes)) continue;
    if (!Written[i]) ASAN_UNPOISON_MEMORY_REGION(Slots[i], SlotBytes[i]);
    if (SlotBytes[i] > kKeptSlotBytes) {
      std::free(Slots[i]);
      Slots[i] = nullptr;
      SlotBytes[i] = 0;
    } else {
      ASAN_POISON_MEMORY_REGION(Slots[i], SlotBytes[i]);
    }
    Written[i] = false;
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

const char* JoinPieces(std::initializer_list<std::string_view> pieces) {
  // The joined length first, as JoinStr counts it: pieces up to the first
  // that ends in "|", cut to the buffer, less the last character.
  std::size_t total = 0;
  bool inSlot = false;
  for (const std::string_view piece : pieces) {
    inSlot = inSlot || StrRing.InCurrentSlot(piece.data());
    total += std::min(piece.size(), kJoinBufferSize - 1 - total);
    if (!piece.empty() && piece.back() == '|') break;
  }
  const std::size_t length = total > 0 ? total - 1 : 0;
  // Straight into the slot, unless a piece lives in it.
  char* block = inSlot ? nullptr : StrRing.Claim(length);
  if (block == nullptr) {
    char buffer[kJoinBufferSize];
    std::size_t used = 0;
    buffer[0] = '\0';
    for (const std::string_view piece : pieces)
      if (Append(buffer, used, piece.data(), piece.size())) break;
    if (used > 0) buffer[--used] = '\0';
    StrRing.Put(buffer, used);
    return StrRing.Next();
  }
  std::size_t used = 0;
  for (const std::string_view piece : pieces) {
    if (used == length) break;
    const std::size_t count = std::min(piece.size(), length - used);
    // Most pieces are a few characters: a plain loop beats the call.
    if (count < 16) {
      for (std::size_t i = 0; i < count; ++i) block[used + i] = piece[i];
    } else {
      std::memcpy(block + used, piece.data(), count);
    }
    used += count;
  }
  block[length] = '\0';
  return StrRing.Next();
}

std::string_view DecimalText(int value, TDecimalBuffer& buffer) {
  // "%d" written out by hand: trace entries make one for every line number.
  char* end = buffer.data() + buffer.size();
  char* digits = end;
  auto magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--digits = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--digits = '-';
  return {digits, static_cast<std::size_t>(end - digits)};
}

const char* IntToStr(int value) {
  TDecimalBuffer buffer;
  const std::string_view text = DecimalText(value, buffer);
  StrRing.Put(text.data(), text.size());
  return StrRing.Next();
}

const char* FileTitle(const char* path) {
  static char title[512];
  const std::string_view view = FileTitleView(path);
  std::memcpy(title, view.data(), view.size());
  title[view.size()] = '\0';
  return title;
}
