#include "sim/state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace torvel::sim {
namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ReadWholeFile(const std::string& path, std::string& text, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrnoText(path);
    return false;
  }
  text.clear();
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof(buffer))) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (error) *error = ErrnoText(path);
      ::close(fd);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = ErrnoText(path);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      if (error) *error = ErrnoText(path);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) {
    if (error) *error = ErrnoText(path);
    return false;
  }
  return true;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::string BusJsonPath(const std::string& directory) { return directory + "/bus.json"; }

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileLock::Lock(std::string* error) {
  if (fd_ < 0) {
    std::string path = directory_ + "/bus.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      if (error) *error = ErrnoText(path);
      return false;
    }
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    if (error) *error = ErrnoText("lock " + directory_);
    return false;
  }
  return true;
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool StateStore::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

std::optional<StateStore::Stamp> StateStore::ReadStamp() const {
  struct stat info {};
  if (::stat(BusJsonPath(directory_).c_str(), &info) != 0) return std::nullopt;
  return Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

BusState* StateStore::Load(std::string* error) {
  std::optional<Stamp> now = ReadStamp();
  if (!now) {
    stamp_.reset();
    if (error) *error = "no simulated bus in " + directory_;
    return nullptr;
  }
  if (stamp_ && *stamp_ == *now) return &cache_;
  stamp_.reset();
  std::string text;
  if (!ReadWholeFile(BusJsonPath(directory_), text, error)) return nullptr;
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    if (error) *error = BusJsonPath(directory_) + ": not valid JSON";
    return nullptr;
  }
  if (!FromJson(document, cache_, error)) return nullptr;
  stamp_ = now;
  return &cache_;
}

bool StateStore::Save(const BusState& state, std::string* error) {
  stamp_.reset();
  std::string path = BusJsonPath(directory_);
  std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, ToJson(state).dump(2) + "\n", error)) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error) *error = ErrnoText(path);
    return false;
  }
  if (&state != &cache_) cache_ = state;
  stamp_ = ReadStamp();
  return true;
}

}  // namespace torvel::sim
