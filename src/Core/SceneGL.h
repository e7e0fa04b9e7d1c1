// What the scene model asks of the GL while a scene loads and its lights
// are set up: the largest texture side, a texture upload and a light's
// fixed-function set-up. The renderer does them; the program installs its
// functions before anything runs (src/Shell/Globals.cpp). Without them the
// scene is loaded as without a GL context: pictures decoded, nothing made.
#pragma once

#include "Core/Pictures/Pictures.h"

#include <cstdint>

struct TSceneGL {
  // The GL's largest texture side; 0 without a current context.
  int (*LargestTextureSide)();
  // Uploads picture into a new texture object whose name goes to name, as
  // level 0, or as a full mip-map chain; nothing without a current context.
  void (*UploadTexture)(uint32_t& name, const Pictures::TPicture& picture, bool mipmaps);
  // Sets up GL light number (white, lighting on, the spot cut-off of
  // wide); nothing without a current context or past the GL's lights.
  void (*SetUpLight)(int number, int wide);
};

// Makes gl (null: none) the scene model's GL from now on; it must live as
// long as it is installed.
void SetSceneGL(const TSceneGL* gl);
const TSceneGL* InstalledSceneGL();
