// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid.h"

#include <algorithm>
#include <cstdio>

#include "base/hex.h"
#include "firmware/edid_decode.h"

namespace torvel::firmware {
namespace {

using namespace edid_detail;

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kCtaCollectionStart = 4;  // after tag, revision, timings offset and flags
constexpr std::uint8_t kCtaBlockTag = 0x02;

void SetError(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

std::uint8_t ExpectedChecksum(std::span<const std::uint8_t> block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += block[i];
  return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

EdidBlock BlockSummary(Block block) {
  EdidBlock summary;
  summary.tag = block[0];
  summary.storedChecksum = block[kChecksumOffset];
  summary.expectedChecksum = ExpectedChecksum(block);
  return summary;
}

// Reads the data block collection between byte 4 and `end`; a block running past `end` ends it.
void DecodeCtaDataBlocks(Block block, std::size_t end, const std::string& where, CtaExtension& cta,
                         std::vector<std::string>& notes) {
  std::size_t pos = kCtaCollectionStart;
  while (pos < end) {
    const std::size_t length = block[pos] & 0x1F;
    if (pos + 1 + length > end) {
      notes.push_back(where + ": the data block at " + Hex2(pos) + " (" + std::to_string(length) +
                      " bytes) runs past the end of the collection at " + Hex2(end));
      return;
    }
    CtaDataBlock data;
    data.tag = static_cast<std::uint8_t>(block[pos] >> 5);
    data.offset = static_cast<std::uint8_t>(pos);
    data.payload.assign(block.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                        block.begin() + static_cast<std::ptrdiff_t>(pos + 1 + length));
    if (data.tag == static_cast<std::uint8_t>(CtaTag::kVendor)) {
      if (length >= 3) {
        data.oui = static_cast<std::uint32_t>(data.payload[0] | data.payload[1] << 8 | data.payload[2] << 16);
      } else {
        notes.push_back(where + ": the vendor data block at " + Hex2(pos) + " is too short for an OUI");
      }
    } else if (data.tag == static_cast<std::uint8_t>(CtaTag::kExtended)) {
      if (length >= 1) {
        data.extendedTag = data.payload[0];
      } else {
        notes.push_back(where + ": the extended data block at " + Hex2(pos) + " has no extended tag");
      }
    }
    cta.dataBlocks.push_back(std::move(data));
    pos += 1 + length;
  }
}

// Detailed timings from `start` up to the checksum byte; a zero pixel clock ends them (padding).
void DecodeCtaTimings(Block block, std::size_t start, CtaExtension& cta) {
  for (std::size_t pos = start; pos + kDescriptorSize <= kChecksumOffset; pos += kDescriptorSize) {
    const Descriptor d = block.subspan(pos).first<kDescriptorSize>();
    if (ReadLe16(d, 0) == 0) break;
    cta.timings.push_back(DecodeTiming(d));
  }
}

// Byte 2 says where the timings start and so where the collection ends: 0 means neither is there,
// 4..127 is inside the block. Pointing anywhere else leaves both unknown.
CtaExtension DecodeCta(Block block, std::size_t index, std::vector<std::string>& notes) {
  CtaExtension cta;
  cta.revision = block[1];
  cta.timingsOffset = block[2];
  cta.flags = block[3];
  const std::size_t offset = cta.timingsOffset;
  if (offset == 0) return cta;
  const std::string where = "block " + std::to_string(index);
  if (offset < kCtaCollectionStart || offset > kChecksumOffset) {
    notes.push_back(where + ": the timings offset " + Hex2(offset) +
                    (offset < kCtaCollectionStart ? " points into the block's header" : " points past the block") +
                    "; data blocks and timings not read");
    return cta;
  }
  if (cta.revision >= 3) DecodeCtaDataBlocks(block, offset, where, cta, notes);
  DecodeCtaTimings(block, offset, cta);
  return cta;
}

void NoteMissingBlocks(std::span<const std::uint8_t> bytes, Edid& edid) {
  std::vector<std::string>& notes = edid.notes;
  const std::size_t announced = edid.extensionCount;
  const std::size_t present = edid.blocks.size() - 1;
  if (present < announced) {
    std::string note = "the base block announces " + std::to_string(announced) + " extension block" +
                       (announced == 1 ? "" : "s") + " but " + std::to_string(present) + " " +
                       (present == 1 ? "is" : "are") + " present";
    if (const std::size_t partial = bytes.size() % kEdidBlockSize; partial != 0) {
      note +=
          "; block " + std::to_string(present + 1) + " is cut short at " + std::to_string(partial) + " of 128 bytes";
    }
    notes.push_back(std::move(note));
  } else if (const std::size_t used = (announced + 1) * kEdidBlockSize; bytes.size() > used) {
    edid.remarks.push_back(std::to_string(bytes.size() - used) +
                           " bytes after the last announced block are not part of the EDID");
  }
}

}  // namespace

std::optional<bool> EdidTiming::HSyncPositive() const {
  if (SyncType() < 2) return std::nullopt;
  return (syncFlags & 0x02) != 0;
}

std::optional<bool> EdidTiming::VSyncPositive() const {
  if (SyncType() != 3) return std::nullopt;
  return (syncFlags & 0x04) != 0;
}

double EdidTiming::RefreshHz() const {
  // An interlaced field carries half a line more than its active and blanking lines say.
  const double vTotal = vActive + vBlanking + (interlaced ? 0.5 : 0.0);
  const double hTotal = hActive + hBlanking;
  if (hTotal == 0 || vTotal == 0) return 0;
  return pixelClockKhz * 1000.0 / (hTotal * vTotal);
}

std::optional<Edid> Edid::Parse(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() < kEdidBlockSize) {
    SetError(error, "not an EDID: " + std::to_string(bytes.size()) + " bytes, fewer than the 128 of a base block");
    return std::nullopt;
  }
  if (!std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin())) {
    SetError(error, "not an EDID: the bytes do not start with the header 00 FF FF FF FF FF FF 00");
    return std::nullopt;
  }
  Edid edid;
  const Block base = bytes.first<kEdidBlockSize>();
  DecodeBaseBlock(base, edid);
  edid.blocks.push_back(BlockSummary(base));

