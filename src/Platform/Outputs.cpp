// The rule for the files the programs write: the folder exists, the ending
// fits, and a file appears whole or not at all.
#include "Platform/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
  const std::string input = InputAt(path, rule.Inputs);
  if (!input.empty()) {
    error = "it is the input " + input + " itself; writing it would replace what is read";
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string InputAt(const std::string& path, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (SameFile(path, input)) return input;
  return "";
}

bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  TStagedFile staged;
  const auto write = [&bytes](int descriptor, std::string& why) {
    if (WriteAll(descriptor, bytes)) return true;
    why = errno != 0 ? std::strerror(errno) : "the disk is full";
    return false;
  };
  return StageFile(path, write, staged, error) && CommitStagedFile(staged, error);
}

namespace {

// "/proc/self/fd/N": the name through which linkat gives a file opened
// with O_TMPFILE its first name without special rights.
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

std::string HiddenName(const std::string& folder, const std::string& name) {
  static std::random_device seed;
  return folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(seed() % 1000000);
}

// The process number in a temporary name of ours, or 0 when name is none.
pid_t TemporaryOwner(const std::string& name) {
  const auto digitsFrom = [&name](size_t at, char end) -> pid_t {
    size_t stop = at;
    while (stop < name.size() && name[stop] >= '0' && name[stop] <= '9') ++stop;
    if (stop == at || stop - at > 9 || (end != '\0' ? stop >= name.size() || name[stop] != end : stop != name.size()))
      return 0;
    return static_cast<pid_t>(std::stol(name.substr(at, stop - at)));
  };
  const size_t part = name.rfind(".part-");
  if (name.size() > 1 && name[0] == '.' && part != std::string::npos && part > 1) {
    const pid_t owner = digitsFrom(part + 6, '-');
    const size_t dash = name.find('-', part + 6);
    if (owner > 0 && dash != std::string::npos && dash + 1 < name.size() &&
        name.find_first_not_of("0123456789", dash + 1) == std::string::npos)
      return owner;
    return 0;
  }
  const size_t tmp = name.rfind(".tmp-");
  if (tmp != std::string::npos && tmp > 0) return digitsFrom(tmp + 5, '\0');
  return 0;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
  const std::string where = folder.empty() ? "." : folder;
  DIR* listing = ::opendir(where.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t owner = TemporaryOwner(entry->d_name);
    // Alive, or another user's (EPERM): left alone.
    if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const std::string path = where + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(listing);
}

bool StageFile(const std::string& path, const std::function<bool(int, std::string&)>& write, TStagedFile& staged,
               std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveStaleTemporaries(folder.empty() ? "." : folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1));
  staged = TStagedFile();
  staged.Path = path;
  // First a file without a name; where the file system has no such files
  // (or descriptors run short), one under a hidden name beside the final
  // one, so that the rename stays on one file system and nobody takes the
  // unfinished file for the real one.
  int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    staged.Temporary = HiddenName(folder, name);
    descriptor = ::open(staged.Temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      error = std::strerror(errno);
      staged = TStagedFile();
      return false;
    }
  }
  errno = 0;
  std::string why;
  bool written = write(descriptor, why);
  if (written && staged.Temporary.empty()) {
    staged.Descriptor = descriptor;  // named when committed
    return true;
  }
  if (::close(descriptor) != 0 && written) {
    written = false;
    why = std::strerror(errno);
  }
  if (!written) {
    if (!staged.Temporary.empty()) ::unlink(staged.Temporary.c_str());
    error = why.empty() ? "the disk is full" : why;
    staged = TStagedFile();
    return false;
  }
  return true;
}

bool CommitStagedFile(TStagedFile& staged, std::string& error) {
  if (staged.Descriptor >= 0) {
    // A file can be given a name, not one over another: a hidden name for
    // the moment, then the rename over the final one.
    const size_t slash = staged.Path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : staged.Path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? staged.Path : staged.Path.substr(slash + 1);
    staged.Temporary = HiddenName(folder, name);
    const int linked = ::linkat(AT_FDCWD, DescriptorPath(staged.Descriptor).c_str(), AT_FDCWD,
                                staged.Temporary.c_str(), AT_SYMLINK_FOLLOW);
    const int saved = errno;
    ::close(staged.Descriptor);
    staged.Descriptor = -1;
    if (linked != 0) {
      error = std::strerror(saved);
      staged = TStagedFile();
      return false;
    }
  }
  if (staged.Temporary.empty() || std::rename(staged.Temporary.c_str(), staged.Path.c_str()) != 0) {
    error = staged.Temporary.empty() ? "nothing was written" : std::strerror(errno);
    if (!staged.Temporary.empty()) ::unlink(staged.Temporary.c_str());
    staged = TStagedFile();
    return false;
  }
  staged = TStagedFile();
  return true;
}

void DiscardStagedFile(TStagedFile& staged) {
  if (staged.Descriptor >= 0) ::close(staged.Descriptor);
  if (!staged.Temporary.empty()) ::unlink(staged.Temporary.c_str());
  staged = TStagedFile();
}

}  // namespace Platform
