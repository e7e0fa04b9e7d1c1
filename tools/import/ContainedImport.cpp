// The model reader in a child process, and the atomic writing of a result.
#include "ContainedRun.h"
#include "ModelImport.h"
#include "Platform/Platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <new>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through a macro and Clang through __has_feature, so both are
// asked; the name defined here switches off the address-space limit in RunChild.
#define NADRO_IMPORT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NADRO_IMPORT_SANITIZED 1
#endif
#endif

namespace {

// ---- The result as bytes through the pipe --------------------------------------------

class TPacker {
 public:
  // The low byte goes first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  void F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
  }
  // A four-byte length, then the bytes; an empty blob is four zero bytes. The reader needs no end
  // marker, so the data may hold any byte value.
  void Blob(const void* data, size_t size) {
    U32(static_cast<uint32_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), bytes, bytes + size);
  }
  void Text(const std::string& text) { Blob(text.data(), text.size()); }
  std::vector<uint8_t> Bytes;
};

// Reads back what TPacker wrote, in the same order. A failure sticks: readers then yield zeros or
// empty values, so a caller may read several fields and ask Ok() once. It keeps a reference, so
// the byte vector must outlive it.
class TUnpacker {
 public:
  explicit TUnpacker(const std::vector<uint8_t>& bytes) : Bytes(bytes) {}
  uint32_t U32() {
    // Position never passes the end, so this difference cannot wrap below zero.
    if (Bytes.size() - Position < 4) return Fail();
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Bytes[Position + i]) << (8 * i);
    Position += 4;
    return value;
  }
  float F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  std::vector<uint8_t> Blob() {
    const uint32_t size = U32();
    // The length comes from the message itself and is held against the bytes that remain before
    // anything is allocated for it.
    if (Bytes.size() - Position < size) return Fail(), std::vector<uint8_t>();
    std::vector<uint8_t> blob(Bytes.begin() + static_cast<std::ptrdiff_t>(Position),
                              Bytes.begin() + static_cast<std::ptrdiff_t>(Position + size));
    Position += size;
    return blob;
  }
  std::string Text() {
    const std::vector<uint8_t> blob = Blob();
    return std::string(blob.begin(), blob.end());
  }
  bool Ok() const { return !Failed; }

 private:
  uint32_t Fail() {
    Failed = true;
    // Jumping to the end makes each later U32 fail too, instead of reading on from the middle of a
    // field.
    Position = Bytes.size();
    return 0;
  }
  const std::vector<uint8_t>& Bytes;
  size_t Position = 0;
  bool Failed = false;
};

// The counts in declaration order, so that packing and unpacking cannot
// drift apart.
template <typename Visit>
void SummaryFields(TImportSummary& s, Visit visit) {
  for (int* field : {&s.Objects, &s.AnimatedObjects, &s.StaticObjects, &s.Octrees, &s.OctreeNodes, &s.OctreeLeaves,
                     &s.OctreeTriangles, &s.OctreeVertices, &s.ObjectTriangles, &s.Materials, &s.Textures, &s.Cameras,
                     &s.Lights, &s.AddedLights, &s.Animations, &s.AnimationFrames})
    visit(*field);
}

// Everything of a result but the scene's bytes, which follow it on their
// own, uncopied.
std::vector<uint8_t> Pack(TImportResult& result) {
  TPacker out;
  TImportSummary& s = result.Summary;
  SummaryFields(s, [&](int& value) { out.U32(static_cast<uint32_t>(value)); });
  out.U32(s.AddedCamera ? 1 : 0);
  out.U32(s.AutoScaled ? 1 : 0);
  out.U32(static_cast<uint32_t>(s.Up));
  out.F32(s.UnitScale);
  out.F32(s.Scale);
  out.Text(s.View);
  out.U32(static_cast<uint32_t>(s.Notes.size()));
  for (const std::string& note : s.Notes) out.Text(note);
  out.U32(static_cast<uint32_t>(result.Textures.size()));
  for (const TImportedFile& file : result.Textures) {
    out.Text(file.Name);
    out.Blob(file.Bytes.data(), file.Bytes.size());
  }
  out.U32(static_cast<uint32_t>(result.Inputs.size()));
  for (const std::string& input : result.Inputs) out.Text(input);
  return std::move(out.Bytes);
}

