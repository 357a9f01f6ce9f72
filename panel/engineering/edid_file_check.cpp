// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/edid_file_check.h"

#include <cstdio>
#include <fstream>

#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/file_checks.h"

namespace torvel::panel {
namespace {

namespace fw = torvel::firmware;

constexpr std::size_t kChecksumByte = fw::kEdidBlockSize - 1;

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", value & 0xFF);
  return text;
}

std::string BlockName(std::size_t block) {
  return block == 0 ? std::string("base block") : "extension " + std::to_string(block);
}

}  // namespace

std::array<std::uint8_t, 256> WithRepairedChecksums(const std::array<std::uint8_t, 256>& bytes) {
  std::array<std::uint8_t, 256> repaired = bytes;
  fw::Edid::FixChecksums(repaired);
  return repaired;
}

EdidFile ReadEdidFile(const std::string& path) {
  EdidFile file;
  if (file.problem = fw::FileProblem(path); !file.problem.empty()) return file;
  if (!fw::CheckBinFile(path)) {
    file.problem = "not an EDID file (.bin of at least 8 bytes, not starting 00 00): " + path;
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
  if (in.bad()) {
    file.problem = "cannot read " + path;
    return file;
  }
  const auto length = static_cast<std::size_t>(in.gcount());
  if (std::string gap = fw::EdidFileGap(std::span(file.bytes).first(length)); !gap.empty()) {
    file.problem = path + ": " + gap;
    return file;
  }
  if (fw::Edid::ChecksumsValid(file.bytes)) return file;
  std::array<std::uint8_t, 256> repaired = WithRepairedChecksums(file.bytes);
  for (std::size_t block = 0; block * fw::kEdidBlockSize < file.bytes.size(); ++block) {
    std::size_t at = block * fw::kEdidBlockSize + kChecksumByte;
    if (file.bytes[at] != repaired[at]) {
      file.wrongChecksums.push_back(BlockName(block) + ": checksum " + Hex2(file.bytes[at]) + ", expected " +
                                    Hex2(repaired[at]));
    }
  }
  return file;
}

}  // namespace torvel::panel
