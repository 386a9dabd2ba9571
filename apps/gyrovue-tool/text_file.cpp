/*
 * Judges a file by its opening bytes and words the answer for the user. WhyFileIsNotText reads one
 * block and hands it to WhyNotText, which reports the first byte it refuses. NotASceneFile tests
 * nothing itself: it wraps a reason already found.
 */
#include "text_file.h"

#include <array>
#include <cstdio>

#include "commands.h"
#include "foundation/path_resolution.h"

namespace gyrovue::tool {
namespace {

bool TextControl(std::uint8_t byte) {
  return (byte >= '\t' && byte <= '\r') || byte == 0x1A || byte == 0x1B;
}

bool IsTextureName(const std::string& path) {
  for (const char* extension : {".pcx", ".bpc", ".hpc", ".tpc", ".jpg", ".jpeg", ".png"}) {
    if (HasExtension(path, extension)) return true;
  }
  return false;
}

}  // namespace

std::string WhyNotText(std::span<const std::uint8_t> head) {
  // The marks go first because 0xFF and 0xFE pass the loop below; "A" after FF FE would then be
  // reported as a NUL at byte 3.
  if (head.size() >= 2 &&
      ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
    return "it is UTF-16 text, which the viewer does not read; save it as UTF-8";
  }
  for (std::size_t i = 0; i < head.size(); ++i) {
    const std::uint8_t byte = head[i];
    if (byte >= 0x20 || TextControl(byte)) continue;
    char why[96];
    if (byte == 0)
      std::snprintf(why, sizeof why, "byte %zu is a NUL, which text never holds", i);
    else
      std::snprintf(why, sizeof why,
                    "byte %zu is the control byte 0x%02X, which text does not hold", i,
                    static_cast<unsigned>(byte));
    return why;
  }
  return "";
}

std::string WhyFileIsNotText(const std::string& path) {
  const FileHandle file = OpenRegularFile(path);
  if (!file) return "";
  std::array<std::uint8_t, kTextSniffBytes> head{};
  const std::size_t size = std::fread(head.data(), 1, head.size(), file.get());
  // The span ends at the bytes read, since the zeros left in the array would count as NULs.
  return WhyNotText(std::span<const std::uint8_t>(head.data(), size));
}

std::string NotASceneFile(const std::string& path, const std::string& why) {
  std::string message = PrintableName(path) + ": not a scene file, which is text: " + why;
  if (IsTextureName(path)) message += "; gyrovue-tool decode shows a texture";
  return message;
}

}  // namespace gyrovue::tool
