// The state directory's bus.json and its lock.
//
// Every request of every card goes through here, so loading is cheap: the parsed bus is kept and
// read again only when bus.json changed on disk (device, inode, size, modification and change
// times). Saves replace the file atomically (a temporary file, checked, then renamed), so a reader
// never meets half a bus. Nothing here throws: every failure is a false or null with its reason.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "sim/bus/bus_state.h"

namespace torvel::sim {

// More than 127 cards with every register, EDID memory and refused page written ever take; a larger
// bus.json is not one this simulator wrote, and is refused before it is read.
inline constexpr std::uint64_t kMaxBusJsonSize = 64u << 20;

std::string BusJsonPath(const std::string& directory);

// Why `directory` holds no bus.json to open, checked without creating, locking or reading anything:
// the directory is missing, is not a directory or cannot be looked into, is not one to keep a bus in
// (UnsharedDirectoryReason), or bus.json is missing or not a regular file. Empty when bus.json is there.
std::string MissingBusReason(const std::string& directory);

// Why the existing directory `directory` is not one to keep a bus in: it belongs to another user, or
// other users may write into it, and so put links or FIFOs where the simulator's files go. Empty when
// it is this user's alone.
std::string UnsharedDirectoryReason(const std::string& directory);

// An exclusive flock on <directory>/bus.lock. Locks of separate FileLock objects exclude each
// other, in one process or several.
class FileLock {
 public:
  explicit FileLock(std::string directory) : directory_(std::move(directory)) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Blocks until the lock is held; creates the lock file when needed. False with the reason
  // ("<dir>/bus.lock: Permission denied", "<dir>/bus.lock is a symbolic link") when the lock file
  // cannot be opened or locked.
  bool Lock(std::string* error);
  void Unlock();

 private:
  std::string directory_;
  int fd_ = -1;
};

class StateStore {
 public:
  explicit StateStore(std::string directory) : directory_(std::move(directory)) {}

  // The bus as on disk, from the cache when bus.json has not changed. The caller may edit it and
  // then Save. Null with a reason when the directory holds no readable, valid bus.
  BusState* Load(std::string* error);

  // Writes the state as bus.json and remembers it as the cached version.
  bool Save(const BusState& state, std::string* error);

  // Drops the cache; the next Load reads the file.
  void Forget() { stamp_.reset(); }

 private:
  struct Stamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;
    bool operator==(const Stamp& other) const;
  };
  std::optional<Stamp> ReadStamp(std::string* error) const;

  std::string directory_;
  std::optional<Stamp> stamp_;  // of the file the cache holds; empty: no cache
  BusState cache_;
};

}  // namespace torvel::sim
