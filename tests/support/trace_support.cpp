// Killing a program at a chosen write, or holding it at a chosen call:
// ptrace with a stop at every system call, the files named by
// /proc/<pid>/fd and /proc/<pid>/cwd, the paths read from its memory.
#include "support/trace_support.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace vel::test {
namespace {

bool is_write(std::uint64_t nr) {
  return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev || nr == SYS_pwritev2;
}

std::string file_of(int pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Whether the program has ended, without reaping it.
bool ended(int pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) return true;
  return info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
}

// Resumes the program to its next stop (a system call's entry or exit, a
// signal, a group stop); false when it ended instead.
bool next_stop(int pid, int& status, int signal_to_pass) {
  if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal_to_pass) != 0) throw std::runtime_error("ptrace resume failed");
  if (ended(pid)) return false;
  if (::waitpid(pid, &status, __WALL) != pid) throw std::runtime_error("waitpid failed");
  return true;
}

// Seizes the program and stops it; false when it has ended.
bool seize(int pid, int& status) {
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    throw std::runtime_error("ptrace seize failed");
  if (::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) throw std::runtime_error("ptrace interrupt failed");
  if (ended(pid)) return false;
  if (::waitpid(pid, &status, __WALL) != pid) throw std::runtime_error("waitpid failed");
  return true;
}

// Runs the program from a stop to the entry of the next system call that
// the test matches (true), or to its end (false).
bool run_to_call(int pid, int& status, const std::function<bool(const __ptrace_syscall_info&)>& matches) {
  int signal_to_pass = 0;
  for (;;) {
    if (!next_stop(pid, status, signal_to_pass)) return false;
    signal_to_pass = 0;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal on its way to the program goes on to it; group and
      // event stops pass nothing.
      if ((status >> 16) == 0) signal_to_pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) <= 0) throw std::runtime_error("no system call info");
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY && matches(call)) return true;
  }
}

// A path the program passed to a call, read from its memory; a relative
// one is taken from its working directory.
std::string path_argument(int pid, std::uint64_t address) {
  std::string path;
  char chunk[256];
  // Read a page at a time at most: a read that crosses into a page the
  // program has not mapped fails whole.
  constexpr std::uint64_t page = 4096;
  for (std::uint64_t at = address, n = 0; path.size() < PATH_MAX; at += n) {
    n = std::min<std::uint64_t>(sizeof chunk, page - at % page);
    iovec local{chunk, n};
    iovec remote{reinterpret_cast<void*>(at), n};
    const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got <= 0) break;
    const std::string_view part(chunk, static_cast<std::size_t>(got));
    const std::size_t end = part.find('\0');
    path += part.substr(0, end);
    if (end != std::string_view::npos) break;
  }
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  const ssize_t n = ::readlink(link.c_str(), cwd, sizeof cwd);
  return n > 0 ? std::string(cwd, static_cast<std::size_t>(n)) + "/" + path : path;
}

}  // namespace

call_test renaming_to(const std::string& path) {
  return [path](int pid, const call_entry& call) {
#ifdef SYS_rename
    if (call.nr == SYS_rename) return path_argument(pid, call.args[1]) == path;
#endif
    if (call.nr == SYS_renameat || call.nr == SYS_renameat2) return path_argument(pid, call.args[3]) == path;
    return false;
  };
}

call_test flocking(const std::string& prefix) {
  return [prefix](int pid, const call_entry& call) {
    return call.nr == SYS_flock && file_of(pid, call.args[0]).compare(0, prefix.size(), prefix) == 0;
  };
}

call_test writing(const std::string& prefix, const std::string& text) {
  return [prefix, text](int pid, const call_entry& call) {
    if (call.nr != SYS_write || file_of(pid, call.args[0]).compare(0, prefix.size(), prefix) != 0) return false;
    std::string bytes(static_cast<std::size_t>(call.args[2]), '\0');
    iovec local{bytes.data(), bytes.size()};
    iovec remote{reinterpret_cast<void*>(call.args[1]), bytes.size()};
    const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes.find(text) != std::string::npos;
  };
}

held_at_call::held_at_call(int pid, const call_test& matches) : pid_(pid) {
  int status = 0;
  traced_ = true;
  if (!seize(pid, status)) return;
  held_ = run_to_call(pid, status, [&](const __ptrace_syscall_info& info) {
    call_entry call;
    call.nr = info.entry.nr;
    for (int i = 0; i < 6; ++i) call.args[i] = info.entry.args[i];
    return matches(pid, call);
  });
}

held_at_call::~held_at_call() { release(); }

void held_at_call::release() {
  // Detached at the call's entry, the program makes the call and goes on
  // untraced; one that has ended is left to be reaped.
  if (traced_ && held_) ::ptrace(PTRACE_DETACH, pid_, nullptr, 0);
  traced_ = false;
  held_ = false;
}

void prepare_for_tracing(run_options& options) {
  if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) options.env["ASAN_OPTIONS"] = std::string(sanitizer) + ":detect_leaks=0";
}

std::optional<std::string> kill_at_write(int pid, const std::string& directory, int n, kill_moment moment) {
  int status = 0;
  if (!seize(pid, status)) return std::nullopt;
  const std::string prefix = directory + "/";
  int writes = 0;
  std::string file;
  const bool reached = run_to_call(pid, status, [&](const __ptrace_syscall_info& call) {
    if (!is_write(call.entry.nr)) return false;
    file = file_of(pid, call.entry.args[0]);
    return file.compare(0, prefix.size(), prefix) == 0 && ++writes == n;
  });
  if (!reached) return std::nullopt;
  // At the entry stop now; the exit stop follows the write.
  if (moment == kill_moment::after_write && !next_stop(pid, status, 0)) return std::nullopt;
  ::kill(pid, SIGKILL);
  return file.substr(prefix.size());
}

}  // namespace vel::test
