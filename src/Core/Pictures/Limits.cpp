// The limits both picture decoders check before they allocate.
#include "Core/Pictures/Pictures.h"

namespace Pictures {

bool CheckPictureSize(int64_t width, int64_t height, const TPictureLimits& limits, uint64_t& bytes,
                      std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width > limits.MaxSide || height > limits.MaxSide) {
    reason = size + ", more than " + std::to_string(limits.MaxSide) + " a side";
    return false;
  }
  // Both sides are at most MaxSide (an int): the product fits in 64 bits.
  bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3;
  if (bytes > limits.MaxBytes) {
    reason = size + ", more than " + std::to_string(limits.MaxBytes) + " bytes decoded";
    return false;
  }
  return true;
}

}  // namespace Pictures
