// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid_cta.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace torvel::firmware {
namespace {

constexpr const char* kAudioNames[16] = {
    "reserved", "LPCM", "AC-3",   "MPEG-1", "MP3",          "MPEG-2", "AAC LC",  "DTS",
    "ATRAC",    "DSD",  "E-AC-3", "DTS-HD", "TrueHD (MAT)", "DST",    "WMA Pro", "extended",
};

struct Named {
  unsigned value;
  const char* name;
};

constexpr Named kAudioExtendedNames[] = {
    {4, "MPEG-4 HE AAC"},
    {5, "MPEG-4 HE AAC v2"},
    {6, "MPEG-4 AAC LC"},
    {7, "DRA"},
    {8, "MPEG-4 HE AAC + MPEG Surround"},
    {10, "MPEG-4 AAC LC + MPEG Surround"},
    {11, "MPEG-H 3D Audio"},
    {12, "AC-4"},
    {13, "LPCM 3D"},
};

constexpr double kRatesKhz[7] = {32, 44.1, 48, 88.2, 96, 176.4, 192};

// Bit n of the speaker allocation payload, byte n / 8.
constexpr const char* kSpeakers[24] = {
    "FL/FR",     "LFE1", "FC",        "BL/BR",     "BC",    "FLc/FRc", "BLc/BRc", "FLw/FRw",
    "TpFL/TpFR", "TpC",  "TpFC",      "LS/RS",     "LFE2",  "TpBC",    "SiL/SiR", "TpSiL/TpSiR",
    "TpBL/TpBR", "BtFC", "BtFL/BtFR", "TpLS/TpRS", nullptr, nullptr,   nullptr,   nullptr,
};

constexpr Named kExtendedTags[] = {
    {0, "video capability"},
    {1, "vendor-specific video"},
    {2, "VESA display device"},
    {3, "VESA video timing"},
    {5, "colorimetry"},
    {6, "HDR static metadata"},
    {7, "HDR dynamic metadata"},
    {8, "native video resolution"},
    {13, "video format preference"},
    {14, "YCbCr 4:2:0 video"},
    {15, "YCbCr 4:2:0 capability map"},
    {17, "vendor-specific audio"},
    {18, "HDMI audio"},
    {19, "room configuration"},
    {20, "speaker location"},
    {32, "InfoFrame"},
    {34, "DisplayID type VII timing"},
    {35, "DisplayID type VIII timing"},
    {42, "DisplayID type X timing"},
    {120, "HDMI Forum EDID extension override"},
    {121, "HDMI Forum sink capability"},
};

constexpr const char* kColorimetry[16] = {
    "xvYCC601", "xvYCC709", "sYCC601", "opYCC601", "opRGB", "BT2020cYCC", "BT2020YCC", "BT2020RGB",
    "MD0",      "MD1",      "MD2",     "MD3",      nullptr, "sRGB",       "ICtCp",     "DCI-P3",
};

constexpr const char* kTransferFunctions[6] = {
    "traditional gamma, SDR", "traditional gamma, HDR", "SMPTE ST 2084", "HLG", "reserved bit 4", "reserved bit 5",
};

constexpr const char* kContentTypes[4] = {"graphics", "photo", "cinema", "game"};

// Bit n of 3D_Structure_ALL.
constexpr Named kStructures3d[] = {
    {0, "frame packing"},
    {6, "top-and-bottom"},
    {8, "side-by-side (half)"},
};

const char* FindName(const Named* begin, const Named* end, unsigned value) {
  for (const Named* it = begin; it != end; ++it) {
    if (it->value == value) return it->name;
  }
  return "";
}

std::vector<std::string> BitNames(std::span<const std::uint8_t> bytes, std::span<const char* const> names) {
  std::vector<std::string> out;
  for (std::size_t bit = 0; bit < names.size() && bit / 8 < bytes.size(); ++bit) {
    if (names[bit] && (bytes[bit / 8] & (1u << (bit % 8)))) out.emplace_back(names[bit]);
  }
  return out;
}

std::string OuiName(std::uint32_t oui) {
  if (oui == kHdmiOui) return "HDMI";
  if (oui == kHdmiForumOui) return "HDMI Forum";
  char text[16];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X", (oui >> 16) & 0xFF, (oui >> 8) & 0xFF, oui & 0xFF);
  return text;
}

// Fields after the flags byte 7 of the HDMI block: latencies, then the HDMI video fields.
void DecodeHdmiVideo(std::span<const std::uint8_t> p, HdmiVendorBlock& hdmi) {
  std::size_t pos = 8;
  const std::uint8_t flags = p[7];
  if (flags & 0x80) {
    if (pos + 2 > p.size()) return;
    hdmi.videoLatency = p[pos];
    hdmi.audioLatency = p[pos + 1];
    pos += 2;
  }
  if (flags & 0x40) pos += 2;  // interlaced latencies
  hdmi.hdmiVideoPresent = (flags & 0x20) != 0;
  if (!hdmi.hdmiVideoPresent || pos + 2 > p.size()) return;
  hdmi.present3d = (p[pos] & 0x80) != 0;
  hdmi.multi3d = (p[pos] >> 5) & 0x03;
  hdmi.imageSize = (p[pos] >> 3) & 0x03;
  const std::size_t vicCount = p[pos + 1] >> 5;
  pos += 2;
  for (std::size_t i = 0; i < vicCount && pos < p.size(); ++i) hdmi.hdmiVics.push_back(p[pos++]);
  if ((hdmi.multi3d == 1 || hdmi.multi3d == 2) && pos + 2 <= p.size()) {
    const unsigned all = static_cast<unsigned>(p[pos] << 8 | p[pos + 1]);
    for (const Named& s : kStructures3d) {
      if (all & (1u << s.value)) hdmi.structures3d.emplace_back(s.name);
    }
    pos += 2;
    if (hdmi.multi3d == 2 && pos + 2 <= p.size()) hdmi.mask3d = static_cast<std::uint16_t>(p[pos] << 8 | p[pos + 1]);
  }
}

}  // namespace

