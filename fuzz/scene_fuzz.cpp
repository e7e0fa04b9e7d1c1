// A scene file of the fuzzer's bytes, loaded straight from memory from the
// start state, with the start-up's preparation and no GL context. See
// FuzzInputs.h.
//   scene_fuzz -dict=fuzz/dict/zqs.dict fuzz/corpus/scene
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSceneInput(data, size);
  return 0;
}
