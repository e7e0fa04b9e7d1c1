// Loads the fuzzer's bytes as a scene file, straight from memory, with the
// start-up's preparation, from the start state every time, without a GL
// context. Message boxes are answered silently.
//
// Built with -DNADRO_FUZZ=ON under Clang; run as
//   load_scene_fuzz -dict=fuzz/zqs.dict CORPUS_DIR
#include "Core/ZQFiles/SceneSetup.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetGlobalState();
  Platform::SetMessageBoxHook([](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; });
  PrepareSceneLoad();
  SceneLoader.LoadSceneBytes(std::span<const uint8_t>(data, size), "fuzz.zqs");
  return 0;
}