const char* CtaExtendedTagName(std::uint8_t tag) {
  return FindName(std::begin(kExtendedTags), std::end(kExtendedTags), tag);
}

std::string CtaBlockName(const CtaDataBlock& block) {
  switch (block.tag) {
    case 1: return "audio";
    case 2: return "video";
    case 3: return block.oui ? "vendor (" + OuiName(*block.oui) + ")" : "vendor";
    case 4: return "speaker allocation";
    case 5: return "VESA display transfer characteristic";
    case 7: {
      if (!block.extendedTag) return "extended";
      const std::string name = CtaExtendedTagName(*block.extendedTag);
      return name.empty() ? "extended: reserved tag " + std::to_string(*block.extendedTag) : "extended: " + name;
    }
    default: return "reserved tag " + std::to_string(block.tag);
  }
}

CtaVic DecodeSvd(std::uint8_t svd) {
  const bool native = svd >= 129 && svd <= 192;
  return {static_cast<std::uint8_t>(native ? svd & 0x7F : svd), native};
}

std::vector<CtaVic> VideoVics(std::span<const std::uint8_t> svds) {
  std::vector<CtaVic> vics;
  for (std::uint8_t svd : svds) vics.push_back(DecodeSvd(svd));
  return vics;
}

std::vector<CtaVic> AllVideoVics(const CtaExtension& cta) {
  std::vector<CtaVic> all;
  for (const CtaDataBlock& block : cta.dataBlocks) {
    if (block.tag != static_cast<std::uint8_t>(CtaTag::kVideo)) continue;
    for (const CtaVic& vic : VideoVics(block.payload)) all.push_back(vic);
  }
  return all;
}

std::string CtaAudioFormat::Name() const {
  if (code != 15) return kAudioNames[code & 0x0F];
  const std::string name = FindName(std::begin(kAudioExtendedNames), std::end(kAudioExtendedNames), extendedCode);
  return name.empty() ? "extended code " + std::to_string(extendedCode) : name;
}

std::vector<double> CtaAudioFormat::RatesKhz() const {
  std::vector<double> out;
  for (unsigned bit = 0; bit < 7; ++bit) {
    if (rates & (1u << bit)) out.push_back(kRatesKhz[bit]);
  }
  return out;
}

std::vector<unsigned> CtaAudioFormat::SampleSizes() const {
  std::vector<unsigned> out;
  if (code != 1) return out;
  constexpr unsigned kSizes[3] = {16, 20, 24};
  for (unsigned bit = 0; bit < 3; ++bit) {
    if (third & (1u << bit)) out.push_back(kSizes[bit]);
  }
  return out;
}

std::optional<unsigned> CtaAudioFormat::MaxBitRateKbps() const {
  if (code < 2 || code > 8) return std::nullopt;
  return third * 8u;
}

std::vector<std::string> CtaAudioFormat::Parameters() const {
  std::vector<std::string> out;
  switch (code) {
    case 10:  // E-AC-3
      if (third & 0x01) out.emplace_back("joint object coding");
      if (third & 0x02) out.emplace_back("joint object coding with ACMOD 28");
      break;
    case 12:  // MAT: TrueHD, and with bit 0 also object audio and channel-based PCM
      out.emplace_back(third & 0x01 ? "TrueHD, object audio PCM and channel-based PCM" : "TrueHD only");
      break;
    case 14:  // WMA Pro
      out.push_back("profile " + std::to_string(third & 0x07));
      break;
    default: break;
  }
  return out;
}

std::vector<CtaAudioFormat> AudioFormats(std::span<const std::uint8_t> payload) {
  std::vector<CtaAudioFormat> formats;
  for (std::size_t pos = 0; pos + 3 <= payload.size(); pos += 3) {
    CtaAudioFormat f;
    f.code = (payload[pos] >> 3) & 0x0F;
    f.channels = static_cast<std::uint8_t>((payload[pos] & 0x07) + 1);
    f.rates = payload[pos + 1] & 0x7F;
    f.third = payload[pos + 2];
    if (f.code == 15) f.extendedCode = payload[pos + 2] >> 3;
    formats.push_back(f);
  }
  return formats;
}

