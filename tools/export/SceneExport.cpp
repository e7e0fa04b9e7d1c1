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
#include <stdexcept>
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
  counts.Nodes = static_cast<int>(model.NodeCount());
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
// The most of a file mapped at once: a share for each thread (a multiple of
// the page size, as a mapping's offset must be).
constexpr size_t kMappedWindow = kMostExportThreads * kRangeBytes;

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

// Writes the file through a shared mapping of handle, kMappedWindow bytes
// of it mapped at a time (the mapped pages count as the process's own
// memory). The space is reserved first, so that a full disk is an error here
// and not a signal while the mapping is filled. NotMappable when the file
// system offers neither.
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
  // The ranges that start in a window are filled through its mapping, which
  // reaches to the end of the last of them. Ranges are in file order.
  size_t first = 0;
  for (size_t start = 0; start < size && first < ranges.size(); start += kMappedWindow) {
    size_t last = first;
    while (last < ranges.size() && ranges[last].At < start + kMappedWindow) ++last;
    if (last == first) continue;
    const size_t end = ranges[last - 1].At + ranges[last - 1].Count;
    void* mapping = ::mmap(nullptr, end - start, PROT_READ | PROT_WRITE, MAP_SHARED, handle, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
      if (start == 0) return TMappedWrite::NotMappable;
      error = std::strerror(errno);
      return TMappedWrite::Failed;
    }
    auto* base = static_cast<uint8_t*>(mapping);
    try {
      RunInParallel(last - first, [&](size_t i) {
        const TRange& range = ranges[first + i];
        FillRange(file, range, base + (range.At - start));
      });
    } catch (...) {
      ::munmap(mapping, end - start);
      throw;
    }
    if (::munmap(mapping, end - start) != 0) {
      error = std::strerror(errno);
      return TMappedWrite::Failed;
    }
    first = last;
  }
  return TMappedWrite::Written;
}

// Writes all of file's bytes to the new, empty file open at handle (which
// stays open); false with error otherwise. The file is not synced to the
// disk: putting it in place only once it is whole keeps readers and
// failures of this program from seeing a partial file, which is the
// promise; surviving a power cut is not.
bool WriteParts(int handle, const TOutputFile& file, std::string& error) {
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

// WriteParts, with a part that cannot be made (its scratch text unreadable)
// among the reasons it fails.
bool WriteWhole(int handle, const TOutputFile& file, std::string& error) {
  try {
    return WriteParts(handle, file, error);
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
}

}  // namespace

TScratchText::~TScratchText() {
  if (File != nullptr) std::fclose(File);
}

bool TScratchText::Open(std::string& error) {
  File = std::tmpfile();
  if (File != nullptr) return true;
  const int saved = errno;
  // No temporary folder to write in: a file in memory instead.
  const int handle = ::memfd_create("zqs-export", MFD_CLOEXEC);
  if (handle >= 0) {
    File = ::fdopen(handle, "w+");
    if (File != nullptr) return true;
    ::close(handle);
  }
  error = std::string("cannot make the export's temporary file: ") + std::strerror(saved);
  return false;
}

void TScratchText::Write(const char* text, size_t size) {
  if (Failed || size == 0) return;
  if (std::fwrite(text, 1, size, File) != size) {
    Failed = true;
    Error = errno;
    return;
  }
  Written += size;
}

bool TScratchText::Finish(std::string& error) {
  if (!Failed && std::fflush(File) != 0) {
    Failed = true;
    Error = errno;
  }
  if (Failed) error = std::string("cannot write the export's temporary file: ") + std::strerror(Error);
  return !Failed;
}

TFilePart TScratchText::Part(std::shared_ptr<const TScratchText> text) {
  return TFilePart{text->Size(), [text](size_t from, size_t count, uint8_t* out) {
                     const int handle = ::fileno(text->File);
                     size_t done = 0;
                     while (done < count) {
                       const ssize_t read = ::pread(handle, out + done, count - done, static_cast<off_t>(from + done));
                       if (read < 0 && errno == EINTR) continue;
                       if (read <= 0)
                         throw std::runtime_error(std::string("cannot read the export's temporary file: ") +
                                                  (read < 0 ? std::strerror(errno) : "it is shorter than written"));
                       done += static_cast<size_t>(read);
                     }
                   }};
}

TOutputFile TextureFile(std::shared_ptr<const TModel> model, const TModelTexture& texture) {
  const uint8_t* bytes = texture.Bytes.data();
  return TOutputFile{texture.FileName,
                     {},
                     {TFilePart{texture.Bytes.size(), [model = std::move(model), bytes](size_t from, size_t count,
                                                                                        uint8_t* out) {
                                  std::memcpy(out, bytes + from, count);
                                }}}};
}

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
  if (format == TFormat::Obj) return WriteObj(model, mainName, files, error);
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
