#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gyrovue::fuzz::LoadEverywhere(data, size, gyrovue::imaging::kKindPcx);
  return 0;
}
