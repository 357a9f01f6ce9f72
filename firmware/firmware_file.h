// SPDX-License-Identifier: LGPL-2.1-or-later
// A firmware file read once and judged on the bytes that were read: the bytes a job then sends are
// the bytes that were checked, whatever happens to the file on disk meanwhile.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"

namespace torvel::firmware {

// What a firmware file is for: it picks the flash area, the name rule and the content rule.
enum class FirmwareKind { DeviceImage, Bitstream, DisplayPort };

// The kind the firmware job gives a file by its name: a bitstream when the path contains ".BIT"
// anywhere, a device image otherwise.
FirmwareKind FlashKindOfPath(const std::string& path);

// The first byte of the kind's flash area.
std::uint32_t AreaStartOf(FirmwareKind kind);

struct FirmwareFile {
  std::string path;  // names the file in messages and traces; never opened again
  std::vector<std::uint8_t> bytes;
};

// Which rule a refused file broke, for the front ends that answer with a code rather than a text.
enum class FileFault {
  None,
  Unusable,  // missing, not a regular file, unreadable, or a name its kind does not take
  Length,    // empty, or larger than its flash area lets it be
  Content,   // not what its kind must be
};

// Reads a regular file once, at most `limit` bytes and one more, so a larger file is told without
// being read further; `sizeOnDisk` gets the length the open file had. Fails with the reasons of
// FileProblem ("no such file: P", "is a directory: P", "not a regular file: P", "P: <OS text>").
Status ReadFileOnce(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                    std::uint64_t* sizeOnDisk = nullptr);

// The one judgement of a file for the flash job, made on the bytes read once: the kind's name rule
// (".IMG" or ".BIT"; ".BIN"), not empty, fits its flash area, then the content: a device image is a
// whole FX3 boot image that the boot loader loads and starts (CheckLoadable), a bitstream starts
// FF 00 and has its preamble, DisplayPort firmware is raw. Ok with `file` holding the bytes; else the
// reason, `fault` (if given) says which rule, and `file.bytes` keeps what was read, if anything.
Status ReadFirmwareFile(const std::string& path, FirmwareKind kind, FirmwareFile& file, FileFault* fault = nullptr);

// The same judgement on bytes already read (a job checks what it was handed), without the name rule.
Status CheckFirmwareBytes(FirmwareKind kind, const FirmwareFile& file, FileFault* fault = nullptr);

// The content rule of a device image alone: a whole FX3 boot image that the boot loader loads and
// starts. The reason does not name the file.
Status CheckDeviceImageBytes(std::span<const std::uint8_t> bytes);

}  // namespace torvel::firmware
