// The vector ways of the record search: 64 bytes compared at once with
// AVX-512, in two halves with AVX2, in four quarters with SSE2. Each finds
// the line ends and the places where a caller's text may end: a line-end
// byte (or the name's anchor) where both of the text's probes hold.
#include <bit>

#include "app/verdict/record_search.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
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

// The line ends of a chunk from its CR and LF bits: every CR, and every
// LF that no CR comes right before (cr_before: the last byte before the
// chunk was a CR). Kept in general registers: no second load of the bytes
// one place back.
inline std::uint64_t chunk_ends(std::uint64_t crs, std::uint64_t lfs, std::uint64_t& cr_before) {
  const std::uint64_t ends = crs | (lfs & ~((crs << 1) | cr_before));
  cr_before = crs >> 63;
  return ends;
}

// What one chunk of 64 bytes holds, as the AVX-512 way finds it.
struct avx512_chunk {
  __mmask64 crs, lfs, candidates, stop;
};

template <int numbers, bool name>
struct avx512_way {
  struct constants {
    __m512i cr, lf, mark, anchor, value[3][2], fold[3][2];
  };

  // A text's probes hold where its bytes (x ^ value, or (x | fold) ^ value
  // for the name) are zero in both places: the two are or'ed into one
  // vector, and the places tested for zero at once, so that few
  // comparisons write a mask (which processors do on few of their units).
  VEL_AVX512 static inline avx512_chunk classify(const char* data, const chunk_probes& probes, const constants& k) {
    constexpr int xor_then_or = 0xbe;  // (a ^ b) | c
    constexpr int or_then_xor = 0x56;  // (a | b) ^ c
    const __m512i bytes = _mm512_loadu_si512(data);
    avx512_chunk chunk;
    chunk.crs = _mm512_cmpeq_epi8_mask(bytes, k.cr);
    chunk.lfs = _mm512_cmpeq_epi8_mask(bytes, k.lf);
    const __mmask64 line_ends = _kor_mask64(chunk.crs, chunk.lfs);
    __mmask64 candidates = 0;
    if constexpr (numbers > 0) {
      __m512i differ = _mm512_setzero_si512();
      for (int t = 0; t < numbers; ++t) {
        const __m512i second = _mm512_xor_si512(_mm512_loadu_si512(data - probes.text[t][1].back), k.value[t][1]);
        const __m512i both =
            _mm512_ternarylogic_epi32(_mm512_loadu_si512(data - probes.text[t][0].back), k.value[t][0], second, xor_then_or);
        differ = t == 0 ? both : _mm512_min_epu8(differ, both);
      }
      candidates = _mm512_mask_testn_epi8_mask(line_ends, differ, differ);
    }
    if constexpr (name) {
      const end_probe* p = probes.text[numbers];
      const __m512i first = _mm512_ternarylogic_epi32(_mm512_loadu_si512(data - p[1].back), k.fold[numbers][1],
                                                      k.value[numbers][1], or_then_xor);
      const __m512i last = _mm512_ternarylogic_epi32(_mm512_loadu_si512(data - p[0].back), k.fold[numbers][0],
                                                     k.value[numbers][0], or_then_xor);
      const __m512i differ = _mm512_or_si512(first, last);
      const __mmask64 where = _kor_mask64(line_ends, _mm512_cmpeq_epi8_mask(bytes, k.anchor));
      candidates = _kor_mask64(candidates, _mm512_mask_testn_epi8_mask(where, differ, differ));
    }
    chunk.candidates = candidates;
    chunk.stop = _mm512_cmpeq_epi8_mask(bytes, k.mark);
    return chunk;
  }

  // The chunk the search stops at: its masks, and the lines before it.
  VEL_AVX512 static std::size_t stopped_at(std::size_t c, const avx512_chunk& chunk, std::uint64_t lines,
                                           std::uint64_t cr_before, std::uint64_t& lines_before, chunk_masks& found) {
    const std::uint64_t ends = chunk_ends(_cvtmask64_u64(chunk.crs), _cvtmask64_u64(chunk.lfs), cr_before);
    found = {ends, _cvtmask64_u64(chunk.candidates), _cvtmask64_u64(chunk.stop) != 0};
    lines_before = lines;
    return c;
  }

