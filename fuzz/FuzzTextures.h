// The texture files every scene fuzz input may name, held in memory: a good
// JPEG and BMP, a damaged JPEG and pictures that claim huge sides. Scenes
// load from the folder "fuzz/", so a texture block naming "t.jpg" finds
// "fuzz/t.jpg" here.
#pragma once

#include "Core/TextureFiles.h"

constexpr char kFuzzSceneName[] = "fuzz/scene.zqs";

// Built once, on first use.
const TTextureFileSet& FuzzTextureFiles();
