// The user database scan. USERINFO.DAT is read in large blocks, and each
// block is searched, 64 bytes at a time, for lines that begin like the
// caller's numbers or his first name while its line ends are counted; only
// a record holding such a line is read line by line and tested. Most records
// are never split into lines at all.
#include "app/verdict/userdb.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "door/dos_text.h"
#include "door/text_file.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEL_X86_SEARCH 1
#define VEL_AVX2 __attribute__((target("avx2")))
#endif

namespace vel {

std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data) {
  return {std::string(first), std::string(last), std::string(voice), std::string(data)};
}

namespace {

constexpr char cr_byte = '\r', lf_byte = '\n', end_of_file_mark = 26;
constexpr std::size_t max_line = dos_text_reader::max_line_length;

bool line_end_byte(char c) { return c == cr_byte || c == lf_byte; }

// ---- The record tests ----

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// a, upper-cased, equals upper (already upper-cased) from offset `at`.
bool equal_upper_at(std::string_view a, std::string_view upper_text, std::size_t at) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper_text[at + i]) return false;
  return true;
}

// The record name of (first, last), upper-cased, equals upper_name,
// without building the name.
bool record_name_matches(std::string_view first, std::string_view last, std::string_view upper_name) {
  if (!has_last_name(last)) return first.size() == upper_name.size() && equal_upper_at(first, upper_name, 0);
  if (first.size() + 1 + last.size() != upper_name.size()) return false;
  return equal_upper_at(first, upper_name, 0) && upper_name[first.size()] == ' ' &&
         equal_upper_at(last, upper_name, first.size() + 1);
}

// How a record matches the caller, from its four tests in order, then the
// name; nothing when it does not match.
std::optional<duplicate_match> duplicate_kind(bool same_data, bool voice_as_data, bool data_as_voice,
                                              bool same_voice, std::string_view first, std::string_view last,
                                              std::string_view upper_name) {
  if (same_data) return duplicate_match::same_data;
  if (voice_as_data) return duplicate_match::voice_as_data;
  if (data_as_voice) return duplicate_match::data_as_voice;
  if (same_voice) return duplicate_match::same_voice;
  if (record_name_matches(first, last, upper_name)) return duplicate_match::name_only;
  return std::nullopt;
}

// ---- Blocks of the file ----

// The offset of the first CR or LF in [p, p + n), or n.
std::size_t find_line_end(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(cr_byte), lf = _mm_set1_epi8(lf_byte);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf))));
    if (ends) return i + static_cast<std::size_t>(__builtin_ctz(ends));
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    const std::uint64_t cr = word ^ (ones * static_cast<unsigned char>(cr_byte));
    const std::uint64_t lf = word ^ (ones * static_cast<unsigned char>(lf_byte));
    if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs) break;
  }
#endif
  for (; i < n; ++i)
    if (line_end_byte(p[i])) return i;
  return n;
}

