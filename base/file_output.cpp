// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/regular_file.h"
#include "base/status.h"

namespace torvel {
namespace {

bool Fail(std::string* reason, const std::string& path, int error) {
  if (reason) *reason = path + ": " + SystemErrorText(error);
  return false;
}

using ContentWriter = std::function<bool(int fd)>;

bool WriteInPlace(const std::string& path, const ContentWriter& writeContent, std::string* reason) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, path, errno);
  bool wrote = writeContent(fd);
  int error = errno;
  if (::close(fd) != 0 && wrote) {
    wrote = false;
    error = errno;
  }
  return wrote || Fail(reason, path, error);
}

// A name beside `path` that no other writer picks: this process's id and a counter.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// What replaces a file keeps what the file was to its users: its permissions and, where the system
// lets this process give it, its owner.
struct Kept {
  mode_t permissions;
  uid_t owner;
  gid_t group;
};

bool TakeOver(int fd, const Kept& kept) {
  if (kept.owner != ::geteuid() || kept.group != ::getegid()) {
    // Refused to an ordinary user: the file becomes theirs, as any file they write anew.
    [[maybe_unused]] int given = ::fchown(fd, kept.owner, kept.group);
  }
  return ::fchmod(fd, kept.permissions) == 0;
}

// Writes a new file at `target` through a temporary file beside it; failures name `shown`, the name
// the caller gave.
bool WriteReplacing(const std::string& shown, const std::string& target, const std::optional<Kept>& kept,
                    const ContentWriter& writeContent, std::string* reason, Durability durability) {
  std::string temporary = TemporaryName(target);
  // Created as any new file is (0666 less the umask), or never wider than the file it replaces;
  // O_EXCL never follows a planted link.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kept ? kept->permissions : 0666);
  if (fd < 0) return Fail(reason, shown, errno);
  bool wrote =
      (!kept || TakeOver(fd, *kept)) && writeContent(fd) && (durability == Durability::System || ::fsync(fd) == 0);
  int error = errno;
  if (::close(fd) != 0 && wrote) {
    wrote = false;
    error = errno;
  }
  if (wrote && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (wrote) error = errno;
  ::unlink(temporary.c_str());
  return Fail(reason, shown, error);
}

// Where a chain of symbolic links at `path` ends, as a shell redirection finds it: the last link's
// target even when nothing is there yet. A chain longer than the system follows ends at a link.
std::string LinkTarget(std::string path) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int link = 0; link < kMaxLinks; ++link) {
    std::error_code notALink;
    std::filesystem::path target = std::filesystem::read_symlink(path, notALink);
    if (notALink) break;
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  return path;
}

}  // namespace

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason,
                    Durability durability, FileRole role) {
  return WriteWholeFileFrom(
      path, [bytes](int fd) { return WriteAll(fd, bytes); }, reason, durability, role);
}

bool WriteWholeFileFrom(const std::string& path, const std::function<bool(int fd)>& writeContent, std::string* reason,
                        Durability durability, FileRole role) {
  // A file the person named is looked at through its links, as the system opens it; a kept file as it is.
  bool output = role == FileRole::Output;
  struct stat existing {};
  if ((output ? ::stat(path.c_str(), &existing) : ::lstat(path.c_str(), &existing)) != 0) {
    if (errno == ELOOP) return Fail(reason, path, ELOOP);
    return WriteReplacing(path, output ? LinkTarget(path) : path, std::nullopt, writeContent, reason, durability);
  }
  if (S_ISDIR(existing.st_mode)) return Fail(reason, path, EISDIR);
  if (S_ISREG(existing.st_mode)) {
    Kept kept{static_cast<mode_t>(existing.st_mode & 0777), existing.st_uid, existing.st_gid};
    return WriteReplacing(path, output ? LinkTarget(path) : path, kept, writeContent, reason, durability);
  }
  if (!output) {
    if (reason) *reason = NotRegularFileReason(path);
    return false;
  }
  return WriteInPlace(path, writeContent, reason);
}

}  // namespace torvel
