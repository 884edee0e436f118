// USERINFO.DAT's header and the record name.
#include "app/frame/userdb_header.h"

#include "app/frame/frame_services.h"
#include "door/dos_text.h"
#include "door/text_file.h"
#include "door/whole_file.h"

namespace vel {

const std::vector<std::string>& userdb_header_lines() {
  // Built on the first call and then shared. The first two lines join into the name that
  // is_database_header_name tests, so change both together.
  static const std::vector<std::string> lines = {"USERINFO.DAT File", "00000", "00000", "00000"};
  return lines;
}

std::string user_database_with_header() {
  // A file that already holds records is left untouched.
  if (!file_present(userdb_file))
    create_text_file(userdb_file, dos_text(userdb_header_lines()), file_access::owner_only, true);
  return dos_name(userdb_file);
}

std::string record_name(std::string_view first, std::string_view last) {
  std::string name(first);
  if (has_last_name(last)) {
    name += ' ';
    name += last;
  }
  return name;
}

// Only one blank counts as none; two blanks are a last name.
bool has_last_name(std::string_view last) { return !last.empty() && last != " "; }

bool is_database_header_name(std::string_view full_name) {
  // The literal must be upper case, as the name is raised before comparing.
  return upper_case(trim_spaces(full_name)) == "USERINFO.DAT FILE 00000";
}

}  // namespace vel
