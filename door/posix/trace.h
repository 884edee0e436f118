// The maintainer's trace (VELMORAN_TRACE): one timestamped line per event
// in a file of its own, apart from everything the caller and the sysop see.
// Switched off (the default) a trace costs the test of one flag: no system
// call and no allocation. It never holds a password: keys typed into a
// password field reach it only as masks, and settings never with values.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vel {

// What an event is about: the first word of its line.
enum class trace_topic : unsigned char {
  start,     // the trace's first line, the drop file and the mode
  line,      // the caller's line: chosen, carrier lost, hang-up, DTR
  console,   // the sysop's console: chosen, fallen back, suspended
  key,       // a key received (a mask inside a password field)
  step,      // a check step's result, the run's ending
  file,      // a file opened, created, appended, replaced or removed
  lock,      // a file locked, a lock file taken, waited for or let go
  end,       // how the run ended
};

namespace trace_detail {
// The trace file's descriptor, -1 while there is none. A process has one
// trace, as it has one standard error: the only global of the trace.
extern int descriptor;
}  // namespace trace_detail

// True while the trace is written.
inline bool tracing() noexcept { return trace_detail::descriptor >= 0; }

// A piece of a trace line: a text (control bytes are written as \xHH, so an
// event stays one line) or a number.
struct trace_part {
  trace_part(std::string_view t) noexcept : text(t) {}
  trace_part(const char* t) noexcept : text(t) {}
  trace_part(const std::string& t) noexcept : text(t) {}
  template <std::integral N>
    requires(!std::same_as<N, char> && !std::same_as<N, bool>)
  trace_part(N n) noexcept : is_number(true), number(static_cast<long long>(n)) {}

  std::string_view text;
  bool is_number = false;
  long long number = 0;
};

// Opens the trace at path (created 0600 without following a link, or an
// existing regular file of one name appended to) and writes its first line:
// the wall time, `program` and the working directory. "" when it is
// written; otherwise the reason it cannot be (the door then goes on
// untraced).
std::string start_trace(const std::string& path, std::string_view program);
// Closes the trace; nothing is traced after it.
void stop_trace() noexcept;
// One event: its line written in one write(), the time since the trace
// began first. A trace that cannot be written is said once on standard
// error and stopped; the door goes on.
void trace_line(trace_topic topic, std::initializer_list<trace_part> parts) noexcept;

template <class... Parts>
void trace(trace_topic topic, const Parts&... parts) noexcept {
  if (tracing()) trace_line(topic, {trace_part(parts)...});
}

// An operation traced with its outcome when it ends: "<what> <path>:
// <outcome>"; one that an exception leaves is "failed" (the reason follows
// where the error is made). The texts must outlive the operation.
class traced_operation {
 public:
  traced_operation(trace_topic topic, std::string_view what, std::string_view path) noexcept {
    if (!tracing()) return;
    on_ = true;
    topic_ = topic;
    what_ = what;
    path_ = path;
    exceptions_ = std::uncaught_exceptions();
  }
  ~traced_operation() {
    if (on_) finish();
  }
  traced_operation(const traced_operation&) = delete;
  traced_operation& operator=(const traced_operation&) = delete;

  // The outcome, and a count that goes with it ("appended", 120 bytes).
  void outcome(std::string_view text) noexcept { outcome_ = text; }
  void outcome(std::string_view text, long long count, std::string_view unit) noexcept {
    outcome_ = text;
    count_ = count;
    unit_ = unit;
    counted_ = true;
  }

 private:
  void finish() noexcept;
  bool on_ = false;
  bool counted_ = false;
  trace_topic topic_ = trace_topic::file;
  int exceptions_ = 0;
  long long count_ = 0;
  std::string_view what_, path_, outcome_, unit_;
};

}  // namespace vel
