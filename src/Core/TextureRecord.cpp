#include "Core/Scene.h"

#include <new>

// The OpenGL texture object is not deleted: texture names live until exit.
void TTexture::Release() {
  File.Release();
  TMOOMSObject::Release();
}

void ResetTexturePrototype() {
  static const TTexture fresh;
  RebuildRecord(TexturePrototype, fresh);
}
