// One JPEG file through a texture store: loaded, released and restored, its pixels the same.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gyrovue::fuzz::Input input(data, size);
  gyrovue::fuzz::MessageChecker checker(gyrovue::fuzz::QuotedFor(input), true);
  gyrovue::fuzz::RunStore(gyrovue::fuzz::ImageFamily::kJpeg, input, checker);
  return 0;
}
