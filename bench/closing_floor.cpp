// The floors a call of the door is measured against, linked statically so
// that nothing but the kernel's own work is in them:
//   closing_floor          writes the closing text on the caller's line;
//   closing_floor FILE     first reads FILE to its end in 256 KiB blocks
//                          (into a page-aligned buffer, as the door's scan
//                          reads USERINFO.DAT), then writes the text.
// The caller's line is descriptor 3, as the benchmark's call_timer hands it
// over (VELMORAN_LINE=fd:3). Exit status 0, or 1 when a read or the write
// failed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr unsigned long block_size = 256 * 1024;
alignas(4096) char block[block_size];
constexpr char closing_text[] = "Now Returning To Sample BBS, Please Wait..\r\n";

bool write_all(int fd, const char* data, unsigned long size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<unsigned long>(n);
  }
  return true;
}

bool read_to_end(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd, block, block_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !read_to_end(argv[1])) return 1;
  return write_all(3, closing_text, sizeof closing_text - 1) ? 0 : 1;
}
