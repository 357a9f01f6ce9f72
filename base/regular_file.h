// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening a file this program keeps for itself (simulator state, remembered settings) so that
// whatever another hand put in its place is refused instead of used: a symbolic link is not
// followed, and a FIFO or a device is never opened far enough to wait on it.
#pragma once

#include <sys/types.h>

#include <string>

namespace torvel {

// Opens `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND or O_CREAT as needed;
// never O_TRUNC, which would act before the check). The descriptor is close-on-exec and refers to
// a regular file. -1 with the reason otherwise: "<path> is a symbolic link",
// "<path> is not a regular file", or "<path>: <the system's reason>".
int OpenRegularFile(const std::string& path, int flags, std::string* reason, mode_t mode = 0644);

// The same reasons for what is at `path` now, without opening it: empty when it is a regular file
// or there is nothing there.
std::string NotRegularFileReason(const std::string& path);

}  // namespace torvel
