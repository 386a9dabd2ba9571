#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (int kind :
       {gyrovue::imaging::kKindBpc, gyrovue::imaging::kKindHpc, gyrovue::imaging::kKindTpc}) {
    gyrovue::fuzz::LoadEverywhere(data, size, kind);
  }
  return 0;
}
