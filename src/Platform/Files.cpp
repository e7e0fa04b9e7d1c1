/*
 * Finds files whose names were written with other letter case or with backslashes, moves the
 * process into a scene's folder, and derives the program, data and pictures folders from the
 * system and the environment. Failed file-system queries come back as return values: false, an
 * empty string, "." or the path as given. The one shared state is the process's working directory:
 * once EnterDirectory has changed it, a relative path given to any of these functions means a
 * different place.
 */
#include "Platform/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Platform {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Folds only A to Z, whatever the locale; all other bytes, such as those of UTF-8 letters, must
// match exactly.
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
  // A folder that cannot be opened gives the end iterator, so it counts as having no matches.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (SameLetters(entry, name)) matches.push_back(entry);
  }
  if (matches.empty()) return "";
  // Directory order is unspecified; taking the smallest name gives the same answer on every run.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

// Walks the path part by part, keeping each part that exists as spelled and searching its folder
// only otherwise. With Data/Wall.bmp on disk, "data\wall.BMP" becomes "Data/" and then
// "Data/Wall.bmp". If any part has no match, the original text is returned whole, never a
// half-corrected path.
std::string ResolvePath(const char* path) {
  const std::string written = path != nullptr ? path : "";
  if (written.empty() || Exists(written)) return written;
  std::string resolved = written[0] == '/' || written[0] == '\\' ? "/" : "";
  size_t start = 0;
  while (start <= written.size()) {
    const size_t stop = written.find_first_of("/\\", start);
    const std::string part = written.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    // One past the end stops the loop; after a trailing separator start equals the size, giving
    // one last empty part.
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

// The returned name is relative to the folder just entered: "maps/a.scn" enters maps and gives
// "a.scn". On failure the directory is unchanged, so the full path still holds.
std::string EnterSceneDirectory(const std::string& path, std::string* outPath) {
  const std::filesystem::path scene(path);
  if (PathKind(path.c_str()) != TPathKind::File || !scene.has_parent_path()) return path;
  if (!EnterDirectory(scene.parent_path().string(), outPath)) return path;
  return scene.filename().string();
}

bool EnterDirectory(const std::string& directory, std::string* outPath) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string absolute = outPath != nullptr ? *outPath : "";
  // Must happen before the directory changes, since a relative path would afterwards resolve
  // against the new one. The caller's string is written only on success.
  if (!absolute.empty() && fs::path(absolute).is_relative()) {
    absolute = fs::absolute(absolute, error).string();
    if (error) return false;
  }
  fs::current_path(directory, error);
  if (error) return false;
  if (outPath != nullptr) *outPath = absolute;
  return true;
}

std::string WorkingDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? "." : here.string();
}

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : program.parent_path().string();
}

// The user's folder comes first, then the system ones in list order; relative entries are dropped.
std::vector<std::string> DataDirectories() {
  std::vector<std::string> directories;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    directories.push_back(dataHome);
  } else if (home != nullptr && home[0] == '/') {
    directories.push_back(std::string(home) + "/.local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share/:/usr/share/";
  size_t start = 0;
  while (start <= list.size()) {
    // For "/a:/b" stop is 2, then 5 (the size), and start becomes 6, which ends the loop.
    const size_t stop = std::min(list.find(':', start), list.size());
    const std::string entry = list.substr(start, stop - start);
    if (!entry.empty() && entry[0] == '/') directories.push_back(entry);
    start = stop + 1;
  }
  return directories;
}

std::string PicturesDirectory() {
  // The user-dirs file holds shell-style lines: XDG_PICTURES_DIR="$HOME/Pictures".
  const char* home = std::getenv("HOME");
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string config;
  if (configHome != nullptr && configHome[0] == '/') {
    config = configHome;
  } else if (home != nullptr && home[0] == '/') {
    config = std::string(home) + "/.config";
  } else {
    return "";
  }
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  std::string found;
  while (std::getline(file, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The size test requires a closing quote besides the one that ends the key.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (home == nullptr) continue;
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') continue;
    // The home folder itself means the user turned the pictures folder off.
    if (home != nullptr && (value == home || value == std::string(home) + "/")) value.clear();
    // The last usable line wins, and a cleared value also replaces an earlier folder.
    found = value;
  }
  struct stat info {};
  if (found.empty() || ::stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return found;
}

}  // namespace Platform
