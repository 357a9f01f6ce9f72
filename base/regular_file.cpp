// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/status.h"

namespace torvel {
namespace {

int Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return -1;
}

std::string KindReason(const std::string& path, mode_t mode) {
  if (S_ISLNK(mode)) return path + " is a symbolic link";
  if (!S_ISREG(mode)) return path + " is not a regular file";
  return {};
}

}  // namespace

std::string NotRegularFileReason(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : path + ": " + SystemErrorText(errno);
  return KindReason(path, info.st_mode);
}

int OpenRegularFile(const std::string& path, int flags, std::string* reason, mode_t mode) {
  // O_NONBLOCK: a FIFO opens at once (or fails with ENXIO) instead of waiting for its other end.
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    int error = errno;
    std::string kind = error == ELOOP || error == ENXIO ? NotRegularFileReason(path) : std::string();
    return Fail(reason, kind.empty() ? path + ": " + SystemErrorText(error) : kind);
  }
  struct stat info {};
  std::string kind = ::fstat(fd, &info) == 0 ? KindReason(path, info.st_mode) : path + ": " + SystemErrorText(errno);
  if (kind.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) return fd;
  if (kind.empty()) kind = path + ": " + SystemErrorText(errno);
  ::close(fd);
  return Fail(reason, kind);
}

}  // namespace torvel
