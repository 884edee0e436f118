// The end of a check run: phone processing and the database decision,
// registration, the passed path and the failure report. The node lock is
// held only while the database and the report files are read and written:
// every path lets it go before it shows the caller anything or waits for
// him.
#pragma once

#include "app/frame/program.h"

namespace vel {

// Entered with the node lock held.
[[noreturn]] void process_phone_numbers(program& p);
// A new user (lock held): registered at once, or after the new-user
// password, asked without the lock.
[[noreturn]] void register_new_user(program& p);
// After the right new-user password: the lock taken again and the database
// read again, since other nodes may have registered the same numbers while
// the caller typed; then registered, passed or failed as that look decides.
[[noreturn]] void register_after_password(program& p);
// The USERINFO.DAT record (on disk before the caller is told he passed)
// and the ALLUSERS.DAT entry; the lock must be held.
void store_new_user(program& p);
[[noreturn]] void passed_path(program& p);
// Takes the lock for its writes when the run does not hold it.
[[noreturn]] void failure_report(program& p);
[[noreturn]] void failed_exit(program& p);

}  // namespace vel
