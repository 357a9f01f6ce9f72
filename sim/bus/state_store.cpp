// SPDX-License-Identifier: LGPL-2.1-or-later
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

// InvalidInput marks something that is there but cannot be used as a bus. A missing bus is
// reported as NotFound instead, so callers can tell the two apart.
Status Unusable(std::string reason) { return Status::Failure(StatusKind::InvalidInput, std::move(reason)); }

// A file the simulator keeps, opened as OpenRegularFile does; -1 with the reason in `status`.
int OpenStateFile(const std::string& path, int flags, Status& status) {
  std::string reason;
  int fd = OpenRegularFile(path, flags, &reason);
  if (fd < 0) status = Status::Failure(reason);
  return fd;
}

// The whole of bus.json, refused above kMaxBusJsonSize (also when it grows while being read).
Status ReadBusJson(const std::string& path, std::string& text) {
  Status status;
  int fd = OpenStateFile(path, O_RDONLY, status);
  if (fd < 0) return status;
  text.clear();
  const std::string tooLarge = path + ": larger than any simulated bus (" + std::to_string(kMaxBusJsonSize) + " bytes)";
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // The size is checked first so that an oversized file is refused before any of it is read.
    status = Status::Failure(ErrnoText(path));
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxBusJsonSize) {
    status = Unusable(tooLarge);
  }
  char buffer[65536];
  // Runs until read returns 0 at the end of the file or a step sets a failure. An interrupted read
  // is tried again. The limit is tested before each append, so text never exceeds kMaxBusJsonSize
  // even when the file grows after fstat.
  for (ssize_t got; status.ok() && (got = ::read(fd, buffer, sizeof(buffer))) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Status::Failure(ErrnoText(path));
    } else if (text.size() + static_cast<std::size_t>(got) > kMaxBusJsonSize) {
      status = Unusable(tooLarge);
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return status;
}

// What is at `path`, when it is there but no regular file.
Status RegularFile(const std::string& path) {
  std::string reason = NotRegularFileReason(path);
  return reason.empty() ? Status() : Unusable(std::move(reason));
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::string BusJsonPath(const std::string& directory) { return directory + "/bus.json"; }

Status BusPresent(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return Status::Failure(StatusKind::NotFound, "simulator directory " + directory + " does not exist");
    return Status::Failure(ErrnoText("simulator directory " + directory));
  }
  if (!S_ISDIR(info.st_mode)) return Unusable("simulator directory " + directory + " is not a directory");
  if (Status shared = UnsharedDirectory(directory); !shared.ok()) return shared;
  std::string path = BusJsonPath(directory);
  // lstat looks at the entry itself, so a symbolic link is judged as a link and not by its target.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return Status::Failure(StatusKind::NotFound,
                             "no simulated bus in " + directory + " (no bus.json; 'torvelctl sim init' makes one)");
    }
    return Status::Failure(ErrnoText(path));
  }
  return RegularFile(path);
}

Status UnsharedDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return Status::Failure(ErrnoText("simulator directory " + directory));
  if (info.st_uid != ::geteuid()) return Unusable("simulator directory " + directory + " belongs to another user");
  // Write permission for group or others is enough to refuse: mode 0755 passes, 0775 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Unusable("simulator directory " + directory + " is writable by other users");
  return {};
}

FileLock::~FileLock() {
  // Closing the descriptor also gives up a lock still held through it.
  if (fd_ >= 0) ::close(fd_);
}

Status FileLock::Lock() {
  // The descriptor is opened on the first call and kept across Unlock, so later calls only take
  // the lock again.
  if (fd_ < 0) {
    Status opened;
    fd_ = OpenStateFile(directory_ + "/bus.lock", O_RDWR | O_CREAT, opened);
    if (fd_ < 0) return opened;
  }
  // Blocks until other holders let go; a signal merely restarts the wait. Locks do not nest: a
  // second Lock on the same descriptor succeeds at once, and one Unlock releases it.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    return Status::Failure(ErrnoText(directory_ + "/bus.lock"));
  }
  return {};
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool StateStore::Stamp::operator==(const Stamp& other) const {
  // Size and modification time alone could match after a rewrite, so the inode tells a replaced
  // file apart and the change time one whose modification time was set back.
  return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
         SameTime(changed, other.changed);
}

Status StateStore::ReadStamp(Stamp& stamp) const {
  std::string path = BusJsonPath(directory_);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Status::Failure(StatusKind::NotFound, "no simulated bus in " + directory_);
    return Status::Failure(ErrnoText(path));
  }
  if (!S_ISREG(info.st_mode)) return Unusable(NotRegularFileReason(path));
  stamp = Stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  return {};
}

// Hands out a pointer to the store's own cache, parsing bus.json only when its stamp differs from
// the cached one. A later Load or Save can change what it points to, and edits made through it
// reach the disk only by Save.
Status StateStore::Load(BusState*& state) {
  state = nullptr;
  // The stamp is taken before the contents are read. If the file changes in between, the older
  // stamp is kept and the next Load reads again.
  Stamp now{};
  if (Status status = ReadStamp(now); !status.ok()) {
    stamp_.reset();
    return status;
  }
  if (!stamp_ || !(*stamp_ == now)) {
    // Cleared until parsing succeeds, so a failed Load is never followed by one that takes the
    // cache as current.
    stamp_.reset();
    std::string path = BusJsonPath(directory_);
    std::string text;
    if (Status read = ReadBusJson(path, text); !read.ok()) return read;
    // The last argument turns exceptions off; bad syntax comes back as a discarded value.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return Unusable(path + ": not valid JSON");
    if (Status parsed = FromJson(document, cache_); !parsed.ok()) return parsed.InStep(path);
    stamp_ = now;
  }
  state = &cache_;
  return {};
}

Status StateStore::Save(const BusState& state) {
  // The caller may have edited the cache in place. Dropping the stamp first means that after a
  // failed write the next Load returns to what is on disk.
  stamp_.reset();
  std::string text;
  try {
    text = ToJson(state).dump(2) + "\n";
  } catch (const std::exception& failure) {  // a text that is not UTF-8 has no JSON form
    return Unusable(BusJsonPath(directory_) + ": the bus cannot be written as JSON: " + failure.what());
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string reason;
  if (!WriteWholeFile(BusJsonPath(directory_), bytes, &reason, Durability::System, FileRole::State)) {
    return Status::Failure(reason);
  }
  // A state obtained from Load is the cache itself and needs no copy.
  if (&state != &cache_) cache_ = state;
  Stamp written{};
  // Stamping the new file spares the next Load a parse. If this fails the save still counts, and
  // the next Load simply reads the file. No other process may write between the write and this
  // stamp, or its contents would pass for the cached ones.
  if (ReadStamp(written).ok()) stamp_ = written;
  return {};
}

}  // namespace torvel::sim
