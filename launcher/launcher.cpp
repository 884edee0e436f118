// VELMODE, the mode launcher: checks the command line, hands the mode word
// to VELMORAN in VELMODE.TMP and in VELMODE_MODE, runs ./VELMORAN and waits
// for it. Links nothing of the door but the platform's temporaries (one
// copy for both programs, without the console's ncurses); the write loop,
// the monotonic clock and the descriptor owner are header-only.
#include "launcher/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "build_settings.h"
#include "door/errors.h"
#include "door/posix/held_files.h"
#include "door/posix/monotonic.h"
#include "door/posix/unique_fd.h"
#include "door/posix/write_all.h"

extern char** environ;

namespace vel::launcher {

namespace {

constexpr const char* mode_file_name = "VELMODE.TMP";
constexpr const char* door_program = "./VELMORAN";
constexpr const char* mode_variable = "VELMODE_MODE";
constexpr int usage_wait_ms = 5000;
constexpr int start_failure_wait_ms = 2000;
constexpr int setup_error_status = static_cast<int>(exit_status::setup_error);

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The running door, for the signal handler below (0 while there is none).
volatile sig_atomic_t door_pid = 0;
// Which signals were passed on to the door: those are the BBS's, sent to
// end the call. Set in the handler, one flag per signal.
volatile sig_atomic_t passed_on_to_door[NSIG] = {};

// A BBS ends a door whose caller has gone with SIGHUP and SIGTERM, often
// sent to the process it started, which is this launcher: they are passed
// on, so that the door ends in order (lock released, line closed) instead of
// living on without its launcher, holding the caller's connection open.
extern "C" void pass_signal_to_door(int signal) {
  const pid_t pid = door_pid;
  if (pid > 0 && ::kill(pid, signal) == 0 && signal > 0 && signal < NSIG) passed_on_to_door[signal] = 1;
}

// The launcher's own texts: under a BBS that runs doors on standard
// input/output, standard output is the caller's line, which wants CR LF; a
// terminal adds the CR itself.
void write_console(const std::string& text) {
  const std::string out = with_line_ends(text, ::isatty(STDOUT_FILENO) == 1);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

std::string current_directory() {
  std::string dir(4096, '\0');
  if (::getcwd(dir.data(), dir.size()) == nullptr) return {};
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

}  // namespace

std::vector<std::string> command_words(int argc, const char* const* argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    for (const char* c = argv[i]; *c != '\0'; ++c) {
      if (is_blank(*c)) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += *c;
      }
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

command read_command(const std::vector<std::string>& words) {
  command c;
  if (!words.empty()) c.mode = words[0];
  if (words.size() > 1) c.drop_file_path = words[1];
  return c;
}

bool command_complete(const command& c) {
  if (c.mode.empty()) return false;
  // Only these two spellings may go without a drop file; every other word,
  // modes or not, needs one (VELMORAN itself rejects unknown modes).
  if (c.mode == "CONFIG" || c.mode == "config") return true;
  return !c.drop_file_path.empty();
}

std::string incomplete_command_text(const command& c) {
  if (c.mode.empty()) return "no mode given: VELMODE CHECK, LAMER or CONFIG, then the drop file (VELMODE --help)";
  return "no drop file given for " + c.mode + ": only CONFIG and config may go without one (VELMODE --help)";
}

const std::string& usage_text() {
  static const std::string text =
      "Usage: VELMODE [Mode] [Path And Filename To DropFile]\n"
      "\n"
      "Example: VELMODE CHECK /srv/bbs/node1/DOOR.SYS\n"
      "\n"
      "Modes:\n"
      "\n"
      "CHECK  - Preforms Phone Number, AutoPass, Lamer, Bad Number, Duplicate Account\n"
      "         Checks.\n"
      "LAMER  - Loads Velmoran In Lamer Lister/Lamer Delete Mode\n"
      "CONFIG - Loads Velmoran In Config Mode\n"
      "\n"
      "Mode Type Must Be Either ALL Upper-Case or ALL Lower-Case\n"
      "\n"
      "When using the CONFIG mode, you do not need to specify a drop file\n"
      "when running the Config in Local Mode. You can specify a dropfile\n"
      "path and filename if you wish to make this feature accessable from\n"
      "a Sysop/Co-Sysop menu for an example.\n"
      "\n"
      "Exit Status:\n"
      "0 - The Caller Was Screened And Returns To The BBS\n"
      "1 - The Door Could Not Run (The Reason Is On Standard Error)\n"
      "2 - The Call Is Over (The Door Hung Up, Or The Caller Dropped Carrier)\n"
      "3 - Returned Unscreened (Node Lock Busy, Or A Damaged USERINFO.DAT)\n"
      "\n"
      "VELMODE --help Shows This Text, VELMODE --version The Version.\n"
      "\n";
  return text;
}

std::string version_text() { return std::string("VELMODE ") + build::version + "\n"; }

std::string with_line_ends(const std::string& text, bool to_terminal) {
  if (to_terminal) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string start_failure_text(const std::string& dir) {
  return "Error Loading Program, This Can Be Caused By VELMORAN Not In The\n"
         "Current Directory: " +
         dir +
         "\n"
         "\n"
         "OR, Your system may not have enough lower memory. Make sure you have\n"
         "atleast 200-300k free, Try getting your BBS to swap from memory to\n"
         "disk, otherwise try loading less programs in your bootup files.\n"
         "\n"
         "Make Sure The Required Program Is In The Currect Directory.\n";
}

const std::string& clear_console_text() {
  static const std::string text = "\x1b[2J\x1b[H";
  return text;
}

bool write_mode_file(const std::string& path, const std::string& mode) {
  // The door's own temporaries: so a launcher starting at the same moment
  // never takes this one for a killed launcher's leftover.
  remove_stale_temporaries(path);
  temporary_file temporary;
  if (!make_temporary_beside(path, 0644, temporary)) return false;
  bool ok = write_whole(temporary.fd.get(), mode + "\r\n");
  ok = ::fsync(temporary.fd.get()) == 0 && ok;
  // Renamed while still open and locked: a starting launcher never takes
  // it for a leftover.
  if (ok && ::rename(temporary.path.c_str(), path.c_str()) == 0) return temporary.fd.close();
  const int error = errno;
  temporary.fd.reset();
  ::unlink(temporary.path.c_str());
  errno = error;
  return false;
}

door_run run_door(const std::string& program_path, const std::string& drop_file_path, const std::string& mode) {
  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {.start_error = errno};
  unique_fd report_read(ends[0]), report_write(ends[1]);

  std::vector<std::string> environment;
  const std::string prefix = std::string(mode_variable) + "=";
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*e);
  environment.push_back(prefix + mode);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string name = "VELMORAN";
  std::string argument = drop_file_path;
  std::vector<char*> args{name.data()};
  if (!argument.empty()) args.push_back(argument.data());
  args.push_back(nullptr);

  // As system() does: a Ctrl-C or Ctrl-\ at the console is the door's to
  // handle (it ends in order); the launcher keeps waiting for it.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  // SIGHUP and SIGTERM are held until the door's process id is known, then
  // passed on to it.
  sigset_t passed_on, old_mask;
  sigemptyset(&passed_on);
  sigaddset(&passed_on, SIGHUP);
  sigaddset(&passed_on, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &passed_on, &old_mask);
  struct sigaction pass {}, old_hup {}, old_term {};
  pass.sa_handler = pass_signal_to_door;
  sigemptyset(&pass.sa_mask);
  ::sigaction(SIGHUP, &pass, &old_hup);
  ::sigaction(SIGTERM, &pass, &old_term);
  auto restore_signals = [&] {
    door_pid = 0;
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::sigaction(SIGHUP, &old_hup, nullptr);
    ::sigaction(SIGTERM, &old_term, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  };

  std::fflush(stdout);
  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    restore_signals();
    return {.start_error = error};
  }
  if (child == 0) {
    restore_signals();
    report_read.reset();
    // The door never outlives its launcher: a BBS that kills only VELMODE
    // (SIGKILL cannot be passed on) still ends the door, which takes SIGTERM
    // as an ordered end (lock released, line closed). A launcher gone
    // before this took effect is noticed at once.
    const bool tied = ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0;
    if (!tied || ::getppid() != launcher) {
      const int error = tied ? ESRCH : errno;
      [[maybe_unused]] ssize_t n = ::write(report_write.get(), &error, sizeof error);
      ::_exit(127);
    }
    ::execve(program_path.c_str(), args.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report_write.get(), &error, sizeof error);
    ::_exit(127);
  }
  for (volatile sig_atomic_t& passed : passed_on_to_door) passed = 0;
  door_pid = child;
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  report_write.reset();  // only the child's copy is left: a successful exec ends the read
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  report_read.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  restore_signals();
  door_run result;
  result.started = n <= 0;
  if (!result.started) result.start_error = error;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.killed_by = WTERMSIG(status);
    result.killed_by_the_bbs = result.killed_by < NSIG && passed_on_to_door[result.killed_by] != 0;
  }
  return result;
}

void pause_for(int milliseconds) {
  const long long end = monotonic_milliseconds() + milliseconds;
  for (long long left = milliseconds; left > 0; left = end - monotonic_milliseconds())
    ::poll(nullptr, 0, static_cast<int>(left));
}

int run(int argc, const char* const* argv) {
  const command c = read_command(command_words(argc, argv));
  // Asked for by the sysop at a shell: shown at once, no pause, no clearing.
  if (c.mode == "--help" || c.mode == "-h") {
    write_console(usage_text());
    return 0;
  }
  if (c.mode == "--version") {
    write_console(version_text());
    return 0;
  }
  if (::isatty(STDOUT_FILENO)) write_console(clear_console_text());
  if (!command_complete(c)) {
    // The usage text may go to the caller's line: the sysop's reason goes
    // to stderr.
    write_console(usage_text());
    std::fprintf(stderr, "VELMODE: %s\n", incomplete_command_text(c).c_str());
    pause_for(usage_wait_ms);
    return 1;
  }
  if (!write_mode_file(mode_file_name, c.mode)) {
    std::fprintf(stderr, "VELMODE: cannot write %s in %s: %s\n", mode_file_name, current_directory().c_str(),
                 std::strerror(errno));
    return setup_error_status;
  }
  const door_run door = run_door(door_program, c.drop_file_path, c.mode);
  if (!door.started) {
    std::fprintf(stderr, "VELMODE: cannot start %s in %s: %s\n", door_program, current_directory().c_str(),
                 std::strerror(door.start_error));
    write_console(start_failure_text(current_directory()));
    pause_for(start_failure_wait_ms);
    return setup_error_status;
  }
  if (door.killed_by != 0) {
    // The caller was never screened to the end: said, and never status 0.
    // A signal the BBS sent (and this launcher passed on) ended the call;
    // any other (a crash, the kernel's out-of-memory killer) returns the
    // caller unscreened.
    std::fprintf(stderr, "VELMODE: VELMORAN was killed by signal %d\n", door.killed_by);
    return static_cast<int>(door.killed_by_the_bbs ? exit_status::call_over : exit_status::unscreened);
  }
  return door.exit_status;
}

}  // namespace vel::launcher
