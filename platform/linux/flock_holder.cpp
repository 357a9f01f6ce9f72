// SPDX-License-Identifier: LGPL-2.1-or-later
// /proc/locks lines read "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953460 0 EOF": kind, mode, pid,
// then the file as device major:minor (hex) and inode; a waiter's line has "->" after the number.
#include "platform/linux/flock_holder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace torvel::linux_backend {
namespace {

std::string FileIdOf(const struct stat& info) {
  char text[64];
  std::snprintf(text, sizeof(text), "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return text;
}

bool Alive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int ExclusiveFlockHolder(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return 0;
  const std::string file = FileIdOf(info);
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, id;
    int pid = 0;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> id)) continue;  // also skips "->"
    if (kind == "FLOCK" && mode == "WRITE" && id == file && pid > 0) return Alive(pid) ? pid : 0;
  }
  return 0;
}

}  // namespace torvel::linux_backend
