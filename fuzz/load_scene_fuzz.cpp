// Loads a scene file made of the fuzzer's bytes, with the start-up's
// preparation and without a GL context. Message boxes are answered silently.
//
// Built with -DNADRO_FUZZ=ON under Clang; run as
//   load_scene_fuzz -dict=fuzz/zqs.dict CORPUS_DIR
#include "Core/Application.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Platform/Platform.h"

#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/load_scene_fuzz_" + std::to_string(getpid()) + ".zqs";
  Platform::SetMessageBoxHook([](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; });
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  App.InitSceneStores(64);
  App.Octree.Reset();
  App.Octree.Scene = &App;
  SceneEvents.InitEvents(32, &App);
  SceneLoader.LoadSceneFile(path.c_str());
  return 0;
}
