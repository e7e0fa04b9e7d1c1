// The export entry points: the model of the loaded scene through the
// writer of the format, and the files written all or nothing.
#include "ExportModel.h"
#include "Platform/Platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

namespace Export {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CountModel(const TModel& model, TExportCounts& counts) {
  counts.Nodes = static_cast<int>(model.Nodes.size());
  counts.Meshes = static_cast<int>(model.Meshes.size());
  counts.Triangles = 0;
  for (const TModelMesh& mesh : model.Meshes)
    for (const TModelPrimitive& primitive : mesh.Primitives)
      counts.Triangles += static_cast<int>(primitive.Indices.size() / 3);
  counts.MergedTriangles = model.MergedTriangles;
  counts.Materials = static_cast<int>(model.Materials.size());
  counts.Textures = static_cast<int>(model.Textures.size());
  counts.Cameras = static_cast<int>(model.Cameras.size());
  counts.Lights = static_cast<int>(model.Lights.size());
  counts.Animations = static_cast<int>(model.Animations.size());
  counts.Channels = 0;
  for (const TModelAnimation& animation : model.Animations)
    counts.Channels += static_cast<int>(animation.Tracks.size()) * 3;
}

// Files at least this large are written through a shared mapping that
// several threads fill at once: on a fresh file, the kernel's first touch of
// each page is most of the cost of writing it, and it is paid in parallel
// that way (a write call fills the page cache on one thread only).
constexpr size_t kMappedFileMinimum = 4u << 20;
constexpr size_t kRangeBytes = 1u << 20;  // a thread's share of a part at a time

// Bytes [From, From + Count) of a part (of the file's Bytes when Part is
// null), At bytes into the file.
struct TRange {
  size_t At = 0;
  const TFilePart* Part = nullptr;
  size_t From = 0;
  size_t Count = 0;
};

// The file in ranges of at most kRangeBytes (parts are split at multiples of
// it from their start, which keeps From a multiple of 4), and its size.
std::vector<TRange> RangesOf(const TOutputFile& file, size_t& size) {
  std::vector<TRange> ranges;
  size = 0;
  const auto add = [&](const TFilePart* part, size_t length) {
    for (size_t from = 0; from < length; from += kRangeBytes) {
      const size_t count = std::min(kRangeBytes, length - from);
      ranges.push_back(TRange{size + from, part, from, count});
    }
    size += length;
  };
  add(nullptr, file.Bytes.size());
  for (const TFilePart& part : file.Parts) add(&part, part.Size);
  return ranges;
}

void FillRange(const TOutputFile& file, const TRange& range, uint8_t* out) {
  if (range.Part == nullptr) {
    std::memcpy(out, file.Bytes.data() + range.From, range.Count);
  } else {
    range.Part->Fill(range.From, range.Count, out);
  }
}

// Fills file's bytes into base (the whole file), ranges on several threads.
void FillInParallel(const TOutputFile& file, const std::vector<TRange>& ranges, uint8_t* base) {
  RunInParallel(ranges.size(), [&](size_t i) { FillRange(file, ranges[i], base + ranges[i].At); });
}

bool WriteAll(int handle, const uint8_t* bytes, size_t size, std::string& error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(handle, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

enum class TMappedWrite { Written, Failed, NotMappable };

// Writes the file through a shared mapping of handle. The space is reserved
// first, so that a full disk is an error here and not a signal while the
// mapping is filled. NotMappable when the file system offers neither.
TMappedWrite WriteMapped(int handle, const TOutputFile& file, const std::vector<TRange>& ranges, size_t size,
                         std::string& error) {
  int reserved = -1;
  do {
    reserved = ::fallocate(handle, 0, 0, static_cast<off_t>(size));
  } while (reserved != 0 && errno == EINTR);
  if (reserved != 0) {
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return TMappedWrite::NotMappable;
    error = std::strerror(errno);
    return TMappedWrite::Failed;
  }
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
  if (mapping == MAP_FAILED) return TMappedWrite::NotMappable;
  FillInParallel(file, ranges, static_cast<uint8_t*>(mapping));
  if (::munmap(mapping, size) != 0) {
    error = std::strerror(errno);
    return TMappedWrite::Failed;
  }
  return TMappedWrite::Written;
}

// Writes all of file's bytes to the new, empty file open at handle (which
// stays open); false with error otherwise. The file is not synced to the
// disk: putting it in place only once it is whole keeps readers and
// failures of this program from seeing a partial file, which is the
// promise; surviving a power cut is not.
bool WriteWhole(int handle, const TOutputFile& file, std::string& error) {
  size_t size = 0;
  const std::vector<TRange> ranges = RangesOf(file, size);
  TMappedWrite mapped = TMappedWrite::NotMappable;
  if (size >= kMappedFileMinimum) mapped = WriteMapped(handle, file, ranges, size, error);
  if (mapped == TMappedWrite::NotMappable) {
    // Through one buffer of up to kRangeBytes, so that the many small parts
    // of a small file take few calls; whole ranges of the Bytes as they are.
    std::vector<uint8_t> buffer;
    buffer.reserve(std::min(size, kRangeBytes));
    const auto flush = [&]() {
      const bool written = WriteAll(handle, buffer.data(), buffer.size(), error);
      buffer.clear();
      return written;
    };
    bool written = true;
    for (const TRange& range : ranges) {
      if (written && !buffer.empty() && buffer.size() + range.Count > kRangeBytes) written = flush();
      if (!written) break;
      if (range.Part == nullptr && range.Count == kRangeBytes) {
        written = WriteAll(handle, file.Bytes.data() + range.From, range.Count, error);
        continue;
      }
      const size_t at = buffer.size();
      buffer.resize(at + range.Count);
      FillRange(file, range, buffer.data() + at);
    }
    if (written && !buffer.empty()) written = flush();
    if (!written) mapped = TMappedWrite::Failed;
  }
  return mapped != TMappedWrite::Failed;
}

}  // namespace

void RunInParallel(size_t count, const std::function<void(size_t)>& task, unsigned threads) {
  std::atomic<size_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  const auto work = [&]() {
    try {
      for (size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      // Handed to the caller once all threads are done; the tasks left
      // are not started.
      next = count;
      const std::lock_guard<std::mutex> lock(failed);
      if (!failure) failure = std::current_exception();
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = count == 0 ? 0 : std::min<size_t>({std::max(1u, threads), cores, count}) - 1;
  std::vector<std::thread> started;
  try {
    for (size_t i = 0; i < helpers; ++i) started.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are (or this one) do it.
  }
  work();
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<uint8_t> FileContent(const TOutputFile& file) {
  size_t size = 0;
  const std::vector<TRange> ranges = RangesOf(file, size);
  std::vector<uint8_t> bytes(size);
  for (const TRange& range : ranges) FillRange(file, range, bytes.data() + range.At);
  return bytes;
}

bool FormatForName(const std::string& name, TFormat& format) {
  const std::string lower = Lower(name);
  if (EndsWith(lower, ".gltf")) {
    format = TFormat::Gltf;
  } else if (EndsWith(lower, ".glb")) {
    format = TFormat::Glb;
  } else if (EndsWith(lower, ".obj")) {
    format = TFormat::Obj;
  } else {
    return false;
  }
  return true;
}

bool ExportScene(TFormat format, const std::string& mainName, const TOptions& options,
                 std::vector<TOutputFile>& files, TExportCounts& counts, std::vector<std::string>& notes,
                 std::string& error) {
  files.clear();
  const auto model = std::make_shared<const TModel>(CollectScene(options));
  notes = model->Notes;
  if (format != TFormat::Obj && !model->BehaviourLeftOut.empty()) {
    std::string list;
    for (const std::string& item : model->BehaviourLeftOut) list += (list.empty() ? "" : "; ") + item;
    notes.push_back("the behaviour graph (KHR_interactivity) leaves to extras.zqs only: " + list);
  }
  CountModel(*model, counts);
  if (format == TFormat::Obj) return WriteObj(*model, mainName, files, error);
  return WriteGltf(model, format == TFormat::Glb, mainName, files, error);
}

bool WriteOutputFiles(const std::string& directory, const std::vector<TOutputFile>& files, std::string& error,
                      const std::vector<std::string>& inputs) {
  const std::string prefix = directory.empty() ? std::string() : directory + "/";
  for (const TOutputFile& file : files) {
    const std::string input = Platform::InputAt(prefix + file.Name, inputs);
    if (!input.empty()) {
      error = "cannot write " + prefix + file.Name + ": it is the input " + input + " itself; nothing was written";
      return false;
    }
  }
  std::vector<Platform::TStagedFile> staged(files.size());
  const auto discard = [&staged](size_t from) {
    for (size_t k = from; k < staged.size(); ++k) Platform::DiscardStagedFile(staged[k]);
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const TOutputFile& file = files[i];
    std::string why;
    const auto write = [&file](int handle, std::string& reason) { return WriteWhole(handle, file, reason); };
    if (!Platform::StageFile(prefix + file.Name, write, staged[i], why)) {
      discard(0);
      error = "cannot write " + prefix + file.Name + ": " + why;
      return false;
    }
  }
  // The main file last: it names the others, so it appears only once they
  // are in place.
  for (size_t n = 1; n <= files.size(); ++n) {
    const size_t i = n % files.size();
    const std::string final = prefix + files[i].Name;
    std::string why;
    if (!Platform::CommitStagedFile(staged[i], why)) {
      error = "cannot write " + final + ": " + why;
      // The files put in place before stay complete; the rest are dropped.
      discard(0);
      return false;
    }
  }
  return true;
}

}  // namespace Export
