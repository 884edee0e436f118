// The vector ways of the record search: 64 bytes compared at once with
// AVX-512, in two halves with AVX2, in four quarters with SSE2. Each finds
// the line ends and the places where a caller's text may end: a line-end
// byte (or the name's anchor) where both of the text's probes hold.
#include <bit>

#include "app/verdict/record_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VEL_X86_SEARCH 1
#endif

namespace vel {

#if defined(VEL_X86_SEARCH)
namespace {

constexpr char cr_byte = '\r', lf_byte = '\n', end_of_file_mark = 26;

template <class function_type, template <int, bool> class way>
function_type pick(const chunk_probes& probes) {
  static constexpr function_type table[3][2] = {{way<0, false>::find, way<0, true>::find},
                                                {way<1, false>::find, way<1, true>::find},
                                                {way<2, false>::find, way<2, true>::find}};
  return table[probes.numbers][probes.name ? 1 : 0];
}

#define VEL_AVX512 __attribute__((target("avx512f,avx512bw,popcnt,bmi")))
#define VEL_AVX2 __attribute__((target("avx2,popcnt,bmi")))

template <int numbers, bool name>
struct avx512_way {
  VEL_AVX512 static std::size_t find(const char* data, std::size_t chunks, const chunk_probes& probes,
                                     std::uint64_t& lines, chunk_masks& found) {
    const __m512i cr = _mm512_set1_epi8(cr_byte), lf = _mm512_set1_epi8(lf_byte);
    const __m512i mark = _mm512_set1_epi8(end_of_file_mark), anchor = _mm512_set1_epi8(static_cast<char>(probes.name_anchor));
    __m512i value[3][2], fold[3][2];
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        value[t][k] = _mm512_set1_epi8(static_cast<char>(probes.text[t][k].value));
        fold[t][k] = _mm512_set1_epi8(static_cast<char>(probes.text[t][k].fold));
      }
    for (std::size_t c = 0; c < chunks; ++c, data += 64) {
      const __m512i bytes = _mm512_loadu_si512(data), before = _mm512_loadu_si512(data - 1);
      const __mmask64 crs = _mm512_cmpeq_epi8_mask(bytes, cr), lfs = _mm512_cmpeq_epi8_mask(bytes, lf);
      const std::uint64_t ends = crs | (lfs & ~_mm512_cmpeq_epi8_mask(before, cr));
      const __mmask64 line_ends = crs | lfs;
      std::uint64_t candidates = 0;
      for (int t = 0; t < numbers; ++t) {
        __mmask64 m = _mm512_mask_cmpeq_epi8_mask(
            line_ends, _mm512_loadu_si512(data - probes.text[t][0].back), value[t][0]);
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_loadu_si512(data - probes.text[t][1].back), value[t][1]);
        candidates |= m;
      }
      if constexpr (name) {
        const end_probe* p = probes.text[numbers];
        __mmask64 m = line_ends | _mm512_cmpeq_epi8_mask(bytes, anchor);
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_or_si512(_mm512_loadu_si512(data - p[0].back), fold[numbers][0]),
                                        value[numbers][0]);
        m = _mm512_mask_cmpeq_epi8_mask(m, _mm512_or_si512(_mm512_loadu_si512(data - p[1].back), fold[numbers][1]),
                                        value[numbers][1]);
        candidates |= m;
      }
      const bool stop = _mm512_cmpeq_epi8_mask(bytes, mark) != 0;
      if (candidates != 0 || stop) [[unlikely]] {
        found = {ends, candidates, stop};
        return c;
      }
      lines += static_cast<unsigned>(std::popcount(ends));
    }
    return chunks;
  }
};

