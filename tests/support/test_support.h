// Test support: temporary node directories, fixture files, and running the
// real programs with the caller on a socket and a sped-up clock.
#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vel::test {

// A fresh directory under /tmp, removed with everything in it at the end
// (kept when VEL_KEEP_TEST_DIRS is set).
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void remove(const std::string& name) const;
};

// Lines joined with CR LF after each.
std::string crlf(std::initializer_list<std::string> lines);
std::string crlf(const std::vector<std::string>& lines);
// Lines of a DOS text (CR LF, LF or CR; ^Z ends it).
std::vector<std::string> dos_lines(const std::string& text);

// The 27 lines of a VELMORAN.CFG as the configuration program writes it
// with every answer left empty (the build's default password).
std::vector<std::string> default_settings_lines();
// The default settings lines with some lines (numbered from 1) replaced.
std::vector<std::string> settings_with(std::initializer_list<std::pair<int, std::string>> changes);
std::string default_password();
// The 42 default lines of COLOURS.CFG.
std::vector<std::string> default_colour_file_lines();

struct caller_fixture {
  std::string first_name = "John";
  std::string last_name = "Smith";
  std::string node = "1";
  std::string voice = "(03) 9876-5432";
  std::string data = "(03) 9123-4567";
  std::string screen_length = "23";
  std::string alias = "Johnny";
  std::string com_port = "COM1:";   // DOOR.SYS line 1
  std::string graphics = "GR";      // DOOR.SYS line 20
  std::string time_left = "60";     // DOOR.SYS line 19
};
// DORINFO1.DEF (13 lines) and DOOR.SYS (36 lines) for a caller.
std::string dorinfo_text(const caller_fixture& caller);
std::string door_sys_text(const caller_fixture& caller);

// A node directory ready for a check run: VELMORAN.CFG, COLOURS.CFG,
// AREACODE.DAT (default lines), DORINFO1.DEF and DOOR.SYS, a simple
// VELMORAN.ANS and HANGUP.ANS. Lists and USERINFO.DAT are left out.
// LAMER mode's screens, each one line that names it: "TITLE SCREEN",
// "MAIN MENU", "LAMER LIST", "HELP SCREEN", "ADD SCREEN", "REMOVE SCREEN".
void write_lamer_screens(const temp_dir& dir);

void write_check_node(const temp_dir& dir, const caller_fixture& caller = {},
                      const std::vector<std::string>& settings_lines = default_settings_lines());

struct run_options {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;   // added to (or replacing) the defaults
  // FAKETIME value for libfaketime ("" for the real clock). The default
  // fixes the date and runs the clock 20 times fast.
  std::string faketime = "@2024-03-05 09:07:03 x20";
  // The caller's line: "fd" (socketpair on descriptor 3, VELMORAN_LINE=fd:3),
  // "telnet" (the same, VELMORAN_LINE=telnet:3), "stdio" (the socket as
  // standard input and output too, VELMORAN_LINE=stdio; the program's
  // standard output is then the caller's) or "local" (no line).
  std::string line = "fd";
  std::string mode;  // written to VELMODE.TMP and VELMODE_MODE when not empty
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes for the program, when >= 0
  long memory_limit = -1;     // RLIMIT_AS in bytes for the program, when >= 0
  // Runs the program as the user nobody when the tests run as root (root
  // opens every file, so file modes only mean something to another user).
  // Give the node directory to nobody first with give_to_nobody().
  bool unprivileged = false;
  // A terminal device the program runs on as in a sysop's terminal session:
  // a stand-in login shell (the session leader, with the terminal as its
  // controlling terminal) runs it as its foreground job, in a process group
  // of its own, with the terminal as standard input and output (standard
  // error still goes to error_output()). VELMORAN_CONSOLE is then unset
  // unless env sets it. pid() and signal() are the program's; wait_exit()
  // gives its status as the login shell passes it on.
  std::string terminal;
  // Files the program finds as empty files that no one may run, in a mount
  // namespace of its own (root only: see can_hide_files()).
  std::vector<std::string> hidden_files;
};

// True when hidden_files can be used (the tests run as root).
bool can_hide_files();

// True when the tests run as root, so that unprivileged runs and
// give_to_nobody() take effect.
bool running_as_root();
// Makes nobody the owner of the directory and of everything in it (when
// running as root), so an unprivileged program can work there; files whose
// modes a test wants to matter are then changed back one by one.
void give_to_nobody(const temp_dir& dir);
// The user and group ids of nobody.
unsigned nobody_uid();
unsigned nobody_gid();

// A running program with the caller's end of the line in this process.
class door_process {
 public:
  door_process(const std::string& program, const temp_dir& dir, const run_options& options = {});
  ~door_process();
  door_process(const door_process&) = delete;
  door_process& operator=(const door_process&) = delete;

  // Sends bytes as the caller.
  void send(const std::string& bytes);
  // Reads until the caller's output holds text (after `from`), or the
  // timeout passes or the line closes. True when found.
  bool wait_for(const std::string& text, double seconds = 20);
  // The same, looking only at what arrived from offset `from` of output().
  bool wait_for_from(std::size_t from, const std::string& text, double seconds = 20);
  // Everything the caller has received so far.
  const std::string& output();
  // Hangs up the caller's side.
  void close_caller();
  // Waits for the end; the exit status, or nullopt on timeout (the process
  // is then killed) or when killed by a signal.
  std::optional<int> wait_exit(double seconds = 30);
  void signal(int sig);
  int pid() const { return program_pid_; }
  // What the program wrote to its standard output and error (standard
  // output first).
  std::string local_output() const;
  // What the program wrote to its standard error alone.
  std::string error_output() const;

 private:
  void pump(int timeout_ms);
  int pid_ = -1;          // the process this object waits for
  int program_pid_ = -1;  // the program itself (the login shell's job, with a terminal)
  int caller_fd_ = -1;
  std::string output_;
  std::string log_path_;
  std::string error_path_;
  bool exited_ = false;
  int status_ = 0;
};

// Waits until the caller has received `part` at least `times` times; false
// when the time runs out or the line closes first.
bool wait_for_count(door_process& door, const std::string& part, std::size_t times, double seconds = 20);

// How many times part occurs in text, occurrences not overlapping.
std::size_t count_of(const std::string& text, const std::string& part);

// The last line of the node's VELMORAN.LOG ("" when there is none).
std::string last_log_line(const temp_dir& dir);

// The path of libfaketime, or "" when it is not installed.
std::string libfaketime_path();

}  // namespace vel::test
