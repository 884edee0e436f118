// The texts the program hands the door layer: the chat, pause, time and
// shell texts, and the status banner with its tags.
#include "app/frame/door_texts.h"

namespace vel {

namespace {

constexpr const char* crlf = "\r\n";
constexpr const char* form_feed = "\f";

constexpr std::size_t banner_width = 80;
// Columns count from 1, so this tag starts at index 73 and has seven columns, 74 to 80, before the
// banner ends.
constexpr std::size_t multitasker_tag_column = 74;
// The product line; columns 66-80 are left for the two tags.
constexpr std::string_view banner_product =
    " Velmoran 2.72/Pro Caller Screening  Alt: C Chat J Shell H Hangup";
// Text of n characters fills columns 1 to n, so a size below the tag's column keeps the tag from
// overwriting the product line.
static_assert(banner_product.size() < emulation_tag_column);

// Overwrites in place from a column counted from 1 and never lengthens the line: what would run
// past its end is dropped, so an eight-character text at column 74 of 80 loses its last character.
void write_at(std::string& line, std::size_t column, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i) line[column - 1 + i] = text[i];
}

}  // namespace

door_texts make_door_texts(const caller_record& record) {
  door_texts t;
  // The first operand has to be a std::string, since two character pointers cannot be joined with
  // +.
  t.chat_entered = std::string(form_feed) + crlf + crlf + "Sysop Chat Mode Entered...";
  t.chat_hint = std::string("\xFE") + " ESC to End Chat Mode" + crlf;
  t.chat_greeting = std::string(crlf) + "I'm the SysOp, I've come to have a chat..." + crlf;
  t.sysop_typing_colour = "";
  t.caller_typing_colour = "";
  t.chat_ended = std::string(crlf) + crlf + "Sysop Chat Mode Ended." + crlf;
  t.idle_warning = std::string(crlf) + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  t.idle_hang_up = std::string(crlf) + "**** User inactivity timeout, Hanging Up...";
  t.pause_heading = std::string(form_feed) + "Press P to Pause" + crlf;
  t.pause_key = "P";
  t.hanging_up = " Hanging Up...";
  t.no_carrier = "No Carrier, Communication Lost.";
  t.file_missing = std::string(crlf) + crlf + "Data file not found." + crlf;
  t.returning = "  Returning to BBS...";
  t.exceeded_mark = "Exceeded  ";
  t.time_limit = std::string(crlf) + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;

  std::string banner(banner_product);
  // The padding has to come before the tags: write_at fills only columns that exist, and at the
  // product line's own 65 characters a tag at column 74 would vanish without an error.
  banner.resize(banner_width, ' ');
  write_at(banner, emulation_tag_column, emulation_tag(record.graphics));
  write_at(banner, multitasker_tag_column, multitasker_tag(multitasker_kind::dos));
  t.status_banner = banner;

  t.shell_start = std::string(crlf) + "The Sysop has shelled to DOS...";
  t.shell_banner = std::string("Sysop DOS Shell Function:") + crlf + crlf + "Type EXIT to return to door";
  t.shell_return = std::string(crlf) + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t.shell_unusable = "No Sysop Shell: COMSPEC, SHELL and /bin/sh Cannot Be Run.";
  t.low_time_warning = std::string(crlf) + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  t.user_name = record.user_name;
  t.location = record.location;
  t.baud_text = record.baud_text;
  t.com_port = record.com_port;
  // The banner's emulation tag was already fixed from this same value, so changing the field
  // afterwards leaves the banner as it was.
  t.graphics = record.graphics;
  t.time_left = record.time_left;
  t.local_label = "Local Mode";
  t.minutes_suffix = " min. ";
  return t;
}

}  // namespace vel
