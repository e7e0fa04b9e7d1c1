// What the one-input functions share: the start state (global state reset,
// message boxes answered silently) and a scene loaded from it, with the fuzz
// texture files (or others) installed for the load.
#pragma once

#include "Core/TextureFiles.h"

#include <cstdint>
#include <span>

void FuzzStartState();
// Loads bytes as the scene file name from the start state, with textures
// installed in place of the fuzz texture files when not null.
void FuzzLoadScene(std::span<const uint8_t> bytes, const TTextureFileSet* textures, const char* name);