// The file read block by block into one buffer that does not grow. A block
// lands at the same offset within a memory page as it has in the file: the
// kernel copies it several times faster so than shifted within a 64-byte
// cache line (userdb_scan_bench read_blocks_at). The unread end of the data
// is moved to the front before each read. A ^Z ends the data. Lines are
// read by the rules of dos_text_reader.
class block_reader {
 public:
  explicit block_reader(dos_text_reader::rest_of_file rest)
      : fd_(rest.fd), name_(rest.path), file_offset_(rest.offset) {
    carry_limit_ = std::max(scan_block_size, rest.buffered.size());
    // Room to put the kept bytes before a block's offset in its page, the
    // block, and the search's look beyond the data.
    storage_.reset(new char[page + carry_limit_ + scan_block_size + 64 + page]);
    data_ = storage_.get() + (page - reinterpret_cast<std::uintptr_t>(storage_.get()) % page) % page;
    place(rest.buffered.data(), rest.buffered.size());
    if (const void* mark = std::memchr(data_ + pos_, end_of_file_mark, end_ - pos_)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - data_);
      eof_ = true;
    }
    if (fd_ < 0) eof_ = true;
    read_block();
  }

  const char* data() const { return data_; }
  std::size_t pos() const { return pos_; }
  std::size_t end() const { return end_; }
  // True when no byte follows end().
  bool no_more_data() const { return eof_; }
  void move_to(std::size_t pos) { pos_ = pos; }
  // True when the bytes from pos on fit in front of a new block.
  bool can_read_more() const { return !eof_ && end_ - pos_ <= carry_limit_; }

  // The bytes from pos on are moved to the front and a block is read
  // after them; false when the file had no more bytes.
  bool read_more() {
    if (eof_) return false;
    place(data_ + pos_, end_ - pos_);
    return read_block();
  }

  // True when no further line can be read.
  bool at_end() {
    for (;;) {
      if (skip_lf_ && pos_ < end_) {
        if (data_[pos_] == lf_byte) ++pos_;
        skip_lf_ = false;
      }
      if (pos_ < end_) return false;
      if (!read_more()) return true;
    }
  }

  // The next line without its line end, cut at max_line bytes; valid until
  // the next call.
  std::string_view read_line() {
    line_.clear();
    if (at_end()) return {};
    for (bool copied = false;; copied = true) {
      const char* begin = data_ + pos_;
      const std::size_t available = end_ - pos_;
      const std::size_t i = find_line_end(begin, available);
      if (i < available && !copied) {  // the whole line lies in the buffer
        end_line(i);
        return {begin, std::min(i, max_line)};
      }
      // A line that goes on in the next block is copied, up to the cut.
      line_.append(begin, std::min(i, max_line - line_.size()));
      if (i < available) {
        end_line(i);
        return line_;
      }
      pos_ = end_;
      if (!read_more()) return line_;  // a last line without a line end
    }
  }

 private:
  static constexpr std::size_t page = 4096;

  // Past the line end found i bytes after pos; a CR's LF may only come
  // with the next block.
  void end_line(std::size_t i) {
    const char c = data_[pos_ + i];
    pos_ += i + 1;
    if (c == cr_byte) {
      if (pos_ < end_) {
        if (data_[pos_] == lf_byte) ++pos_;
      } else {
        skip_lf_ = true;
      }
    }
  }

  // The kept bytes put where the next block follows them at its offset
  // within a page.
  void place(const char* kept, std::size_t size) {
    const std::size_t to = (size + page - 1) / page * page + file_offset_ % page;
    std::memmove(data_ + to - size, kept, size);
    pos_ = to - size;
    end_ = to;
  }

  bool read_block() {
    if (eof_) return false;
    const std::size_t to = end_;
    const std::size_t got = read_some(fd_, data_ + to, scan_block_size - file_offset_ % page, name_);
    if (got == 0) {
      eof_ = true;
      return false;
    }
    file_offset_ += got;
    end_ = to + got;
    if (const void* mark = std::memchr(data_ + to, end_of_file_mark, got)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - data_);
      eof_ = true;
    }
    return true;
  }

  int fd_;
  std::string name_;
  std::uint64_t file_offset_;
  std::unique_ptr<char[]> storage_;
  char* data_ = nullptr;
  std::size_t carry_limit_ = 0;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;      // no bytes after end: the file or a ^Z ended them
  bool skip_lf_ = false;  // the last line ended in CR at the end of the data
  std::string line_;
};

// ---- What the blocks are searched for ----

// A record can match only through a line that is one of the caller's
// numbers (its voice or data line) or whose first line begins with the
// caller's full name up to its first blank (name tests upper-case a-z
// only). Each such text gives two probes, a byte at an offset from a line
// start (letters of the name folded to lower case); a line start where both
// probes hold is a hit, tested exactly before its record is read.
struct probe {
  unsigned offset = 0;
  unsigned char value = 0;
  unsigned char fold = 0;  // 0x20 for a letter of the name
};

