// Texture pictures for an imported scene: any picture that the model names
// (PNG, TGA, JPEG, BMP, embedded bytes or Assimp's raw texels) decoded and
// scaled to power-of-two sides within a limit, then encoded in a format the
// viewer reads.
#pragma once

#include "PictureFiles.h"

#include <cstdint>
#include <string>
#include <vector>

struct TTexturePicture {
  TImage Rgb;
  bool HadAlpha = false;  // some texel was not opaque; the viewer draws 3 components only
  bool Lossless = false;  // the source was not JPEG
};

// Decodes an encoded picture (any format stb_image reads). Pictures whose
// sides pass kMaxSourceSide are refused. False with the reason in error.
bool DecodePicture(const uint8_t* data, size_t size, TTexturePicture& picture, std::string& error);
// Assimp's raw texels (BGRA, rows top to bottom).
bool PictureFromTexels(const uint8_t* bgra, int width, int height, TTexturePicture& picture, std::string& error);

// The nearest power of two to side (ties go up), at least 1, at most maxSide.
int PowerOfTwoSide(int side, int maxSide);
// The picture resampled to power-of-two sides no larger than maxSide.
TImage ToPowerOfTwo(const TImage& image, int maxSide);

// The picture encoded for the scene: a BMP when the source was lossless and
// holds few colours (flat colours and pixel art keep every texel exact),
// else a JPEG. extension is ".bmp" or ".jpg".
std::vector<uint8_t> EncodeForScene(const TTexturePicture& picture, const TImage& scaled, std::string& extension);

inline constexpr int kMaxSourceSide = 16384;
