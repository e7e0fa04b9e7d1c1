// The JPEG decoder on the fuzzer's bytes, with the limits of a load without
// a GL context but a smaller picture budget, so that pictures within the
// limits still decode quickly under the sanitizers.
//   jpeg_fuzz -dict=fuzz/dict/jpeg.dict fuzz/corpus/jpeg
#include "Core/Pictures/Pictures.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pictures::TPictureLimits limits;
  limits.MaxBytes = 4u << 20;
  Pictures::TPicture picture;
  std::string error;
  const Pictures::TDecodeResult result = Pictures::DecodeJpeg(data, size, limits, picture, error);
  // A picture that decodes holds exactly its rows; a refused one nothing.
  if (result == Pictures::TDecodeResult::Ok) {
    if (picture.Rgb.size() != static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 3) __builtin_trap();
  } else if (!picture.Rgb.empty() || error.empty()) {
    __builtin_trap();
  }
  return 0;
}
