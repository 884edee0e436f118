// The end of a check run: the steps of phone processing, the database
// decision and registration, and the two parts of the endings that the
// run's driver carries out, the passed path and the failure report. The
// node lock is held only while the database and the report files are read
// and written: every step lets it go before it shows the caller what it
// found or waits for him.
#pragma once

#include <string_view>

#include "app/frame/check_step.h"
#include "app/frame/frame_services.h"
#include "app/frame/program.h"
#include "app/verdict/userdb.h"

namespace vel {

// Entered with the node lock held: both numbers normalised and tested (the
// caller's numbers are left as processed). Bad numbers fail, for each
// fault found; the run goes again when AREACODE.DAT has gone.
step_result phone_number_step(program& p);

// What USERINFO.DAT says of the caller.
enum class database_verdict {
  new_user,     // no record matched
  same_caller,  // the record matched is his own, or his family's where the sysop allows it
  duplicate,    // the record matched is someone else's
  damaged,      // the file ends inside a record
};
// Where the scan ended, judged: a matched record is the caller's own when
// it bears his full name, or his family's when allow_same_surname is "Y"
// and its last name is his (without regard to the case of a-z).
database_verdict judge_scan(const scan_result& scan, std::string_view full_name, std::string_view last_name,
                            std::string_view allow_same_surname);

// USERINFO.DAT scanned (created with its header when missing): a returning
// user or an allowed surname passes, a duplicate fails (with the record
// matched and how), a damaged file is told as found, a new user goes on
// to registration.
step_result duplicate_step(program& p);
// A new user: registered at once (passed), or, when the sysop asks for the
// new-user password, the lock let go for the wait for him.
step_result new_user_step(program& p);
// The new-user password, asked without the node lock: exhausted attempts
// fail; the right one takes the lock again (its waits can run out).
step_result new_user_password_step(program& p);
// The database read again, since other nodes may have registered the same
// numbers while the caller typed; judged as the first look, and a new user
// is stored.
step_result second_look_step(program& p);

// The USERINFO.DAT record (on disk before the caller is told he passed)
// and the ALLUSERS.DAT entry; the lock must be held. A failure to write the
// entry says that the caller is registered all the same.
void store_new_user(program& p);

// The passed path: the lock let go, logged and shown; the exit path follows.
void passed_path(program& p);
// The failure report of a caller the run sends away (how says whether he
// is hung up, or let through by the lamer password), written under the
// lock (taken again when the run does not hold it), then the message
// dialogue without it; the exit path follows. False, with nothing written
// or asked, when the waits for the lock ran out.
bool failure_report(program& p, const failure& why, const leaving& how);

}  // namespace vel
