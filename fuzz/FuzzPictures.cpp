// The picture decoders' one-input functions.
#include "FuzzInputs.h"

#include "Core/Pictures/Pictures.h"

#include <string>

namespace {

using TDecode = Pictures::TDecodeResult (*)(const uint8_t*, size_t, const Pictures::TPictureLimits&,
                                            Pictures::TPicture&, std::string&);

// Both decoders share one signature, so a single check of the result serves JPEG and BMP alike.
// Limits, picture and error are new for each input, so nothing carries over.
void Decode(TDecode decode, const uint8_t* data, size_t size) {
  Pictures::TPictureLimits limits;
  // 4u << 20 is 4,194,304 bytes.
  limits.MaxBytes = 4u << 20;
  Pictures::TPicture picture;
  std::string error;
  const Pictures::TDecodeResult result = decode(data, size, limits, picture, error);
  // A picture that decodes holds exactly its rows; a refused one nothing,
  // and says why.
  if (result == Pictures::TDecodeResult::Ok) {
    // The size must match exactly, at three bytes a pixel without row padding: a 5 x 2 picture
    // holds 30 bytes, although its BMP rows take 32.
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Rgb.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 3) {
      __builtin_trap();
    }
  } else if (!picture.Rgb.empty() || error.empty()) {
    __builtin_trap();
  }
}

}  // namespace

void FuzzJpegInput(const uint8_t* data, size_t size) { Decode(Pictures::DecodeJpeg, data, size); }
void FuzzBmpInput(const uint8_t* data, size_t size) { Decode(Pictures::DecodeBmp, data, size); }
