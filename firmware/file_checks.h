// Firmware file kinds and the checks made before a file is sent anywhere. Nothing here writes a file;
// every check answers with a flag (and a size) and never reports by itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torvel::firmware {

// The extension rule: the last four characters of the upper-cased path equal `extension`
// (".IMG", ".BIT", ".BIN"). A path shorter than four characters has no extension.
bool HasExtension(const std::string& path, const char* extension);

// The bitstream rule: the upper-cased path contains ".BIT" anywhere (a folder name counts too).
bool IsBitstreamPath(const std::string& path);

struct BitstreamHeaderResult {
  bool passed = true;
  bool sizeSet = false;   // false: the caller's size stays as it was
  std::uint64_t size = 0;
};

// The bitstream header check: FF 00, comment strings, then FF FF FF BD B3 starting no later than seven
// bytes before the end. A file without the FF 00 start passes without a size.
BitstreamHeaderResult CheckBitstreamHeader(const std::string& path);

// The same check on the bytes of a whole file.
BitstreamHeaderResult CheckBitstreamHeaderBytes(std::span<const std::uint8_t> bytes);

// The image file check: ".IMG" or ".BIT" extension, at least 8 bytes, and FF 00 at the start of a
// bitstream path or "CY" at the start of any other.
bool CheckImageFile(const std::string& path);

// The .BIN file check: ".BIN" extension, at least 8 bytes, and not 00 00 at the start.
bool CheckBinFile(const std::string& path);

struct FilePresence {
  bool exists = false;
  std::uint64_t size = 0;
};

// Presence and size of a regular file from the directory entry, without opening the file.
FilePresence StatFile(const std::string& path);

}  // namespace torvel::firmware
