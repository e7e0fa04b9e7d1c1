// The files of the page that plays an exported scene in a browser: its
// HTML, styles and script, bundled from tools/web/ when the project is built
// and held in the program, so that `zqs web` needs nothing beside itself.
#pragma once

#include <cstddef>
#include <vector>

namespace Web {

struct TPageFile {
  const char* Name;             // a plain file name, to stand beside scene.glb
  const unsigned char* Bytes;   // static storage
  size_t Size;
};

// The page's files, index.html first.
const std::vector<TPageFile>& PageFiles();

}  // namespace Web
