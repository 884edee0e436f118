// Holding a program at a chosen write: ptrace with a stop at every system
// call, the write's file named by /proc/<pid>/fd, its bytes read from the
// program's memory.
#include "support/trace_support.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Seizes the program and holds it at its first stop; false when it ended
// first.
bool seize(int pid, int& status) {
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    throw std::runtime_error("ptrace seize failed");
  if (::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) throw std::runtime_error("ptrace interrupt failed");
  if (ended(pid)) return false;
  if (::waitpid(pid, &status, __WALL) != pid) throw std::runtime_error("waitpid failed");
  return true;
}

// Runs the program to the entry of its next write into a file under
// prefix (the file's name and the call); false when it ended first.
bool next_write_into(int pid, const std::string& prefix, int& status, std::string& file,
                     __ptrace_syscall_info& call) {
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
    call = {};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) <= 0) throw std::runtime_error("no system call info");
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY || !is_write(call.entry.nr)) continue;
    file = file_of(pid, call.entry.args[0]);
    if (file.compare(0, prefix.size(), prefix) == 0) return true;
  }
}

// The bytes a write() about to run hands the kernel.
std::string bytes_of_write(int pid, const __ptrace_syscall_info& call) {
  if (call.entry.nr != SYS_write) return {};
  std::string bytes(static_cast<std::size_t>(call.entry.args[2]), '\0');
  iovec local{bytes.data(), bytes.size()};
  iovec remote{reinterpret_cast<void*>(call.entry.args[1]), bytes.size()};
  const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

}  // namespace

void prepare_for_tracing(run_options& options) {
  if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) options.env["ASAN_OPTIONS"] = std::string(sanitizer) + ":detect_leaks=0";
}

std::optional<std::string> kill_at_write(int pid, const std::string& directory, int n, kill_moment moment) {
  int status = 0;
  if (!seize(pid, status)) return std::nullopt;
  const std::string prefix = directory + "/";
  std::string file;
  __ptrace_syscall_info call{};
  for (int writes = 0; writes < n;) {
    if (!next_write_into(pid, prefix, status, file, call)) return std::nullopt;
    ++writes;
  }
  // At the entry stop now; the exit stop follows the write.
  if (moment == kill_moment::after_write && !next_stop(pid, status, 0)) return std::nullopt;
  ::kill(pid, SIGKILL);
  return file.substr(prefix.size());
}

bool at_write_of(int pid, const std::string& directory, const std::string& text, const std::function<void()>& then) {
  int status = 0;
  if (!seize(pid, status)) return false;
  std::string file;
  __ptrace_syscall_info call{};
  do {
    if (!next_write_into(pid, directory + "/", status, file, call)) return false;
  } while (bytes_of_write(pid, call).find(text) == std::string::npos);
  then();
  // Let go at the write's entry: the write goes ahead as the program made it.
  if (::ptrace(PTRACE_DETACH, pid, nullptr, 0) != 0) throw std::runtime_error("ptrace detach failed");
  return true;
}

}  // namespace vel::test
