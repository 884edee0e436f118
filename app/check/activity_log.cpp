// The activity log. It is only ever appended to, one write() per entry, so
// nodes sharing one log never tear or interleave each other's lines.
#include "app/check/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/frame/frame_services.h"

namespace vel {

namespace {

// Opens, writes and closes the shared log through the descriptor, path and switch kept in p.log.
// Opening builds the header, if needed, and the separators as one string; each entry is likewise
// built whole, line end included, before write_whole sends it. Entries need open_activity_log
// first and are silently dropped without it.
constexpr std::string_view separator_line =
    "----------------------------------------------------------------------------";
static_assert(separator_line.size() == 76);

void write_whole(const activity_log& log, std::string_view bytes) {
  for (;;) {
    ssize_t n = ::write(log.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write counts as a failure and is not continued, since a second write could land
    // after another node's entry. It sets no errno, so ENOSPC supplies the message.
    if (n < 0 || static_cast<std::size_t>(n) != bytes.size())
      throw run_time_error("cannot write the activity log " + log.path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
    return;
  }
}

// hh:mm:ss, 24-hour.
std::string clock_text(const std::tm& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
  return text;
}

}  // namespace

std::string log_header_line(const std::string& version_long, const std::tm& now, const std::string& today_text) {
  return "Velmoran Version " + version_long + " Log File. Created: " + clock_text(now) + " " + today_text;
}

std::string log_entry_line(const std::string& today_text, const std::tm& now, const std::string& node_stem,
                           std::string_view text) {
  std::string line = today_text;
  line += ' ';
  line += clock_text(now);
  line += ' ';
  line += node_stem;
  line += ' ';
  line += text;
  return line;
}

void open_activity_log(program& p) {
  // The check run opens the log again on each repeat, so the previous descriptor is released
  // first.
  close_activity_log(p);
  const std::string path = dos_name(p.cfg.log_file);
  // Tested before the open, because O_CREAT would make a new log look like an old one.
  const bool existed = file_present(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw run_time_error("cannot open the activity log " + full_path(path) + ": " + std::strerror(errno));
  p.log.fd = fd;
  p.log.path = path;
  p.log.on = true;

  std::string opening;
  if (!existed) {
    opening += log_header_line(p.values.version_long, wall_time(p.door.clock), p.values.today_text);
    opening += line_end;
  }
  for (int i = 0; i < 2; ++i) {
    opening += separator_line;
    opening += line_end;
  }
  write_whole(p.log, opening);
}

void close_activity_log(program& p) {
  if (p.log.fd >= 0) ::close(p.log.fd);
  // The -1 makes a second close harmless and stops entries, although p.log.on keeps its value.
  p.log.fd = -1;
}

void write_log_entry(program& p, std::string_view text) {
  if (!p.log.on || p.log.fd < 0) return;
  std::string line = log_entry_line(p.values.today_text, wall_time(p.door.clock), p.values.node_stem, text);
  line += line_end;
  write_whole(p.log, line);
}

}  // namespace vel
