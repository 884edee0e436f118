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

// A failure for the reasons given and no duplicate.
inline failure failure_for(reason_set reasons) {
  failure why;
  why.reasons = reasons;
  return why;
}
inline failure failure_for(failure_reason reason) {
  reason_set reasons;
  reasons.add(reason);
  return failure_for(reasons);
}

// How a step of the check run ended.
enum class step_end {
  go_on,             // on to the next step
  passed,            // the caller passed
  failed,            // the caller failed (the result says why): reported, then sent away
  sent_away,         // sent away unreported: a listed number, the database header's name, no lamer password
  database_damaged,  // USERINFO.DAT ends inside a record: the caller cannot be screened
  lock_busy,         // another node holds the node lock: a wait, then the run again from the opening of the log
  lock_stayed_busy,  // the node lock stayed busy through its waits: the caller cannot be screened
  run_again,         // the run again from the opening of the log, at once
  configured,        // the configuration dialogue ran in the run's place
};

// What a step found.
struct step_result {
  step_result(step_end how) : end(how) {}  // a step's plain ending reads as one
  step_result(step_end how, failure reasons) : end(how), why(std::move(reasons)) {}

  step_end end;
  failure why;  // for failed
};

}  // namespace vel
