// Test support: node directories and the programs run as a caller sees them.
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "build_settings.h"

// Fixture writers fill a temp_dir with CR LF text files, and door_process then forks a program
// inside it with a rebuilt environment and, unless the line is local, a socket to the test on
// descriptor 3. What the program sends on that socket reaches output_ only through pump(), which
// send(), the wait functions, output() and wait_exit() call. Logs of the run live in the same
// directory, so the temp_dir has to outlive the door_process. The child is reaped by wait_exit()
// or else by the destructor, and exited_ keeps the second from waiting for or killing a process
// that is already gone.
extern char** environ;

namespace vel::test {

namespace {
// A program built with AddressSanitizer reserves terabytes of address
// space for its shadow memory and cannot start under an address-space
// limit: in such a build the programs run without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limits_apply = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_space_limits_apply = false;
#else
constexpr bool address_space_limits_apply = true;
#endif
#else
constexpr bool address_space_limits_apply = true;
#endif
}  // namespace

temp_dir::temp_dir() {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable array. The directory
  // gets mode 0700, which is why an unprivileged program needs give_to_nobody() first.
  char pattern[] = "/tmp/velmoran-test-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

temp_dir::~temp_dir() {
  // Only the presence of the variable counts, so even an empty value keeps the directory.
  if (std::getenv("VEL_KEEP_TEST_DIRS")) return;
  // With the error_code overload a failed removal is ignored instead of throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void temp_dir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string temp_dir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  // A missing file reads as empty text; exists() tells the two apart.
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool temp_dir::exists(const std::string& name) const {
  struct stat st {};
  // stat follows links, so a dangling link counts as absent and a directory as present.
  return ::stat(file(name).c_str(), &st) == 0;
}

// The result is ignored, so removing a file that is not there is no error. Directories stay.
void temp_dir::remove(const std::string& name) const { ::unlink(file(name).c_str()); }

// The explicit vector selects the other overload; passing the list on as it is would call this
// function again without end.
std::string crlf(std::initializer_list<std::string> lines) { return crlf(std::vector<std::string>(lines)); }

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Empty lines are kept, but an end of line at the very end adds none: "a\r\n\nb" gives "a", "",
// "b", and "a\r\n" gives just "a".
std::vector<std::string> dos_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // ^Z drops the rest of the text, yet a line begun before it is still added after the loop.
    if (c == 26) break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      // CR LF is one line end, so its LF is skipped here. The reverse order, LF CR, counts as two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(line);
  return lines;
}

std::string default_password() { return vel::build::default_password; }

std::vector<std::string> default_settings_lines() {
  std::string p = default_password();
  return {"6", "5", "12", "N", "Y", "N", "9", "03", "Y", "", "Unknown BBS", p, std::string(1, '\xFE'), "3",
          "Y", "VELMORAN.LOG", "Y", "Y", p, p, "2", "8", "N", " ", "Unknown", "Y", "Y"};
}

std::vector<std::string> settings_with(std::initializer_list<std::pair<int, std::string>> changes) {
  auto lines = default_settings_lines();
  // Line numbers must be 1 to 27, as the index is not checked: {16, "X.LOG"} writes lines[15] and
  // replaces VELMORAN.LOG. When a number is given twice the later value stays.
  for (const auto& [line, value] : changes) lines[static_cast<std::size_t>(line - 1)] = value;
  return lines;
}

std::vector<std::string> default_colour_file_lines() {
  return {"Passed", "Failed", "14", "1", "15", "1", "14", "1", "15", "1", "10", "1", "10", "1",
          "14",     "1",      "15", "0", "14", "0", "7",  "0", "14", "0", "14", "0", "14", "0",
          "3",      "0",      "1",  "1", "7",  "0", "10", "0", "7",  "0", "15", "4", "7",  "0"};
}

std::string dorinfo_text(const caller_fixture& c) {
  // Takes the single character after "COM", so "COM2:" becomes "COM2"; a port of fewer than four
  // characters falls back to COM1.
  return crlf({"TEST BBS", "SYSOP", "", c.com_port.size() >= 4 ? "COM" + c.com_port.substr(3, 1) : "COM1",
               "2400 BAUD,N,8,1", "0", c.first_name, c.last_name, "Melbourne", "1", "100", c.time_left, "-1"});
}

std::string door_sys_text(const caller_fixture& c) {
  std::vector<std::string> l(36);
  l[0] = c.com_port;
  l[1] = "2400";
  l[2] = "8";
  l[3] = c.node;
  l[4] = "Y";
  l[5] = "Y";
  l[6] = "Y";
  l[7] = "Y";
  l[8] = "Melbourne";
  // The space is added only with a last name, so a caller with one name gets no trailing blank.
  l[9] = c.first_name + (c.last_name.empty() ? "" : " " + c.last_name);
  l[10] = "Melbourne, VIC";
  l[11] = c.voice;
  l[12] = c.data;
  l[13] = "SECRET";
  l[14] = "100";
  l[15] = "1";
  l[16] = "01/01/24";
  l[17] = "3600";
  l[18] = c.time_left;
  l[19] = c.graphics;
  l[20] = c.screen_length;
  l[21] = "N";
  l[22] = "";
  l[23] = "";
  l[24] = "12/31/99";
  l[25] = "1";
  l[26] = "Y";
  l[27] = "0";
  l[28] = "0";
  l[29] = "0";
  l[30] = "0";
  l[31] = "0";
  l[32] = "0";
  l[33] = "0";
  l[34] = "0";
  l[35] = c.alias;
  return crlf(l);
}

// Each write truncates its file, so a test can call this first and then overwrite single files
// with its own versions.
void write_check_node(const temp_dir& dir, const caller_fixture& caller, const std::vector<std::string>& settings_lines) {
  dir.write("VELMORAN.CFG", crlf(settings_lines));
  dir.write("COLOURS.CFG", crlf(default_colour_file_lines()));
  dir.write("AREACODE.DAT", crlf({"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"}));
  dir.write("DORINFO1.DEF", dorinfo_text(caller));
  dir.write("DOOR.SYS", door_sys_text(caller));
  // The title and four empty lines come first, which puts the four labels on rows 6 to 9.
  dir.write("VELMORAN.ANS", crlf({"\x1b[2J CHECK SCREEN", "", "", "", "", " Phone tests:", " Lamer list:", " Duplicates:",
                                  " Result:"}));
  dir.write("HANGUP.ANS", crlf({"GOODBYE"}));
}

void write_lamer_screens(const temp_dir& dir) {
  dir.write("TITLE.ANS", crlf({"TITLE SCREEN"}));
  dir.write("MAIN.ANS", crlf({"MAIN MENU"}));
  dir.write("LAMER.ANS", crlf({"LAMER LIST"}));
  dir.write("HELP.ANS", crlf({"HELP SCREEN"}));
  dir.write("ADD.ANS", crlf({"ADD SCREEN"}));
  dir.write("REMOVE.ANS", crlf({"REMOVE SCREEN"}));
}

std::string libfaketime_path() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"}) {
    if (::access(p, R_OK) == 0) return p;
  }
  return {};
}

