#pragma once

#include <cstddef>
#include <cstdint>

// The chunk size for reading one fuzz input: 1 to 64 bytes, following from the
// input's bytes (FNV-1a), so that an input of a few hundred bytes crosses many
// chunk boundaries and every change to it moves them.
inline std::size_t fuzz_chunk_size(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return 1 + hash % 64;
}
