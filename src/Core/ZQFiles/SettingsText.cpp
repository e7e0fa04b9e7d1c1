/*
 * Turns each byte into itself or a three-character escape, and back in one forward pass that stops
 * at the first bad byte.
 */
#include "Core/ZQFiles/SettingsText.h"

namespace {

bool Plain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '%' && c != '|' && c != '='; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeSettingsText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that a byte from 0x80 up cannot give a negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

bool DecodeSettingsText(const std::string& text, std::string& out) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte > 0x7E) return false;
    if (byte != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // A digit past the end counts as -1, so a cut-off "%4" fails.
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    // "%3D" gives 3 * 16 + 13 = 61, the '='.
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Moved only once text is fully read, so both arguments may be the same string.
  out = std::move(decoded);
  return true;
}
