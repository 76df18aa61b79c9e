// FNV-1a 64 over a text's bytes: offset basis 14695981039346656037, prime
// 1099511628211, each byte (unsigned) XOR-ed in and the hash multiplied by
// the prime, modulo 2^64.  The same on every host, engine and build.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

constexpr std::uint64_t fnv1a_offset_basis = 14695981039346656037ull;

// Goes on from `hash`, so that a text in pieces hashes as the whole.
constexpr std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash = fnv1a_offset_basis) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace host