struct block_filter {
  probe probes[3][2];  // numbers first, then the name
  int numbers = 0;
  bool name = false;
};

// The line-end bytes and the hits of 64 bytes, one bit a byte.
struct chunk_masks {
  std::uint64_t cr, lf, hits;
};

using classify_function = void (*)(const char*, std::size_t, const block_filter&, chunk_masks*);

// Eight bytes at a time in a word: the bytes equal to b get their high bit.
std::uint64_t equal_bytes(std::uint64_t word, unsigned char b) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;
  const std::uint64_t x = word ^ (ones * b);
  return ~(((x & low7) + low7) | x | low7);
}

// The high bits of a word's eight bytes as eight bits, the first byte lowest.
std::uint64_t high_bits(std::uint64_t h) { return ((h >> 7) * 0x0102040810204080ull) >> 56; }

std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Without vector instructions the probes are tried only right after a
// line-end byte (and at the first byte), where a line can begin.
void classify_plain(const char* data, std::size_t chunks, const block_filter& filter, chunk_masks* out) {
  const int patterns = filter.numbers + (filter.name ? 1 : 0);
  std::uint64_t after_end = 1;
  for (std::size_t c = 0; c < chunks; ++c, data += 64) {
    std::uint64_t cr = 0, lf = 0, hits = 0;
    for (unsigned w = 0; w < 8; ++w) {
      const std::uint64_t word = word_at(data + 8 * w);
      cr |= high_bits(equal_bytes(word, cr_byte)) << (8 * w);
      lf |= high_bits(equal_bytes(word, lf_byte)) << (8 * w);
    }
    for (std::uint64_t starts = ((cr | lf) << 1) | after_end; starts; starts &= starts - 1) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(starts));
      const auto* at = reinterpret_cast<const unsigned char*>(data + bit);
      for (int p = 0; p < patterns; ++p) {
        const probe& one = filter.probes[p][0];
        const probe& two = filter.probes[p][1];
        if ((at[one.offset] | one.fold) == one.value && (at[two.offset] | two.fold) == two.value) {
          hits |= 1ull << bit;
          break;
        }
      }
    }
    after_end = (cr | lf) >> 63;
    out[c] = {cr, lf, hits};
  }
}

#if defined(VEL_X86_SEARCH)

std::uint64_t bits_of(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One pattern's probes as vectors.
struct probe_vectors_sse2 {
  __m128i value[2], fold[2];
  unsigned offset[2];
};
struct probe_vectors_avx2 {
  __m256i value[2], fold[2];
  unsigned offset[2];
};

template <int numbers, bool name>
void classify_sse2(const char* data, std::size_t chunks, const block_filter& filter, chunk_masks* out) {
  const __m128i cr = _mm_set1_epi8(cr_byte), lf = _mm_set1_epi8(lf_byte);
  probe_vectors_sse2 pattern[3];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 2; ++k) {
      pattern[p].value[k] = _mm_set1_epi8(static_cast<char>(filter.probes[p][k].value));
      pattern[p].fold[k] = _mm_set1_epi8(static_cast<char>(filter.probes[p][k].fold));
      pattern[p].offset[k] = filter.probes[p][k].offset;
    }
  // Sixteen bytes from `at` where both probes of the pattern hold.
  const auto hits_of = [&](const probe_vectors_sse2& v, const char* at, bool folded) {
    __m128i one = load16(at + v.offset[0]), two = load16(at + v.offset[1]);
    if (folded) {
      one = _mm_or_si128(one, v.fold[0]);
      two = _mm_or_si128(two, v.fold[1]);
    }
    return _mm_and_si128(_mm_cmpeq_epi8(one, v.value[0]), _mm_cmpeq_epi8(two, v.value[1]));
  };
  for (std::size_t c = 0; c < chunks; ++c, data += 64) {
    __m128i cr_bits[4], lf_bits[4], hits[4];
    for (int q = 0; q < 4; ++q) {
      const char* at = data + 16 * q;
      const __m128i x = load16(at);
      cr_bits[q] = _mm_cmpeq_epi8(x, cr);
      lf_bits[q] = _mm_cmpeq_epi8(x, lf);
      hits[q] = _mm_setzero_si128();
      if constexpr (numbers > 0) hits[q] = _mm_or_si128(hits[q], hits_of(pattern[0], at, false));
      if constexpr (numbers > 1) hits[q] = _mm_or_si128(hits[q], hits_of(pattern[1], at, false));
      if constexpr (name) hits[q] = _mm_or_si128(hits[q], hits_of(pattern[numbers], at, true));
    }
    out[c].cr = bits_of(cr_bits[0], cr_bits[1], cr_bits[2], cr_bits[3]);
    out[c].lf = bits_of(lf_bits[0], lf_bits[1], lf_bits[2], lf_bits[3]);
    out[c].hits = bits_of(hits[0], hits[1], hits[2], hits[3]);
  }
}