  VEL_AVX512 static std::size_t find(const char* data, std::size_t chunks, const chunk_probes& probes,
                                     std::uint64_t& lines_before, chunk_masks& found) {
    constants k;
    k.cr = _mm512_set1_epi8(cr_byte);
    k.lf = _mm512_set1_epi8(lf_byte);
    k.mark = _mm512_set1_epi8(end_of_file_mark);
    k.anchor = _mm512_set1_epi8(static_cast<char>(probes.name_anchor));
    for (int t = 0; t < 3; ++t)
      for (int j = 0; j < 2; ++j) {
        k.value[t][j] = _mm512_set1_epi8(static_cast<char>(probes.text[t][j].value));
        k.fold[t][j] = _mm512_set1_epi8(static_cast<char>(probes.text[t][j].fold));
      }
    // Counted in a register: a count kept through the reference would be
    // stored and loaded again at every chunk.
    std::uint64_t lines = lines_before, cr_before = data[-1] == cr_byte ? 1 : 0;
    std::size_t c = 0;
    // Two chunks a round: one test of both for anything to look at.
    for (; c + 2 <= chunks; c += 2, data += 128) {
      const avx512_chunk a = classify(data, probes, k), b = classify(data + 64, probes, k);
      const __mmask64 any = _kor_mask64(_kor_mask64(a.candidates, a.stop), _kor_mask64(b.candidates, b.stop));
      if (!_kortestz_mask64_u8(any, any)) [[unlikely]] {
        if (!_kortestz_mask64_u8(a.candidates, a.stop)) return stopped_at(c, a, lines, cr_before, lines_before, found);
        lines += static_cast<unsigned>(
            std::popcount(chunk_ends(_cvtmask64_u64(a.crs), _cvtmask64_u64(a.lfs), cr_before)));
        return stopped_at(c + 1, b, lines, cr_before, lines_before, found);
      }
      const std::uint64_t ends_a = chunk_ends(_cvtmask64_u64(a.crs), _cvtmask64_u64(a.lfs), cr_before);
      const std::uint64_t ends_b = chunk_ends(_cvtmask64_u64(b.crs), _cvtmask64_u64(b.lfs), cr_before);
      lines += static_cast<unsigned>(std::popcount(ends_a) + std::popcount(ends_b));
    }
    for (; c < chunks; ++c, data += 64) {
      const avx512_chunk a = classify(data, probes, k);
      if (!_kortestz_mask64_u8(a.candidates, a.stop)) [[unlikely]]
        return stopped_at(c, a, lines, cr_before, lines_before, found);
      lines += static_cast<unsigned>(
          std::popcount(chunk_ends(_cvtmask64_u64(a.crs), _cvtmask64_u64(a.lfs), cr_before)));
    }
    lines_before = lines;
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
                                   std::uint64_t& lines_before, chunk_masks& found) {
    const __m256i cr = _mm256_set1_epi8(cr_byte), lf = _mm256_set1_epi8(lf_byte);
    const __m256i mark = _mm256_set1_epi8(end_of_file_mark), anchor = _mm256_set1_epi8(static_cast<char>(probes.name_anchor));
    __m256i value[3][2], fold[3][2];
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        value[t][k] = _mm256_set1_epi8(static_cast<char>(probes.text[t][k].value));
        fold[t][k] = _mm256_set1_epi8(static_cast<char>(probes.text[t][k].fold));
      }
    std::uint64_t lines = lines_before;  // in a register, not stored at every chunk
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
        lines_before = lines;
        return c;
      }
      lines += static_cast<unsigned>(std::popcount(line_ends));
    }
    lines_before = lines;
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
  static std::size_t find(const char* data, std::size_t chunks, const chunk_probes& probes,
                          std::uint64_t& lines_before, chunk_masks& found) {
    const __m128i cr = _mm_set1_epi8(cr_byte), lf = _mm_set1_epi8(lf_byte);
    const __m128i mark = _mm_set1_epi8(end_of_file_mark), anchor = _mm_set1_epi8(static_cast<char>(probes.name_anchor));
    __m128i value[3][2], fold[3][2];
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        value[t][k] = _mm_set1_epi8(static_cast<char>(probes.text[t][k].value));
        fold[t][k] = _mm_set1_epi8(static_cast<char>(probes.text[t][k].fold));
      }
    std::uint64_t lines = lines_before;  // in a register, not stored at every chunk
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
        lines_before = lines;
        return c;
      }
      lines += static_cast<unsigned>(std::popcount(line_ends));
    }
    lines_before = lines;
    return chunks;
  }
};

}  // namespace

namespace {

// What the processor and the system offer. The C library has asked the
// processor once already, at the program's start, and keeps the answers
// (with what the system saves of the registers): they are read from there.
// Where it does not say, the processor is asked itself at the first scan;
// the compiler's own feature test would ask it at every start, and each
// question costs a virtual machine a trip to its host.
struct vector_support {
  bool avx2 = false, avx512 = false;
};

vector_support ask_processor() {
  vector_support support;
#if defined(CPU_FEATURE_ACTIVE)
  support.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  support.avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
#else
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return support;
  // The registers the system saves and restores: the AVX halves (bits 1
  // and 2), and for AVX-512 also its masks and upper registers (5 to 7).
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const bool avx_state = (low & 0x6) == 0x6, avx512_state = (low & 0xe6) == 0xe6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return support;
  support.avx2 = avx_state && (ebx & bit_AVX2);
  support.avx512 = avx512_state && (ebx & bit_AVX512F) && (ebx & bit_AVX512BW);
#endif
  return support;
}

const vector_support& processor_support() {
  static const vector_support support = ask_processor();
  return support;
}

}  // namespace

bool avx512_available() { return processor_support().avx512; }

bool avx2_available() { return processor_support().avx2; }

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
