// The console judged before it is drawn on: which terminal, whether it is
// one, the terminal type from TERM looked up in the terminal database, and
// its size.
#include "door/posix/console_survey.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these two are words here.
#undef lines
#undef columns

namespace vel {

namespace {

// The type drawn as when TERM is of no use: xterm's codes are what most
// terminal programs today understand, and every terminal database has it.
constexpr const char* common_terminal_type = "xterm";

// A terminal device of the console's own (its own open file, so writing
// without blocking changes nothing for another process on that terminal).
// Opened without waiting for a serial line's carrier. On failure errno
// says why (ENOTTY: it is no terminal).
unique_fd open_terminal_device(const char* path) {
  unique_fd fd(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return {};
  if (!::isatty(fd.get())) {
    errno = ENOTTY;
    return {};
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return fd;
}

// A name from the environment as it may appear in a text: control bytes
// become "?".
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return out;
}

struct terminal_type_facts {
  bool known = false;        // in the terminal database
  bool addressable = false;  // it can put the cursor anywhere (cup)
  int lines = 0, columns = 0;
};

// The terminal database's entry for a type, read and let go again without
// touching the terminal.
terminal_type_facts look_up_terminal_type(const std::string& type, int fd) {
  terminal_type_facts facts;
  TERMINAL* const before = cur_term;
  int error = 0;
  if (::setupterm(type.c_str(), fd, &error) != OK) return facts;
  facts.known = true;
  const char* cup = ::tigetstr(const_cast<char*>("cup"));
  facts.addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  facts.lines = ::tigetnum(const_cast<char*>("lines"));
  facts.columns = ::tigetnum(const_cast<char*>("cols"));
  TERMINAL* const looked_up = ::set_curterm(before);
  ::del_curterm(looked_up);
  return facts;
}

// The terminal type from TERM, or the common one with a note.
void choose_terminal_type(console_survey& s) {
  const char* term = std::getenv("TERM");
  const std::string asked = term ? term : "";
  std::string why;
  terminal_type_facts facts;
  if (asked.empty()) {
    why = "TERM is not set";
  } else {
    facts = look_up_terminal_type(asked, s.out_fd.get());
    if (!facts.known) why = "TERM \"" + printable(asked) + "\" is not in the terminal database";
    else if (!facts.addressable) why = "TERM \"" + printable(asked) + "\" cannot move the cursor";
  }
  s.terminal_type = asked;
  if (!why.empty()) {
    facts = look_up_terminal_type(common_terminal_type, s.out_fd.get());
    if (!facts.known || !facts.addressable) {
      s.notes.push_back(why + ", and " + common_terminal_type +
                        " is not in the terminal database either: no local screen on " + s.device + " for this run");
      return;
    }
    s.terminal_type = common_terminal_type;
    s.notes.push_back(why + ": " + s.device + " is drawn as " + common_terminal_type);
  }
  // Size: the terminal's own; else the LINES and COLUMNS the sysop set, or
  // the terminal type's, as the screen library takes them.
  winsize size{};
  std::string sized = s.device;
  if (::ioctl(s.out_fd.get(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    s.rows = size.ws_row;
    s.columns = size.ws_col;
  } else {
    sized += " gives no size of its own; as its terminal type has it, it";
    const char* lines = std::getenv("LINES");
    const char* columns = std::getenv("COLUMNS");
    s.rows = lines && std::atoi(lines) > 0 ? std::atoi(lines) : facts.lines;
    s.columns = columns && std::atoi(columns) > 0 ? std::atoi(columns) : facts.columns;
    // A type that gives no size either is drawn as the screen library's 24 x 80.
    if (s.rows <= 0) s.rows = 24;
    if (s.columns <= 0) s.columns = 80;
  }
  s.usable = true;
  if (const std::string note = console_size_note(sized, s.rows, s.columns); !note.empty()) s.notes.push_back(note);
}

// Standard error on the terminal, pipe or file of descriptor fd.
bool stderr_shares(int fd) {
  struct stat error_output {}, other {};
  if (::fstat(2, &error_output) != 0 || ::fstat(fd, &other) != 0) return false;
  if (S_ISCHR(error_output.st_mode) && S_ISCHR(other.st_mode)) return error_output.st_rdev == other.st_rdev;
  return error_output.st_dev == other.st_dev && error_output.st_ino == other.st_ino;
}

}  // namespace

console_survey survey_console(const std::string& spec, bool spec_given, bool stdio_is_caller_line) {
  console_survey s;
  s.notes_to_stderr = !(stdio_is_caller_line && (stderr_shares(0) || stderr_shares(1)));
  if (spec_given && !spec.empty()) {
    if (spec == "none") return s;
    s.wanted = true;
    s.device = printable(spec) + " (VELMORAN_CONSOLE)";
    s.in_fd = open_terminal_device(spec.c_str());
    if (!s.in_fd) {
      s.notes.push_back(s.device + (errno == ENOTTY ? " is not a terminal" : " cannot be opened (" +
                                                                                  std::string(std::strerror(errno)) + ")") +
                        ": no local screen for this run");
      return s;
    }
    s.out_fd.reset(::fcntl(s.in_fd.get(), F_DUPFD_CLOEXEC, 3));
  } else {
    if (stdio_is_caller_line || !::isatty(0) || !::isatty(1)) return s;
    s.wanted = true;
    // Keys from the process's standard input; the screen on a terminal
    // device of its own, else (no name to open) on standard output.
    s.in_fd.reset(::fcntl(0, F_DUPFD_CLOEXEC, 3));
    const char* name = ::ttyname(1);
    s.device = "the door's own terminal " + (name ? printable(name) : std::string("(standard output)"));
    if (name) s.out_fd = open_terminal_device(name);
    if (!s.out_fd) s.out_fd.reset(::fcntl(1, F_DUPFD_CLOEXEC, 3));
  }
  if (!s.in_fd || !s.out_fd) {
    s.notes.push_back(s.device + " cannot be opened (" + std::strerror(errno) + "): no local screen for this run");
    return s;
  }
  choose_terminal_type(s);
  if (!s.usable) {
    s.in_fd.reset();
    s.out_fd.reset();
  }
  return s;
}

std::string console_size_note(const std::string& subject, int rows, int columns) {
  if (rows >= console_rows_needed && columns >= console_columns_needed) return {};
  std::string lost;
  bool several = false;
  if (rows < console_rows_needed) {
    const int hidden = console_rows_needed - rows;
    lost = hidden == 1 ? "the top row" : "the top " + std::to_string(hidden) + " rows";
    several = hidden > 1;
  }
  if (columns < console_columns_needed) {
    if (!lost.empty()) {
      lost += " and ";
      several = true;
    }
    if (columns + 1 == console_columns_needed) {
      lost += "column 80";
    } else {
      lost += "columns " + std::to_string(columns + 1) + "-80";
      several = true;
    }
  }
  return subject + " is " + std::to_string(columns) + " x " + std::to_string(rows) + ", smaller than the " +
         std::to_string(console_columns_needed) + " x " + std::to_string(console_rows_needed) +
         " local screen: the status rows stay in view, " + lost + (several ? " are" : " is") + " not shown";
}

}  // namespace vel

namespace vel {

void tell_console_note(const std::string& note) { std::fprintf(stderr, "VELMORAN: console: %s\n", note.c_str()); }

}  // namespace vel
