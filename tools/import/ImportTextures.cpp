/*
 * Turns a model's pictures into texture files for the scene. Encoded files and raw texels both
 * pass through FromRgba into one RGB form, which also records whether transparency was lost and
 * whether the source was exact. The caller then resamples with ToPowerOfTwo and hands both the
 * picture and the scaled image to EncodeForScene, which chooses the file format.
 */
#include "ImportTextures.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace {

constexpr int kJpegQuality = 90;
// A lossless picture with at most this many distinct colours is written as
// BMP: JPEG would smear its hard edges.
constexpr size_t kExactColours = 256;

void FromRgba(const uint8_t* rgba, int width, int height, TTexturePicture& picture) {
  picture.Rgb = TImage(width, height);
  picture.HadAlpha = false;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; ++i) {
    picture.Rgb.Rgb[i * 3 + 0] = rgba[i * 4 + 0];
    picture.Rgb.Rgb[i * 3 + 1] = rgba[i * 4 + 1];
    picture.Rgb.Rgb[i * 3 + 2] = rgba[i * 4 + 2];
    // Alpha is only noted, not blended in: a transparent texel keeps its stored colour.
    if (rgba[i * 4 + 3] != 255) picture.HadAlpha = true;
  }
}

bool FewColours(const TImage& image) {
  std::unordered_set<uint32_t> colours;
  const size_t count = static_cast<size_t>(image.Width) * image.Height;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &image.Rgb[i * 3];
    colours.insert(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
    // Stops at the 257th colour, so a photograph is usually settled early and the set stays small.
    if (colours.size() > kExactColours) return false;
  }
  return true;
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, TTexturePicture& picture, std::string& error) {
  // stb takes the length as an int, so larger sizes are refused before the cast.
  if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
    error = "empty or oversized picture";
    return false;
  }
  const int length = static_cast<int>(size);
  int width = 0, height = 0, components = 0;
  // The header first: a picture that claims huge sides is refused before
  // anything is allocated for it.
  if (!stbi_info_from_memory(data, length, &width, &height, &components)) {
    error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown picture format";
    return false;
  }
  // A side of exactly 16384 passes; at that size on both sides the four-byte texels decoded below
  // take 1 GiB.
  if (width <= 0 || height <= 0 || width > kMaxSourceSide || height > kMaxSourceSide) {
    error = "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  // Four components are asked for whatever the file holds; stb fills a missing alpha with 255, so
  // HadAlpha stays false for such pictures.
  std::unique_ptr<uint8_t, void (*)(void*)> rgba(stbi_load_from_memory(data, length, &width, &height, &components, 4),
                                                 stbi_image_free);
  if (!rgba) {
    error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "cannot decode the picture";
    return false;
  }
  FromRgba(rgba.get(), width, height, picture);
  // JPEG starts with FF D8; everything else stb reads is lossless enough
  // to keep exact.
  picture.Lossless = !(size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
  return true;
}

bool PictureFromTexels(const uint8_t* bgra, int width, int height, TTexturePicture& picture, std::string& error) {
  if (bgra == nullptr || width <= 0 || height <= 0 || width > kMaxSourceSide || height > kMaxSourceSide) {
    error = "embedded texture without pixels";
    return false;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i + 0] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i + 0];
    rgba[i + 3] = bgra[i + 3];
  }
  FromRgba(rgba.data(), width, height, picture);
  picture.Lossless = true;
  return true;
}

// With a large enough maxSide, 90 gives 64 (26 away against 38), 100 gives 128, and the tie at 96
// goes up to 128. maxSide should itself be a power of two, since the final clamp can return it.
int PowerOfTwoSide(int side, int maxSide) {
  int power = 1;
  while (power < side && power < maxSide) power *= 2;
  // power is the first power of two >= side; the one below is nearer when
  // side lies under the midpoint.
  if (power > 1 && power > side && side - power / 2 < power - side) power /= 2;
  return std::clamp(power, 1, std::max(1, maxSide));
}

TImage ToPowerOfTwo(const TImage& image, int maxSide) {
  const int width = PowerOfTwoSide(image.Width, maxSide);
  const int height = PowerOfTwoSide(image.Height, maxSide);
  if (width == image.Width && height == image.Height) return image;
  TImage scaled(width, height);
  // The zero strides mean rows without padding; the 3 is the number of components per texel.
  stbir_resize_uint8(image.Rgb.data(), image.Width, image.Height, 0, scaled.Rgb.data(), width, height, 0, 3);
  return scaled;
}

std::vector<uint8_t> EncodeForScene(const TTexturePicture& picture, const TImage& scaled, std::string& extension) {
  // Colours are counted after scaling, because resampling blends new ones along edges: a
  // two-colour picture may end up as a JPEG.
  if (picture.Lossless && FewColours(scaled)) {
    extension = ".bmp";
    return EncodeBmp(scaled);
  }
  extension = ".jpg";
  return EncodeJpeg(scaled, kJpegQuality);
}
