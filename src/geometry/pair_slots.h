// Reading the shared tables' slots from the raw arrays the meshes and the lights walk: slot
// indices count from 1, and a pair is copied out of its unaligned slot.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/vertex_tables.h"

namespace gyrovue::geometry {

// Index names a slot of a table of `capacity` slots.
inline bool InRange(std::uint32_t index, std::uint32_t capacity) {
  return index != 0 && index <= capacity;
}

// Pair `p` (from 1) of a pair table's elements.
inline VertexNormalPair PairOf(const void* elements, std::uint32_t p) {
  VertexNormalPair pair;
  std::memcpy(
      &pair,
      static_cast<const std::uint8_t*>(elements) + std::uint64_t{p - 1} * sizeof(VertexNormalPair),
      sizeof pair);
  return pair;
}

}  // namespace gyrovue::geometry
