// Where a texture that a model names lies on disk. Models name textures the
// way their authoring tools wrote them: relative to a content root several
// folders up ("..\textures\set\wall.jpg"), with another letter case, or
// with the extension of a file that was converted since
// ("models/players/name/skin.tga" for a skin.jpg on disk).
#pragma once

#include <map>
#include <string>
#include <vector>

class TTextureSearch {
 public:
  // searchDirs are looked in first, in order; then the model's folder and
  // the kFoldersAbove folders above it. modelDir may be empty (a model read
  // from memory): only searchDirs are looked in.
  TTextureSearch(const std::string& modelDir, const std::vector<std::string>& searchDirs);

  // The file for reference: the path as written (relative to the model's
  // folder) when it exists, else the first root that holds the reference's
  // trailing parts, longest first, matched without regard to letter case
  // and with the last part's extension swapped among the picture types the
  // import reads. Empty when none holds it.
  std::string Find(const std::string& reference);

  static constexpr int kFoldersAbove = 6;

 private:
  // The names in dir, listed once per search.
  const std::vector<std::string>& Listing(const std::string& dir);
  // dir/part matched exactly, then without regard to case; last allows
  // another picture extension. Empty when nothing matches.
  std::string Child(const std::string& dir, const std::string& part, bool last);

  std::string ModelDir;
  std::vector<std::string> Roots;
  std::map<std::string, std::vector<std::string>> Listings;
};
