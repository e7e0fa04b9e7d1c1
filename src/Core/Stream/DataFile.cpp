#include "Core/Stream/DataFile.h"

#include "Core/Stream/VertexLayout.h"
#include "Core/Stream/ZQFilesTrace.h"
#include "Core/Stream/ZQSFormat.h"
#include "Diagnostics/Diagnostics.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
// The line that the damage note of CheckMarker names in its trace entry;
// fixed, so that the entry's text does not move with edits of this file.
constexpr int kLineMarkerDamage = 494;
constexpr int kMaxStringLength = kMaxReadStringLength;
static_assert(TDataFile::kOpenWord == static_cast<uint32_t>(kBlockBegin) &&
              TDataFile::kCloseWord == static_cast<uint32_t>(kBlockEnd));

uint32_t LoadLE32(const uint8_t* b) { return TDataFile::LoadWord(b); }

float LoadLEFloat(const uint8_t* b) { return std::bit_cast<float>(LoadLE32(b)); }

// The low 16 bits of a little-endian 32-bit word.
uint16_t LoadLE16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// The low 16 bits of each of count little-endian 32-bit words at words.
// On a little-endian host four words go at a time as two 8-byte loads and
// one 8-byte store, narrowed in registers, instead of a load, a store and
// their pointer checks per index (copies of at most 8 bytes compile to
// plain loads and stores).
void NarrowWords(const uint8_t* words, uint32_t count, uint16_t* out) {
  uint32_t done = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; count - done >= 4; done += 4) {
      const uint8_t* from = words + 4 * done;
      uint64_t low = 0;
      uint64_t high = 0;
      std::memcpy(&low, from, sizeof low);
      std::memcpy(&high, from + 8, sizeof high);
      const uint64_t narrow = (low & 0xFFFF) | (low >> 32 & 0xFFFF) << 16 | (high & 0xFFFF) << 32 |
                              (high >> 32 & 0xFFFF) << 48;
      std::memcpy(out + done, &narrow, sizeof narrow);
    }
  }
  for (; done < count; ++done) out[done] = LoadLE16(words + 4 * done);
}

// One 88-byte vertex record as x, y, z, u, 1 - v: floats 0-2, 6 and 7. On
// a little-endian host they move as three loads (x y, z, u v) and three
// stores (x y, z u, 1 - v) of whole words, so that each vertex costs a few
// checked accesses instead of ten.
void StoreVertex(const uint8_t* record, float* vertex) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t xy = 0;
    uint32_t z = 0;
    uint64_t uv = 0;
    std::memcpy(&xy, record, sizeof xy);
    std::memcpy(&z, record + 8, sizeof z);
    std::memcpy(&uv, record + 24, sizeof uv);
    const uint64_t zu = z | uv << 32;
    const float flipped = 1.0f - std::bit_cast<float>(static_cast<uint32_t>(uv >> 32));
    auto* to = reinterpret_cast<uint8_t*>(vertex);
    std::memcpy(to, &xy, sizeof xy);
    std::memcpy(to + 8, &zu, sizeof zu);
    std::memcpy(to + 16, &flipped, sizeof flipped);
  } else {
    vertex[0] = LoadLEFloat(record);
    vertex[1] = LoadLEFloat(record + 4);
    vertex[2] = LoadLEFloat(record + 8);
    vertex[3] = LoadLEFloat(record + 24);
    vertex[4] = 1.0f - LoadLEFloat(record + 28);
  }
}

// Floats 3-5 of a vertex record as the vertex's normal.
void StoreNormal(const uint8_t* record, float* normal) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(normal, record + kVertexRecordNormalOffset * 4, kNormalBytes);
  } else {
    for (int i = 0; i < kNormalFloats; ++i) normal[i] = LoadLEFloat(record + (kVertexRecordNormalOffset + i) * 4);
  }
}

// The first position from `from` on (before `last`) that holds byte, or last.
uint32_t NextByte(const uint8_t* window, uint32_t from, uint32_t last, uint8_t byte) {
  if (from >= last) return last;
  const void* hit = std::memchr(window + from, byte, last - from);
  return hit != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - window) : last;
}

