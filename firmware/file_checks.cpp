// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/status.h"
#include "firmware/firmware_file.h"

namespace torvel::firmware {
namespace {

constexpr std::array<std::uint8_t, 5> kCommentEndAndPreamble = {0xFF, 0xFF, 0xFF, 0xBD, 0xB3};
constexpr std::uint64_t kMinimumCheckedLength = 8;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool HasBitstreamStart(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x00;
}

bool HasImageSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x43 && bytes[1] == 0x59;  // "CY"
}

// Opens a regular file for reading and tells its length. A missing file, a folder or a device node
// counts as a file that cannot be opened.
bool OpenForReading(const std::string& path, std::ifstream& file, std::uint64_t& length) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  file.open(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  file.seekg(0, std::ios::beg);
  if (end < 0 || !file) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

// The first four bytes of a file of at least eight; empty when the file is shorter or unreadable.
std::vector<std::uint8_t> ReadFirstBytes(const std::string& path) {
  std::ifstream file;
  std::uint64_t length = 0;
  if (!OpenForReading(path, file, length) || length < kMinimumCheckedLength) return {};
  std::vector<std::uint8_t> bytes(4);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) return {};
  return bytes;
}

}  // namespace

bool HasExtension(const std::string& path, const char* extension) {
  if (path.size() < 4) return false;
  return UpperCase(path.substr(path.size() - 4)) == UpperCase(extension);
}

bool IsBitstreamPath(const std::string& path) { return UpperCase(path).find(".BIT") != std::string::npos; }

BitstreamHeaderResult CheckBitstreamHeaderBytes(std::span<const std::uint8_t> bytes) {
  BitstreamHeaderResult result;
  const std::uint64_t length = bytes.size();
  if (length < kMinimumCheckedLength || !HasBitstreamStart(bytes)) return result;

  result.sizeSet = true;
  result.size = length;
  // The preamble counts only when it starts at least seven bytes before the end (i + 6 < L).
  for (std::size_t i = 2; i + 6 < bytes.size(); ++i) {
    if (std::equal(kCommentEndAndPreamble.begin(), kCommentEndAndPreamble.end(), bytes.begin() + i)) {
      return result;
    }
  }
  result.passed = false;
  return result;
}

BitstreamHeaderResult CheckBitstreamHeader(const std::string& path) {
  std::ifstream file;
  std::uint64_t length = 0;
  // A file that cannot be opened is treated like a short one: passed, the size left as it was. The
  // download that follows opens the file itself and fails there.
  if (!OpenForReading(path, file, length) || length < kMinimumCheckedLength) return {};

  std::vector<std::uint8_t> bytes(std::min(length, kBitstreamHeaderReadLimit));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));  // a file cut short meanwhile: what was there
  BitstreamHeaderResult result = CheckBitstreamHeaderBytes(bytes);
  if (result.sizeSet) result.size = length;
  return result;
}

bool CheckImageFile(const std::string& path) {
  if (!HasExtension(path, ".IMG") && !HasExtension(path, ".BIT")) return false;
  const std::vector<std::uint8_t> start = ReadFirstBytes(path);
  return IsBitstreamPath(path) ? HasBitstreamStart(start) : HasImageSignature(start);
}

bool CheckBinFile(const std::string& path) {
  if (!HasExtension(path, ".BIN")) return false;
  const std::vector<std::uint8_t> start = ReadFirstBytes(path);
  return !start.empty() && !(start[0] == 0x00 && start[1] == 0x00);
}

std::string FileProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no such file: " + path;
    return path + ": " + SystemErrorText(errno);
  }
  if (S_ISDIR(info.st_mode)) return "is a directory: " + path;
  if (!S_ISREG(info.st_mode)) return "not a regular file: " + path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + SystemErrorText(errno);
  ::close(fd);
  return {};
}

std::string FlashFileProblem(const std::string& path) {
  FirmwareFile file;
  return ReadFirmwareFile(path, FlashKindOfPath(path), file).reason();
}

FilePresence StatFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  return {true, static_cast<std::uint64_t>(size)};
}

}  // namespace torvel::firmware
