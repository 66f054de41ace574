#pragma once
// Sixteen bytes at a time, with the compiler's vector types: one instruction for each
// operation on x86-64 (SSE2) and arm64 (NEON), a few ordinary ones on a processor without
// vector instructions. Element k is the byte at offset k on a machine of either byte order.
// The display looks for the bytes that end a run of glyphs with them, the colour layer for
// backticks.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Mask16 = int8_t __attribute__((vector_size(16)));  // a comparison's result: 0 or -1

inline Bytes16 Load16(const void* p) {
  Bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// Bit k set for each element k of mask that is set.
inline uint32_t MarksOf(Mask16 mask) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#elif defined(__ARM_NEON) && defined(__aarch64__)
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(std::bit_cast<uint8x16_t>(mask), weights);
  return vaddv_u8(vget_low_u8(bits)) | static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
#else
  uint32_t marks = 0;
  for (int k = 0; k < 16; ++k) marks |= static_cast<uint32_t>(mask[k] & 1) << k;
  return marks;
#endif
}

// Marks of the 32 bytes at p that test (a comparison of 16 bytes) holds for: bit k for byte k.
template <typename Test>
uint32_t Marks32(const void* p, Test test) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return MarksOf(test(Load16(bytes))) | MarksOf(test(Load16(bytes + 16))) << 16;
}
