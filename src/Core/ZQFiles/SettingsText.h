// The text encoding of the scene settings block's entries. The block's
// payload must never hold a block marker at any byte offset (an old loader
// skips the block by scanning for them byte by byte), so every byte it
// carries lies in 0x20..0x7E: a byte outside that range, and the characters
// that the block's own syntax uses ('%', '|' ending a string, '=' between key
// and value), stand as "%XX", two upper-case hex digits.
#pragma once

#include <string>

std::string EncodeSettingsText(const std::string& text);
// The text with every "%XX" replaced by its byte; false (out unchanged) when
// a '%' is not followed by two hex digits or a byte lies outside 0x20..0x7E.
bool DecodeSettingsText(const std::string& text, std::string& out);
