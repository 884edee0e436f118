// The failure report (status panel, BADUSERS.ASC, BADUSERS.INF, the report
// entry in BADUSER.MSG) and the dialogue in which a failed caller may leave
// the sysop a message. The files are written under the node lock; the
// dialogue runs without it.
#include "app/frame/activity_log.h"
#include "app/frame/day_and_time.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/status_panel.h"
#include "app/verdict/report.h"
#include "app/verdict/verdict.h"

namespace vel {

namespace {

// The question on the prompt line, the box in it that "Y/N" fills, and
// where the answer follows it.
constexpr std::string_view message_question = "Leave A Message To The Sysop [   ]: ";
constexpr screen_spot yes_no_box =
    panel::prompt_lines.after(message_question.substr(0, message_question.find('[') + 1));
constexpr screen_spot message_answer = panel::prompt_lines.after(message_question);

// The fields hold no control bytes: they were taken out at the start of
// the run.
reported_caller caller_for_report(program& p) {
  return {p.run.full_name, p.caller.alias, p.caller.voice_number, p.caller.data_number};
}

std::string time_now(program& p) { return time_of_day_text(wall_time(p.door.clock)); }

// True for "Y", to leave a message; false for "N".
bool ask_for_message(program& p) {
  show_panel_cell(p, panel::prompt_lines, p.cfg.prompt_colour, message_question, true);
  show_panel_cell(p, yes_no_box, p.cfg.pass_colour, "Y/N", false);
  for (;;) {
    std::string key = upper_case(wait_key(p.door));
    if (key == "N") {
      write_log_entry(p, "User Chose NOT To Leave A Message.");
      show_panel_text(p, message_answer, "No - Disconnecting", true);
      return false;
    }
    if (key == "Y") {
      write_log_entry(p, "User Chose To Leave A Message.");
      show_panel_text(p, message_answer, "Yes - Start Your Message Below.", true);
      return true;
    }
    poll_call(p.door);
  }
}

void message_dialogue(program& p) {
  if (!ask_for_message(p)) return;
  std::vector<std::string> lines;
  const panel_cell& area = panel::caller_message;
  for (int i = 0; i < area.rows; ++i) {
    move_to(p, {area.row + i, area.col});
    std::string line;
    input_field(p.door, "", line, 15, 1, area.cols);
    if (line.empty()) break;
    lines.push_back(std::move(line));
  }
  if (lines.empty()) return;
  append_lines(dos_name(bad_user_message_file),
               message_entry(caller_for_report(p), time_now(p), p.values.today_text, lines,
                             p.cfg.allow_explanation == "Y"),
               file_access::owner_only);
  write_log_entry(p, "Message Saved.");
}

}  // namespace

bool failure_report(program& p, const failure& why, const leaving& how) {
  // A failure found after a wait for the caller (the new-user password)
  // comes without the lock; the report files are written under it.
  if (!p.run.node_lock.held() && !take_node_lock_again(p)) return false;
  write_log_entry(p, "User Failed The Checks.");
  const reported_caller caller = caller_for_report(p);
  const std::vector<std::string> reasons = reason_lines(why);
  const bool hung_up = hangs_up(how, p.cfg.hang_up_duplicates);
  append_lines(dos_name(bad_users_list_file), {caller.full_name}, file_access::owner_only);
  append_lines(dos_name(bad_users_info_file), bad_users_block(caller, reasons), file_access::owner_only);
  append_lines(dos_name(bad_user_message_file), report_entry(caller, time_now(p), p.values.today_text,
                                                             p.values.version_short, reasons,
                                                             action_text(hung_up, p.cfg.hang_up_duplicates)),
               file_access::owner_only);
  write_log_entry(p, "Message Written By Velmoran.");
  // Written: the lock goes before the caller is shown anything or asked.
  release_own_node_lock(p);
  show_panel_cell(p, panel::duplicate_check, p.cfg.fail_colour, p.cfg.failed_word, true);
  show_panel_cell(p, panel::overall_result, p.cfg.fail_colour, p.cfg.failed_word, true);

  if (p.cfg.allow_explanation == "N") return true;
  // A caller let through the lamer list leaves without the dialogue.
  if (how.lamer_pass) return true;
  if (hung_up) show_panel_cell(p, panel::disconnected, p.cfg.fail_colour, "Yes", true);
  message_dialogue(p);
  return true;
}

}  // namespace vel
