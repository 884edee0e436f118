// USERINFO.DAT, the user database: the four-line user record and the
// sequential duplicate scan (the header and the record name are the
// frame's, which creates the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/userdb_header.h"
#include "door/text_file.h"

namespace vel {

// The lines of one user record: first name, last name, voice, data.
std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data);

struct scan_query {
  std::string voice;      // the caller's numbers as the phone step left them
  std::string data;
  std::string full_name;  // the caller full name
  std::string voice_switch;  // the run's check_voice_numbers
  std::string data_switch;   // the run's check_data_numbers
};

enum class scan_end {
  new_user,  // end of file: no record matched
  matched,   // a record matched; see duplicate_kind
  damaged,   // the file ended inside a record
};

struct scan_result {
  scan_end end = scan_end::new_user;
  duplicate_match duplicate_kind = duplicate_match::name_only;  // of a matched record
  std::string record_name;  // of the last whole record read
  std::string last_name;    // line 2 of the matched record
};

// How the scan searches the file's bytes for the records that may match:
// the widest the processor has, or one named (the tests hold them all to
// the same decisions). Every way reads each record that could match line
// by line; line_by_line reads every record so.
enum class scan_search { automatic, avx512, avx2, sse2, plain, line_by_line };
bool scan_search_available(scan_search search);

// The scan reads the file in place, a window of this many bytes at a time
// (a large page of the page cache mapped whole); the reader's blocks are
// of scan_block_size.
inline constexpr std::size_t scan_window_size = 2 * 1024 * 1024;
inline constexpr std::size_t scan_block_size = 256 * 1024;

// A file read in place of at least this many bytes (about 350,000
// records; below about a third of it the threads cost more than they
// save) is first looked through in parts at once (see scan_look_ahead.h),
// in blocks of scan_look_ahead_block: 64 KiB, so that the buffers of eight
// parts stay within a megabyte of memory (blocks of 128 KiB were no faster).
inline constexpr std::uint64_t scan_look_ahead_from = 16 * 1024 * 1024;
inline constexpr std::size_t scan_look_ahead_block = 64 * 1024;

struct scan_method {
  scan_search search = scan_search::automatic;  // a way that is not available is taken as automatic
  bool in_place = true;                         // false: every byte read by read()
  std::size_t window = scan_window_size;        // of the reading in place
  // The look ahead in parts: from what size of file, in what blocks, in
  // how many parts (0: one a processor, eight at most, none below three).
  std::uint64_t look_ahead_from = scan_look_ahead_from;
  std::size_t look_ahead_block = scan_look_ahead_block;
  std::size_t look_ahead_jobs = 0;
};

// Reads the file from its first line; the first record that matches ends
// the scan. Numbers are compared exactly; the name without regard to the
// case of a-z. Memory does not grow with the file.
scan_result scan_user_database(const std::string& path, const scan_query& query);
// The same on a file already opened (from its next line); the reader is
// closed afterwards.
scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, const scan_method& method = {});
// The same, and (when read is given) how far it read for a new user.
scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, const scan_method& method,
                               unmarked_extent* read);
scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, scan_search search);
// The same, and for a new user how far the file was read, holding no ^Z
// (to its end, or its first ^Z): his record's append need look only past
// that.
scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, unmarked_extent& read);
scan_result scan_user_database(const std::string& path, const scan_query& query, unmarked_extent& read);

}  // namespace vel
