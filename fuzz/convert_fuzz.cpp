// Our conversion of Assimp's scene structure, built from the bytes, with the
// writer and the loader behind it. See FuzzInputs.h.
//   convert_fuzz fuzz/corpus/convert
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzConvertInput(data, size);
  return 0;
}
