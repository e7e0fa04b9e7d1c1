/*
 * Turns a texture reference into the path of an existing file by probing the disk, or into an
 * empty string. The constructor fixes the ordered list of roots; Find tries the reference as
 * written, then walks tails of its parts down from each root, one Child call per part. Child falls
 * back on Listing when the exact name is not there, and Listing keeps what it read for the
 * object's life, so later changes to a folder's names go unseen there.
 */
#include "TextureSearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The trailing parts of a reference looked up at most; deeper prefixes are
// the author's machine, never ours.
constexpr size_t kMaxParts = 8;
// What the picture decoder reads, by extension.
const char* const kPictureExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".gif", ".psd", ".hdr", ".pic", ".pnm", ".ppm", ".pgm"};

std::string Lower(std::string text) {
  // The cast is needed: tolower is undefined for negative values other than EOF, which a plain
  // char can hold for non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool IsPictureExtension(const std::string& extension) {
  const std::string lower = Lower(extension);
  return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                     [&](const char* known) { return lower == known; });
}

}  // namespace

TTextureSearch::TTextureSearch(const std::string& modelDir, const std::vector<std::string>& searchDirs)
    : ModelDir(modelDir), Roots(searchDirs) {
  if (modelDir.empty()) return;
  std::error_code error;
  fs::path dir = fs::absolute(modelDir, error);
  if (error) dir = modelDir;
  dir = dir.lexically_normal();
  for (int level = 0; level <= kFoldersAbove; ++level) {
    Roots.push_back(dir.string());
    const fs::path parent = dir.parent_path();
    if (parent == dir || parent.empty()) break;
    dir = parent;
  }
}

const std::vector<std::string>& TTextureSearch::Listing(const std::string& dir) {
  const auto known = Listings.find(dir);
  if (known != Listings.end()) return known->second;
  // The entry is made before the folder is read, so one that cannot be read is kept as an empty
  // list and not tried again.
  std::vector<std::string>& names = Listings[dir];
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

std::string TTextureSearch::Child(const std::string& dir, const std::string& part, bool last) {
  const fs::path exact = fs::path(dir) / part;
  if (last ? IsFile(exact) : IsFolder(exact)) return exact.string();
  const std::string lower = Lower(part);
  const std::string stem = Lower(fs::path(part).stem().string());
  std::string swapped;
  // A name equal but for case returns at once; a swapped extension is only remembered, so for
  // skin.tga a Skin.TGA beats skin.jpg whichever is listed first.
  for (const std::string& name : Listing(dir)) {
    const fs::path candidate = fs::path(dir) / name;
    if (Lower(name) == lower) {
      if (last ? IsFile(candidate) : IsFolder(candidate)) return candidate.string();
    } else if (last && swapped.empty() && Lower(fs::path(name).stem().string()) == stem &&
               IsPictureExtension(fs::path(name).extension().string()) && IsFile(candidate)) {
      swapped = candidate.string();
    }
  }
  return swapped;
}

std::string TTextureSearch::Find(const std::string& reference) {
  std::string relative = reference;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (relative.rfind("file://", 0) == 0) relative = relative.substr(7);
  if (relative.empty()) return "";
  // Joining an absolute path drops ModelDir, so an absolute reference that exists is already found
  // here.
  if (!ModelDir.empty() && IsFile(fs::path(ModelDir) / relative)) return (fs::path(ModelDir) / relative).string();
  // The parts that can name a file below a root: no drive, no "." or "..".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, slash - start);
    const bool drive = parts.empty() && part.size() == 2 && part[1] == ':';
    if (!part.empty() && part != "." && part != ".." && !drive) parts.push_back(part);
    start = slash + 1;
  }
  if (parts.empty()) return "";
  if (parts.size() > kMaxParts) parts.erase(parts.begin(), parts.end() - kMaxParts);
  for (const std::string& root : Roots) {
    // For set/a/wall.jpg each root is tried with set/a/wall.jpg, a/wall.jpg, then wall.jpg, so a
    // short tail under an early root beats a longer one under a later root.
    for (size_t first = 0; first < parts.size(); ++first) {
      std::string at = root;
      for (size_t i = first; i < parts.size() && !at.empty(); ++i) at = Child(at, parts[i], i + 1 == parts.size());
      if (!at.empty()) return at;
    }
  }
  return "";
}