// Passes the bytes of window from `from` up to `last` that do not complete
// a block marker with the three bytes before them (w0, w1, w2, updated as
// bytes are passed); the position of the first that does, or last. Only a
// marker's last byte (0x01, 0xBA) can complete one, so the search jumps
// from one such byte to the next; each is looked for again only once
// passed, so the time is linear in the bytes passed.
uint32_t PassBlockBytes(const uint8_t* window, uint32_t from, uint32_t last, uint8_t& w0, uint8_t& w1, uint8_t& w2) {
  uint32_t pos = from;
  uint32_t nextOpen = NextByte(window, pos, last, 0x01);
  uint32_t nextClose = NextByte(window, pos, last, 0xBA);
  for (;;) {
    const uint32_t hit = std::min(nextOpen, nextClose);
    if (hit - pos >= 3) {
      w0 = window[hit - 3];
      w1 = window[hit - 2];
      w2 = window[hit - 1];
    } else {
      for (uint32_t i = pos; i < hit; ++i) {
        w0 = w1;
        w1 = w2;
        w2 = window[i];
      }
    }
    pos = hit;
    if (pos >= last) return last;
    const uint8_t next = window[pos];
    const bool opens = w0 == 0xAB && w1 == 0xCD && w2 == 0xEF && next == 0x01;
    const bool closes = w0 == 0x10 && w1 == 0xFE && w2 == 0xDC && next == 0xBA;
    if (opens || closes) return pos;
    w0 = w1;
    w1 = w2;
    w2 = next;
    ++pos;
    if (nextOpen < pos) nextOpen = NextByte(window, pos, last, 0x01);
    if (nextClose < pos) nextClose = NextByte(window, pos, last, 0xBA);
  }
}

