// `zqs export` of scenes loaded from the fuzzer's bytes. See FuzzInputs.h.
//   export_fuzz -dict=fuzz/dict/zqs.dict fuzz/corpus/scene
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzExportInput(data, size);
  return 0;
}
