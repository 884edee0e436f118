// Security end to end, through the real VELMORAN: the caller's bytes are
// only ever keys (never the sysop's Alt keys, never telnet commands in a
// field), no password he types lands in any file or output, and what he
// leaves behind in shared files holds no control bytes.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vel {
namespace {

using namespace std::string_literals;

using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::settings_with;
using test::temp_dir;

const std::string end_marker = "\xFE" "EOM" "\xFE";

// Every byte of every file the run left in the node directory but the
// settings, which hold the passwords as their format demands.
std::string all_files(const temp_dir& dir) {
  std::string all;
  DIR* d = ::opendir(dir.path.c_str());
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == "VELMORAN.CFG") continue;
    all += dir.read(name);
  }
  ::closedir(d);
  return all;
}

run_options check_mode(const std::string& line = "fd") {
  run_options options;
  options.mode = "CHECK";
  options.line = line;
  return options;
}

void write_duplicate(const temp_dir& dir) {
  dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Bob", "Brown", "98765432", "87777777"}));
}

TEST(Security, EscapeJAndXFromTheCallerAreTypedKeysAtTheLamerPrompt) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.write("LAMERS.CTL", crlf({"John Smith"}));
  door_process door(VEL_VELMORAN, dir, check_mode());
  ASSERT_TRUE(door.wait_for("Enter Password: ")) << door.output();
  std::size_t from = door.output().size();
  // On a terminal these would be Alt-J (the sysop's shell) and Alt-X (end
  // the door); from the line they are four keys of a wrong password.
  door.send("\x1bj\x1bx\r");
  ASSERT_TRUE(door.wait_for_from(from, "Enter Password: ")) << door.output().substr(from);
  const std::string after = door.output().substr(from);
  EXPECT_EQ(count_of(after, "\xfe"), 4u) << after;
  EXPECT_EQ(after.find("shelled to DOS"), std::string::npos);
  EXPECT_EQ(after.find("Returning to BBS"), std::string::npos);
  door.send(test::default_password() + "\r");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(count_of(dir.read("VELMORAN.LOG"), "Incorrect Password: "), 1u) << dir.read("VELMORAN.LOG") << door.output();
  EXPECT_NE(dir.read("VELMORAN.LOG").find("User Passed The Velmoran Checks."), std::string::npos)
      << "the right password still passes\n"
      << dir.read("VELMORAN.LOG");
}

