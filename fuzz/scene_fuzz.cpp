// A scene file of the fuzzer's bytes, loaded straight from memory with the
// start-up's preparation, from the start state every time, without a GL
// context; its textures come from the in-memory set of FuzzTextures.h.
// Message boxes are answered silently.
//   scene_fuzz -dict=fuzz/dict/zqs.dict fuzz/corpus/scene
#include "Core/SceneSetup.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "FuzzTextures.h"
#include "Platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetGlobalState();
  Platform::SetMessageBoxHook([](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; });
  UseTextureFiles(&FuzzTextureFiles());
  PrepareSceneLoad();
  SceneLoader.LoadSceneBytes(std::span<const uint8_t>(data, size), kFuzzSceneName);
  return 0;
}
