// The binary reader of scene files and the named in-memory byte buffer.
//
// TDataFile reads the little-endian encodings of a scene file from an open
// descriptor through a read buffer of its own, or from a byte span in memory:
// the values, positions, end test and zero-filled short reads are those of
// one read call per value, the same from either source.
//
// Reads at the end of the file deliver what is left and fill the rest with
// zero; no read ever fails or reports. Every read advances the position by
// the bytes it consumed (never past the end), so a loop that reads at least
// once per turn and stops at IsEnd always ends.
//
// Sharing a stream: a second TDataFile (the octree holder's File) reads
// through the scene loader at the loader's own position with
//   holder.ShareWith(&loader);   ... reads on holder ...   holder.ShareWith(nullptr);
// While shared, every read, Tell, IsEnd and StepBack of the holder acts on the
// loader's stream and buffer; Memory, Handle and Directory are copies of the
// loader's. The two must not be read at the same time from different places.
#pragma once

#include "Math/ZQMath.h"

#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

// Opens path read-only in binary mode; the descriptor, or -1. Only regular
// files open: a directory or a device gives -1 (as on the system the scene
// files come from, where neither can be opened as a file).
int OpenRead(const char* path);
// Closes the descriptor; always 1.
int CloseFile(int handle);
// Creates or empties path and opens it for writing (the log's file); the
// descriptor, or -1 when it cannot be written.
int OpenWrite(const char* path);

// A named heap byte buffer ("MemoryFile").
class TMemoryFile {
 public:
  TMemoryFile() = default;
  TMemoryFile(const TMemoryFile& other);  // deep copy
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  ~TMemoryFile();

  // Reads a whole regular file; 0, or -1 when it cannot be opened (Size and
  // Position 0, Data as it was).
  int LoadFile(const char* path);
  // Frees Data; Size = Position = 0. Always 0.
  int Release();
  // Release, then an owned block of bytes bytes (contents undefined). Always 0.
  int Allocate(uint32_t bytes);
  // Stores byte at Position (growing Size by one when Position is at the
  // end) and advances Position. Always 0.
  int AppendByte(uint8_t byte);

  char Name[256] = {};
  uint32_t Size = 0;
  uint32_t Position = 0;
  uint8_t* Data = nullptr;

 private:
  uint32_t Capacity = 0;  // bytes allocated for Data (at least Size)
};

// The most characters ReadString gives.
inline constexpr int kMaxReadStringLength = 499;

class TDataFile {
 public:
  TDataFile();
  // Not virtual: no reader is destroyed through a pointer to its base, and
  // a class without virtual functions spares the sanitizer's dynamic-type
  // check on every read of the scene loader.
  ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  // Non-zero at the end of the file or without an open file.
  int IsEnd() {
    // The window case inline: the loader asks before every block.
    if (WindowReady()) return Handle >= 0 || FromBytes ? (BufferStart + BufferPos >= FileLength ? 1 : 0) : 1;
    return SourceAtEnd();
  }
  uint8_t ReadByte();
  // The little-endian word at bytes, as one 4-byte load (a single checked
  // access under the sanitizer, not four).
  static uint32_t LoadWord(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
  }
  int32_t ReadInt() {
    if (WindowReady() && BufferLength - BufferPos >= 4) {
      const uint32_t value = LoadWord(Window + BufferPos);
      BufferPos += 4;
      return static_cast<int32_t>(value);
    }
    return static_cast<int32_t>(FetchWord());
  }
  float ReadFloat();
  TVector3 ReadVector();
  TMatrix ReadMatrix();          // sixteen floats stored column by column
  void ReadColor(float out[4]);
  void ReadMaterialColors(float out[17]);
  // A "|"-terminated text as a temporary string. At most 499 characters are
  // read: a longer text stops there (the rest stays in the stream), and a
  // text cut by the end of the file returns what was read.
  const char* ReadString();
  // n consecutive floats or ints: ReadFloat or ReadInt n times over.
  void ReadFloats(int n, float* out);
  // Reads count 88-byte vertex records into out as x, y, z, u, 1 - v (five
  // floats each); the caller has checked count against what remains.
  // Records past the end of the file read as zero bytes. With normals,
  // floats 3-5 of each record go there (three floats a vertex).
  void ReadVertexRecords(int count, float* out, float* normals = nullptr);
  // Reads count 32-bit index words and keeps the low 16 bits of each in out:
  // the bytes and zero fill of ReadInts(count) without the int array.
  void ReadIndexWords(int count, uint16_t* out);
  void ReadInts(int n, int32_t* out);
  // Copies n bytes into buffer (zero-filled past the end); returns buffer.
  void* ReadBytes(int n, void* buffer);
  // Name, size and bytes of an embedded blob. 0; -1 when the size is negative
  // or larger than what remains of the file (nothing is allocated, the file
  // stands behind the size; countPosition, when given, receives the position
  // at which the size starts).
  int ReadMemoryFile(TMemoryFile& file, int64_t* countPosition = nullptr);
  // The last four of eight bytes, most significant first (diagnostics).
  int32_t ReadDumpWord();
  // Writes text and "|" to the descriptor and to Memory; the text's length.
  int WriteText(const char* text);

