// Drop files (placeholder until the drop-file reader lands).
#include "door/drop_file.h"

namespace vel {

drop_file_outcome read_drop_file(const std::string&) {
  drop_file_outcome o;
  o.record = {"No file Name", bbs_type::none, "Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "2", "180", "32768", "0", "Unknown", ""};
  return o;
}
bbs_type detect_bbs_type(const std::string&) { return bbs_type::none; }
std::string capitalise_name(std::string& name) { return name; }
std::string capitalised(std::string name) { return capitalise_name(name); }

}  // namespace vel