std::vector<std::string> SpeakerNames(std::span<const std::uint8_t> payload) { return BitNames(payload, kSpeakers); }

std::optional<HdmiVendorBlock> DecodeHdmiVendorBlock(std::span<const std::uint8_t> p) {
  if (p.size() < 5) return std::nullopt;
  HdmiVendorBlock hdmi;
  hdmi.address[0] = p[3] >> 4;
  hdmi.address[1] = p[3] & 0x0F;
  hdmi.address[2] = p[4] >> 4;
  hdmi.address[3] = p[4] & 0x0F;
  if (p.size() >= 6) {
    hdmi.supportsAi = (p[5] & 0x80) != 0;
    hdmi.dc48 = (p[5] & 0x40) != 0;
    hdmi.dc36 = (p[5] & 0x20) != 0;
    hdmi.dc30 = (p[5] & 0x10) != 0;
    hdmi.dcY444 = (p[5] & 0x08) != 0;
    hdmi.dviDual = (p[5] & 0x01) != 0;
  }
  if (p.size() >= 7 && p[6] != 0) hdmi.maxTmdsMhz = p[6] * 5u;
  if (p.size() >= 8) {
    hdmi.contentTypes = BitNames(p.subspan(7, 1), kContentTypes);
    DecodeHdmiVideo(p, hdmi);
  }
  return hdmi;
}

std::optional<HdmiForumBlock> DecodeHdmiForumBlock(std::span<const std::uint8_t> p) {
  if (p.size() < 6) return std::nullopt;
  HdmiForumBlock forum;
  forum.version = p[3];
  forum.maxTmdsCharacterRateMhz = p[4] * 5u;
  forum.scdc = (p[5] & 0x80) != 0;
  forum.readRequest = (p[5] & 0x40) != 0;
  forum.lte340Scramble = (p[5] & 0x08) != 0;
  forum.independentView = (p[5] & 0x04) != 0;
  forum.dualView = (p[5] & 0x02) != 0;
  forum.osdDisparity3d = (p[5] & 0x01) != 0;
  if (p.size() >= 7) {
    forum.maxFrlRate = p[6] >> 4;
    forum.dc48_420 = (p[6] & 0x04) != 0;
    forum.dc36_420 = (p[6] & 0x02) != 0;
    forum.dc30_420 = (p[6] & 0x01) != 0;
  }
  return forum;
}

std::optional<VideoCapability> DecodeVideoCapability(std::span<const std::uint8_t> p) {
  if (p.size() < 2) return std::nullopt;
  VideoCapability v;
  v.selectableYcc = (p[1] & 0x80) != 0;
  v.selectableRgb = (p[1] & 0x40) != 0;
  v.pt = (p[1] >> 4) & 0x03;
  v.it = (p[1] >> 2) & 0x03;
  v.ce = p[1] & 0x03;
  return v;
}

const char* ScanBehaviour(std::uint8_t value) {
  constexpr const char* kNames[4] = {"no data", "always overscanned", "always underscanned",
                                     "both over- and underscan"};
  return kNames[value & 0x03];
}

std::vector<std::string> ColorimetryNames(std::span<const std::uint8_t> p) {
  std::vector<std::string> names;
  // A set bit without a name is shown by its number, never dropped.
  for (std::size_t bit = 0; bit < 16 && 1 + bit / 8 < p.size(); ++bit) {
    if (!(p[1 + bit / 8] & (1u << (bit % 8)))) continue;
    names.push_back(kColorimetry[bit] ? kColorimetry[bit] : "reserved bit " + std::to_string(bit));
  }
  return names;
}

std::optional<HdrStaticMetadata> DecodeHdrStaticMetadata(std::span<const std::uint8_t> p) {
  if (p.size() < 3) return std::nullopt;
  HdrStaticMetadata hdr;
  hdr.transferFunctions = BitNames(p.subspan(1, 1), kTransferFunctions);
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (p[2] & (1u << bit)) hdr.metadataTypes.push_back(bit + 1);
  }
  // Max: 50 * 2^(cv/32) cd/m²; min: max * (cv/255)² / 100.
  if (p.size() >= 4) hdr.maxLuminance = 50.0 * std::pow(2.0, p[3] / 32.0);
  if (p.size() >= 5) hdr.maxFrameAverage = 50.0 * std::pow(2.0, p[4] / 32.0);
  if (p.size() >= 6 && hdr.maxLuminance) hdr.minLuminance = *hdr.maxLuminance * std::pow(p[5] / 255.0, 2) / 100.0;
  return hdr;
}

std::vector<CtaVic> YCbCr420MapVics(std::span<const std::uint8_t> p, const std::vector<CtaVic>& all,
                                    std::size_t* outside) {
  if (outside) *outside = 0;
  if (p.size() <= 1) return all;
  std::vector<CtaVic> vics;
  for (std::size_t bit = 0; bit < (p.size() - 1) * 8; ++bit) {
    if (!(p[1 + bit / 8] & (1u << (bit % 8)))) continue;
    if (bit < all.size()) {
      vics.push_back(all[bit]);
    } else if (outside) {
      ++*outside;
    }
  }
  return vics;
}

}  // namespace torvel::firmware
