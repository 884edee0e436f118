// A window on a regular file, mapped read-only: the page cache's pages read
// in place, without a copy into a buffer. The window is mapped at an address
// that is a multiple of its size, so that the kernel maps a large page of
// the cache whole. A file another process cuts short while it is mapped
// does not kill the door: a page it no longer reaches reads as zeros, and
// the window tells that it was cut.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vel {

class file_window {
 public:
  // size: a power of two, at least a page: the most a window maps.
  explicit file_window(std::size_t size);
  ~file_window();
  file_window(const file_window&) = delete;
  file_window& operator=(const file_window&) = delete;

  std::size_t size() const { return size_; }
  // Maps length bytes (at most size()) of the file open on fd from offset
  // (a multiple of size()), in place of what was mapped; false, with
  // nothing mapped, when the system refuses, or when the file no longer
  // reaches that far.
  bool map(int fd, std::uint64_t offset, std::size_t length);
  void unmap();
  const char* data() const { return data_; }
  // True when, since map(), a page was read that the file no longer
  // reached: from there on the window held zeros, not the file's bytes.
  bool cut_short() const;

 private:
  std::size_t size_;
  char* reserved_ = nullptr;  // address space for a window at an aligned address
  std::size_t reserved_size_ = 0;
  char* data_ = nullptr;  // the window, within reserved_
  std::size_t length_ = 0;
};

}  // namespace vel
