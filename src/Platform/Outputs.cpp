// The rule for the files the programs write: the folder exists, the ending
// fits, and a file appears whole or not at all.
#include "Platform/Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace Platform {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// ".gltf, .glb or .obj"
std::string ListEndings(const std::vector<std::string>& endings) {
  std::string list;
  for (size_t i = 0; i < endings.size(); ++i) {
    if (i > 0) list += i + 1 == endings.size() ? " or " : ", ";
    list += endings[i];
  }
  return list;
}

// The folder part of path as written: "." for a bare name, "/" for a file
// at the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int descriptor, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool CheckOutputFile(const std::string& path, const TOutputRule& rule, std::string& error) {
  if (path.empty()) {
    error = "no file name given";
    return false;
  }
  if (!rule.Extensions.empty()) {
    bool fits = false;
    const std::string lower = Lower(path);
    for (const std::string& ending : rule.Extensions) fits = fits || EndsWith(lower, Lower(ending));
    // ".png" alone is a hidden file without a name, not a picture.
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    if (!fits || dot == nameStart) {
      error = "the output must end in " + ListEndings(rule.Extensions);
      return false;
    }
  }
  const std::string folder = FolderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    error = errno == ENOENT || errno == ENOTDIR ? "the folder " + folder + " does not exist"
                                                : "the folder " + folder + " cannot be used: " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = path + " is a folder";
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device seed;
  // Hidden and beside the final name, so that the rename stays on one file
  // system and nobody takes the unfinished file for the real one.
  const std::string temporary =
      folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(seed() % 1000000);
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool written = WriteAll(descriptor, bytes);
  int saved = errno;
  if (::close(descriptor) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    saved = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    error = saved != 0 ? std::strerror(saved) : "the disk is full";
    return false;
  }
  return true;
}

}  // namespace Platform
