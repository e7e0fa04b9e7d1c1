/*
 * Answers what a texture path leads to, how large the file is and what bytes it holds, from the
 * disk or from an installed map. InstalledFiles, shared by all the functions, makes the choice:
 * null means disk, anything else means the map alone. The map's owner must keep it alive until
 * another pointer is installed.
 */
#include "Core/TextureFiles.h"

#include "Core/Stream/DataFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

const TTextureFileSet* InstalledFiles = nullptr;

// Needs a non-null InstalledFiles. The result points into the map, so it holds only while that
// entry stays.
const std::vector<uint8_t>* FindInSet(const std::string& path) {
  const auto found = InstalledFiles->find(path);
  return found != InstalledFiles->end() ? &found->second : nullptr;
}

}  // namespace

void UseTextureFiles(const TTextureFileSet* files) { InstalledFiles = files; }

const TTextureFileSet* InstalledTextureFiles() { return InstalledFiles; }

std::string ResolveTextureFile(const char* path) {
  if (InstalledFiles != nullptr) return path != nullptr ? path : "";
  return Platform::ResolvePath(path);
}

Platform::TPathKind TextureFileKind(const std::string& path) {
  if (InstalledFiles != nullptr) return FindInSet(path) != nullptr ? Platform::TPathKind::File : Platform::TPathKind::Missing;
  return Platform::PathKind(path.c_str());
}

uint64_t TextureFileBytes(const std::string& path) {
  if (InstalledFiles != nullptr) {
    const std::vector<uint8_t>* bytes = FindInSet(path);
    return bytes != nullptr ? bytes->size() : 0;
  }
  std::error_code error;
  // The error_code overload does not throw; a missing file sets error and gives 0 here.
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(bytes);
}

bool CanOpenTextureFile(const std::string& path) {
  if (InstalledFiles != nullptr) return FindInSet(path) != nullptr;
  const int handle = OpenRead(path.c_str());
  if (handle < 0) return false;
  CloseFile(handle);
  return true;
}

int LoadTextureFile(const std::string& path, TMemoryFile& file) {
  if (InstalledFiles == nullptr) return file.LoadFile(path.c_str());
  // Name keeps at most 255 characters, but the lookup uses the whole path.
  std::snprintf(file.Name, sizeof file.Name, "%s", path.c_str());
  file.Size = file.Position = 0;
  const std::vector<uint8_t>* bytes = FindInSet(path);
  if (bytes == nullptr) return -1;
  // The memory file's size is 32 bits, as for a file on disk.
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(bytes->size(), UINT32_MAX));
  file.Allocate(size);
  if (size > 0 && file.Data != nullptr) std::memcpy(file.Data, bytes->data(), size);
  // Set after Allocate, whose Release zeroes Size; an empty file gives Size 0 and still returns 0.
  file.Size = file.Data != nullptr ? size : 0;
  return 0;
}
