// SPDX-License-Identifier: LGPL-2.1-or-later
// Firmware file kinds and the checks made before a file is sent anywhere. Nothing here writes a file;
// the checks answer with a flag (and a size), or with the reason a person reads, and never report by
// themselves. Every read is bounded by what the file can be, whatever its length on disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "firmware/flash_layout.h"

namespace torvel::firmware {

// Why `path` cannot be read as a file, said before anything judges its kind: "no such file: P",
// "is a directory: P", "not a regular file: P" (a device, a FIFO), or the system's reason
// ("P: Permission denied"). Empty for a regular file that can be opened for reading.
std::string FileProblem(const std::string& path);

// The extension rule: the last four characters of the upper-cased path equal `extension`
// (".IMG", ".BIT", ".BIN"). A path shorter than four characters has no extension.
bool HasExtension(const std::string& path, const char* extension);

// The bitstream rule: the upper-cased path contains ".BIT" anywhere (a folder name counts too).
bool IsBitstreamPath(const std::string& path);

struct BitstreamHeaderResult {
  bool passed = true;
  bool sizeSet = false;  // false: the caller's size stays as it was
  std::uint64_t size = 0;
};

// The most of a file the bitstream header check reads. The header (FF 00, comment strings, preamble)
// comes before the configuration data, and a bitstream the card can take is at most its flash area
// (0x040000-0x0FFFFF): within such a file the check sees everything a whole-file read would, and a
// larger file (refused for its size anyway) is never read further, however large it is.
inline constexpr std::uint64_t kBitstreamHeaderReadLimit = AreaEnd(kBitstreamAreaStart) - kBitstreamAreaStart;

// The bitstream header check: FF 00, comment strings, then FF FF FF BD B3 starting no later than seven
// bytes before the end (of the file, or of its first kBitstreamHeaderReadLimit bytes). A file
// without the FF 00 start passes without a size; the size is always the file's length.
BitstreamHeaderResult CheckBitstreamHeader(const std::string& path);

// The same check on the bytes of a whole file.
BitstreamHeaderResult CheckBitstreamHeaderBytes(std::span<const std::uint8_t> bytes);

// The image file check: ".IMG" or ".BIT" extension, at least 8 bytes, and FF 00 at the start of a
// bitstream path or "CY" at the start of any other.
bool CheckImageFile(const std::string& path);

// The .BIN file check: ".BIN" extension, at least 8 bytes, and not 00 00 at the start.
bool CheckBinFile(const std::string& path);

// The one judgement of a device image or FPGA bitstream for the flash job, shared by every front end
// that shows or flashes one (ReadFirmwareFile, of the kind the path gives): empty when the file may
// be flashed, else why not. A device image must be a whole FX3 boot image the boot loader loads and
// starts.
std::string FlashFileProblem(const std::string& path);

struct FilePresence {
  bool exists = false;
  std::uint64_t size = 0;
};

// Presence and size of a regular file from the directory entry, without opening the file.
FilePresence StatFile(const std::string& path);

}  // namespace torvel::firmware
