// Prints one line for every input of a folder: its name and a hash of what
// the conversion target's conversion gives for it (the scene file's bytes,
// every texture's name and bytes, the summary's notes and view line, the
// error). Two builds that print the same lines convert those inputs the
// same way; a speed change must keep them:
//   convert_fingerprint FOLDER
#include "FuzzInputs.h"
#include "ModelImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct THash {
  uint64_t Value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) Value = (Value ^ bytes[i]) * 1099511628211ull;
    // The length ends each part, so that parts cannot run into each other.
    const uint64_t length = size;
    for (int i = 0; i < 8; ++i) Value = (Value ^ ((length >> (8 * i)) & 0xff)) * 1099511628211ull;
  }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TImportResult result;
    std::string error;
    const bool converted = FuzzConvertScene(input.data(), input.size(), result, error);
    THash hash;
    hash.Add(converted ? "converted" : "refused");
    hash.Add(error);
    hash.Add(result.Scene.data(), result.Scene.size());
    for (const TImportedFile& texture : result.Textures) {
      hash.Add(texture.Name);
      hash.Add(texture.Bytes.data(), texture.Bytes.size());
    }
    for (const std::string& note : result.Summary.Notes) hash.Add(note);
    hash.Add(result.Summary.View);
    std::printf("%s %016llx\n", path.filename().c_str(), static_cast<unsigned long long>(hash.Value));
  }
  return 0;
}