  const std::size_t present = std::min<std::size_t>(edid.extensionCount, bytes.size() / kEdidBlockSize - 1);
  for (std::size_t index = 1; index <= present; ++index) {
    const Block block = bytes.subspan(index * kEdidBlockSize).first<kEdidBlockSize>();
    EdidBlock summary = BlockSummary(block);
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; })) {
      // Its checksum holds, yet it is no block at all: what a short file padded with zeros leaves.
      edid.notes.push_back("block " + std::to_string(index) + ": every byte is zero, no extension block");
    }
    if (summary.tag == kCtaBlockTag) summary.cta = DecodeCta(block, index, edid.notes);
    edid.blocks.push_back(std::move(summary));
  }
  NoteMissingBlocks(bytes, edid);
  return edid;
}

void Edid::FixChecksums(std::span<std::uint8_t> bytes) {
  for (std::size_t offset = 0; offset + kEdidBlockSize <= bytes.size(); offset += kEdidBlockSize) {
    bytes[offset + kChecksumOffset] = ExpectedChecksum(bytes.subspan(offset, kEdidBlockSize));
  }
}

bool Edid::ChecksumsValid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEdidBlockSize) return false;
  for (std::size_t offset = 0; offset + kEdidBlockSize <= bytes.size(); offset += kEdidBlockSize) {
    const std::span<const std::uint8_t> block = bytes.subspan(offset, kEdidBlockSize);
    if (block[kChecksumOffset] != ExpectedChecksum(block)) return false;
  }
  return true;
}

}  // namespace torvel::firmware
