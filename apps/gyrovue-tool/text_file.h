// Telling a text file from a picture or any other binary file by its first kilobytes, before a
// reader made for text shows the bytes back to the user as words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gyrovue::tool {

inline constexpr std::size_t kTextSniffBytes = 4096;

// Why `head` (a file's first bytes) is not text, or "" when it may be. Text holds no NUL and no
// control byte but tab, the line ends, vertical tab, form feed, escape and the old end-of-file
// mark (0x1A); what is above 0x7F is left alone, since comments may be in any 8-bit encoding.
std::string WhyNotText(std::span<const std::uint8_t> head);

// WhyNotText of the first kTextSniffBytes of the regular file at `path`; "" for anything that
// cannot be read that way (a missing file, a folder, a pipe): opening it says what is wrong.
std::string WhyFileIsNotText(const std::string& path);

// "PATH: not a scene file, which is text: WHY", with a hint for a texture.
std::string NotASceneFile(const std::string& path, const std::string& why);

}  // namespace gyrovue::tool
