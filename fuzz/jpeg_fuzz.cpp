// The JPEG decoder on the fuzzer's bytes. See FuzzInputs.h.
//   jpeg_fuzz -dict=fuzz/dict/jpeg.dict fuzz/corpus/jpeg
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzJpegInput(data, size);
  return 0;
}
