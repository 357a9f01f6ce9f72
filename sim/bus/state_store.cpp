#include "sim/bus/state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include <nlohmann/json.hpp>

#include "base/file_output.h"
#include "base/regular_file.h"
#include "base/status.h"

namespace torvel::sim {
namespace {

std::string ErrnoText(const std::string& what, int error = errno) { return what + ": " + SystemErrorText(error); }

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The whole of bus.json, refused above kMaxBusJsonSize (also when it grows while being read).
bool ReadBusJson(const std::string& path, std::string& text, std::string* error) {
  int fd = OpenRegularFile(path, O_RDONLY, error);
  if (fd < 0) return false;
  text.clear();
  const std::string tooLarge = path + ": larger than any simulated bus (" + std::to_string(kMaxBusJsonSize) + " bytes)";
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 || Fail(error, ErrnoText(path));
  if (ok && static_cast<std::uint64_t>(info.st_size) > kMaxBusJsonSize) ok = Fail(error, tooLarge);
  char buffer[65536];
  for (ssize_t got; ok && (got = ::read(fd, buffer, sizeof(buffer))) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = Fail(error, ErrnoText(path));
    } else if (text.size() + static_cast<std::size_t>(got) > kMaxBusJsonSize) {
      ok = Fail(error, tooLarge);
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return ok;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::string BusJsonPath(const std::string& directory) { return directory + "/bus.json"; }

std::string MissingBusReason(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return "simulator directory " + directory + " does not exist";
    return ErrnoText("simulator directory " + directory);
  }
  if (!S_ISDIR(info.st_mode)) return "simulator directory " + directory + " is not a directory";
  if (std::string shared = UnsharedDirectoryReason(directory); !shared.empty()) return shared;
  std::string path = BusJsonPath(directory);
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no simulated bus in " + directory + " (no bus.json; 'torvelctl sim init' makes one)";
    return ErrnoText(path);
  }
  return NotRegularFileReason(path);
}

std::string UnsharedDirectoryReason(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return ErrnoText("simulator directory " + directory);
  if (info.st_uid != ::geteuid()) return "simulator directory " + directory + " belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "simulator directory " + directory + " is writable by other users";
  return {};
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileLock::Lock(std::string* error) {
  if (fd_ < 0) {
    std::string path = directory_ + "/bus.lock";
    fd_ = OpenRegularFile(path, O_RDWR | O_CREAT, error);
    if (fd_ < 0) return false;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return Fail(error, ErrnoText(directory_ + "/bus.lock"));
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

std::optional<StateStore::Stamp> StateStore::ReadStamp(std::string* error) const {
  std::string path = BusJsonPath(directory_);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    Fail(error, errno == ENOENT ? "no simulated bus in " + directory_ : ErrnoText(path));
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    Fail(error, NotRegularFileReason(path));
    return std::nullopt;
  }
  return Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

BusState* StateStore::Load(std::string* error) {
  std::optional<Stamp> now = ReadStamp(error);
  if (!now) {
    stamp_.reset();
    return nullptr;
  }
  if (stamp_ && *stamp_ == *now) return &cache_;
  stamp_.reset();
  std::string path = BusJsonPath(directory_);
  std::string text;
  if (!ReadBusJson(path, text, error)) return nullptr;
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    Fail(error, path + ": not valid JSON");
    return nullptr;
  }
  std::string reason;
  if (!FromJson(document, cache_, &reason)) {
    Fail(error, path + ": " + reason);
    return nullptr;
  }
  stamp_ = now;
  return &cache_;
}

bool StateStore::Save(const BusState& state, std::string* error) {
  stamp_.reset();
  std::string text;
  try {
    text = ToJson(state).dump(2) + "\n";
  } catch (const std::exception& failure) {  // a text that is not UTF-8 has no JSON form
    return Fail(error, BusJsonPath(directory_) + ": the bus cannot be written as JSON: " + failure.what());
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!WriteWholeFile(BusJsonPath(directory_), bytes, error, Durability::System, FileRole::State)) return false;
  if (&state != &cache_) cache_ = state;
  stamp_ = ReadStamp(nullptr);
  return true;
}

}  // namespace torvel::sim
