// The stroke reader over a stroke file from memory.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gyrovue::fuzz::Input input(data, size);
  gyrovue::fuzz::MessageChecker checker(gyrovue::fuzz::QuotedFor(input), true);
  gyrovue::fuzz::RunStrokeModel(input, checker);
  return 0;
}