VEL_AVX2 std::uint64_t bits_of(__m256i a, __m256i b) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
}

VEL_AVX2 __m256i load32(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Thirty-two bytes from `at` where both probes of the pattern hold.
template <bool folded>
VEL_AVX2 __m256i hits_of(const probe_vectors_avx2& v, const char* at) {
  __m256i one = load32(at + v.offset[0]), two = load32(at + v.offset[1]);
  if constexpr (folded) {
    one = _mm256_or_si256(one, v.fold[0]);
    two = _mm256_or_si256(two, v.fold[1]);
  }
  return _mm256_and_si256(_mm256_cmpeq_epi8(one, v.value[0]), _mm256_cmpeq_epi8(two, v.value[1]));
}

template <int numbers, bool name>
VEL_AVX2 void classify_avx2(const char* data, std::size_t chunks, const block_filter& filter, chunk_masks* out) {
  const __m256i cr = _mm256_set1_epi8(cr_byte), lf = _mm256_set1_epi8(lf_byte);
  probe_vectors_avx2 pattern[3];
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 2; ++k) {
      pattern[p].value[k] = _mm256_set1_epi8(static_cast<char>(filter.probes[p][k].value));
      pattern[p].fold[k] = _mm256_set1_epi8(static_cast<char>(filter.probes[p][k].fold));
      pattern[p].offset[k] = filter.probes[p][k].offset;
    }
  for (std::size_t c = 0; c < chunks; ++c, data += 64) {
    __m256i hits[2];
    for (int q = 0; q < 2; ++q) {
      const char* at = data + 32 * q;
      hits[q] = _mm256_setzero_si256();
      if constexpr (numbers > 0) hits[q] = _mm256_or_si256(hits[q], hits_of<false>(pattern[0], at));
      if constexpr (numbers > 1) hits[q] = _mm256_or_si256(hits[q], hits_of<false>(pattern[1], at));
      if constexpr (name) hits[q] = _mm256_or_si256(hits[q], hits_of<true>(pattern[numbers], at));
    }
    const __m256i low = load32(data), high = load32(data + 32);
    out[c].cr = bits_of(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
    out[c].lf = bits_of(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
    out[c].hits = bits_of(hits[0], hits[1]);
  }
}

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

classify_function classify_sse2_for(const block_filter& filter) {
  static constexpr classify_function table[3][2] = {{classify_sse2<0, false>, classify_sse2<0, true>},
                                                    {classify_sse2<1, false>, classify_sse2<1, true>},
                                                    {classify_sse2<2, false>, classify_sse2<2, true>}};
  return table[filter.numbers][filter.name ? 1 : 0];
}

classify_function classify_avx2_for(const block_filter& filter) {
  static constexpr classify_function table[3][2] = {{classify_avx2<0, false>, classify_avx2<0, true>},
                                                    {classify_avx2<1, false>, classify_avx2<1, true>},
                                                    {classify_avx2<2, false>, classify_avx2<2, true>}};
  return table[filter.numbers][filter.name ? 1 : 0];
}

#endif

classify_function classify_for(scan_search search, const block_filter& filter) {
#if defined(VEL_X86_SEARCH)
  if (search == scan_search::automatic) search = avx2_available() ? scan_search::avx2 : scan_search::sse2;
  if (search == scan_search::avx2 && avx2_available()) return classify_avx2_for(filter);
  if (search == scan_search::avx2 || search == scan_search::sse2) return classify_sse2_for(filter);
#else
  (void)search;
  (void)filter;
#endif
  return classify_plain;
}

// The probes and the exact tests of a hit, from the query.
struct search_plan {
  bool usable = false;  // false: every record is read line by line
  bool voice_on = false, data_on = false;
  std::string_view voice, data, upper_name;  // the query's
  std::string numbers[2];
  int number_count = 0;
  bool empty_number = false;  // an empty line is one of the numbers
  std::string name_start;     // upper-cased, up to the full name's first blank
  bool name_goes_on = false;  // the full name has more after name_start
  bool name = false;
  block_filter filter;
  std::size_t lookahead = 1;  // bytes after a 64-byte chunk its probes read
  classify_function classify = classify_plain;
  bool bit_count_instruction = false;
};

// Probes on the last two bytes of a number (where numbers differ most) and
// on the first and last byte of the name's start, within 32 bytes.
void add_probes(search_plan& plan, int slot, std::string_view text, bool name) {
  const std::size_t n = text.size();
  const std::size_t last = std::min<std::size_t>(n, 32) - 1;
  const std::size_t other = name ? 0 : last > 0 ? last - 1 : 0;
  const std::size_t at[2] = {last, other};
  for (int k = 0; k < 2; ++k) {
    auto byte = static_cast<unsigned char>(text[at[k]]);
    const bool letter = name && byte >= 'A' && byte <= 'Z';
    plan.filter.probes[slot][k] = {static_cast<unsigned>(at[k]),
                                   static_cast<unsigned char>(letter ? byte | 0x20 : byte),
                                   static_cast<unsigned char>(letter ? 0x20 : 0)};
    plan.lookahead = std::max(plan.lookahead, at[k] + 1);
  }
}

// A text that no line of the file can hold: a line has no line-end byte,
// no ^Z and at most max_line bytes.
bool no_line_can_hold(std::string_view text) {
  return text.size() > max_line || text.find_first_of("\r\n\x1a") != std::string_view::npos;
}

search_plan make_plan(const scan_query& query, std::string_view upper_name, scan_search search) {
  search_plan plan;
  plan.voice = query.voice;
  plan.data = query.data;
  plan.upper_name = upper_name;
  plan.voice_on = query.voice_switch == "Y";
  plan.data_on = query.data_switch == "Y";
  if (plan.voice_on || plan.data_on) {
    for (const std::string* number : {&query.voice, &query.data}) {
      if (no_line_can_hold(*number)) continue;
      if (number->empty()) {
        plan.empty_number = true;
        continue;
      }
      if (plan.number_count == 1 && plan.numbers[0] == *number) continue;
      add_probes(plan, plan.number_count, *number, false);
      plan.numbers[plan.number_count++] = *number;
    }
  }
  plan.filter.numbers = plan.number_count;
  // A record's first line begins with the full name up to its first blank.
  const std::string_view start = upper_name.substr(0, upper_name.find(' '));
  const bool name_possible = upper_name.find_first_of("\r\n\x1a") == std::string_view::npos && start.size() <= max_line;
  if (name_possible && start.empty()) return plan;  // any first line could begin it
  if (name_possible) {
    plan.name = true;
    plan.name_start = start;
    plan.name_goes_on = start.size() < upper_name.size();
    add_probes(plan, plan.number_count, start, true);
    plan.filter.name = true;
  }
  plan.usable = search != scan_search::line_by_line;
  plan.classify = classify_for(search, plan.filter);
#if defined(VEL_X86_SEARCH)
  plan.bit_count_instruction = plan.classify != classify_plain && avx2_available() &&
                               (search == scan_search::automatic || search == scan_search::avx2);
#endif
  return plan;
}

// The line at `at` is the number: false when it surely is not, also true
// when the block ends before that can be told.
bool line_is(const block_reader& r, std::size_t at, std::string_view number) {
  const char* data = r.data();
  const std::size_t end = r.end(), n = number.size();
  if (n == 0) return at < end && line_end_byte(data[at]);
  if (at + n > end) return !r.no_more_data();
  if (std::memcmp(data + at, number.data(), n) != 0) return false;
  if (n == max_line || at + n == end) return true;  // a cut line, or the end of the data
  return line_end_byte(data[at + n]);
}

// The line at `at` can be the first line of a record named the full name.
bool line_starts_name(const block_reader& r, std::size_t at, const search_plan& plan) {
  const char* data = r.data();
  const std::size_t end = r.end(), n = plan.name_start.size();
  if (at + n > end) return !r.no_more_data();
  for (std::size_t i = 0; i < n; ++i)
    if (upper(data[at + i]) != plan.name_start[i]) return false;
  if (n == max_line || at + n == end) return true;
  const char next = data[at + n];
  return line_end_byte(next) || (next == ' ' && plan.name_goes_on);
}

// A hit at the line start `at`, line `line` (0-3) of its record: the
// record may match.
bool record_may_match(const block_reader& r, std::size_t at, unsigned line, const search_plan& plan) {
  if ((line == 2 && plan.voice_on) || (line == 3 && plan.data_on)) {
    for (int i = 0; i < plan.number_count; ++i)
      if (line_is(r, at, plan.numbers[i])) return true;
    if (plan.empty_number && line_is(r, at, {})) return true;
  }
  return line == 0 && plan.name && line_starts_name(r, at, plan);
}

// ---- Finding record starts backwards ----

// The start of the line before the line that starts at `at` (> from).
std::size_t previous_line_start(const char* data, std::size_t from, std::size_t at) {
  std::size_t i = at - 1;  // the line end before `at`
  if (data[i] == lf_byte && i > from && data[i - 1] == cr_byte) --i;
  while (i > from && !line_end_byte(data[i - 1])) --i;
  return i;
}

// The start of the line that holds the byte at `at` (< end): after a CR
// just before `at`, past its LF.
std::size_t line_start_of(const char* data, std::size_t from, std::size_t at) {
  std::size_t i = at;
  while (i > from && !line_end_byte(data[i - 1])) --i;
  if (i > from && data[i - 1] == cr_byte && data[i] == lf_byte) ++i;
  return i;
}

std::size_t lines_back(const char* data, std::size_t from, std::size_t at, unsigned lines) {
  for (; lines > 0; --lines) at = previous_line_start(data, from, at);
  return at;
}

// A whole line in the block at `at`, ended before `limit`: its text (cut);
// `at` moves to the next line's start.
std::string_view line_in_block(const char* data, std::size_t& at, std::size_t limit) {
  const std::size_t length = find_line_end(data + at, limit - at);
  std::string_view line(data + at, std::min(length, max_line));
  at += length + 1;
  if (data[at - 1] == cr_byte && at < limit && data[at] == lf_byte) ++at;
  return line;
}

// What the test of a record where it lies in the block found.
enum class record_in_block {
  no_match,
  match,
  not_whole,  // the block does not hold it and the byte after it
};

// The record at `record` tested where it lies in the block; `record` moves
// past it unless the block does not hold it whole.
record_in_block test_record_in_block(const block_reader& r, std::size_t& record, const search_plan& plan) {
  std::size_t at = record;
  const char* data = r.data();
  const std::size_t end = r.end();
  std::string_view lines[4];
  for (auto& line : lines) {
    const std::size_t n = find_line_end(data + at, end - at);
    if (at + n + 1 >= end) return record_in_block::not_whole;  // also when a CR's LF may be in the next block
    line = {data + at, std::min(n, max_line)};
    at += n + 1;
    if (data[at - 1] == cr_byte && data[at] == lf_byte) ++at;
  }
  record = at;
  const bool matches = duplicate_kind(plan.data_on && lines[3] == plan.data, plan.data_on && lines[3] == plan.voice,
                                      plan.voice_on && lines[2] == plan.data, plan.voice_on && lines[2] == plan.voice,
                                      lines[0], lines[1], plan.upper_name)
                           .has_value();
  return matches ? record_in_block::match : record_in_block::no_match;
}

// ---- The search ----

struct search_stop {
  bool hit;            // the record at `record` matches, or lies partly beyond the block
  std::size_t record;  // otherwise: the search went as far as the block let it; this record is not searched
};

// From the record start at pos, the records the search passes over cannot
// match. Line ends are counted to know which line of its record a hit is.
[[gnu::always_inline]] inline search_stop search_block_with(const block_reader& r, const search_plan& plan) {
  const char* data = r.data();
  const std::size_t from = r.pos(), end = r.end();
  std::size_t at = from;
  std::uint64_t lines = 0, cr_carry = 0, lf_carry = 1;  // `from` starts a line
  chunk_masks masks[64];
  while (end - at >= 64 + plan.lookahead) {
    const std::size_t chunks = std::min<std::size_t>(64, (end - at - plan.lookahead) / 64);
    plan.classify(data + at, chunks, plan.filter, masks);
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::uint64_t cr = masks[c].cr, lf = masks[c].lf;
      const std::uint64_t after_cr = (cr << 1) | cr_carry;
      const std::uint64_t ends = cr | (lf & ~after_cr);  // a CR LF ends one line
      std::uint64_t hits = masks[c].hits | (plan.empty_number ? cr | lf : 0);
      if (hits) {
        hits &= (lf << 1) | lf_carry | (after_cr & ~lf);  // line starts
        while (hits) {
          const auto bit = static_cast<unsigned>(__builtin_ctzll(hits));
          hits &= hits - 1;
          const std::size_t hit = at + 64 * c + bit;
          const auto line = static_cast<unsigned>(
              (lines + static_cast<unsigned>(__builtin_popcountll(ends & ((1ull << bit) - 1)))) & 3);
          if (!record_may_match(r, hit, line, plan)) continue;
          const std::size_t record = lines_back(data, from, hit, line);
          std::size_t after = record;
          if (test_record_in_block(r, after, plan) != record_in_block::no_match) return {true, record};
        }
      }
      lines += static_cast<unsigned>(__builtin_popcountll(ends));
      cr_carry = cr >> 63;
      lf_carry = lf >> 63;
    }
    at += 64 * chunks;
  }
  return {false, lines_back(data, from, line_start_of(data, from, at), static_cast<unsigned>(lines & 3))};
}

#if defined(VEL_X86_SEARCH)
// Every processor with AVX2 counts bits in one instruction.
__attribute__((target("popcnt"))) search_stop search_block_popcnt(const block_reader& r, const search_plan& plan) {
  return search_block_with(r, plan);
}
#endif

search_stop search_block(const block_reader& r, const search_plan& plan) {
#if defined(VEL_X86_SEARCH)
  if (plan.bit_count_instruction) return search_block_popcnt(r, plan);
#endif
  return search_block_with(r, plan);
}

// ---- The scan ----

class database_scan {
 public:
  database_scan(block_reader& reader, const scan_query& query, scan_search search)
      : r_(reader),
        query_(query),
        upper_name_(upper_case(query.full_name)),
        plan_(make_plan(query, upper_name_, search)) {}

  scan_result run() {
    for (;;) {
      if (r_.at_end()) return new_user();
      if (!pass_over_records() && r_.can_read_more() && r_.read_more()) continue;
      // The record at pos is read line by line: one that matches, or one
      // that the buffer does not hold whole.
      if (r_.at_end()) return new_user();
      switch (read_record()) {
        case record_end::damaged: return {scan_end::damaged, duplicate_match::name_only, "", ""};
        case record_end::matched: return matched_;
        case record_end::passed: break;
      }
    }
  }

 private:
  enum class record_end { passed, matched, damaged };

  record_end read_record() {
    const std::string_view voice = query_.voice, data = query_.data;
    first_.assign(r_.read_line());
    if (r_.at_end()) return record_end::damaged;
    last_.assign(r_.read_line());
    if (r_.at_end()) return record_end::damaged;
    const std::string_view line3 = r_.read_line();
    // Line 3 only lives until line 4 is read.
    const bool line3_is_data = line3 == data, line3_is_voice = line3 == voice;
    if (r_.at_end()) return record_end::damaged;
    const std::string_view line4 = r_.read_line();
    any_record_ = true;
    const std::optional<duplicate_match> kind =
        duplicate_kind(plan_.data_on && line4 == data, plan_.data_on && line4 == voice, plan_.voice_on && line3_is_data,
                       plan_.voice_on && line3_is_voice, first_, last_, upper_name_);
    if (!kind) return record_end::passed;
    matched_ = {scan_end::matched, *kind, record_name(first_, last_), last_};
    return record_end::matched;
  }

  // Moves pos over the records in the buffer that do not match, up to one
  // that does or one the buffer does not hold whole (true), or up to the
  // record where the search had to stop (false). Without a search, every
  // record is tested where it lies.
  bool pass_over_records() {
    const std::size_t from = r_.pos();
    std::size_t stop = from, last = from;  // the last record passed over starts at `last`
    bool at_record = true;
    if (plan_.usable) {
      const search_stop s = search_block(r_, plan_);
      at_record = s.hit;
      stop = s.record;
      if (stop > from) last = lines_back(r_.data(), from, stop, 4);
    } else {
      for (std::size_t next = from; test_record_in_block(r_, next, plan_) == record_in_block::no_match;) {
        last = stop;
        stop = next;
      }
    }
    // The name of the last record passed over, before its bytes leave the buffer.
    if (stop > from) {
      std::size_t line = last;
      first_.assign(line_in_block(r_.data(), line, stop));
      last_.assign(line_in_block(r_.data(), line, stop));
      any_record_ = true;
    }
    r_.move_to(stop);
    return at_record;
  }

  scan_result new_user() const {
    scan_result result;
    if (any_record_) result.record_name = record_name(first_, last_);
    return result;
  }

  block_reader& r_;
  const scan_query& query_;
  const std::string upper_name_;
  const search_plan plan_;
  std::string first_, last_;  // of the last record read or passed over
  bool any_record_ = false;
  scan_result matched_;
};

}  // namespace

bool scan_search_available(scan_search search) {
#if defined(VEL_X86_SEARCH)
  if (search == scan_search::avx2) return avx2_available();
  return true;
#else
  return search != scan_search::avx2 && search != scan_search::sse2;
#endif
}

scan_result scan_user_database(const std::string& path, const scan_query& query) {
  dos_text_reader reader(path);
  block_reader blocks(reader.hand_over_rest());
  return database_scan(blocks, query, scan_search::automatic).run();
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query) {
  return scan_user_database(reader, query, scan_search::automatic);
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, scan_search search) {
  block_reader blocks(reader.hand_over_rest());
  return database_scan(blocks, query, search).run();
}

}  // namespace vel
