// The scene file reader over the input bytes, every message checked.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gyrovue::fuzz::Input input(data, size);
  gyrovue::fuzz::MessageChecker checker(gyrovue::fuzz::QuotedFor(input), true);
  gyrovue::fuzz::RunSceneConfig(input, checker);
  return 0;
}
