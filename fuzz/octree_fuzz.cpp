// The fuzzer's bytes as the body of an octree section. See FuzzInputs.h.
//   octree_fuzz -dict=fuzz/dict/zqs.dict fuzz/corpus/octree
#include "FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOctreeInput(data, size);
  return 0;
}