VEL_AVX2 inline __m256i load32(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

VEL_AVX2 inline std::uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

template <int numbers, bool name>
struct avx2_way {
  VEL_AVX2 static std::size_t find(const char* data, std::size_t chunks, const chunk_probes& probes,
                                   std::uint64_t& lines, chunk_masks& found) {
    const __m256i cr = _mm256_set1_epi8(cr_byte), lf = _mm256_set1_epi8(lf_byte);
    const __m256i mark = _mm256_set1_epi8(end_of_file_mark), anchor = _mm256_set1_epi8(static_cast<char>(probes.name_anchor));
    __m256i value[3][2], fold[3][2];
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        value[t][k] = _mm256_set1_epi8(static_cast<char>(probes.text[t][k].value));
        fold[t][k] = _mm256_set1_epi8(static_cast<char>(probes.text[t][k].fold));
      }
    for (std::size_t c = 0; c < chunks; ++c, data += 64) {
      __m256i ends[2], candidates[2], stop = _mm256_setzero_si256();
      for (int h = 0; h < 2; ++h) {
        const char* at = data + 32 * h;
        const __m256i bytes = load32(at);
        const __m256i crs = _mm256_cmpeq_epi8(bytes, cr), lfs = _mm256_cmpeq_epi8(bytes, lf);
        ends[h] = _mm256_or_si256(crs, _mm256_andnot_si256(_mm256_cmpeq_epi8(load32(at - 1), cr), lfs));
        const __m256i line_ends = _mm256_or_si256(crs, lfs);
        candidates[h] = _mm256_setzero_si256();
        for (int t = 0; t < numbers; ++t) {
          const __m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(load32(at - probes.text[t][0].back), value[t][0]),
                                             _mm256_cmpeq_epi8(load32(at - probes.text[t][1].back), value[t][1]));
          candidates[h] = _mm256_or_si256(candidates[h], _mm256_and_si256(m, line_ends));
        }
        if constexpr (name) {
          const end_probe* p = probes.text[numbers];
          const __m256i first = _mm256_cmpeq_epi8(_mm256_or_si256(load32(at - p[0].back), fold[numbers][0]), value[numbers][0]);
          const __m256i second = _mm256_cmpeq_epi8(_mm256_or_si256(load32(at - p[1].back), fold[numbers][1]), value[numbers][1]);
          const __m256i where = _mm256_or_si256(line_ends, _mm256_cmpeq_epi8(bytes, anchor));
          candidates[h] = _mm256_or_si256(candidates[h], _mm256_and_si256(_mm256_and_si256(first, second), where));
        }
        stop = _mm256_or_si256(stop, _mm256_cmpeq_epi8(bytes, mark));
      }
      const __m256i interesting = _mm256_or_si256(_mm256_or_si256(candidates[0], candidates[1]), stop);
      const std::uint64_t line_ends = bits_of(ends[0], ends[1]);
      if (!_mm256_testz_si256(interesting, interesting)) [[unlikely]] {
        found = {line_ends, bits_of(candidates[0], candidates[1]), !_mm256_testz_si256(stop, stop)};
        return c;
      }
      lines += static_cast<unsigned>(std::popcount(line_ends));
    }
    return chunks;
  }
};

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline std::uint64_t bits_of(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

template <int numbers, bool name>
struct sse2_way {
  static std::size_t find(const char* data, std::size_t chunks, const chunk_probes& probes, std::uint64_t& lines,
                          chunk_masks& found) {
    const __m128i cr = _mm_set1_epi8(cr_byte), lf = _mm_set1_epi8(lf_byte);
    const __m128i mark = _mm_set1_epi8(end_of_file_mark), anchor = _mm_set1_epi8(static_cast<char>(probes.name_anchor));
    __m128i value[3][2], fold[3][2];
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        value[t][k] = _mm_set1_epi8(static_cast<char>(probes.text[t][k].value));
        fold[t][k] = _mm_set1_epi8(static_cast<char>(probes.text[t][k].fold));
      }
    for (std::size_t c = 0; c < chunks; ++c, data += 64) {
      __m128i ends[4], candidates[4], stop = _mm_setzero_si128();
      for (int q = 0; q < 4; ++q) {
        const char* at = data + 16 * q;
        const __m128i bytes = load16(at);
        const __m128i crs = _mm_cmpeq_epi8(bytes, cr), lfs = _mm_cmpeq_epi8(bytes, lf);
        ends[q] = _mm_or_si128(crs, _mm_andnot_si128(_mm_cmpeq_epi8(load16(at - 1), cr), lfs));
        const __m128i line_ends = _mm_or_si128(crs, lfs);
        candidates[q] = _mm_setzero_si128();
        for (int t = 0; t < numbers; ++t) {
          const __m128i m = _mm_and_si128(_mm_cmpeq_epi8(load16(at - probes.text[t][0].back), value[t][0]),
                                          _mm_cmpeq_epi8(load16(at - probes.text[t][1].back), value[t][1]));
          candidates[q] = _mm_or_si128(candidates[q], _mm_and_si128(m, line_ends));
        }
        if constexpr (name) {
          const end_probe* p = probes.text[numbers];
          const __m128i first = _mm_cmpeq_epi8(_mm_or_si128(load16(at - p[0].back), fold[numbers][0]), value[numbers][0]);
          const __m128i second = _mm_cmpeq_epi8(_mm_or_si128(load16(at - p[1].back), fold[numbers][1]), value[numbers][1]);
          const __m128i where = _mm_or_si128(line_ends, _mm_cmpeq_epi8(bytes, anchor));
          candidates[q] = _mm_or_si128(candidates[q], _mm_and_si128(_mm_and_si128(first, second), where));
        }
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, mark));
      }
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(candidates[0], candidates[1]),
                                                    _mm_or_si128(candidates[2], candidates[3])), stop);
      const std::uint64_t line_ends = bits_of(ends[0], ends[1], ends[2], ends[3]);
      if (_mm_movemask_epi8(any) != 0) [[unlikely]] {
        found = {line_ends, bits_of(candidates[0], candidates[1], candidates[2], candidates[3]),
                 _mm_movemask_epi8(stop) != 0};
        return c;
      }
      lines += static_cast<unsigned>(std::popcount(line_ends));
    }
    return chunks;
  }
};

}  // namespace

bool avx512_available() {
  static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return available;
}

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

find_chunk_function find_chunk_avx512(const chunk_probes& probes) {
  return avx512_available() ? pick<find_chunk_function, avx512_way>(probes) : nullptr;
}
find_chunk_function find_chunk_avx2(const chunk_probes& probes) {
  return avx2_available() ? pick<find_chunk_function, avx2_way>(probes) : nullptr;
}
find_chunk_function find_chunk_sse2(const chunk_probes& probes) { return pick<find_chunk_function, sse2_way>(probes); }

#else

bool avx512_available() { return false; }
bool avx2_available() { return false; }
find_chunk_function find_chunk_avx512(const chunk_probes&) { return nullptr; }
find_chunk_function find_chunk_avx2(const chunk_probes&) { return nullptr; }
find_chunk_function find_chunk_sse2(const chunk_probes&) { return nullptr; }

#endif

}  // namespace vel
