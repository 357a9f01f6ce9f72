// SPDX-License-Identifier: LGPL-2.1-or-later
// The state directory's bus.json and its lock.
//
// Every request of every card goes through here, so loading is cheap: the parsed bus is kept and
// read again only when bus.json changed on disk (device, inode, size, modification and change
// times). Saves replace the file atomically (a temporary file, checked, then renamed), so a reader
// never meets half a bus. Nothing here throws: every failure is a Status with its reason.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/status.h"
#include "sim/bus/bus_state.h"

namespace torvel::sim {

// More than 127 cards with every register, EDID memory and refused page written ever take; a larger
// bus.json is not one this simulator wrote, and is refused before it is read.
inline constexpr std::uint64_t kMaxBusJsonSize = 64u << 20;

std::string BusJsonPath(const std::string& directory);

// Whether `directory` holds a bus.json to open, checked without creating, locking or reading anything:
// not when the directory or bus.json is missing (NotFound), the directory is not one, cannot be looked
// into or is not one to keep a bus in (UnsharedDirectory), or bus.json is not a regular file.
Status BusPresent(const std::string& directory);

// Whether the existing directory `directory` is one to keep a bus in: not when it belongs to another
// user, or other users may write into it, and so put links or FIFOs where the simulator's files go.
Status UnsharedDirectory(const std::string& directory);

// An exclusive flock on <directory>/bus.lock. Locks of separate FileLock objects exclude each
// other, in one process or several.
class FileLock {
 public:
  explicit FileLock(std::string directory) : directory_(std::move(directory)) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Blocks until the lock is held; creates the lock file when needed. Fails with the reason
  // ("<dir>/bus.lock: Permission denied", "<dir>/bus.lock is a symbolic link") when the lock file
  // cannot be opened or locked.
  Status Lock();
  void Unlock();

 private:
  std::string directory_;
  int fd_ = -1;
};

class StateStore {
 public:
  explicit StateStore(std::string directory) : directory_(std::move(directory)) {}

  // The bus as on disk in `state`, from the cache when bus.json has not changed. The caller may edit
  // it and then Save. Fails, `state` null, when the directory holds no readable, valid bus.
  Status Load(BusState*& state);

  // Writes the state as bus.json and remembers it as the cached version.
  Status Save(const BusState& state);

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
  Status ReadStamp(Stamp& stamp) const;

  std::string directory_;
  std::optional<Stamp> stamp_;  // of the file the cache holds; empty: no cache
  BusState cache_;
};

}  // namespace torvel::sim
