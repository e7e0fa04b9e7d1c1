// The binary reader of scene files and the named in-memory byte buffer.
//
// TDataFile reads the little-endian encodings of a scene file from an open
// descriptor through a read buffer of its own: the values, positions, end
// test and zero-filled short reads are those of one read call per value.
#pragma once

#include "Math/ZQMath.h"

#include <cstdint>

// Opens path read-only in binary mode; the descriptor, or -1.
int OpenRead(const char* path);
// Closes the descriptor; always 1.
int CloseFile(int handle);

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
  int Release();
  int Allocate(uint32_t bytes);
  int AppendByte(uint8_t byte);

  char Name[256] = {};
  uint32_t Size = 0;
  uint32_t Position = 0;
  uint8_t* Data = nullptr;
};

class TDataFile {
 public:
  TDataFile();
  virtual ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  int IsEnd();
  uint8_t ReadByte();
  int32_t ReadInt();
  float ReadFloat();
  TVector3 ReadVector();
  TMatrix ReadMatrix();          // sixteen floats stored column by column
  void ReadColor(float out[4]);
  void ReadMaterialColors(float out[17]);
  // A "|"-terminated text (at most 499 characters kept; stops at the end of
  // the file), as a temporary string.
  const char* ReadString();
  void* ReadBytes(int n, void* buffer);
  int ReadMemoryFile(TMemoryFile& file);
  int32_t ReadDumpWord();
  int WriteText(const char* text);

  // The current file position (what the C runtime's tell would give).
  int64_t Tell();
  // Bytes between the current position and the end of the file.
  int64_t Remaining();
  // Steps back by n bytes from the current position.
  void StepBack(int n);

  TMemoryFile* Memory = nullptr;
  int32_t Handle = -1;
  char Directory[512] = {};

  // Opens path as this reader's file (Handle = descriptor or -1).
  int Open(const char* path);
  void Close();
  // The octree reader reads through the loader: a view that forwards every
  // read to another TDataFile shares its descriptor and position.
  void ShareWith(TDataFile* owner);

 private:
  // Read-buffer state; see DataFile.cpp.
  TDataFile* Shared = nullptr;
};
