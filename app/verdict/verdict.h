// The end of a check run: the steps of phone processing, the database
// decision and registration, and the two endings the run's driver chooses
// from them, the passed path and the failure report. The node lock is held
// only while the database and the report files are read and written: every
// step lets it go before it shows the caller the outcome or waits for him.
#pragma once

#include "app/frame/program.h"

namespace vel {

// Entered with the node lock held: both numbers normalised and tested. A
// bad number fails; the run goes again when AREACODE.DAT has gone.
step_result phone_number_step(program& p);
// USERINFO.DAT scanned (created with its header when missing): a returning
// user or an allowed surname passes, a duplicate fails, a damaged file
// leaves, a new user goes on to registration.
step_result duplicate_step(program& p);
// A new user: registered at once (passed), or, when the sysop asks for the
// new-user password, the lock let go for the wait for him.
step_result new_user_step(program& p);
// The new-user password, asked without the node lock: exhausted attempts
// fail; the right one takes the lock again.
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
// The failure report of a caller the run has decided to disconnect,
// written under the lock (taken again when the run does not hold it), then
// the message dialogue without it; the exit path follows. False, with
// nothing written or asked, when the waits for the lock ran out.
bool failure_report(program& p);

}  // namespace vel
