#pragma once
// A set of byte values in 32 bytes: value v is present when bit (v mod 8) of byte (v div 8)
// is set.

#include <array>
#include <cstdint>
#include <initializer_list>

struct CharSet {
  std::array<uint8_t, 32> bits{};

  constexpr CharSet() = default;
  constexpr CharSet(std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) Add(v);
  }
  constexpr void Add(uint8_t v) {
    bits[v / 8] = static_cast<uint8_t>(bits[v / 8] | (1u << (v % 8)));
  }
  constexpr bool Has(uint8_t v) const { return (bits[v / 8] >> (v % 8)) & 1u; }
  constexpr bool operator==(const CharSet&) const = default;
};
