// What a step of the check run tells the run's driver: how the step ended
// and, for a caller who failed, why. Only the driver turns it into the
// run's ending and its exit status.
#pragma once

#include <string>
#include <utility>

#include "app/frame/userdb_header.h"

namespace vel {

// A reason a caller failed the checks, in the order the reports give them.
enum class failure_reason : unsigned char {
  duplicate,  // his numbers or his name are another caller's
  fake_voice,
  fake_data,
  short_voice,
  short_data,
  long_voice,
  long_data,
  new_user_password,  // the attempts at the new-user password ran out
};

// Reasons a caller failed, each at most once.
class reason_set {
 public:
  void add(failure_reason reason) { bits_ |= bit(reason); }
  bool has(failure_reason reason) const { return (bits_ & bit(reason)) != 0; }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(const reason_set&, const reason_set&) = default;

 private:
  static unsigned bit(failure_reason reason) { return 1u << static_cast<unsigned>(reason); }
  unsigned bits_ = 0;
};

// Why a caller failed, as his failure report tells it.
struct failure {
  reason_set reasons;
  // A duplicate: the name of the record he matched, and how it matched.
  std::string matched_record_name;
  duplicate_match duplicate_kind = duplicate_match::name_only;
};

}  // namespace vel
