// `zqs import` through Assimp's memory reader. See FuzzInputs.h.
//   import_fuzz -dict=fuzz/dict/import.dict fuzz/corpus/import
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImportInput(data, size);
  return 0;
}
