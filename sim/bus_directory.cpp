#include "sim/bus_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/wire_log.h"

namespace torvel::sim {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool IsCardDirectory(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  return entry.is_directory() && name.size() > 4 && name.starts_with("card") &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool WriteErasedFlash(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, path + ": " + std::strerror(errno));
  const std::vector<std::uint8_t> erased(1u << 20, 0xFF);
  std::size_t written = 0;
  while (written < kFlashSize) {
    ssize_t done = ::write(fd, erased.data(), std::min(erased.size(), kFlashSize - written));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      std::string reason = path + ": " + std::strerror(errno);
      ::close(fd);
      return Fail(error, reason);
    }
    written += static_cast<std::size_t>(done);
  }
  if (::close(fd) != 0) return Fail(error, path + ": " + std::strerror(errno));
  return true;
}

}  // namespace

bool CreateCardFiles(const std::string& directory, int card, std::string* error) {
  std::string folder = CardDirectory(directory, card);
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return Fail(error, folder + ": " + code.message());
  std::string log = WireLogPath(directory, card);
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, log + ": " + std::strerror(errno));
  ::close(fd);
  return WriteErasedFlash(folder + "/flash.bin", error);
}

bool RemoveCardDirectories(const std::string& directory, std::string* error) {
  std::error_code code;
  std::vector<fs::path> doomed;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, code)) {
    if (IsCardDirectory(entry)) doomed.push_back(entry.path());
  }
  if (code) return Fail(error, directory + ": " + code.message());
  for (const fs::path& path : doomed) {
    fs::remove_all(path, code);
    if (code) return Fail(error, path.string() + ": " + code.message());
  }
  return true;
}

}  // namespace torvel::sim
