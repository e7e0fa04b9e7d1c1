// The export entry points: the model of the loaded scene through the
// writer of the format, and the files written all or nothing.
#include "ExportModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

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

// Writes all of bytes to a new file at path; false with error otherwise.
// The file is not synced to the disk: the rename that follows keeps readers
// and failures of this program from seeing a partial file, which is the
// promise; surviving a power cut is not.
bool WriteWhole(const std::string& path, const TOutputFile& file, std::string& error) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (handle < 0) {
    error = std::strerror(errno);
    return false;
  }
  for (const std::vector<uint8_t>* bytes : {&file.Bytes, &file.Tail}) {
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t written = ::write(handle, bytes->data() + done, bytes->size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? std::strerror(errno) : "nothing written";
        ::close(handle);
        return false;
      }
      done += static_cast<size_t>(written);
    }
  }
  if (::close(handle) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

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
  const TModel model = CollectScene(options);
  notes = model.Notes;
  CountModel(model, counts);
  if (format == TFormat::Obj) return WriteObj(model, mainName, files, error);
  return WriteGltf(model, format == TFormat::Glb, mainName, files, error);
}

bool WriteOutputFiles(const std::string& directory, const std::vector<TOutputFile>& files, std::string& error) {
  const std::string prefix = directory.empty() ? std::string() : directory + "/";
  std::random_device seed;
  const std::string tag = std::to_string(static_cast<unsigned>(::getpid())) + "-" + std::to_string(seed() % 1000000);
  std::vector<std::string> temporary;
  const auto discard = [&temporary]() {
    for (const std::string& path : temporary) ::unlink(path.c_str());
  };
  for (const TOutputFile& file : files) {
    // Hidden, beside the final name, so that the rename stays on one file
    // system and no reader takes the unfinished file for the real one.
    const std::string path = prefix + "." + file.Name + ".part-" + tag;
    std::string why;
    if (!WriteWhole(path, file, why)) {
      ::unlink(path.c_str());
      discard();
      error = "cannot write " + prefix + file.Name + ": " + why;
      return false;
    }
    temporary.push_back(path);
  }
  // The main file last: it names the others, so it appears only once they
  // are in place.
  for (size_t n = 1; n <= files.size(); ++n) {
    const size_t i = n % files.size();
    const std::string final = prefix + files[i].Name;
    if (std::rename(temporary[i].c_str(), final.c_str()) != 0) {
      error = "cannot write " + final + ": " + std::strerror(errno);
      // The files renamed before stay complete; the rest are taken away.
      for (size_t k = n; k <= files.size(); ++k) ::unlink(temporary[k % files.size()].c_str());
      return false;
    }
  }
  return true;
}

}  // namespace Export