door_process::door_process(const std::string& program, const temp_dir& dir, const run_options& options) {
  // Stays at -1 for a local line; the later steps test for that before they touch either end.
  int sv[2] = {-1, -1};
  if (options.line != "local") {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair failed");
  }
  if (!options.mode.empty()) {
    std::ofstream(dir.file("VELMODE.TMP"), std::ios::binary) << options.mode << "\r\n";
  }
  log_path_ = dir.file(".program-output");
  error_path_ = dir.file(".program-errors");

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Values from the environment of the tests must not choose the line or the mode, so they go
  // before the options are applied.
  env.erase("VELMORAN_LINE");
  env.erase("VELMODE_MODE");
  env["RA"] = dir.path;
  if (options.terminal.empty()) env["VELMORAN_CONSOLE"] = "none";
  else env.erase("VELMORAN_CONSOLE");
  env["TERM"] = "xterm";
  if (options.line == "fd") env["VELMORAN_LINE"] = "fd:3";
  if (options.line == "telnet") env["VELMORAN_LINE"] = "telnet:3";
  if (options.line == "stdio") env["VELMORAN_LINE"] = "stdio";
  if (!options.mode.empty()) env["VELMODE_MODE"] = options.mode;
  if (!options.faketime.empty()) {
    // Without the library the program runs on the real clock and nothing fails here, so a test
    // that depends on the date has to check libfaketime_path() itself.
    std::string lib = libfaketime_path();
    if (!lib.empty()) {
      env["LD_PRELOAD"] = lib;
      env["FAKETIME"] = options.faketime;
      env["FAKETIME_NO_CACHE"] = "1";
      // Zero leaves the monotonic clock faked as well, so timeouts measured with it speed up like
      // the date does.
      env["DONT_FAKE_MONOTONIC"] = "0";
    }
  }
  for (const auto& [k, v] : options.env) {
    // A key such as "UNSET:TERM" with an empty value sets nothing here. The second loop erases
    // TERM once all values are in, so unsetting wins over setting.
    if (v.empty() && k.rfind("UNSET:", 0) == 0) continue;
    env[k] = v;
  }
  for (const auto& [k, v] : options.env)
    if (k.rfind("UNSET:", 0) == 0) env.erase(k.substr(6));

  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // The pointers refer into env_strings, which must be complete before they are taken: a later
  // push_back could move the strings. The same holds for argv and arg_strings.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{program};
  for (const auto& a : options.args) arg_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // An empty file that no one may run, for hidden_files.
  std::string hiding_file;
  if (!options.hidden_files.empty()) {
    // Mode 0644 has no execute bit, and without one even root cannot run the file.
    hiding_file = dir.file(".hidden-program");
    std::ofstream(hiding_file, std::ios::binary).flush();
    ::chmod(hiding_file.c_str(), 0644);
  }
  // The stand-in login shell tells the program's id on this pipe.
  int job_pipe[2] = {-1, -1};
  if (!options.terminal.empty() && ::pipe2(job_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // A setup step that fails ends the child with a status wait_exit() returns like the program's
  // own: 124 for the mounts, 125 for giving up root, 126 for the terminal or the directory, 127
  // for the exec.
  if (pid_ == 0) {
    if (!options.hidden_files.empty()) {
      // A new namespace may still share mount events with the old one. Making the whole tree
      // private first keeps the bind mounts below from showing up in the rest of the system.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(124);
      for (const std::string& file : options.hidden_files)
        if (::mount(hiding_file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(124);
    }
    int terminal_fd = -1;
    if (!options.terminal.empty()) {
      // The login shell: its own session, the terminal its controlling
      // one, and the program a job in the foreground, as job control has it.
      ::setsid();
      // A session leader without a controlling terminal acquires the one it opens, so setsid() has
      // to come before this open.
      terminal_fd = ::open(options.terminal.c_str(), O_RDWR);
      if (terminal_fd < 0) ::_exit(126);
      const pid_t job = ::fork();
      if (job < 0) ::_exit(126);
      // Shell and job both set the process group and hand over the terminal, as either may run
      // first. SIGTTOU is ignored meanwhile, because tcsetpgrp from a background group would
      // otherwise stop its caller.
      if (job > 0) {
        ::signal(SIGTTOU, SIG_IGN);
        ::setpgid(job, job);
        ::tcsetpgrp(terminal_fd, job);
        // Has to precede the loop below, which closes the pipe. That loop also drops the shell's
        // copies of the socket; otherwise the caller would not see the line close while the shell
        // still waits.
        [[maybe_unused]] ssize_t told = ::write(job_pipe[1], &job, sizeof job);
        for (int fd = 3; fd < 256; ++fd)
          if (fd != terminal_fd) ::close(fd);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        // Ends as its job did: an exit status passed on, a signal raised again.
        if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(125);
      }
      // The job takes the terminal itself too, so that it never draws from
      // the background before the shell has handed it over.
      ::signal(SIGTTOU, SIG_IGN);
      ::setpgid(0, 0);
      ::tcsetpgrp(terminal_fd, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
    } else {
      ::setpgid(0, 0);
    }
    // Set after the second fork, so the limits bind the program and not the login shell. The file
    // size limit also covers output redirected to the log files.
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit >= 0 && address_space_limits_apply) {
      rlimit limit{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    int null_fd = ::open("/dev/null", O_RDONLY);
    // Both logs are opened before root is given up, so the program can write to them whoever owns
    // them.
    int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error_fd = ::open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(terminal_fd >= 0 ? terminal_fd : null_fd, 0);
    ::dup2(terminal_fd >= 0 ? terminal_fd : log_fd, 1);
    ::dup2(error_fd, 2);
    // The copy made by dup2 does not inherit close-on-exec, so descriptor 3 survives the exec
    // although the socket was created with SOCK_CLOEXEC.
    if (sv[1] >= 0) ::dup2(sv[1], 3);
    if (options.line == "stdio") {
      ::dup2(sv[1], 0);
      ::dup2(sv[1], 1);
    }
    for (int fd = 4; fd < 256; ++fd) ::close(fd);
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups.
    if (options.unprivileged && running_as_root()) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_gid()) != 0 || ::setuid(nobody_uid()) != 0) ::_exit(125);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // While this process held the program's end too, pump() would never read an end of file after
  // the program exits.
  if (sv[1] >= 0) ::close(sv[1]);
  program_pid_ = pid_;
  if (job_pipe[0] >= 0) {
    ::close(job_pipe[1]);
    // Blocks until the shell has sent the id, so pid() and signal() reach the program as soon as
    // the constructor returns. If the shell dies first the read gives 0 and program_pid_ stays the
    // shell's.
    pid_t job = -1;
    ssize_t n;
    while ((n = ::read(job_pipe[0], &job, sizeof job)) < 0 && errno == EINTR) {
    }
    ::close(job_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof job)) program_pid_ = job;
  }
  caller_fd_ = sv[0];
  // pump() reads until nothing is left and send() must not block on a full socket; both rely on
  // EAGAIN.
  if (caller_fd_ >= 0) ::fcntl(caller_fd_, F_SETFL, ::fcntl(caller_fd_, F_GETFL) | O_NONBLOCK);
}

door_process::~door_process() {
  if (!exited_ && pid_ > 0) {
    // With a terminal the job has a process group of its own, which killing the shell's group
    // would miss. The kill by plain pid covers a child that has not made its group yet.
    if (program_pid_ != pid_) ::kill(-program_pid_, SIGKILL);
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  if (caller_fd_ >= 0) ::close(caller_fd_);
}

void door_process::send(const std::string& bytes) {
  if (caller_fd_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed line into an error; SIGPIPE would end the whole test
    // program.
    ssize_t n = ::send(caller_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // Reading here lets a program that is itself blocked on output go on and take input again.
        // If the line closes meanwhile, the next send fails on descriptor -1 and the function
        // returns.
        pump(10);
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void door_process::pump(int timeout_ms) {
  if (caller_fd_ < 0) {
    // Without a line the sleep keeps wait_exit() from spinning.
    if (timeout_ms > 0) ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return;
  }
  pollfd pfd{caller_fd_, POLLIN, 0};
  if (::poll(&pfd, 1, timeout_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(caller_fd_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // End of file: the program's side is closed. What was received stays in output_.
    if (n == 0) {
      ::close(caller_fd_);
      caller_fd_ = -1;
    }
    return;
  }
}

bool door_process::wait_for(const std::string& text, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Checked after the search, so a text that arrived together with the hang-up is still found.
    if (caller_fd_ < 0) return false;
    pump(50);
  }
  return true;
}

bool door_process::wait_for_from(std::size_t from, const std::string& text, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // An offset beyond the present end is allowed; the wait then lasts until that much has arrived.
  while (output_.size() < from || output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (caller_fd_ < 0) return false;
    pump(50);
  }
  return true;
}

const std::string& door_process::output() {
  pump(0);
  return output_;
}

void door_process::close_caller() {
  if (caller_fd_ >= 0) ::close(caller_fd_);
  caller_fd_ = -1;
}

std::optional<int> door_process::wait_exit(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!exited_) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // The status is kept, so a later call answers without waiting for a process already reaped.
      exited_ = true;
      status_ = st;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (program_pid_ != pid_) ::kill(-program_pid_, SIGKILL);
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      exited_ = true;
      return std::nullopt;
    }
    // Keeps draining the line, as a program blocked on a full socket would never reach its exit.
    pump(20);
  }
  // Collects what was written between the last pump and the exit.
  pump(0);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return std::nullopt;
}

void door_process::signal(int sig) {
  // Once the process is reaped its id may belong to another one, so nothing is sent then.
  if (program_pid_ > 0 && !exited_) ::kill(program_pid_, sig);
}

bool can_hide_files() { return ::geteuid() == 0; }

namespace {
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

bool wait_for_count(door_process& door, const std::string& part, std::size_t times, double seconds) {
  std::size_t from = 0;
  for (std::size_t seen = 0; seen < times; ++seen) {
    // Each occurrence gets the full time: three times at 20 seconds may take up to 60.
    if (!door.wait_for_from(from, part, seconds)) return false;
    from = door.output().find(part, from) + part.size();
  }
  return true;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Steps over the whole match, so "aa" occurs twice in "aaaa". The part must not be empty, or the
  // position would not advance.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string last_log_line(const temp_dir& dir) {
  const std::vector<std::string> lines = dos_lines(dir.read("VELMORAN.LOG"));
  return lines.empty() ? std::string() : lines.back();
}

std::string door_process::local_output() const { return file_text(log_path_) + file_text(error_path_); }

std::string door_process::error_output() const { return file_text(error_path_); }

bool running_as_root() { return ::geteuid() == 0; }

unsigned nobody_uid() {
  const passwd* user = ::getpwnam("nobody");
  return user ? user->pw_uid : 65534;
}

unsigned nobody_gid() {
  // Some systems have no group of this name; there the primary group of nobody is used, and 65534
  // as the last resort.
  const group* g = ::getgrnam("nogroup");
  if (g) return g->gr_gid;
  const passwd* user = ::getpwnam("nobody");
  return user ? user->pw_gid : 65534;
}

void give_to_nobody(const temp_dir& dir) {
  if (!running_as_root()) return;
  const auto give = [](const std::filesystem::path& path) {
    // lchown changes a link itself, so a link in the directory does not give away the file it
    // points to.
    if (::lchown(path.c_str(), nobody_uid(), nobody_gid()) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot give " + path.string() + " to nobody");
  };
  std::error_code ec;
  give(dir.path);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path, ec)) give(entry.path());
}

}  // namespace vel::test