  // Block framing of scene files. CheckMarker reads one int: 1 when it is a
  // marker value, else it shows and traces the damage text and returns 0.
  int CheckMarker();
  // Steps over a block whose ID was just read, counting nested markers
  // byte by byte; 1 when passed, 0 when the nesting went below zero.
  int SkipBlock();

  // The block markers as little-endian words (bytes AB CD EF 01 and
  // 10 FE DC BA, which SkipBlock counts), here as the reader sees them:
  // the format's header is not one this header's users may include.
  static constexpr uint32_t kOpenWord = 0x01EFCDABu;
  static constexpr uint32_t kCloseWord = 0xBADCFE10u;

  // Passes pairs of words, an ID and a word that is no block marker, while
  // the window holds the whole pair before the end of the file and stop(id)
  // is false: for such a pair a ReadInt and a SkipBlock consume its eight
  // bytes and change nothing else, so a run of them (a damaged or foreign
  // stretch of a file) is passed without two calls a pair. Stops before the
  // first other pair; passes nothing through a shared reader.
  template <typename TStop>
  void PassPlainPairs(TStop stop) {
    if (!WindowReady() || !(Handle >= 0 || FromBytes)) return;
    const int64_t fileEnd = FileLength - BufferStart;
    uint32_t limit = BufferLength;
    if (fileEnd < static_cast<int64_t>(limit)) limit = fileEnd > 0 ? static_cast<uint32_t>(fileEnd) : 0;
    uint32_t pos = BufferPos;
    while (pos <= limit && limit - pos >= 8) {
      const uint32_t next = LoadWord(Window + pos + 4);
      if (next == kOpenWord || next == kCloseWord || stop(static_cast<int32_t>(LoadWord(Window + pos)))) break;
      pos += 8;
    }
    BufferPos = pos;
  }

  // The current file position (what the C runtime's tell would give); 0
  // without a file.
  int64_t Tell() {
    if (WindowReady()) return Handle >= 0 || FromBytes ? BufferStart + BufferPos : 0;
    return SourcePosition();
  }
  // Bytes between the current position and the end of the file.
  int64_t Remaining();
  // Steps back by n bytes from the current position (not before the start).
  void StepBack(int n);
  // Passes up to n bytes; returns the number passed (fewer at the end).
  int64_t SkipBytes(int64_t n);

  TMemoryFile* Memory = nullptr;
  int32_t Handle = -1;
  char Directory[512] = {};

  // Opens path as this reader's file (Handle = descriptor or -1); returns
  // Handle. Set Handle through Open and Close, not by hand, so that the read
  // buffer always belongs to the open file.
  int Open(const char* path);
  // Reads bytes as this reader's file from now on (Handle stays -1, nothing
  // is written to a descriptor). The span is not copied: the caller keeps it
  // alive and unchanged until Close.
  void OpenBytes(std::span<const uint8_t> bytes);
  // True while a file or a byte span is open (directly or through sharing).
  bool IsOpen();
  void Close();
  // Reads through owner's stream from now on (see the top of this file);
  // null ends the sharing and leaves this reader without a file.
  void ShareWith(TDataFile* owner);

 private:
  TDataFile& Source();
  void Sync();
  bool Refill();
  std::size_t Fetch(void* out, std::size_t bytes);
  // ReadString, SkipBytes and the scalar reads through Fetch, for what the
  // window does not hold (words zero past the end).
  const char* ReadStringByByte();
  int64_t FetchAndDrop(int64_t passed);
  uint8_t FetchByte();
  uint32_t FetchWord();
  // IsEnd and Tell through Source(), for a shared reader or a stale window.
  int SourceAtEnd();
  int64_t SourcePosition();
  // The box and trace entry of a value that should have been a marker.
  void ReportMarkerDamage(int32_t value);
  // The window's unread bytes (refilled first when all are read), their
  // number in available; null at the end of the file. For the reader that
  // owns its stream: a shared one asks Source(). Callers consume by moving
  // BufferPos.
  const uint8_t* UnreadWindow(uint32_t& available);
  // True when this reader reads its own stream and the window is the one of
  // its open file: the window's bytes may then be taken directly. Always
  // inlined, as the next one: every read asks, and with the coverage and
  // sanitizer instrumentation the compiler would keep them as calls.
  [[gnu::always_inline]] bool WindowReady() const { return Shared == nullptr && Handle == BufferHandle; }
  // The next byte from the window, consumed, when it holds one (false leaves
  // everything as it was and the caller goes through Fetch).
  [[gnu::always_inline]] bool NextInWindow(uint8_t& byte) {
    if (!WindowReady() || BufferPos >= BufferLength) return false;
    byte = Window[BufferPos++];
    return true;
  }

  TDataFile* Shared = nullptr;
  // The read window: Window[0 .. BufferLength) holds the file bytes that
  // start at BufferStart; the logical position is BufferStart + BufferPos.
  // From a descriptor Window is Buffer; from a byte span it is the span
  // itself, the whole file (BufferStart 0, nothing to refill).
  std::vector<uint8_t> Buffer;
  const uint8_t* Window = nullptr;
  bool FromBytes = false;
  int32_t BufferHandle = -1;  // the descriptor the buffer state belongs to
  int64_t BufferStart = 0;
  uint32_t BufferLength = 0;
  uint32_t BufferPos = 0;
  int64_t FileLength = 0;
};
