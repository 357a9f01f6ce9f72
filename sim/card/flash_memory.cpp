// SPDX-License-Identifier: LGPL-2.1-or-later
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

// Carries out erase, program and read on the flash image file, checking the address range before
// the file is opened. A scoped ImageFile holds the descriptor, and its transfers loop until all
// bytes are moved or an error ends them. Programming reads the old bytes, combines them with the
// new ones and writes the result back to the same place.
Status Beyond(std::string what) {
  return Status::Failure(StatusKind::InvalidInput, std::move(what) + " beyond the flash");
}

bool InFlash(std::uint64_t address, std::uint64_t length) {
  // Subtracting instead of adding keeps a huge length from wrapping past the test. 256 bytes at
  // 0xFFFF00 fit; at 0xFFFF01 they do not.
  return address <= kFlashSize && length <= kFlashSize - address;
}

// An open flash image, closed on scope exit.
class ImageFile {
 public:
  // A failed open is kept in `opened_`, so callers must test Opened() before they transfer.
  ImageFile(const std::string& path, int flags) : path_(path) {
    std::string reason;
    fd_ = OpenRegularFile(path, flags, &reason);
    if (fd_ < 0) opened_ = Status::Failure(reason);
  }
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  const Status& Opened() const { return opened_; }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Reason();
      // pread returns 0 at the end of the file; without this exit the loop would never finish on a
      // short image.
      if (got == 0) return Status::Failure(path_ + ": shorter than the flash");
      done += static_cast<std::size_t>(got);
    }
    return {};
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return Reason();
      done += static_cast<std::size_t>(wrote);
    }
    return {};
  }

 private:
  // Uses errno, so it must be called straight after the failing call.
  Status Reason() const { return Status::Failure(path_ + ": " + SystemErrorText(errno)); }

  std::string path_;
  Status opened_;
  int fd_ = -1;
};

}  // namespace

Status FlashMemory::EraseSector(std::uint32_t sector) {
  // Widened before multiplying: in 32 bits sector 65536 would wrap to address 0 and pass the range
  // check.
  std::uint64_t address = std::uint64_t{sector} * kFlashSectorSize;
  if (!InFlash(address, kFlashSectorSize)) return Beyond("sector " + std::to_string(sector));
  ImageFile image(path_, O_WRONLY);
  const Bytes erased(kFlashSectorSize, 0xFF);
  if (!image.Opened().ok()) return image.Opened();
  return image.WriteAt(address, erased);
}

Status FlashMemory::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!InFlash(address, data.size())) return Beyond("program");
  // An empty program succeeds without opening the image, but its address has already been checked.
  if (data.empty()) return {};
  ImageFile image(path_, O_RDWR);
  Bytes cells(data.size());
  if (!image.Opened().ok()) return image.Opened();
  if (Status read = image.ReadAt(address, cells); !read.ok()) return read;
  // A cell holding 0xF0 programmed with 0x3C becomes 0x30.
  std::transform(cells.begin(), cells.end(), data.begin(), cells.begin(),
                 [](std::uint8_t held, std::uint8_t written) { return static_cast<std::uint8_t>(held & written); });
  return image.WriteAt(address, cells);
}

Status FlashMemory::Read(std::uint32_t address, std::size_t length, Bytes& bytes) const {
  if (!InFlash(address, length)) return Beyond("read");
  // Filled apart from `bytes`, which is replaced only after the whole read has succeeded.
  Bytes read(length);
  if (length > 0) {
    ImageFile image(path_, O_RDONLY);
    if (!image.Opened().ok()) return image.Opened();
    if (Status done = image.ReadAt(address, read); !done.ok()) return done;
  }
  bytes = std::move(read);
  return {};
}

}  // namespace torvel::sim
