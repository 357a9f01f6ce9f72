// SPDX-License-Identifier: LGPL-2.1-or-later
// Who runs this process, as records name them: the account's name and home folder. The environment
// says first (USER or LOGNAME, HOME), as a login sets it; a process started without them (a service,
// a cron job, a CI runner) is named from the account database, never "unknown" or a home of "".
#pragma once

#include <string>

namespace torvel {

// USER, else LOGNAME, else the account name of the effective user id, else that id as a number.
std::string AccountName();

// HOME when it is an absolute path, else the account's home folder; empty only when neither exists.
std::string HomeDirectory();

}  // namespace torvel
