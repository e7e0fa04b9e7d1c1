// The BMP decoder on the fuzzer's bytes. See FuzzInputs.h.
//   bmp_fuzz -dict=fuzz/dict/bmp.dict fuzz/corpus/bmp
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBmpInput(data, size);
  return 0;
}
