// The user database scan. USERINFO.DAT is read in place where the system
// maps it (otherwise in blocks), and what the reader holds is searched for
// lines that end like the caller's numbers or begin like his name (the
// record search); only a record holding such a line, and one that the
// held bytes do not hold whole, is read line by line and tested. Most
// records are never split into lines at all. A large file is first looked
// through in parts at once (scan_look_ahead.h); the scan then picks up at
// the first record the look could not pass over.
#include "app/verdict/userdb.h"

#include <algorithm>

#include "app/verdict/duplicate_rule.h"
#include "app/verdict/record_search.h"
#include "app/verdict/scan_look_ahead.h"
#include "door/dos_text.h"

namespace vel {

std::vector<std::string> user_record_lines(std::string_view first, std::string_view last, std::string_view voice,
                                           std::string_view data) {
  return {std::string(first), std::string(last), std::string(voice), std::string(data)};
}

namespace {

class database_scan {
 public:
  database_scan(dos_text_reader& reader, const search_plan& plan) : reader_(reader), plan_(plan) {}

  // The record before the reader's next line, passed over unread.
  void passed_over(std::string first, std::string last) {
    first_ = std::move(first);
    last_ = std::move(last);
    any_record_ = true;
  }

  scan_result run() {
    for (;;) {
      if (reader_.at_end()) return new_user();
      pass_over_records();
      // The record at the next line is read line by line: one that may
      // match, or one that the held bytes do not hold whole.
      if (reader_.at_end()) return new_user();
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
    first_.assign(reader_.read_line_view());
    if (reader_.at_end()) return record_end::damaged;
    last_.assign(reader_.read_line_view());
    if (reader_.at_end()) return record_end::damaged;
    const std::string_view line3 = reader_.read_line_view();
    // Line 3 only lives until line 4 is read.
    const duplicate_caller& caller = plan_.caller;
    const bool line3_is_data = line3 == caller.data, line3_is_voice = line3 == caller.voice;
    if (reader_.at_end()) return record_end::damaged;
    const std::string_view line4 = reader_.read_line_view();
    any_record_ = true;
    const std::optional<duplicate_match> kind =
        duplicate_kind(caller.data_on && line4 == caller.data, caller.data_on && line4 == caller.voice,
                       caller.voice_on && line3_is_data, caller.voice_on && line3_is_voice, first_, last_,
                       caller.upper_name);
    if (!kind) return record_end::passed;
    matched_ = {scan_end::matched, *kind, record_name(first_, last_), last_};
    return record_end::matched;
  }

  // Passes over the held records that cannot match, up to one that may or
  // one the held bytes do not hold whole. The search reads a few bytes
  // before its start; without them the next record is read line by line.
  // Without a search, every record is tested where it lies.
  void pass_over_records() {
    const dos_text_reader::held_bytes held = reader_.held();
    std::size_t stop = 0, last = 0;  // the last record passed over starts at `last`
    if (plan_.usable) {
      if (held.before < search_lookbehind) return;
      stop = search_records(held.data, held.size, plan_).record;
      if (stop > 0) last = lines_back(held.data, stop, 4);
    } else {
      for (std::size_t next = 0; test_record_at(held.data, held.size, next, plan_) == record_at::no_match;) {
        last = stop;
        stop = next;
      }
    }
    if (stop == 0) return;
    // The name of the last record passed over, before its bytes are let go.
    std::size_t line = last;
    first_.assign(line_at(held.data, line, stop));
    last_.assign(line_at(held.data, line, stop));
    any_record_ = true;
    reader_.pass(stop);
  }

  scan_result new_user() const {
    scan_result result;
    if (any_record_) result.record_name = record_name(first_, last_);
    return result;
  }

  dos_text_reader& reader_;
  const search_plan& plan_;
  std::string first_, last_;  // of the last record read or passed over
  bool any_record_ = false;
  scan_result matched_;
};

}  // namespace

bool scan_search_available(scan_search search) {
  if (search == scan_search::avx512) return avx512_available();
  if (search == scan_search::avx2) return avx2_available();
#if defined(__x86_64__)
  return true;
#else
  return search != scan_search::sse2;
#endif
}

scan_result scan_user_database(const std::string& path, const scan_query& query) {
  dos_text_reader reader(path);
  return scan_user_database(reader, query);
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, scan_search search) {
  return scan_user_database(reader, query, scan_method{search});
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, unmarked_extent& read) {
  return scan_user_database(reader, query, scan_method{}, &read);
}

scan_result scan_user_database(const std::string& path, const scan_query& query, unmarked_extent& read) {
  dos_text_reader reader(path);
  return scan_user_database(reader, query, read);
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, const scan_method& method) {
  return scan_user_database(reader, query, method, nullptr);
}

scan_result scan_user_database(dos_text_reader& reader, const scan_query& query, const scan_method& method,
                               unmarked_extent* read) {
  const std::string upper_name = upper_case(query.full_name);
  const search_plan plan = make_search_plan(query, upper_name, method.search);
  if (method.in_place) reader.read_in_place(method.window);
  const bool empty = reader.at_end();
  const std::uint64_t from = empty ? 0 : reader.next_line_offset();
  database_scan scan(reader, plan);
  // A large file is first looked through in parts at once; the records
  // before the first place that may hold a caller's line are passed over.
  scan_resume resume;
  if (method.in_place && !empty && reader.size_read_in_place() >= std::max<std::uint64_t>(1, method.look_ahead_from) &&
      look_ahead_in_parallel(reader, from, plan, method.look_ahead_block, method.look_ahead_jobs, resume)) {
    reader.pass_to(resume.record);
    scan.passed_over(std::move(resume.first), std::move(resume.last));
  }
  scan_result result = scan.run();
  if (reader.cut_short()) {
    // Another process cut the file short under the scan, which then read
    // zeros for its bytes: the scan is made again, reading what is there.
    reader.read_again_from(from);
    result = database_scan(reader, plan).run();
  }
  if (read) *read = result.end == scan_end::new_user ? reader.extent_read() : unmarked_extent{};
  reader.close();
  return result;
}

}  // namespace vel
