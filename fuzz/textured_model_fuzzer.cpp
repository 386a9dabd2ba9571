// The textured model reader over a model file from memory, with the sample scene's textures.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gyrovue::fuzz::Input input(data, size);
  gyrovue::fuzz::MessageChecker checker(gyrovue::fuzz::QuotedFor(input), true);
  gyrovue::fuzz::RunTexturedModel(input, checker);
  return 0;
}