bool Unpack(const std::vector<uint8_t>& bytes, TImportResult& result) {
  TUnpacker in(bytes);
  TImportSummary& s = result.Summary;
  SummaryFields(s, [&](int& value) { value = static_cast<int>(in.U32()); });
  s.AddedCamera = in.U32() != 0;
  s.AutoScaled = in.U32() != 0;
  s.Up = static_cast<char>(in.U32());
  s.UnitScale = in.F32();
  s.Scale = in.F32();
  s.View = in.Text();
  const uint32_t notes = in.U32();
  for (uint32_t i = 0; i < notes && in.Ok(); ++i) s.Notes.push_back(in.Text());
  const uint32_t textures = in.U32();
  for (uint32_t i = 0; i < textures && in.Ok(); ++i) {
    TImportedFile file;
    file.Name = in.Text();
    file.Bytes = in.Blob();
    result.Textures.push_back(std::move(file));
  }
  const uint32_t inputs = in.U32();
  for (uint32_t i = 0; i < inputs && in.Ok(); ++i) result.Inputs.push_back(in.Text());
  return in.Ok();
}

// What the child sends: the sizes of the two parts (8 bytes each, little
// endian), the packed result (or the error text) and the scene's bytes.
constexpr size_t kFrameBytes = 16;

void PutSize(uint8_t* at, uint64_t size) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(size >> (8 * i));
}

uint64_t SizeAt(const uint8_t* at) {
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(at[i]) << (8 * i);
  return size;
}

// write may take only part of the data, and a signal may interrupt it, so the loop goes on from
// where the last call stopped. It blocks while the pipe is full, until the parent reads.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The child's exit codes: a result follows, or one line of error text. Any
// other end (a signal, a sanitizer's report) counts as a crash.
constexpr int kChildResult = 0;
constexpr int kChildError = 86;
constexpr int kChildUnsent = 87;  // the pipe broke while the result was sent

std::string OutOfMemoryText(const TReaderLimits& limits) {
  return "the model reader ran out of memory (limit " + std::to_string(limits.MemoryMB) + " MB)";
}

// Runs in the child: never returns.
[[noreturn]] void RunChild(int fd, const TImportJob& job, const TReaderLimits& limits, pid_t parent) {
  // The reader ends with its parent: killed at once when the parent dies,
  // and at once when the parent died before this could be asked for.
  prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (getppid() != parent) _exit(kChildUnsent);
  // No core file, whatever the reader does.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A crash ends the child by its signal, also where a sanitizer would
  // catch the signal and exit instead, so the parent can name it.
  for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(fatal, SIG_DFL);
  // Memory the reader frees stays with it for its next allocations, rather
  // than going back to the system and being faulted in afresh.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const rlimit cpu{static_cast<rlim_t>(limits.Seconds), static_cast<rlim_t>(limits.Seconds) + 1};
  setrlimit(RLIMIT_CPU, &cpu);
#ifndef NADRO_IMPORT_SANITIZED
  // The sanitizers reserve terabytes of address space up front: under them
  // only the time limit and the parent's watch apply.
  const rlim_t bytes = static_cast<rlim_t>(limits.MemoryMB) * 1024 * 1024;
  const rlimit memory{bytes, bytes};
  setrlimit(RLIMIT_AS, &memory);
#endif
  std::vector<uint8_t> message;
  TImportResult result;
  int status = kChildResult;
  try {
    std::string error;
    if (job(result, error)) {
      message = Pack(result);
    } else {
      // Some readers catch the exhausted memory themselves and pass on
      // only the exception's name.
      if (error.find("bad_alloc") != std::string::npos) error = OutOfMemoryText(limits);
      TPacker out;
      out.Text(error);
      message = std::move(out.Bytes);
      status = kChildError;
    }
  } catch (const std::bad_alloc&) {
    TPacker out;
    out.Text(OutOfMemoryText(limits));
    message = std::move(out.Bytes);
    status = kChildError;
  } catch (const std::exception& exception) {
    TPacker out;
    out.Text(std::string("the model reader failed: ") + exception.what());
    message = std::move(out.Bytes);
    status = kChildError;
  }
  const std::vector<uint8_t> noScene;
  const std::vector<uint8_t>& scene = status == kChildResult ? result.Scene : noScene;
  uint8_t frame[kFrameBytes];
  PutSize(frame, message.size());
  PutSize(frame + 8, scene.size());
  const bool sent = WriteAll(fd, frame, kFrameBytes) && WriteAll(fd, message.data(), message.size()) &&
                    WriteAll(fd, scene.data(), scene.size());
  ::close(fd);
  _exit(sent ? status : kChildUnsent);
}

