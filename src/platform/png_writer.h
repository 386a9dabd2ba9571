// PNG output of 8-bit RGB pictures: the tool's renders and decodes, and the tests' golden frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gyrovue::platform {

// Writes width x height pixels of 3 bytes (red, green, blue), rows `stride` bytes apart. The file
// appears only when it is complete: it is written beside the target and renamed over it, so a
// failure leaves no partial file. On failure returns false and says why in *error.
bool WritePngRgb8(const std::string& path, int width, int height, const std::uint8_t* rgb,
                  std::size_t stride, std::string* error);

// Reads an 8-bit RGB or RGBA PNG (tests compare goldens with it); alpha is dropped.
bool ReadPngRgb8(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgb,
                 std::string* error);

}  // namespace gyrovue::platform
