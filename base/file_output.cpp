#include "base/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace torvel {
namespace {

bool Fail(std::string* reason, const std::string& path, int error) {
  if (reason) *reason = path + ": " + std::strerror(error);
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

bool WriteReplacing(const std::string& path, const ContentWriter& writeContent, std::string* reason,
                    Durability durability) {
  std::string temporary = TemporaryName(path);
  // Created as any new file is (0666 less the umask); O_EXCL never follows a planted link.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(reason, path, errno);
  bool wrote = writeContent(fd) && (durability == Durability::System || ::fsync(fd) == 0);
  int error = errno;
  if (::close(fd) != 0 && wrote) {
    wrote = false;
    error = errno;
  }
  if (wrote && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (wrote) error = errno;
  ::unlink(temporary.c_str());
  return Fail(reason, path, error);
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
                    Durability durability) {
  return WriteWholeFileFrom(path, [bytes](int fd) { return WriteAll(fd, bytes); }, reason, durability);
}

bool WriteWholeFileFrom(const std::string& path, const std::function<bool(int fd)>& writeContent,
                        std::string* reason, Durability durability) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return Fail(reason, path, EISDIR);
    if (!S_ISREG(existing.st_mode)) return WriteInPlace(path, writeContent, reason);
  }
  return WriteReplacing(path, writeContent, reason, durability);
}

}  // namespace torvel
