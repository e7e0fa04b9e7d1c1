// The fuzzer's bytes as the body of an octree section: a scene of a version
// block and a BT_OCTREE block whose content (materials, vertices, nodes and
// the closing marker) is the input. Otherwise as scene_fuzz.
//   octree_fuzz -dict=fuzz/dict/zqs.dict fuzz/corpus/octree
#include "Core/SceneSetup.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "FuzzTextures.h"
#include "Platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> scene;
  static size_t prefix = 0;
  if (prefix == 0) {
    TZQSWriter writer;
    writer.Version(5030);
    writer.Int(BT_OCTREE);
    writer.Int(kBlockBegin);
    scene = writer.Data();
    prefix = scene.size();
  }
  scene.resize(prefix);
  scene.insert(scene.end(), data, data + size);
  ResetGlobalState();
  Platform::SetMessageBoxHook([](const Platform::TMessageBoxRecord&) { return Platform::TBoxAnswer::Ok; });
  UseTextureFiles(&FuzzTextureFiles());
  PrepareSceneLoad();
  SceneLoader.LoadSceneBytes(std::span<const uint8_t>(scene.data(), scene.size()), kFuzzSceneName);
  return 0;
}
