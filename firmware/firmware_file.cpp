// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/status.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "firmware/fx3_image.h"

namespace torvel::firmware {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMinimumBitstream = 8;  // FF 00 and room for the preamble's search

Status Refused(FileFault* fault, FileFault kind, std::string reason) {
  if (fault) *fault = kind;
  return Status::Failure(StatusKind::InvalidInput, std::move(reason));
}

Status Unopenable(const std::string& path, int error) {
  if (error == ENOENT) return Status::Failure(StatusKind::NotFound, "no such file: " + path);
  return Status::Failure(StatusKind::InvalidInput, path + ": " + SystemErrorText(error));
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

std::uint64_t AreaSize(FirmwareKind kind) { return AreaEnd(AreaStartOf(kind)) - AreaStartOf(kind); }

// The name each kind must carry; the reason names the file.
std::string NameProblem(FirmwareKind kind, const std::string& path) {
  if (kind == FirmwareKind::DisplayPort) {
    return HasExtension(path, ".BIN") ? "" : "DisplayPort firmware must be a .bin file: " + path;
  }
  if (HasExtension(path, ".IMG") || HasExtension(path, ".BIT")) return {};
  return "neither a device image (.img) nor an FPGA bitstream (.bit): " + path;
}

std::string BitstreamProblem(const FirmwareFile& file) {
  // Only the name makes a file a bitstream; say so when its extension would suggest otherwise.
  const std::string named =
      HasExtension(file.path, ".BIT") ? "" : " (its path contains \".bit\", so it is taken for one)";
  const std::span<const std::uint8_t> bytes = file.bytes;
  if (bytes.size() < kMinimumBitstream || bytes[0] != 0xFF || bytes[1] != 0x00) {
    return "not an FPGA bitstream" + named + ": it does not start with FF 00: " + file.path;
  }
  if (!CheckBitstreamHeaderBytes(bytes).passed) {
    return "not an FPGA bitstream" + named + ": no preamble FF FF BD B3 after its header: " + file.path;
  }
  return {};
}

std::string TooLarge(FirmwareKind kind, const std::string& path, std::uint64_t size) {
  std::string reason;
  FitsFlashArea(AreaStartOf(kind), kind == FirmwareKind::Bitstream, size, &reason);
  return path + ": " + reason;
}

}  // namespace

FirmwareKind FlashKindOfPath(const std::string& path) {
  return IsBitstreamPath(path) ? FirmwareKind::Bitstream : FirmwareKind::DeviceImage;
}

std::uint32_t AreaStartOf(FirmwareKind kind) {
  switch (kind) {
    case FirmwareKind::DeviceImage: return kImageAreaStart;
    case FirmwareKind::Bitstream: return kBitstreamAreaStart;
    case FirmwareKind::DisplayPort: return kDisplayPortAreaStart;
  }
  return kImageAreaStart;
}

Status ReadFileOnce(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                    std::uint64_t* sizeOnDisk) {
  bytes.clear();
  // Non-blocking: a FIFO put in the file's place answers at once and is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Unopenable(path, errno);
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Unopenable(path, errno);
  if (S_ISDIR(info.st_mode)) return Status::Failure(StatusKind::InvalidInput, "is a directory: " + path);
  if (!S_ISREG(info.st_mode)) return Status::Failure(StatusKind::InvalidInput, "not a regular file: " + path);
  if (sizeOnDisk) *sizeOnDisk = static_cast<std::uint64_t>(info.st_size);
  // Whatever the file claims, no more than one byte past the limit is read.
  const std::uint64_t wanted = limit + 1;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), limit) + 1));
  std::vector<std::uint8_t> chunk(kReadChunk);
  while (bytes.size() < wanted) {
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), wanted - bytes.size()));
    const ssize_t got = ::read(fd, chunk.data(), room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Failure(StatusKind::InvalidInput, path + ": " + SystemErrorText(errno));
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return Status::Ok();
}

Status CheckDeviceImageBytes(std::span<const std::uint8_t> bytes) {
  std::string reason;
  const std::optional<Fx3Image> image = Fx3Image::Parse(bytes, &reason);
  if (!image) return Status::Failure(StatusKind::InvalidInput, reason);
  return CheckLoadable(*image);
}

Status CheckFirmwareBytes(FirmwareKind kind, const FirmwareFile& file, FileFault* fault) {
  if (fault) *fault = FileFault::None;
  if (file.bytes.empty()) return Refused(fault, FileFault::Length, "the file is empty: " + file.path);
  if (!FitsFlashArea(AreaStartOf(kind), kind == FirmwareKind::Bitstream, file.bytes.size(), nullptr)) {
    return Refused(fault, FileFault::Length, TooLarge(kind, file.path, file.bytes.size()));
  }
  switch (kind) {
    case FirmwareKind::DeviceImage:
      if (Status image = CheckDeviceImageBytes(file.bytes); !image.ok()) {
        return Refused(fault, FileFault::Content, "not a valid FX3 boot image: " + file.path + ": " + image.reason());
      }
      break;
    case FirmwareKind::Bitstream:
      if (std::string problem = BitstreamProblem(file); !problem.empty())
        return Refused(fault, FileFault::Content, problem);
      break;
    case FirmwareKind::DisplayPort: break;  // raw: nothing in it is interpreted
  }
  return Status::Ok();
}

Status ReadFirmwareFile(const std::string& path, FirmwareKind kind, FirmwareFile& file, FileFault* fault) {
  if (fault) *fault = FileFault::None;
  file.path = path;
  std::uint64_t sizeOnDisk = 0;
  if (Status read = ReadFileOnce(path, AreaSize(kind), file.bytes, &sizeOnDisk); !read.ok()) {
    if (fault) *fault = FileFault::Unusable;
    return read;
  }
  if (std::string problem = NameProblem(kind, path); !problem.empty())
    return Refused(fault, FileFault::Unusable, problem);
  if (file.bytes.size() > AreaSize(kind)) {
    return Refused(fault, FileFault::Length,
                   TooLarge(kind, path, std::max<std::uint64_t>(sizeOnDisk, file.bytes.size())));
  }
  return CheckFirmwareBytes(kind, file, fault);
}

}  // namespace torvel::firmware