// One read call, repeated when a signal interrupts it; -1 on error.
ssize_t ReadSome(int handle, void* out, size_t bytes) {
  for (;;) {
    const ssize_t got = ::read(handle, out, bytes);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int OpenRead(const char* path) {
  if (path == nullptr) return -1;
  // Non-blocking only for the open itself, so that a named pipe cannot hold
  // the load up; such files are refused below anyway.
  const int handle = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return -1;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    return -1;
  }
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  return handle;
}

int OpenWrite(const char* path) {
  if (path == nullptr) return -1;
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int CloseFile(int handle) {
  if (handle >= 0) ::close(handle);
  return 1;
}

// ---- TMemoryFile -------------------------------------------------------------

TMemoryFile::TMemoryFile(const TMemoryFile& other) : Size(other.Size), Position(other.Position) {
  std::memcpy(Name, other.Name, sizeof Name);
  if (other.Data != nullptr && other.Size > 0) {
    Data = static_cast<uint8_t*>(std::malloc(other.Size));
    if (Data != nullptr) {
      std::memcpy(Data, other.Data, other.Size);
      Capacity = other.Size;
    } else {
      Size = Position = 0;
    }
  } else {
    Size = 0;
    Position = std::min(Position, Size);
  }
}

TMemoryFile::~TMemoryFile() { std::free(Data); }

int TMemoryFile::LoadFile(const char* path) {
  const int handle = OpenRead(path);
  CopyText(Name, path);
  Size = Position = 0;
  if (handle < 0) return -1;
  off_t length = ::lseek(handle, 0, SEEK_END);
  ::lseek(handle, 0, SEEK_SET);
  if (length < 0) length = 0;
  // The buffer's size field is 32 bits; a larger file keeps what fits.
  const uint32_t bytes = static_cast<uint32_t>(std::min<off_t>(length, UINT32_MAX));
  if (bytes == 0) {
    std::free(Data);
    Data = nullptr;
    Capacity = 0;
  } else {
    auto* grown = static_cast<uint8_t*>(std::realloc(Data, bytes));
    if (grown == nullptr) {
      CloseFile(handle);
      return 0;
    }
    Data = grown;
    Capacity = bytes;
  }
  uint32_t got = 0;
  while (got < bytes) {
    const ssize_t part = ReadSome(handle, Data + got, bytes - got);
    if (part <= 0) break;
    got += static_cast<uint32_t>(part);
  }
  Size = got;
  CloseFile(handle);
  return 0;
}

int TMemoryFile::Release() {
  std::free(Data);
  Data = nullptr;
  Size = Position = Capacity = 0;
  return 0;
}

int TMemoryFile::Allocate(uint32_t bytes) {
  Release();
  if (bytes == 0) return 0;
  Data = static_cast<uint8_t*>(std::malloc(bytes));
  if (Data != nullptr) Size = Capacity = bytes;
  return 0;
}

int TMemoryFile::AppendByte(uint8_t byte) {
  if (Position >= Size) {
    if (Position >= Capacity) {
      // Grows geometrically; Size still grows by exactly the one byte.
      const uint32_t wanted = std::max<uint32_t>(16, Capacity * 2);
      auto* grown = static_cast<uint8_t*>(std::realloc(Data, wanted));
      if (grown == nullptr) return 0;
      Data = grown;
      Capacity = wanted;
    }
    Size = Position + 1;
  }
  Data[Position++] = byte;
  return 0;
}

// ---- TDataFile: stream -----------------------------------------------------

TDataFile::TDataFile() = default;

TDataFile::~TDataFile() { Close(); }

TDataFile& TDataFile::Source() {
  // A shared reader reads through its owner (which may share in turn).
  TDataFile* file = this;
  for (int depth = 0; file->Shared != nullptr && depth < 8; ++depth) file = file->Shared;
  return *file;
}

void TDataFile::Sync() {
  if (Handle == BufferHandle) return;
  FromBytes = false;
  Window = nullptr;
  BufferHandle = Handle;
  BufferLength = BufferPos = 0;
  BufferStart = 0;
  FileLength = 0;
  if (Handle < 0) return;
  const off_t here = ::lseek(Handle, 0, SEEK_CUR);
  const off_t end = ::lseek(Handle, 0, SEEK_END);
  if (here < 0 || end < 0) return;
  ::lseek(Handle, here, SEEK_SET);
  BufferStart = here;
  FileLength = end;
}

bool TDataFile::Refill() {
  // A span is one window over the whole file: its end is the file's end.
  if (FromBytes) return false;
  BufferStart += BufferLength;
  BufferLength = BufferPos = 0;
  if (Handle < 0 || BufferStart >= FileLength) return false;
  if (Buffer.empty()) Buffer.resize(kReadBufferSize);
  Window = Buffer.data();
  const ssize_t got = ReadSome(Handle, Buffer.data(), Buffer.size());
  if (got <= 0) {
    // The data ends here, whatever the length said (a file cut while it is
    // read, or one that reports no honest length): this is the end.
    FileLength = BufferStart;
    return false;
  }
  BufferLength = static_cast<uint32_t>(got);
  return true;
}

size_t TDataFile::Fetch(void* out, size_t bytes) {
  // Most reads lie inside the window of the reader's own stream.
  if (WindowReady() && bytes != 0 && bytes <= BufferLength - BufferPos) {
    std::memcpy(out, Window + BufferPos, bytes);
    BufferPos += static_cast<uint32_t>(bytes);
    return bytes;
  }
  TDataFile& file = Source();
  if (&file != this) return file.Fetch(out, bytes);
  Sync();
  auto* dest = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < bytes) {
    if (BufferPos == BufferLength && !Refill()) break;
    const size_t take = std::min<size_t>(bytes - done, BufferLength - BufferPos);
    std::memcpy(dest + done, Window + BufferPos, take);
    BufferPos += static_cast<uint32_t>(take);
    done += take;
  }
  return done;
}

const uint8_t* TDataFile::UnreadWindow(uint32_t& available) {
  Sync();
  if (BufferPos == BufferLength && !Refill()) return nullptr;
  available = BufferLength - BufferPos;
  return Window + BufferPos;
}

int TDataFile::Open(const char* path) {
  Close();
  Handle = OpenRead(path);
  Sync();
  return Handle;
}

void TDataFile::OpenBytes(std::span<const uint8_t> bytes) {
  Close();
  // The window is the span; its length field is 32 bits, as a memory file's
  // size is.
  FromBytes = true;
  Window = bytes.data();
  BufferStart = 0;
  BufferPos = 0;
  BufferLength = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
  FileLength = BufferLength;
}

bool TDataFile::IsOpen() {
  TDataFile& file = Source();
  file.Sync();
  return file.Handle >= 0 || file.FromBytes;
}

void TDataFile::Close() {
  if (Shared == nullptr && Handle >= 0) CloseFile(Handle);
  Handle = -1;
  // Forgets the buffer state whatever it belonged to (a span included).
  BufferHandle = -2;
  Sync();
}

void TDataFile::ShareWith(TDataFile* owner) {
  if (owner == this) owner = nullptr;
  Shared = owner;
  if (owner != nullptr) {
    Memory = owner->Memory;
    Handle = owner->Handle;
    std::memcpy(Directory, owner->Directory, sizeof Directory);
  } else {
    Memory = nullptr;
    Handle = -1;
  }
  // This reader's own buffer never holds the shared stream's bytes.
  BufferHandle = -1;
  BufferLength = BufferPos = 0;
  FromBytes = false;
  Window = nullptr;
}

int TDataFile::SourceAtEnd() {
  TDataFile& file = Source();
  if (!file.IsOpen()) return 1;
  return file.BufferStart + file.BufferPos >= file.FileLength ? 1 : 0;
}

int64_t TDataFile::SourcePosition() {
  TDataFile& file = Source();
  if (!file.IsOpen()) return 0;
  return file.BufferStart + file.BufferPos;
}

int64_t TDataFile::Remaining() {
  TDataFile& file = Source();
  const int64_t here = file.Tell();
  if (!file.IsOpen()) return 0;
  return std::max<int64_t>(0, file.FileLength - here);
}

void TDataFile::StepBack(int n) {
  TDataFile& file = Source();
  if (&file != this) {
    file.StepBack(n);
    return;
  }
  if (!IsOpen()) return;
  const int64_t target = std::max<int64_t>(0, BufferStart + BufferPos - n);
  if (target >= BufferStart && target <= BufferStart + BufferLength) {
    BufferPos = static_cast<uint32_t>(target - BufferStart);
    return;
  }
  ::lseek(Handle, target, SEEK_SET);
  BufferStart = target;
  BufferLength = BufferPos = 0;
}

int64_t TDataFile::SkipBytes(int64_t n) {
  if (n <= 0) return 0;
  const int64_t passed = std::min(n, Remaining());
  // Bytes inside the read window are passed without copying them.
  if (WindowReady() && passed <= static_cast<int64_t>(BufferLength - BufferPos)) {
    BufferPos += static_cast<uint32_t>(passed);
    return passed;
  }
  return FetchAndDrop(passed);
}

int64_t TDataFile::FetchAndDrop(int64_t passed) {
  uint8_t scratch[4096];
  int64_t done = 0;
  while (done < passed) {
    const size_t part = static_cast<size_t>(std::min<int64_t>(passed - done, sizeof scratch));
    const size_t got = Fetch(scratch, part);
    done += static_cast<int64_t>(got);
    if (got < part) break;
  }
  return done;
}

// ---- TDataFile: encodings ----------------------------------------------------

// The reads through Fetch are functions of their own, so that the window
// paths do not pay for a buffer whose address is taken (the sanitizer
// guards such a frame on every call).
uint8_t TDataFile::FetchByte() {
  uint8_t byte = 0;
  Fetch(&byte, 1);
  return byte;
}

uint32_t TDataFile::FetchWord() {
  uint8_t bytes[4] = {};  // zero past the end
  Fetch(bytes, 4);
  return LoadLE32(bytes);
}

uint8_t TDataFile::ReadByte() {
  if (WindowReady() && BufferPos < BufferLength) return Window[BufferPos++];
  return FetchByte();
}

float TDataFile::ReadFloat() {
  if (WindowReady() && BufferLength - BufferPos >= 4) {
    const float value = LoadLEFloat(Window + BufferPos);
    BufferPos += 4;
    return value;
  }
  return std::bit_cast<float>(FetchWord());
}

TVector3 TDataFile::ReadVector() {
  uint8_t bytes[12] = {};
  Fetch(bytes, sizeof bytes);
  return TVector3{LoadLEFloat(bytes), LoadLEFloat(bytes + 4), LoadLEFloat(bytes + 8)};
}

TMatrix TDataFile::ReadMatrix() {
  uint8_t bytes[64] = {};
  Fetch(bytes, sizeof bytes);
  TMatrix m;
  // The file holds the matrix column by column: float k is (row k % 4,
  // column k / 4).
  for (int k = 0; k < 16; ++k) m.m[4 * (k % 4) + k / 4] = LoadLEFloat(bytes + 4 * k);
  return m;
}

void TDataFile::ReadColor(float out[4]) {
  uint8_t bytes[16] = {};
  Fetch(bytes, sizeof bytes);
  for (int i = 0; i < 4; ++i) out[i] = LoadLEFloat(bytes + 4 * i);
}

void TDataFile::ReadMaterialColors(float out[17]) {
  uint8_t bytes[68] = {};
  Fetch(bytes, sizeof bytes);
  for (int i = 0; i < 17; ++i) out[i] = LoadLEFloat(bytes + 4 * i);
}

const char* TDataFile::ReadString() {
  // Most strings lie whole in the read window: one search for the "|" within
  // the longest string and the byte after it. Stored up to its first zero
  // byte, as a zero-terminated copy would be.
  if (WindowReady() && BufferPos < BufferLength) {
    const uint32_t inWindow = BufferLength - BufferPos;
    const uint8_t* start = Window + BufferPos;
    const auto* bar = static_cast<const uint8_t*>(
        std::memchr(start, '|', std::min<uint32_t>(inWindow, kMaxStringLength + 1)));
    if (bar != nullptr || inWindow > kMaxStringLength) {
      // Without a "|", the byte after the longest string stays unread.
      const auto length = static_cast<uint32_t>(bar != nullptr ? bar - start : kMaxStringLength);
      BufferPos += bar != nullptr ? length + 1 : length;
      const auto* zero = static_cast<const uint8_t*>(std::memchr(start, '\0', length));
      StrRing.Put(reinterpret_cast<const char*>(start), zero != nullptr ? static_cast<size_t>(zero - start) : length);
      return StrRing.Next();
    }
  }
  return ReadStringByByte();
}

const char* TDataFile::ReadStringByByte() {
  char text[kMaxStringLength + 1];
  int length = 0;
  for (;;) {
    uint8_t byte = 0;
    if (!NextInWindow(byte) && Fetch(&byte, 1) == 0) break;  // cut off by the end of the file
    if (byte == '|') break;
    if (length == kMaxStringLength) {
      // Longer than a string may be: stop here and leave the byte unread.
      StepBack(1);
      break;
    }
    text[length++] = static_cast<char>(byte);
  }
  text[length] = '\0';
  StrRing.Put(text);
  return StrRing.Next();
}

void TDataFile::ReadInts(int n, int32_t* out) {
  if (n <= 0 || out == nullptr) return;
  ReadBytes(n * 4, out);
  if constexpr (std::endian::native != std::endian::little) {
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    for (int i = 0; i < n; ++i) out[i] = static_cast<int32_t>(LoadLE32(bytes + 4 * i));
  }
}

void TDataFile::ReadFloats(int n, float* out) {
  static_assert(sizeof(float) == 4);
  if (n <= 0 || out == nullptr) return;
  ReadBytes(n * 4, out);
  if constexpr (std::endian::native != std::endian::little) {
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    for (int i = 0; i < n; ++i) out[i] = LoadLEFloat(bytes + 4 * i);
  }
}

void TDataFile::ReadVertexRecords(int count, float* out, float* normals) {
  TDataFile& file = Source();
  // The records that lie whole in the window are converted from it in one
  // pass; a record across the window's end (or cut by the end of the file)
  // is fetched on its own, zero-filled.
  for (int done = 0; done < count;) {
    uint32_t available = 0;
    const uint8_t* bytes = file.UnreadWindow(available);
    const uint32_t whole =
        bytes != nullptr ? std::min<uint32_t>(available / kVertexRecordBytes, static_cast<uint32_t>(count - done)) : 0;
    float* vertex = out + static_cast<size_t>(done) * kVertexFloats;
    if (normals != nullptr) {
      float* normal = normals + static_cast<size_t>(done) * kNormalFloats;
      for (uint32_t i = 0; i < whole; ++i, bytes += kVertexRecordBytes, vertex += kVertexFloats, normal += kNormalFloats) {
        StoreVertex(bytes, vertex);
        StoreNormal(bytes, normal);
      }
    } else {
      for (uint32_t i = 0; i < whole; ++i, bytes += kVertexRecordBytes, vertex += kVertexFloats)
        StoreVertex(bytes, vertex);
    }
    file.BufferPos += whole * kVertexRecordBytes;
    done += static_cast<int>(whole);
    if (whole == 0) {
      uint8_t record[kVertexRecordBytes] = {};
      file.Fetch(record, sizeof record);
      StoreVertex(record, vertex);
      if (normals != nullptr) StoreNormal(record, normals + static_cast<size_t>(done) * kNormalFloats);
      ++done;
    }
  }
}

void TDataFile::ReadIndexWords(int count, uint16_t* out) {
  TDataFile& file = Source();
  // As ReadVertexRecords: whole words from the window, a cut one fetched.
  for (int done = 0; done < count;) {
    uint32_t available = 0;
    const uint8_t* bytes = file.UnreadWindow(available);
    const uint32_t whole = bytes != nullptr ? std::min<uint32_t>(available / 4, static_cast<uint32_t>(count - done)) : 0;
    NarrowWords(bytes, whole, out + done);
    file.BufferPos += whole * 4;
    done += static_cast<int>(whole);
    if (whole == 0) {
      uint8_t word[4] = {};
      file.Fetch(word, sizeof word);
      out[done++] = LoadLE16(word);
    }
  }
}

void* TDataFile::ReadBytes(int n, void* buffer) {
  if (n <= 0 || buffer == nullptr) return buffer;
  const size_t got = Fetch(buffer, static_cast<size_t>(n));
  if (got < static_cast<size_t>(n)) std::memset(static_cast<uint8_t*>(buffer) + got, 0, static_cast<size_t>(n) - got);
  return buffer;
}

int TDataFile::ReadMemoryFile(TMemoryFile& file, int64_t* countPosition) {
  CopyText(file.Name, ReadString());
  if (countPosition != nullptr) *countPosition = Tell();
  const int32_t size = ReadInt();
  if (size < 0 || size > Remaining()) {
    file.Release();
    return -1;
  }
  file.Allocate(static_cast<uint32_t>(size));
  if (size > 0 && file.Data != nullptr) ReadBytes(size, file.Data);
  else if (size > 0) SkipBytes(size);
  return 0;
}

int32_t TDataFile::ReadDumpWord() {
  uint8_t bytes[8] = {};
  Fetch(bytes, sizeof bytes);
  const uint32_t word = static_cast<uint32_t>(bytes[4]) << 24 | static_cast<uint32_t>(bytes[5]) << 16 |
                        static_cast<uint32_t>(bytes[6]) << 8 | static_cast<uint32_t>(bytes[7]);
  return static_cast<int32_t>(word);
}

int TDataFile::WriteText(const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (Handle >= 0 && Shared == nullptr) {
    // Writes go where the reader stands, not where the read-ahead left the
    // descriptor; the buffer is rebuilt on the next read.
    if (BufferHandle == Handle) ::lseek(Handle, BufferStart + BufferPos, SEEK_SET);
    BufferHandle = -1;
    std::string bytes(text != nullptr ? text : "", length);
    bytes.push_back('|');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t part = ::write(Handle, bytes.data() + done, bytes.size() - done);
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) break;
      done += static_cast<size_t>(part);
    }
  }
  if (Memory != nullptr) {
    for (size_t i = 0; i < length; ++i) Memory->AppendByte(static_cast<uint8_t>(text[i]));
    Memory->AppendByte('|');
  }
  return static_cast<int>(length);
}

