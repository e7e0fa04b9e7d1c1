// The import target's one-input function.
#include "FuzzInputs.h"
#include "FuzzScene.h"

#include "ModelImport.h"

#include <iterator>
#include <string>

const char* const kImportFormats[14] = {"obj", "ply", "stl", "off", "gltf", "glb", "3ds",
                                        "dae", "x",   "ase", "md2", "ms3d", "ac",  "fbx"};

void FuzzImportInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  TImportOptions options;
  options.MaxTexture = 64;
  TImportResult result;
  std::string error;
  // The import runs before FuzzLoadScene does its own reset, so it needs this one to be
  // independent of the previous input.
  FuzzStartState();
  // A first byte of 17 gives 17 % 14 = 3, "off"; the model starts at the second byte.
  if (!ImportModelMemory(data + 1, size - 1, kImportFormats[data[0] % std::size(kImportFormats)], options, result, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return;
  }
  TTextureFileSet textures;
  for (const TImportedFile& texture : result.Textures) textures["import/" + texture.Name] = texture.Bytes;
  FuzzLoadScene(result.Scene, &textures, "import/scene.zqs");
  // The installed set is a local of this function, so it is uninstalled before it goes out of
  // scope.
  UseTextureFiles(nullptr);
}
