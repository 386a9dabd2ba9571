// Where the tests find the sample scene: CTest names the checkout in GYROVUE_SOURCE_DIR; a test
// binary run by hand finds it from the test data folder it was built with.
#pragma once

#include <cstdlib>
#include <string>

namespace gyrovue::test_support {

inline std::string SourceDir() {
  const char* source = std::getenv("GYROVUE_SOURCE_DIR");
  return source != nullptr ? source : GYROVUE_TEST_DATA "/../..";
}

// The folder of the sample gallery scene.
inline std::string GalleryFolder() {
  return SourceDir() + "/samples/gallery";
}

}  // namespace gyrovue::test_support
