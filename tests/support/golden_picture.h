// Golden pictures: PNG files under tests/data that a drawing must match pixel for pixel.
// GYROVUE_REGENERATE_GOLDENS=1 (scripts/regenerate-goldens) writes them instead of comparing.
// When a drawing does not match, the failure names the first differing pixel with both colours,
// and the drawn picture and a picture of the differences are left in a folder under the build
// tree (GYROVUE_GOLDEN_FAILURES), which the failure names too.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/png_writer.h"

namespace gyrovue::test_support {

inline bool RegeneratingGoldens() {
  const char* regenerate = std::getenv("GYROVUE_REGENERATE_GOLDENS");
  return regenerate != nullptr && std::string(regenerate) == "1";
}

// CTest runs every case with GYROVUE_GOLDEN_LABEL set: 1 where the case carries the label golden,
// 0 where it does not. A comparison in an unlabelled case would be skipped by
// scripts/regenerate-goldens, which runs the cases by that label.
inline bool UnlabelledGoldenCase() {
  const char* label = std::getenv("GYROVUE_GOLDEN_LABEL");
  return label != nullptr && std::string(label) == "0";
}

namespace golden_detail {

// A picture of three bytes a pixel, rows without padding.
struct Rgb {
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t>* pixels = nullptr;

  const std::uint8_t* At(std::size_t pixel) const { return pixels->data() + 3 * pixel; }
};

inline std::string ColourText(const std::uint8_t* p) {
  std::ostringstream text;
  text << "(" << int{p[0]} << ", " << int{p[1]} << ", " << int{p[2]} << ")";
  return text.str();
}

inline bool SamePixel(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The differing pixels in magenta, the others as a dim grey of the golden picture, so that the
// differences stand out wherever they are.
inline std::vector<std::uint8_t> DiffPicture(const Rgb& golden, const Rgb& drawn) {
  const std::size_t count = static_cast<std::size_t>(golden.width) * golden.height;
  std::vector<std::uint8_t> diff(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* g = golden.At(i);
    std::uint8_t* out = &diff[3 * i];
    if (SamePixel(g, drawn.At(i))) {
      const auto dim = static_cast<std::uint8_t>((g[0] + g[1] + g[2]) / 9);
      out[0] = out[1] = out[2] = dim;
    } else {
      out[0] = 255;
      out[1] = 0;
      out[2] = 255;
    }
  }
  return diff;
}

// Writes `picture` as `folder`/`file`; answers where it went, or why it could not be written.
inline std::string Leave(const std::string& folder, const std::string& file, int width, int height,
                         const std::vector<std::uint8_t>& picture) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string path = folder + "/" + file;
  std::string error;
  if (!platform::WritePngRgb8(path, width, height, picture.data(),
                              3 * static_cast<std::size_t>(width), &error))
    return "(" + path + " could not be written: " + error + ")";
  return path;
}

// What differs between two pictures of the same size; empty when nothing does.
inline std::string Differences(const Rgb& golden, const Rgb& drawn, const std::string& folder,
                               const std::string& stem) {
  const std::size_t count = static_cast<std::size_t>(golden.width) * golden.height;
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (SamePixel(golden.At(i), drawn.At(i))) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return "";
  const auto x = static_cast<int>(first % static_cast<std::size_t>(golden.width));
  const auto y = static_cast<int>(first / static_cast<std::size_t>(golden.width));
  std::ostringstream text;
  text << differing << " of " << count << " pixels differ from the golden picture; the first at ("
       << x << ", " << y << "): golden " << ColourText(golden.At(first)) << ", drawn "
       << ColourText(drawn.At(first)) << ". The drawn picture: "
       << Leave(folder, stem + ".actual.png", golden.width, golden.height, *drawn.pixels)
       << "; the differences in magenta: "
       << Leave(folder, stem + ".diff.png", golden.width, golden.height,
                DiffPicture(golden, drawn));
  return text.str();
}

}  // namespace golden_detail

// Compares `rgb` (width x height, three bytes a pixel) with the golden PNG at `goldenPath`, and
// answers what is wrong, or nothing when the pictures match. Whenever they differ the drawn
// picture is left in `failureFolder` as <golden name>.actual.png, and beside it, when the sizes
// agree, <golden name>.diff.png; what an earlier comparison left there goes first.
inline std::string CompareWithGolden(const std::string& goldenPath, int width, int height,
                                     const std::vector<std::uint8_t>& rgb,
                                     const std::string& failureFolder) {
  using golden_detail::Leave;
  if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<std::size_t>(width) * height)
    return std::to_string(rgb.size()) + " bytes are no " + std::to_string(width) + " x " +
           std::to_string(height) + " RGB picture";
  const std::string stem = std::filesystem::path(goldenPath).stem().string();
  // Nothing an earlier run left may pass for this one's pictures.
  std::error_code ignored;
  std::filesystem::remove(failureFolder + "/" + stem + ".actual.png", ignored);
  std::filesystem::remove(failureFolder + "/" + stem + ".diff.png", ignored);
  int w = 0, h = 0;
  std::vector<std::uint8_t> golden;
  std::string error;
  if (!platform::ReadPngRgb8(goldenPath, &w, &h, &golden, &error))
    return error + " (scripts/regenerate-goldens writes it). The drawn picture: " +
           Leave(failureFolder, stem + ".actual.png", width, height, rgb);
  if (w != width || h != height)
    return "drawn " + std::to_string(width) + " x " + std::to_string(height) + ", the golden " +
           goldenPath + " is " + std::to_string(w) + " x " + std::to_string(h) +
           ". The drawn picture: " + Leave(failureFolder, stem + ".actual.png", width, height, rgb);
  return golden_detail::Differences(golden_detail::Rgb{w, h, &golden},
                                    golden_detail::Rgb{width, height, &rgb}, failureFolder, stem);
}

// Where the current case leaves the pictures of a failed comparison: a folder of its own under
// GYROVUE_GOLDEN_FAILURES, named after the case.
inline std::string GoldenFailureFolder() {
  std::string name = "outside-any-test";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(GYROVUE_GOLDEN_FAILURES) + "/" + name;
}

// `rgb` (width x height, three bytes a pixel) against the golden PNG at `path`; `name` says which
// in the failure.
inline void ExpectSameAsGolden(const std::string& path, int width, int height,
                               const std::vector<std::uint8_t>& rgb, const std::string& name) {
  if (UnlabelledGoldenCase())
    ADD_FAILURE() << name << ": this case compares with a golden picture, so it needs the CTest "
                  << "label golden (name it under GOLDEN in its gyrovue_test call)";
  const std::string problem = CompareWithGolden(path, width, height, rgb, GoldenFailureFolder());
  if (!problem.empty()) ADD_FAILURE() << name << ": " << problem;
}

}  // namespace gyrovue::test_support
