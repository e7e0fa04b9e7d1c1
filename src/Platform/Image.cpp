/*
 * Reads a BMP through SDL into a heap image of tightly packed 24-bit RGB rows, bottom row first,
 * which the caller gives back through FreeImage; every failure shows an error box and yields null.
 */
#include "Platform/Platform.h"

#include <SDL.h>

#include <cstdlib>
#include <new>
#include <cstring>
#include <string>

namespace Platform {
namespace {

TImage* Refuse(const std::string& text) {
  ShowErrorBox(text.c_str());
  return nullptr;
}

}  // namespace

TImage* LoadBMP(const char* path) {
  const std::string name = path != nullptr ? path : "";
  SDL_RWops* stream = SDL_RWFromFile(name.c_str(), "rb");
  if (stream == nullptr) return Refuse("Failed to open DIB file " + name + ".\n");
  // The 1 makes SDL close the stream, even when the load fails.
  SDL_Surface* picture = SDL_LoadBMP_RW(stream, 1);
  if (picture == nullptr) return Refuse("Unknown DIB file format.");
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(picture);
  if (rgb == nullptr) return Refuse("Image file conversion error.");

  const size_t rowBytes = static_cast<size_t>(rgb->w) * 3;
  auto* image = new (std::nothrow) TImage;
  // The extra byte keeps the request above zero for an empty picture, where malloc may return null
  // and look like exhausted memory.
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(rgb->h) + 1));
  if (image == nullptr || pixels == nullptr) {
    delete image;
    std::free(pixels);
    SDL_FreeSurface(rgb);
    return Refuse("Out of memory.");
  }
  if (SDL_MUSTLOCK(rgb)) SDL_LockSurface(rgb);
  // The surface holds the picture top row first; textures want the bottom
  // row first, as the file stores it.
  const auto* source = static_cast<const uint8_t*>(rgb->pixels);
  // Rows are copied singly because the surface's pitch can exceed rowBytes: 5 pixels need 15 bytes
  // but may occupy 16.
  for (int row = 0; row < rgb->h; ++row) {
    std::memcpy(pixels + rowBytes * static_cast<size_t>(row), source + static_cast<size_t>(rgb->h - 1 - row) * rgb->pitch,
                rowBytes);
  }
  if (SDL_MUSTLOCK(rgb)) SDL_UnlockSurface(rgb);
  image->Width = rgb->w;
  image->Height = rgb->h;
  image->Pixels = pixels;
  SDL_FreeSurface(rgb);
  return image;
}

void FreeImage(TImage* image) {
  if (image == nullptr) return;
  std::free(image->Pixels);
  delete image;
}

}  // namespace Platform
