// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "base/text.h"

namespace torvel::firmware {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kDumpBytesPerLine = 32;
constexpr std::uint32_t kHdmiOui = 0x000C03;

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

std::string DateText(const Edid& edid) {
  if (edid.week == 0xFF) return "model year " + std::to_string(edid.year);
  if (edid.week == 0) return std::to_string(edid.year);
  return "week " + std::to_string(edid.week) + " of " + std::to_string(edid.year);
}

std::string VersionText(const Edid& edid) { return std::to_string(edid.version) + "." + std::to_string(edid.revision); }

std::string RangeText(const EdidRangeLimits& r) {
  return Format("vertical %u-%u Hz, horizontal %u-%u kHz, pixel clock up to %u MHz", r.vMinHz, r.vMaxHz, r.hMinKhz,
                r.hMaxKhz, r.maxPixelClockMhz);
}

std::string ChecksumVerdict(const EdidBlock& block) {
  if (block.ChecksumOk()) return "ok";
  return Format("BAD (stored 0x%02X, expected 0x%02X)", block.storedChecksum, block.expectedChecksum);
}

std::string BlockTitle(const EdidBlock& block, std::size_t index) {
  if (index == 0) return "base";
  if (block.cta) return "CTA-861 revision " + std::to_string(block.cta->revision);
  return Format("tag 0x%02X", block.tag);
}

std::string OuiText(std::uint32_t oui) {
  return Format("OUI %02X-%02X-%02X", (oui >> 16) & 0xFF, (oui >> 8) & 0xFF, oui & 0xFF) +
         (oui == kHdmiOui ? " (HDMI)" : "");
}

// Short video descriptors: 129..192 are VICs 1..64 marked native; other values are the VIC itself.
std::string VideoText(const std::vector<std::uint8_t>& payload) {
  std::vector<std::string> vics;
  for (std::uint8_t svd : payload) {
    const bool native = svd >= 129 && svd <= 192;
    vics.push_back(std::to_string(native ? svd & 0x7F : svd) + (native ? " (native)" : ""));
  }
  return "VIC " + Join(vics, ", ");
}

std::string DataBlockName(const CtaDataBlock& data) {
  switch (static_cast<CtaTag>(data.tag)) {
    case CtaTag::kAudio: return "audio";
    case CtaTag::kVideo: return "video";
    case CtaTag::kVendor: return data.oui ? "vendor " + OuiText(*data.oui) : "vendor";
    case CtaTag::kSpeakerAllocation: return "speaker allocation";
    case CtaTag::kExtended: return data.extendedTag ? Format("extended tag 0x%02X", *data.extendedTag) : "extended";
  }
  return "tag " + std::to_string(data.tag);
}

std::string DataBlockText(const CtaDataBlock& data) {
  std::string text = DataBlockName(data) + ", " + std::to_string(data.payload.size()) + " bytes";
  if (data.tag == static_cast<std::uint8_t>(CtaTag::kVideo) && !data.payload.empty()) {
    text += ": " + VideoText(data.payload);
  }
  return text;
}

std::vector<std::string> DataBlockList(const CtaExtension& cta) {
  std::vector<std::string> items;
  for (const CtaDataBlock& data : cta.dataBlocks) items.push_back(DataBlockText(data));
  return items;
}

std::vector<std::string> TimingList(const std::vector<EdidTiming>& timings) {
  std::vector<std::string> items;
  for (const EdidTiming& timing : timings) items.push_back(TimingText(timing));
  return items;
}

std::string Optional(const std::optional<std::string>& text) { return text ? *text : "none"; }

// The decoded fields under the names the diff shows them by.
Fields FieldsOf(const Edid& edid) {
  Fields fields = {
      {"manufacturer", edid.manufacturerId},
      {"product code", Format("0x%04X", edid.productCode)},
      {"serial number", std::to_string(edid.serialNumber)},
      {"manufactured", DateText(edid)},
      {"version", VersionText(edid)},
      {"preferred timing", edid.preferredTiming ? TimingText(*edid.preferredTiming) : "none"},
      {"monitor name", Optional(edid.monitorName)},
      {"monitor serial", Optional(edid.monitorSerial)},
      {"range limits", edid.rangeLimits ? RangeText(*edid.rangeLimits) : "none"},
      {"extension blocks", std::to_string(edid.extensionCount)},
  };
  for (std::size_t index = 0; index < edid.blocks.size(); ++index) {
    const EdidBlock& block = edid.blocks[index];
    const std::string name = "block " + std::to_string(index);
    fields.emplace_back(name, BlockTitle(block, index));
    fields.emplace_back(name + " checksum", ChecksumVerdict(block));
    if (!block.cta) continue;
    fields.emplace_back(name + " data blocks", Join(DataBlockList(*block.cta), "; "));
    fields.emplace_back(name + " timings", Join(TimingList(block.cta->timings), "; "));
  }
  return fields;
}

const std::string* Find(const Fields& fields, const std::string& label) {
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == label; });
  return it == fields.end() ? nullptr : &it->second;
}

void AppendFieldDiff(std::vector<std::string>& lines, const Fields& a, const Fields& b) {
  static const std::string kAbsent = "(absent)";
  for (const auto& [label, value] : a) {
    const std::string* other = Find(b, label);
    if (!other || *other != value) lines.push_back(label + ": " + value + " -> " + (other ? *other : kAbsent));
  }
  for (const auto& [label, value] : b) {
    if (!Find(a, label)) lines.push_back(label + ": " + kAbsent + " -> " + value);
  }
}

void AppendByteDiff(std::vector<std::string>& lines, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) lines.push_back(Format("offset 0x%02zX: %02X -> %02X", i, a[i], b[i]));
  }
  if (a.size() != b.size()) lines.push_back(Format("length: %zu -> %zu bytes", a.size(), b.size()));
}

}  // namespace

std::string EdidDumpText(std::span<const std::uint8_t, kEdidCardSize> bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + bytes.size() / kDumpBytesPerLine * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += Format(" %02X ", bytes[i]);
    if ((i + 1) % kDumpBytesPerLine == 0) text += "\r\n";
  }
  return text;
}

std::string TimingText(const EdidTiming& timing) {
  return Format("%ux%u%c @ %.2f Hz (%.2f MHz)", timing.hActive, timing.FrameHeight(), timing.interlaced ? 'i' : 'p',
                timing.RefreshHz(), timing.pixelClockKhz / 1000.0);
}

std::vector<std::string> DiffEdid(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::vector<std::string> lines;
  if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return lines;
  std::string errorA;
  std::string errorB;
  const std::optional<Edid> edidA = Edid::Parse(a, &errorA);
  const std::optional<Edid> edidB = Edid::Parse(b, &errorB);
  if (edidA && edidB) {
    AppendFieldDiff(lines, FieldsOf(*edidA), FieldsOf(*edidB));
  } else if (edidA || edidB) {
    lines.push_back("EDID: " + (edidA ? std::string("valid") : errorA) + " -> " +
                    (edidB ? std::string("valid") : errorB));
  }
  AppendByteDiff(lines, a, b);
  return lines;
}

}  // namespace torvel::firmware
