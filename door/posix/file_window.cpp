// File windows: mmap() at an aligned address, MADV_POPULATE_READ, and the
// SIGBUS handler for a file cut short under the mapping.
#include "door/posix/file_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace vel {
namespace {

// The one window a process has mapped at a time, for the handler. Reading
// a mapped page past the end of the file raises SIGBUS; the handler puts a
// page of zeros at that address and notes the cut, and the read is made
// again. Any other SIGBUS goes to the action there was before.
std::atomic<char*> guarded_begin{nullptr}, guarded_end{nullptr};
volatile sig_atomic_t guarded_cut = 0;
struct sigaction earlier_action {};
int windows_alive = 0;

void on_bus_error(int signal, siginfo_t* info, void* context) {
  char* address = static_cast<char*>(info->si_addr);
  const long page = ::sysconf(_SC_PAGESIZE);
  char* begin = guarded_begin.load(std::memory_order_relaxed);
  char* end = guarded_end.load(std::memory_order_relaxed);
  if (info->si_code > 0 && begin != nullptr && address >= begin && address < end) {
    char* page_start = begin + (address - begin) / page * page;
    if (::mmap(page_start, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      guarded_cut = 1;
      return;
    }
  }
  // Not the window's: as if this handler had never been there.
  if (earlier_action.sa_flags & SA_SIGINFO) {
    if (earlier_action.sa_sigaction) {
      earlier_action.sa_sigaction(signal, info, context);
      return;
    }
  } else if (earlier_action.sa_handler != SIG_DFL && earlier_action.sa_handler != SIG_IGN) {
    earlier_action.sa_handler(signal);
    return;
  }
  // The default action, for the fault that comes again or the signal sent.
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

}  // namespace

file_window::file_window(std::size_t size) : size_(size) {
  if (windows_alive++ == 0) {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &earlier_action);
  }
}

file_window::~file_window() {
  unmap();
  if (reserved_) ::munmap(reserved_, reserved_size_);
  if (--windows_alive == 0) ::sigaction(SIGBUS, &earlier_action, nullptr);
}

bool file_window::map(int fd, std::uint64_t offset, std::size_t length) {
  unmap();
  if (length == 0 || length > size_) return false;
  if (!reserved_) {
    // Twice the size, so that an aligned window lies within.
    void* space = ::mmap(nullptr, 2 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) return false;
    reserved_ = static_cast<char*>(space);
    reserved_size_ = 2 * size_;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(reserved_);
  char* at = reserved_ + ((size_ - start % size_) % size_);
  void* mapped = ::mmap(at, length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) {
    ::mmap(at, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    return false;
  }
  data_ = at;
  length_ = length;
  ::madvise(data_, length_, MADV_SEQUENTIAL);
  // The page tables filled in one call: no fault per page. A file that no
  // longer reaches the window's end fails here (EFAULT) rather than later.
  if (::madvise(data_, length_, MADV_POPULATE_READ) != 0 && errno == EFAULT) {
    unmap();
    return false;
  }
  guarded_cut = 0;
  guarded_begin.store(data_, std::memory_order_relaxed);
  guarded_end.store(data_ + length_, std::memory_order_relaxed);
  return true;
}

void file_window::unmap() {
  if (!data_) return;
  guarded_begin.store(nullptr, std::memory_order_relaxed);
  guarded_end.store(nullptr, std::memory_order_relaxed);
  // The address space stays reserved for the next window.
  ::mmap(data_, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  data_ = nullptr;
  length_ = 0;
}

bool file_window::cut_short() const { return data_ != nullptr && guarded_cut != 0; }

}  // namespace vel
