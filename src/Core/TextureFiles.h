// Where texture files come from: the disk, with names written on Windows
// found as Platform::ResolvePath finds them; or, while a set of files held
// in memory is installed (tests, fuzzing), that set alone, by exact name.
#pragma once

#include "Platform/Platform.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TMemoryFile;

// The path the texture named path is read from.
std::string ResolveTextureFile(const char* path);
// Whether path names a regular file, something else, or nothing.
Platform::TPathKind TextureFileKind(const std::string& path);
// The file's size in bytes; 0 when there is none.
uint64_t TextureFileBytes(const std::string& path);
// True when the file opens for reading (a regular file that exists).
bool CanOpenTextureFile(const std::string& path);
// Reads the whole file into file, as TMemoryFile::LoadFile does: 0, or -1
// when it cannot be opened (Size 0).
int LoadTextureFile(const std::string& path, TMemoryFile& file);

// Test seam: while files is set, texture files are looked up in it and the
// disk is not touched. The set stays the caller's; pass null to go back to
// the disk.
using TTextureFileSet = std::map<std::string, std::vector<uint8_t>>;
void UseTextureFiles(const TTextureFileSet* files);
// The set installed now; null while files come from the disk.
const TTextureFileSet* InstalledTextureFiles();