TEST(Security, TelnetCommandsNeverReachAStoredMessageLine) {
  temp_dir dir;
  test::write_check_node(dir, {}, settings_with({{15, "Y"}}));
  write_duplicate(dir);
  door_process door(VEL_VELMORAN, dir, check_mode("telnet"));
  ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
  door.send("Y");
  ASSERT_TRUE(door.wait_for("Start Your Message Below."));
  // WILL TERMINAL-TYPE, DO ECHO, a terminal-type subnegotiation and a
  // window-size one, each in the middle of a word.
  door.send("Hel\xff\xfb\x18lo\xff\xfd\x01 th\xff\xfa\x18\x00xterm\xff\xf0" "er\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "e\r"s);
  door.send("\r");
  EXPECT_EQ(door.wait_exit(), 2) << door.output();
  const auto lines = test::dos_lines(dir.read("BADUSER.MSG"));
  auto caller_entry = std::find(lines.begin(), lines.end(), end_marker);
  ASSERT_NE(caller_entry, lines.end());
  EXPECT_NE(std::find(caller_entry, lines.end(), "Hello there"), lines.end()) << dir.read("BADUSER.MSG");
  EXPECT_EQ(dir.read("BADUSER.MSG").find("xterm"), std::string::npos);
}

TEST(Security, TypedPasswordsReachNoFileAndNoOutput) {
  struct row {
    const char* what;
    std::vector<std::string> settings;
    std::string mode;
    std::string line;
    std::vector<std::string> steps;  // alternately: text to wait for, keys to send
    std::vector<std::string> secrets;
    std::size_t password_keys;  // keys typed into password fields, Enter too
  };
  const std::string lamer = test::default_password();
  const std::vector<row> rows = {
      {"lamer password over telnet, wrong then right", test::default_settings_lines(), "CHECK", "telnet",
       {"Enter Password: ", "Wrongful1\r" + lamer + "\r"}, {"Wrongful1", lamer}, 10 + lamer.size() + 1},
      {"new-user password, wrong then right", settings_with({{23, "Y"}, {24, "Zebra42"}}), "CHECK", "fd",
       {"Enter New-User Password (NUP): ", "Giraffe9\rzebra42\r"}, {"Giraffe9", "Zebra42", "ZEBRA42"}, 17},
      {"lamer manager add and remove passwords", settings_with({{19, "Addit77"}, {20, "Remove88"}}), "LAMER", "fd",
       {"MENU", "1", "ADD SCREEN", "Addit77\r", "Enter Name Below.", "\r", "MENU", "2", "REMOVE SCREEN", "Remove88\r",
        "Enter Name Below.", "\r", "MENU", "Q"},
       {"Addit77", "ADDIT77", "Remove88", "REMOVE88"}, 17},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, r.settings);
    if (r.mode == "CHECK" && r.steps[0] == "Enter Password: ") dir.write("LAMERS.CTL", crlf({"John Smith"}));
    if (r.mode == "LAMER") {
      dir.write("TITLE.ANS", crlf({"\x1b[2JTITLE SCREEN"}));
      dir.write("MAIN.ANS", crlf({"\x1b[2J", "", "MENU 1 2 3 4 5 Q"}));
      dir.write("LAMER.ANS", crlf({"\x1b[2JLAMER LIST"}));
      dir.write("HELP.ANS", crlf({"\x1b[2JHELP SCREEN"}));
      dir.write("ADD.ANS", crlf({"\x1b[2JADD SCREEN"}));
      dir.write("REMOVE.ANS", crlf({"\x1b[2JREMOVE SCREEN"}));
      dir.write("LAMERS.CTL", crlf({"Joe Bloggs"}));
    }
    temp_dir trace_dir;
    run_options options;
    options.mode = r.mode;
    options.line = r.line;
    options.env["VELMORAN_TRACE"] = trace_dir.file("velmoran.trace");
    door_process door(VEL_VELMORAN, dir, options);
    if (r.mode == "LAMER") {
      ASSERT_TRUE(door.wait_for("TITLE SCREEN")) << door.output();
      door.send(" ");
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < r.steps.size(); i += 2) {
      ASSERT_TRUE(door.wait_for_from(from, r.steps[i])) << r.steps[i] << "\n" << door.output();
      from = door.output().size();
      door.send(r.steps[i + 1]);
    }
    EXPECT_TRUE(door.wait_exit(60).has_value());
    if (r.mode == "CHECK") {
      // The right password was taken after the wrong one.
      EXPECT_NE(dir.read("VELMORAN.LOG").find("User Passed The Velmoran Checks."), std::string::npos);
    }
    const std::string files = all_files(dir);
    for (const auto& secret : r.secrets) {
      EXPECT_EQ(files.find(secret), std::string::npos) << secret << " stored";
      EXPECT_EQ(door.output().find(secret), std::string::npos) << secret << " shown to the caller";
      EXPECT_EQ(door.local_output().find(secret), std::string::npos) << secret << " printed";
      EXPECT_EQ(dir.read("VELMORAN.LOG").find(secret), std::string::npos) << secret << " logged";
    }
    // The maintainer's trace holds each key typed into a password field as
    // a mask, and no password in any form: as typed, upper-cased, or its
    // bytes as hexadecimal numbers.
    const std::string trace = trace_dir.read("velmoran.trace");
    EXPECT_EQ(count_of(trace, "key     caller *\n"), r.password_keys) << trace;
    std::vector<std::string> forms;
    for (const auto& secret : r.secrets) {
      for (const bool upper : {false, true}) {
        std::string word = secret;
        if (upper) std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
        forms.push_back(word);
        for (const char* format : {"%02X", "%02x", "%02X ", "%02Xh ", "0x%02X ", "\\x%02X"}) {
          std::string hex;
          for (const char c : word) {
            char byte[8];
            std::snprintf(byte, sizeof byte, format, static_cast<unsigned char>(c));
            hex += byte;
          }
          if (hex.ends_with(' ')) hex.pop_back();
          forms.push_back(hex);
        }
      }
    }
    // Nor spread over the key events, one key a line.
    std::string keys_traced;
    for (std::size_t at = trace.find("key     caller "); at != std::string::npos;
         at = trace.find("key     caller ", at + 1))
      keys_traced += trace.substr(at + 15, trace.find('\n', at) - at - 15);
    for (const auto& form : forms) {
      EXPECT_EQ(trace.find(form), std::string::npos) << form << " traced\n" << trace;
      EXPECT_EQ(keys_traced.find(form), std::string::npos) << form << " traced key by key\n" << keys_traced;
    }
  }
}

