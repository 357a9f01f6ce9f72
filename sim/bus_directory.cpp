#include "sim/bus_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_output.h"
#include "sim/flash_memory.h"
#include "sim/sim_bus.h"
#include "sim/wire_log.h"

namespace torvel::sim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kErasedChunk = 1u << 20;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Takes card1 or card12 but not a bare card, card1a or a plain file, so a swap leaves such entries
// where they are.
bool IsCardDirectory(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  std::error_code ignored;  // an entry that cannot be looked at is no card directory
  return name.size() > 4 && name.starts_with("card") &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         entry.is_directory(ignored);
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
bool CreateErasedFlash(const std::string& path, std::string* error) {
  return WriteWholeFileFrom(path, [](int fd) { return WriteErased(fd, kFlashSize / kErasedChunk); }, error,
                            Durability::System);
}

}  // namespace

bool CreateCardFiles(const std::string& directory, int card, std::string* error) {
  std::string folder = CardDirectory(directory, card);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return Fail(error, folder + ": " + code.message());
  return WriteWholeFile(WireLogPath(directory, card), {}, error, Durability::System) &&
         CreateErasedFlash(FlashPath(directory, card), error);
}

bool RemoveCardDirectories(const std::string& directory, std::string* error) {
  std::error_code code;
  std::vector<fs::path> doomed;
  fs::directory_iterator entry(directory, code);
  for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
    if (IsCardDirectory(*entry)) doomed.push_back(entry->path());
  }
  if (code) return Fail(error, directory + ": " + code.message());
  for (const fs::path& path : doomed) {
    fs::remove_all(path, code);
    if (code) return Fail(error, path.string() + ": " + code.message());
  }
  return true;
}

}  // namespace torvel::sim
