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

constexpr std::size_t kErasedChunk = 1u << 20;
constexpr std::string_view kNewBusPrefix = ".new-bus.tmp.";  // + the building process's id

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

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
bool Entries(const std::string& directory, Pick wanted, std::vector<fs::path>& found, std::string* error) {
  std::error_code code;
  fs::directory_iterator entry(directory, code);
  for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
    if (wanted(*entry)) found.push_back(entry->path());
  }
  return !code || Fail(error, directory + ": " + code.message());
}

bool MoveAll(const std::vector<fs::path>& paths, const fs::path& into, std::string* error) {
  for (const fs::path& path : paths) {
    std::error_code code;
    fs::rename(path, into / path.filename(), code);
    if (code) return Fail(error, path.string() + ": " + code.message());
  }
  return true;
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
                            Durability::System, FileRole::State);
}

}  // namespace

std::string CardDirectory(const std::string& directory, int card) {
  return directory + "/card" + std::to_string(card);
}

std::string WireLogPath(const std::string& directory, int card) { return CardDirectory(directory, card) + "/wire.log"; }

std::string FlashPath(const std::string& directory, int card) { return CardDirectory(directory, card) + "/flash.bin"; }

bool CreateCardFiles(const std::string& directory, int card, std::string* error) {
  std::string folder = CardDirectory(directory, card);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return Fail(error, folder + ": " + code.message());
  return WriteWholeFile(WireLogPath(directory, card), {}, error, Durability::System, FileRole::State) &&
         CreateErasedFlash(FlashPath(directory, card), error);
}

std::string StartNewBus(const std::string& directory, std::string* error) {
  std::vector<fs::path> unfinished;
  if (!Entries(directory, IsNewBusFolder, unfinished, error)) return {};
  for (const fs::path& path : unfinished) AbandonNewBus(path.string());
  std::string built = directory + "/" + std::string(kNewBusPrefix) + std::to_string(::getpid());
  if (::mkdir(built.c_str(), 0700) != 0) {
    Fail(error, built + ": " + SystemErrorText(errno));
    return {};
  }
  return built;
}

bool MoveNewBusIntoPlace(const std::string& directory, const std::string& built, std::string* error) {
  std::vector<fs::path> oldCards, newCards;
  if (!Entries(directory, IsCardDirectory, oldCards, error) || !Entries(built, IsCardDirectory, newCards, error)) {
    return false;
  }
  // From here until bus.json is renamed the directory holds no bus, never a mix of two.
  std::string retired = built + "/retired";
  std::error_code code;
  fs::remove(BusJsonPath(directory), code);
  if (code) return Fail(error, BusJsonPath(directory) + ": " + code.message());
  fs::create_directory(retired, code);
  if (code) return Fail(error, retired + ": " + code.message());
  if (!MoveAll(oldCards, retired, error) || !MoveAll(newCards, directory, error)) return false;
  fs::rename(BusJsonPath(built), BusJsonPath(directory), code);
  if (code) return Fail(error, BusJsonPath(directory) + ": " + code.message());
  AbandonNewBus(built);
  return true;
}

void AbandonNewBus(const std::string& built) {
  std::error_code ignored;
  fs::remove_all(built, ignored);
}

}  // namespace torvel::sim
