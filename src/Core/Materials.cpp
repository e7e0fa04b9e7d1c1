// Textures loaded from BMP and JPEG files into OpenGL texture objects, and
// the lookups that find or create textures and materials by ID.
#include "Core/Application.h"
#include "Core/Pictures/Pictures.h"
#include "Core/Scene.h"
#include "Core/SceneGL.h"
#include "Core/TextureFiles.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The last four characters of path are a point and the three letters of ext
// (ext in lower case; the name in any case).
bool HasExtension(const char* path, const char* ext) {
  const size_t length = std::strlen(path);
  if (length < 4 || path[length - 4] != '.') return false;
  for (int i = 0; i < 3; ++i) {
    const char c = path[length - 3 + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != ext[i]) return false;
  }
  return true;
}

// The picture limits of this moment: the GL's own largest texture when a
// context is current, else the fixed cap.
Pictures::TPictureLimits CurrentLimits() {
  Pictures::TPictureLimits limits;
  const TSceneGL* gl = InstalledSceneGL();
  const int largest = gl != nullptr ? gl->LargestTextureSide() : 0;
  if (largest > 0) limits.MaxSide = largest;
  return limits;
}

// Uploads a picture into a new texture object, as level 0 (BMP) or as a
// full mip-map chain (JPEG). Without a GL context the picture is decoded
// only and no texture object is made.
void Upload(uint32_t& name, const Pictures::TPicture& picture, bool mipmaps) {
  if (const TSceneGL* gl = InstalledSceneGL()) gl->UploadTexture(name, picture, mipmaps);
}

// The box of a picture the limits refuse, naming the file and why.
void RefusePicture(const char* path, const std::string& reason) {
  const std::string text = std::string("Unable to load texture ") + path + ": " + reason + ".";
  Platform::ShowErrorBox(text.c_str());
}

}  // namespace

// ---- TTexture ----------------------------------------------------------------------

int TTexture::LoadTexture(const char* path) {
  if (path == nullptr) return -1;
  const std::string real = ResolveTextureFile(path);
  // A directory or a device is no picture: like an unknown extension, with
  // no message and nothing kept.
  if (TextureFileKind(real) == Platform::TPathKind::Other) return -1;
  const bool bmp = HasExtension(path, "bmp");
  const bool jpeg = HasExtension(path, "jpg") || HasExtension(path, "gif");
  // Everything a scene's textures hold (the files' bytes, the decoded
  // pictures the GL keeps) counts against one budget per scene, so that
  // many names for one large file cannot add up without end.
  uint64_t& held = App.Textures.BytesHeld;
  const auto fits = [&](uint64_t bytes) {
    return bytes <= Pictures::kSceneTextureBudget - std::min(held, Pictures::kSceneTextureBudget);
  };
  const auto budgetReason = [] {
    return "more than " + std::to_string(Pictures::kSceneTextureBudget) + " bytes of textures in the scene";
  };
  if (!fits(TextureFileBytes(real))) {
    if (bmp || jpeg) RefusePicture(real.c_str(), budgetReason());
    return -1;
  }
  // The file is read once: its bytes are kept as the texture's copy and
  // decoded from there.
  if (LoadTextureFile(real, File) < 0) {
    if (jpeg) {
      Platform::ShowErrorBox("Unable to load JPG File!");
      File.Name[0] = '\0';
      return 0;
    }
    if (bmp) Platform::ShowErrorBox(("Failed to open DIB file " + real + ".\n").c_str());
    return -1;
  }
  held += File.Size;
  if (!bmp && !jpeg) return -1;

  Pictures::TPicture picture;
  std::string error;
  const Pictures::TPictureLimits limits = CurrentLimits();
  const Pictures::TDecodeResult result = bmp ? Pictures::DecodeBmp(File.Data, File.Size, limits, picture, error)
                                             : Pictures::DecodeJpeg(File.Data, File.Size, limits, picture, error);
  if (result == Pictures::TDecodeResult::Ok && !fits(picture.Rgb.size())) {
    RefusePicture(real.c_str(), budgetReason());
    return -1;
  }
  if (result == Pictures::TDecodeResult::TooLarge) {
    RefusePicture(real.c_str(), error);
    return -1;
  }
  if (result != Pictures::TDecodeResult::Ok) {
    // An undecodable file is a texture that cannot be read.
    Platform::ShowErrorBox(error.c_str());
    return -1;
  }
  held += picture.Rgb.size();
  Upload(GLName, picture, jpeg);
  return 1;
}

// ---- Stores -------------------------------------------------------------------------

int TTextureStore::FindOrAddTexture(const char* path, const char* id) {
  if (path == nullptr || path[0] == '\0') return -1;
  if (TMOOMSObject* found = Find(path, nullptr)) return found->Index;
  const int index = Add(TexturePrototype, id != nullptr ? id : path, nullptr);
  if (index < 0) return -1;
  if (static_cast<TTexture*>(Items[index])->LoadTexture(path) == -1) {
    Remove(index, nullptr);
    return -1;
  }
  return index;
}

int TMaterialStore::AddMaterial(const char* id, const char* textureFile, const char* textureID) {
  if (TMOOMSObject* found = Find(id, nullptr)) return found->Index;
  const int index = Add(MaterialPrototype, id, nullptr);
  if (index < 0) return -1;
  const char* key = textureID != nullptr ? textureID : textureFile;
  if (Owner != nullptr && textureFile != nullptr) Owner->Textures.FindOrAddTexture(textureFile, key);
  auto* material = static_cast<TMaterial*>(Items[index]);
  CopyText(material->Texture, key);
  const float opaqueBlack[4] = {0, 0, 0, 1.0f};
  std::memcpy(material->Diffuse, opaqueBlack, sizeof opaqueBlack);
  std::memcpy(material->Emission, opaqueBlack, sizeof opaqueBlack);
  return index;
}
