#pragma once
// The engine counts records, nodes, levels and measures in 32-bit signed
// integers (the form its files and streams keep), while the standard
// containers that hold them take std::size_t positions.

#include <cstddef>
#include <cstdint>

// The container position of a 32-bit index the caller knows is not negative.
constexpr std::size_t ToIndex(std::int32_t AIndex) {
  return static_cast<std::size_t>(AIndex);
}