// What the caller types into stored text (a message line, a lamer name)
// must not carry control bytes into the shared files: a ^Z would end the
// file for every DOS-text reader, ESC sequences would reach whoever types
// the file, a lone CR or LF would forge a line.
TEST(Security, StoredCallerTextHoldsNoControlBytes) {
  auto expect_clean = [](const std::string& name, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      if (c < 32 || c == 127) {
        ADD_FAILURE() << name << " holds byte " << int(c) << " at " << i << ":\n" << text;
        return;
      }
    }
  };
  {
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{15, "Y"}}));
    write_duplicate(dir);
    door_process door(VEL_VELMORAN, dir, check_mode());
    ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
    door.send("Y");
    ASSERT_TRUE(door.wait_for("Start Your Message Below."));
    door.send("\x1b" "Bad\x1a" "der\x01" "by\x0b\x0c" "y\r\r");
    EXPECT_EQ(door.wait_exit(), 2);
    for (const char* name : {"BADUSER.MSG", "VELMORAN.LOG", "BADUSERS.ASC", "BADUSERS.INF"})
      expect_clean(name, dir.read(name));
    const auto lines = test::dos_lines(dir.read("BADUSER.MSG"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Badderbyy"), lines.end()) << dir.read("BADUSER.MSG");
  }
  {
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{19, "ADDME"}}));
    dir.write("TITLE.ANS", crlf({"\x1b[2JTITLE SCREEN"}));
    dir.write("MAIN.ANS", crlf({"\x1b[2J", "", "MENU 1 2 3 4 5 Q"}));
    dir.write("ADD.ANS", crlf({"\x1b[2JADD SCREEN"}));
    dir.write("LAMERS.CTL", crlf({"JOE BLOGGS"}));
    run_options options;
    options.mode = "LAMER";
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("TITLE SCREEN")) << door.output();
    door.send(" ");
    ASSERT_TRUE(door.wait_for("MENU"));
    door.send("1");
    ASSERT_TRUE(door.wait_for("ADD SCREEN"));
    door.send("addme\r");
    ASSERT_TRUE(door.wait_for("Enter Name Below."));
    // ESC is the field's clear key: what was typed before it goes.
    const std::size_t before_name = door.output().size();
    door.send("Evil\x1bMal\x1a" "lo\x07ry\x01\r");
    ASSERT_TRUE(door.wait_for_from(before_name, "MENU"));
    door.send("Q");
    EXPECT_EQ(door.wait_exit(), 0);
    const auto list = test::dos_lines(dir.read("LAMERS.CTL"));
    ASSERT_EQ(list.size(), 2u) << dir.read("LAMERS.CTL");
    EXPECT_EQ(list[1], "MALLORY");
    expect_clean("LAMERS.CTL", dir.read("LAMERS.CTL"));
    expect_clean("VELMORAN.LOG", dir.read("VELMORAN.LOG"));
  }
}

}  // namespace
}  // namespace vel
