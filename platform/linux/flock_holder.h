// SPDX-License-Identifier: LGPL-2.1-or-later
// Who holds a flock: the kernel lists every lock in /proc/locks with the process that took it.
#pragma once

namespace torvel::linux_backend {

// The process holding an exclusive flock on the file open as `fd`, while it lives; 0 when there is
// none, when it has ended (a child that inherited the descriptor may keep the lock) or when the
// list cannot be read.
int ExclusiveFlockHolder(int fd);

}  // namespace torvel::linux_backend
