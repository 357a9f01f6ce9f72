// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid_check.h"

#include <algorithm>
#include <cstdio>

#include "firmware/edid_cta.h"
#include "firmware/edid_vics.h"

namespace torvel::firmware {
namespace {

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

void CheckTiming(const EdidTiming& t, const std::string& where, std::vector<std::string>& problems) {
  if (t.hActive == 0 || t.vActive == 0) problems.push_back(where + ": no active picture");
  if (t.hSyncOffset + t.hSyncWidth > t.hBlanking)
    problems.push_back(where + ": the horizontal sync runs past the blanking");
  if (t.vSyncOffset + t.vSyncWidth > t.vBlanking)
    problems.push_back(where + ": the vertical sync runs past the blanking");
}

void CheckVics(const std::vector<CtaVic>& vics, const std::string& where, std::vector<std::string>& problems) {
  for (const CtaVic& v : vics) {
    if (!CtaVideoFormat(v.vic)) problems.push_back(where + ": VIC " + std::to_string(v.vic) + " is reserved");
  }
}

void CheckDataBlock(const CtaDataBlock& block, const CtaExtension& cta, const std::string& block_where,
                    std::vector<std::string>& problems) {
  const std::string where = block_where + ", " + CtaBlockName(block) + " block at " + Hex2(block.offset);
  const std::span<const std::uint8_t> p = block.payload;
  if (block.tag == static_cast<std::uint8_t>(CtaTag::kVideo)) CheckVics(VideoVics(p), where, problems);
  if (block.tag == static_cast<std::uint8_t>(CtaTag::kAudio) && p.size() % 3 != 0) {
    problems.push_back(where + ": " + std::to_string(p.size()) + " bytes is not a whole number of 3-byte formats");
  }
  if (block.oui == kHdmiOui && p.size() < 5) problems.push_back(where + ": too short for a physical address");
  if (block.oui == kHdmiForumOui && p.size() < 6) problems.push_back(where + ": too short for its fields");
  if (block.extendedTag == static_cast<std::uint8_t>(CtaExtendedTag::kYCbCr420CapabilityMap)) {
    std::size_t outside = 0;
    YCbCr420MapVics(p, AllVideoVics(cta), &outside);
    if (outside) problems.push_back(where + ": " + std::to_string(outside) + " bits set past the last VIC");
  }
  if (block.extendedTag == static_cast<std::uint8_t>(CtaExtendedTag::kYCbCr420Video)) {
    CheckVics(VideoVics(p.subspan(1)), where, problems);
  }
}

constexpr std::size_t kExtensionCountOffset = 126;

std::string Count(std::size_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

std::string EdidFileGap(std::span<const std::uint8_t> file) {
  const std::size_t size = file.size();
  if (size < kEdidBlockSize) return "the file holds " + Count(size, "byte") + ", fewer than the 128 of a base block";
  const std::size_t announced = file[kExtensionCountOffset];
  const std::size_t carried = std::min((announced + 1) * kEdidBlockSize, kEdidCardSize);
  if (size >= carried) return {};
  return "the base block announces " + Count(announced, "extension block") + " but the file ends after " +
         Count(size, "byte") + ": the card would hold " + Count(carried - size, "zero byte") + " in their place";
}

std::vector<std::string> EdidProblems(const Edid& edid) {
  std::vector<std::string> problems = edid.notes;
  if (edid.version != 1) {
    problems.push_back("EDID version " + std::to_string(edid.version) + "." + std::to_string(edid.revision) +
                       " is not 1.x");
  }
  unsigned dtd = 0;
  for (const EdidDescriptor& d : edid.descriptors) {
    if (d.timing) CheckTiming(*d.timing, "block 0, DTD " + std::to_string(++dtd), problems);
  }
  for (std::size_t index = 0; index < edid.blocks.size(); ++index) {
    const EdidBlock& block = edid.blocks[index];
    const std::string where = "block " + std::to_string(index);
    if (!block.ChecksumOk()) {
      problems.push_back(where + ": checksum " + Hex2(block.storedChecksum) + ", expected " +
                         Hex2(block.expectedChecksum));
    }
    if (!block.cta) continue;
    for (const CtaDataBlock& data : block.cta->dataBlocks) CheckDataBlock(data, *block.cta, where, problems);
    for (const EdidTiming& t : block.cta->timings) CheckTiming(t, where + ", DTD " + std::to_string(++dtd), problems);
  }
  return problems;
}

}  // namespace torvel::firmware
