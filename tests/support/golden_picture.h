// Golden pictures: PNG files under tests/data that a drawing must match pixel for pixel.
// GYROVUE_REGENERATE_GOLDENS=1 (scripts/regenerate-goldens) writes them instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace gyrovue::test_support {

inline bool RegeneratingGoldens() {
  const char* regenerate = std::getenv("GYROVUE_REGENERATE_GOLDENS");
  return regenerate != nullptr && std::string(regenerate) == "1";
}

// `rgb` (width x height, three bytes a pixel) against the golden PNG at `path`; `name` says which
// in the failure.
inline void ExpectSameAsGolden(const std::string& path, int width, int height,
                               const std::vector<std::uint8_t>& rgb, const std::string& name) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> golden;
  std::string error;
  ASSERT_TRUE(platform::ReadPngRgb8(path, &w, &h, &golden, &error))
      << error << " (scripts/regenerate-goldens writes it)";
  ASSERT_EQ(width, w);
  ASSERT_EQ(height, h);
  ASSERT_EQ(rgb.size(), golden.size());
  int differing = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    differing += rgb[i] != golden[i] || rgb[i + 1] != golden[i + 1] || rgb[i + 2] != golden[i + 2];
  EXPECT_EQ(differing, 0) << name << ": pixels differ from the golden frame";
}

}  // namespace gyrovue::test_support
