#pragma once

#include <bit>
#include <cstddef>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace veldcast::xml {

// Finding the next byte that reading or escaping XML must look at: a control
// character (below 0x20), a byte that is not ASCII (0x80 and up), or one of a
// few ASCII `stops`. Every other byte is taken or copied as it is.
//
// find_special looks at sixteen bytes at a time where the processor has SSE2
// and runs find_special_scalar elsewhere; both give the same answer for every
// input, which the tests check on every architecture. The reader and the writer
// look for such bytes only through find_special.

// One byte at a time, as unsigned values, so that the class of a byte never
// depends on the signedness of char.
template <typename... Stops>
constexpr const char* find_special_scalar(const char* p, const char* end, Stops... stops) {
  static_assert((std::is_same_v<Stops, char> && ...), "the stops are ASCII characters");
  for (; p < end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte >= 0x80 || ((*p == stops) || ...)) return p;
  }
  return end;
}

template <typename... Stops>
inline const char* find_special(const char* p, const char* end, Stops... stops) {
#ifdef __SSE2__
  // A signed comparison: bytes of 0x80 and up are negative, below 0x20 too.
  const __m128i below_space = _mm_set1_epi8(0x20);
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(__m128i)); p += sizeof(__m128i)) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i found = _mm_cmplt_epi8(bytes, below_space);
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(stops)))), ...);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (mask != 0) return p + std::countr_zero(mask);
  }
#endif
  return find_special_scalar(p, end, stops...);
}

}  // namespace veldcast::xml
