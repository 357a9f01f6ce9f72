#include "sim/card/flash_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/regular_file.h"
#include "base/status.h"
#include "sim/bus/bus_directory.h"

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool InFlash(std::uint64_t address, std::uint64_t length) {
  return address <= kFlashSize && length <= kFlashSize - address;
}

// An open flash image, closed on scope exit.
class ImageFile {
 public:
  ImageFile(const std::string& path, int flags) : path_(path), fd_(OpenRegularFile(path, flags, &openFailure_)) {}
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool Opened(std::string* error) const { return fd_ >= 0 || Fail(error, openFailure_); }

  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes, std::string* error) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Fail(error, Reason());
      if (got == 0) return Fail(error, path_ + ": shorter than the flash");
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string* error) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return Fail(error, Reason());
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

 private:
  std::string Reason() const { return path_ + ": " + SystemErrorText(errno); }

  std::string path_;
  std::string openFailure_;
  int fd_;
};

}  // namespace

bool FlashMemory::EraseSector(std::uint32_t sector, std::string* error) {
  std::uint64_t address = std::uint64_t{sector} * kFlashSectorSize;
  if (!InFlash(address, kFlashSectorSize)) return Fail(error, "sector " + std::to_string(sector) + " beyond the flash");
  ImageFile image(path_, O_WRONLY);
  const Bytes erased(kFlashSectorSize, 0xFF);
  return image.Opened(error) && image.WriteAt(address, erased, error);
}

bool FlashMemory::Program(std::uint32_t address, std::span<const std::uint8_t> data, std::string* error) {
  if (!InFlash(address, data.size())) return Fail(error, "program beyond the flash");
  if (data.empty()) return true;
  ImageFile image(path_, O_RDWR);
  Bytes cells(data.size());
  if (!image.Opened(error) || !image.ReadAt(address, cells, error)) return false;
  std::transform(cells.begin(), cells.end(), data.begin(), cells.begin(), [](std::uint8_t held, std::uint8_t written) {
    return static_cast<std::uint8_t>(held & written);
  });
  return image.WriteAt(address, cells, error);
}

std::optional<Bytes> FlashMemory::Read(std::uint32_t address, std::size_t length, std::string* error) const {
  if (!InFlash(address, length)) {
    Fail(error, "read beyond the flash");
    return std::nullopt;
  }
  ImageFile image(path_, O_RDONLY);
  Bytes bytes(length);
  if (length > 0 && (!image.Opened(error) || !image.ReadAt(address, bytes, error))) return std::nullopt;
  return bytes;
}

}  // namespace torvel::sim
