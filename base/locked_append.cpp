// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/locked_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <span>

#include "base/file_output.h"
#include "base/regular_file.h"
#include "base/status.h"

namespace torvel {
namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool AppendLogLine(const RotatingLog& log, std::string_view line, std::string* reason) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(log.path).parent_path(), error);
  if (error) return Fail(reason, log.path + ": " + error.message());
  std::string lockPath = log.path + ".lock";
  Descriptor lock{OpenRegularFile(lockPath, O_RDWR | O_CREAT, reason, 0600)};
  if (lock.fd < 0) return false;
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return Fail(reason, "flock " + lockPath + ": " + SystemErrorText(errno));
  }
  struct stat info {};
  if (::stat(log.path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) + line.size() > log.rotateAt &&
      info.st_size > 0 && std::rename(log.path.c_str(), log.rotatedPath.c_str()) != 0) {
    return Fail(reason, "rotating " + log.path + ": " + SystemErrorText(errno));
  }
  Descriptor file{OpenRegularFile(log.path, O_WRONLY | O_APPEND | O_CREAT, reason, 0600)};
  if (file.fd < 0) return false;
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  if (!WriteAll(file.fd, bytes)) return Fail(reason, log.path + ": " + SystemErrorText(errno));
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return Fail(reason, log.path + ": " + SystemErrorText(errno));
  }
  file.fd = -1;
  return true;
}

}  // namespace torvel