// ---- TDataFile: block framing -------------------------------------------------

int TDataFile::CheckMarker() {
  const int32_t value = ReadInt();
  if (value == kBlockBegin || value == kBlockEnd) return 1;
  ReportMarkerDamage(value);
  return 0;
}

// Apart from CheckMarker, so that the marker's check carries no frame of
// the report's text.
void TDataFile::ReportMarkerDamage(int32_t value) {
  const int64_t position = Tell();
  const int32_t r1 = ReadInt();
  const int32_t r2 = ReadInt();
  const int32_t r3 = ReadInt();
  // The three ints appear last-read first; the position is the one before
  // they were read.
  // A copy of its own (a join is at most 1023 characters): the box may
  // pass the ring past the joined text before the trace entry uses it.
  char text[1024];
  CopyText(text, JoinStr("\nChyba pri cteni souboru, ujistete se ze soubor neni poskozen atd.: ", IntToStr(value),
                         "\n", IntToStr(r3), "\n", IntToStr(r2), "\n", IntToStr(r1), "\nPozice: ",
                         IntToStr(static_cast<int>(position)), "|"));
  CoreMessageBox(text);
  TraceWrite(kZQFilesTrace, kLineMarkerDamage, TTraceKind::Note, text);
}

int TDataFile::SkipBlock() {
  // A shared reader steps over the block in its owner's stream.
  TDataFile& file = Source();
  if (&file != this) return file.SkipBlock();
  // A window of four bytes moves one byte at a time, so a marker is found
  // at any offset. Every turn consumes a byte or meets the end, so the loop
  // ends on any input. The first four bytes are one read (zero past the
  // end, as four reads of a byte give).
  int depth = 0;
  uint32_t first = 0;
  if (WindowReady() && BufferLength - BufferPos >= 4) {
    first = LoadLE32(Window + BufferPos);
    BufferPos += 4;
  } else {
    first = FetchWord();
  }
  auto w0 = static_cast<uint8_t>(first);
  auto w1 = static_cast<uint8_t>(first >> 8);
  auto w2 = static_cast<uint8_t>(first >> 16);
  auto w3 = static_cast<uint8_t>(first >> 24);
  for (;;) {
    if (w0 == 0xAB && w1 == 0xCD && w2 == 0xEF && w3 == 0x01) ++depth;
    else if (w0 == 0x10 && w1 == 0xFE && w2 == 0xDC && w3 == 0xBA) --depth;
    if (IsEnd()) return 1;
    if (depth < 0) return 0;
    if (depth == 0) return 1;
    w0 = w1;
    w1 = w2;
    w2 = w3;
    // Inside the block, the bytes up to the window's last one (and before
    // the file's end) cannot end the skip unless they complete a marker:
    // they are passed here without a read call each.
    if (WindowReady() && BufferLength - BufferPos > 1) {
      const int64_t beforeEnd = FileLength - 1 - BufferStart;
      uint32_t last = BufferLength - 1;
      if (beforeEnd < static_cast<int64_t>(last)) last = beforeEnd > 0 ? static_cast<uint32_t>(beforeEnd) : 0;
      BufferPos = PassBlockBytes(Window, BufferPos, last, w0, w1, w2);
    }
    w3 = ReadByte();
  }
}
