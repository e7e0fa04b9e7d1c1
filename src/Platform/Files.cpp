#include "Platform/Platform.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Platform {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The entry of folder whose name matches name without regard to letter
// case (the first in name order when several do), or "".
std::string FindEntry(const std::string& folder, const std::string& name) {
  std::error_code error;
  std::vector<std::string> matches;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (SameLetters(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return "";
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

std::string ResolvePath(const char* path) {
  const std::string written = path != nullptr ? path : "";
  if (written.empty() || Exists(written)) return written;
  std::string resolved = written[0] == '/' || written[0] == '\\' ? "/" : "";
  size_t start = 0;
  while (start <= written.size()) {
    const size_t stop = written.find_first_of("/\\", start);
    const std::string part = written.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    start = stop == std::string::npos ? written.size() + 1 : stop + 1;
    if (part.empty()) continue;
    const std::string folder = resolved;
    std::string next = folder + part;
    if (!Exists(next)) {
      const std::string entry = FindEntry(folder, part);
      if (entry.empty()) return written;
      next = folder + entry;
    }
    resolved = next;
    if (stop != std::string::npos) resolved += '/';
  }
  return resolved;
}

TPathKind PathKind(const char* path) {
  struct stat info {};
  if (path == nullptr || ::stat(path, &info) != 0) return TPathKind::Missing;
  return S_ISREG(info.st_mode) ? TPathKind::File : TPathKind::Other;
}

std::string EnterSceneDirectory(const std::string& path, std::string* outPath) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path scene(path);
  if (PathKind(path.c_str()) != TPathKind::File || !scene.has_parent_path()) return path;
  if (outPath != nullptr && !outPath->empty() && fs::path(*outPath).is_relative()) {
    const fs::path absolute = fs::absolute(*outPath, error);
    if (error) return path;
    *outPath = absolute.string();
  }
  fs::current_path(scene.parent_path(), error);
  if (error) return path;
  return scene.filename().string();
}

}  // namespace Platform