std::string SignalText(int signal) {
  const char* name = strsignal(signal);
  return name != nullptr ? name : "signal " + std::to_string(signal);
}

}  // namespace

TReaderLimits ReaderLimitsFor(uint64_t modelBytes) {
  TReaderLimits limits;
  const uint64_t megabytes = (modelBytes + (1u << 20) - 1) >> 20;
  limits.Seconds = static_cast<int>(std::min<uint64_t>(
      kReaderMaxSeconds, kReaderBaseSeconds + std::min<uint64_t>(megabytes, kReaderMaxSeconds) * kReaderSecondsPerMB));
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    const double machineMB = static_cast<double>(pages) * static_cast<double>(pageSize) / (1024.0 * 1024.0);
    limits.MemoryMB = static_cast<int>(std::clamp(machineMB * kReaderMemoryShare, 1024.0, 1048576.0));
  }
  return limits;
}

bool ImportModelContained(const std::string& path, const TImportOptions& options, const TReaderLimits& limits,
                          TImportResult& result, std::string& error) {
  return RunContained([&](TImportResult& out, std::string& why) { return ImportModelFile(path, options, out, why); },
                      limits, result, error);
}

bool RunContained(const TImportJob& job, const TReaderLimits& limits, TImportResult& result, std::string& error) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("cannot start the model reader: ") + std::strerror(errno);
    return false;
  }
  // A wide pipe: the scene of a large model is tens of megabytes.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    error = std::string("cannot start the model reader: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    RunChild(fds[1], job, limits, parent);
  }
  ::close(fds[1]);
  // The frame, then each part straight into its own buffer, sized once from
  // the frame. A part never holds more than the child may have had in
  // memory; a frame that says more (a child that died while sending) ends
  // the reading, and the child's end says what happened.
  uint8_t frame[kFrameBytes];
  std::vector<uint8_t> message, scene;
  const uint64_t largestPart = static_cast<uint64_t>(std::max(limits.MemoryMB, 1024)) << 20;
  size_t part = 0, got = 0;  // the part being read (0 the frame, 1 the message, 2 the scene), bytes of it read
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.Seconds);
  bool timedOut = false;
  while (part < 3) {
    uint8_t* target = part == 0 ? frame : (part == 1 ? message.data() : scene.data());
    const size_t size = part == 0 ? kFrameBytes : (part == 1 ? message.size() : scene.size());
    if (got == size) {
      if (part == 0) {
        const uint64_t messageBytes = SizeAt(frame), sceneBytes = SizeAt(frame + 8);
        if (messageBytes > largestPart || sceneBytes > largestPart) break;
        message.resize(static_cast<size_t>(messageBytes));
        scene.resize(static_cast<size_t>(sceneBytes));
      }
      ++part, got = 0;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd watch{fds[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t read = ::read(fds[0], target + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;  // end of the pipe: the child is done or gone
    got += static_cast<size_t>(read);
  }
  const bool whole = part == 3;
  ::close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    error = "the model reader took longer than " + std::to_string(limits.Seconds) + " s and was stopped";
    return false;
  }
  if (WIFSIGNALED(status)) {
    error = "the model reader crashed (" + SignalText(WTERMSIG(status)) + ")";
    return false;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != kChildResult && code != kChildError && code != kChildUnsent) {
    error = "the model reader crashed (exit code " + std::to_string(code) + ")";
    return false;
  }
  if (code == kChildError) {
    TUnpacker in(message);
    error = whole ? in.Text() : "";
    if (!in.Ok() || error.empty()) error = "the model reader failed";
    return false;
  }
  result = TImportResult();
  if (code != 0 || !whole || !Unpack(message, result)) {
    result = TImportResult();
    error = "the model reader ended without a result";
    return false;
  }
  result.Scene = std::move(scene);
  return true;
}

// ---- Writing ---------------------------------------------------------------------------

std::string TextureFolderFor(const std::string& scenePath) {
  // Names up to this long stay whole: with "_textures" the folder's name is
  // at most 24 characters, which keeps every texture ID (the folder, "/", a
  // picture's name of up to 24 characters, a suffix and the extension)
  // within 63.
  constexpr size_t kWholeName = 15;
  constexpr size_t kCutName = 6;  // and "_" and eight hex digits of the hash
  const std::string name = fs::path(scenePath).stem().string();
  std::string safe;
  for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  if (safe.empty()) return "scene_textures";
  if (safe == name && safe.size() <= kWholeName) return safe + "_textures";
  // FNV-1a over the whole name as written.
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", hash);
  return safe.substr(0, kCutName) + "_" + digits + "_textures";
}

namespace {

// The texture names inside folder that a scene file holds: every string
// "folder/NAME|" (strings end with "|"), NAME without further folders.
std::set<std::string> NamesInFolder(const std::vector<uint8_t>& scene, const std::string& folder) {
  std::set<std::string> names;
  const std::string prefix = folder + "/";
  const auto begin = scene.begin(), end = scene.end();
  for (auto at = std::search(begin, end, prefix.begin(), prefix.end()); at != end;
       at = std::search(at + 1, end, prefix.begin(), prefix.end())) {
    const auto nameStart = at + static_cast<std::ptrdiff_t>(prefix.size());
    const auto bar = std::find(nameStart, std::min(end, nameStart + 256), '|');
    if (bar == end || bar == nameStart) continue;
    const std::string name(nameStart, bar);
    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." && name != "..")
      names.insert(name);
  }
  return names;
}

// In one read of the size the file has (a scene written before can be
// hundreds of megabytes); what is there when it shrinks meanwhile.
bool ReadWhole(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || !in.seekg(0)) return false;
  bytes.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  bytes.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace

bool WriteImportedScene(const std::string& scenePath, const TImportResult& result, std::string& error) {
  const fs::path scene(scenePath);
  const fs::path dir = scene.parent_path().empty() ? fs::path(".") : scene.parent_path();
  std::vector<std::pair<fs::path, const std::vector<uint8_t>*>> files;
  for (const TImportedFile& file : result.Textures) files.emplace_back(dir / file.Name, &file.Bytes);
  files.emplace_back(scene, &result.Scene);  // last, so the scene appears only when its textures stand
  for (const auto& [final, bytes] : files) {
    const std::string input = Platform::InputAt(final.string(), result.Inputs);
    if (!input.empty()) {
      error = "cannot write " + final.string() + ": it is the input " + input + " itself; nothing was written";
      return false;
    }
  }
  // What the scene written before named in its texture folder, read before
  // it is replaced.
  const std::string folder = TextureFolderFor(scenePath);
  std::vector<uint8_t> previous;
  std::set<std::string> previousNames;
  if (ReadWhole(scene, previous)) previousNames = NamesInFolder(previous, folder);

  std::vector<fs::path> madeFolders;  // in the order made
  std::vector<Platform::TStagedFile> staged;
  const auto undo = [&]() {
    for (Platform::TStagedFile& file : staged) Platform::DiscardStagedFile(file);
    std::error_code ignored;
    for (auto made = madeFolders.rbegin(); made != madeFolders.rend(); ++made) fs::remove(*made, ignored);
  };
  for (const auto& [final, bytes] : files) {
    // The folders that do not exist yet, outermost first.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = final.parent_path(); !at.empty() && !fs::exists(at, ec); at = at.parent_path())
      missing.insert(missing.begin(), at);
    for (const fs::path& at : missing) {
      if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + at.string() + ": " + std::strerror(errno);
        undo();
        return false;
      }
      madeFolders.push_back(at);
    }
    Platform::TStagedFile file;
    const std::vector<uint8_t>& content = *bytes;
    const auto write = [&content](int descriptor, std::string& why) {
      if (WriteAll(descriptor, content.data(), content.size())) return true;
      why = errno != 0 ? std::strerror(errno) : "No space left on device";
      return false;
    };
    std::string why;
    if (!Platform::StageFile(final.string(), write, file, why)) {
      error = "cannot write " + final.string() + ": " + why;
      undo();
      return false;
    }
    staged.push_back(std::move(file));
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    const std::string final = staged[i].Path;
    std::string why;
    if (!Platform::CommitStagedFile(staged[i], why)) {
      error = "cannot write " + final + ": " + why;
      // The files put in place before stay complete; the rest are dropped.
      for (size_t k = i + 1; k < staged.size(); ++k) Platform::DiscardStagedFile(staged[k]);
      return false;
    }
  }
  // The pictures of the scene before that this one no longer names.
  std::set<std::string> written;
  for (const TImportedFile& file : result.Textures) written.insert(file.Name);
  for (const std::string& name : previousNames) {
    const fs::path old = dir / folder / name;
    if (written.count(folder + "/" + name) != 0 || !Platform::InputAt(old.string(), result.Inputs).empty()) continue;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(old, ec))) fs::remove(old, ec);
  }
  return true;
}
