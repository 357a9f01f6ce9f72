// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/bus/bus_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_output.h"
#include "base/status.h"
#include "sim/bus/state_store.h"
#include "sim/bus/wire_log.h"

namespace torvel::sim {
namespace {

namespace fs = std::filesystem;

// Creates the files of a simulated card and replaces one whole bus by another through renames.
// StartNewBus clears leftovers and makes a working folder, the caller fills it, and
// MoveNewBusIntoPlace retires the old cards and brings in the new ones; AbandonNewBus deletes the
// folder after success or failure. The only link between these calls is the folder path the caller
// keeps in `built`.
constexpr std::size_t kErasedChunk = 1u << 20;
constexpr std::string_view kNewBusPrefix = ".new-bus.tmp.";  // + the building process's id

// The reason of a failed filesystem step on `path`.
Status Failed(const std::string& path, const std::error_code& code) {
  return Status::Failure(path + ": " + code.message());
}

// Accepts "card" followed by digits alone: "card12" passes, "card1.bak" does not. The length test
// is needed because all_of is true for an empty range, which would let a plain "card" through.
bool IsCardDirectory(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  std::error_code ignored;  // an entry that cannot be looked at is no card directory
  return name.size() > 4 && name.starts_with("card") &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         entry.is_directory(ignored);
}

bool IsNewBusFolder(const fs::directory_entry& entry) {
  return entry.path().filename().string().starts_with(kNewBusPrefix);
}

// The entries of `directory` that `wanted` picks.
template <typename Pick>
Status Entries(const std::string& directory, Pick wanted, std::vector<fs::path>& found) {
  // Paths are collected first and acted on by the caller later, since renaming or removing entries
  // during the walk could disturb it. A failing increment ends the loop with `code` set, so
  // `found` may then be partial.
  std::error_code code;
  fs::directory_iterator entry(directory, code);
  for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
    if (wanted(*entry)) found.push_back(entry->path());
  }
  return code ? Failed(directory, code) : Status();
}

// Stops at the first failure and leaves the paths already moved where they are; nothing is rolled
// back.
Status MoveAll(const std::vector<fs::path>& paths, const fs::path& into) {
  for (const fs::path& path : paths) {
    std::error_code code;
    fs::rename(path, into / path.filename(), code);
    if (code) return Failed(path.string(), code);
  }
  return {};
}

// Writes `count` erased chunks to `fd`; errno is set when it returns false.
bool WriteErased(int fd, std::size_t count) {
  const std::vector<std::uint8_t> erased(kErasedChunk, 0xFF);
  for (std::size_t chunk = 0; chunk < count; ++chunk) {
    if (!WriteAll(fd, erased)) return false;
  }
  return true;
}

// The erased image is written whole or not at all, a chunk at a time: a 16 MiB buffer per card would
// cost more than the writing.
Status CreateErasedFlash(const std::string& path) {
  // kFlashSize must be a multiple of kErasedChunk, because the division drops a remainder: 16 MiB
  // / 1 MiB gives 16 writes of the same buffer.
  std::string reason;
  bool written = WriteWholeFileFrom(
      path, [](int fd) { return WriteErased(fd, kFlashSize / kErasedChunk); }, &reason, Durability::System,
      FileRole::State);
  return written ? Status() : Status::Failure(reason);
}

Status CreateEmptyFile(const std::string& path) {
  std::string reason;
  return WriteWholeFile(path, {}, &reason, Durability::System, FileRole::State) ? Status() : Status::Failure(reason);
}

}  // namespace

std::string CardDirectory(const std::string& directory, int card) { return directory + "/card" + std::to_string(card); }

std::string WireLogPath(const std::string& directory, int card) { return CardDirectory(directory, card) + "/wire.log"; }

std::string FlashPath(const std::string& directory, int card) { return CardDirectory(directory, card) + "/flash.bin"; }

Status CreateCardFiles(const std::string& directory, int card) {
  std::string folder = CardDirectory(directory, card);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return Failed(folder, code);
  if (Status log = CreateEmptyFile(WireLogPath(directory, card)); !log.ok()) return log;
  return CreateErasedFlash(FlashPath(directory, card));
}

Status StartNewBus(const std::string& directory, std::string& built) {
  // Cleared before anything can fail, so a non-empty `built` means that the folder exists.
  built.clear();
  std::vector<fs::path> unfinished;
  if (Status listed = Entries(directory, IsNewBusFolder, unfinished); !listed.ok()) return listed;
  for (const fs::path& path : unfinished) AbandonNewBus(path.string());
  std::string folder = directory + "/" + std::string(kNewBusPrefix) + std::to_string(::getpid());
  if (::mkdir(folder.c_str(), 0700) != 0) return Status::Failure(folder + ": " + SystemErrorText(errno));
  built = folder;
  return {};
}

Status MoveNewBusIntoPlace(const std::string& directory, const std::string& built) {
  std::vector<fs::path> oldCards, newCards;
  // Both lists are read before the first change, so a folder that cannot be listed fails while the
  // old bus is still whole.
  if (Status listed = Entries(directory, IsCardDirectory, oldCards); !listed.ok()) return listed;
  if (Status listed = Entries(built, IsCardDirectory, newCards); !listed.ok()) return listed;
  // From here until bus.json is renamed the directory holds no bus, never a mix of two.
  std::string retired = built + "/retired";
  std::error_code code;
  // Removing a missing bus.json is no error, which lets the first bus of a directory take this
  // same path.
  fs::remove(BusJsonPath(directory), code);
  if (code) return Failed(BusJsonPath(directory), code);
  fs::create_directory(retired, code);
  if (code) return Failed(retired, code);
  // The old cards must leave first: renaming the new card1 onto an old card1 that still holds
  // files would fail.
  if (Status moved = MoveAll(oldCards, retired); !moved.ok()) return moved;
  if (Status moved = MoveAll(newCards, directory); !moved.ok()) return moved;
  fs::rename(BusJsonPath(built), BusJsonPath(directory), code);
  if (code) return Failed(BusJsonPath(directory), code);
  // The retired cards lie inside `built`, so this one removal deletes them too.
  AbandonNewBus(built);
  return {};
}

void AbandonNewBus(const std::string& built) {
  std::error_code ignored;
  fs::remove_all(built, ignored);
}

}  // namespace torvel::sim
