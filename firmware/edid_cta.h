// SPDX-License-Identifier: LGPL-2.1-or-later
// What the data blocks of a CTA-861 extension say: typed views over the payload of a CtaDataBlock
// (the bytes after its header byte). Every view reads only the bytes the block holds; a field the
// block is too short for is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"

namespace torvel::firmware {

inline constexpr std::uint32_t kHdmiOui = 0x000C03;
inline constexpr std::uint32_t kHdmiForumOui = 0xC45DD8;

// Extended tags of the data blocks this decoder reads in depth.
enum class CtaExtendedTag : std::uint8_t {
  kVideoCapability = 0,
  kColorimetry = 5,
  kHdrStaticMetadata = 6,
  kYCbCr420Video = 14,
  kYCbCr420CapabilityMap = 15,
};

// "video", "audio", "vendor (HDMI)", "extended: colorimetry", "reserved tag 6" …
std::string CtaBlockName(const CtaDataBlock& block);
// The name of an extended tag, or "" for a reserved one.
const char* CtaExtendedTagName(std::uint8_t tag);

// A short video descriptor: values 129..192 are VICs 1..64 marked native; others are the VIC itself.
struct CtaVic {
  std::uint8_t vic = 0;
  bool native = false;
  bool operator==(const CtaVic&) const = default;
};
CtaVic DecodeSvd(std::uint8_t svd);
std::vector<CtaVic> VideoVics(std::span<const std::uint8_t> svds);

// Every VIC of every video data block, in order: the list the 4:2:0 capability map indexes.
std::vector<CtaVic> AllVideoVics(const CtaExtension& cta);

// One short audio descriptor (3 bytes).
struct CtaAudioFormat {
  std::uint8_t code = 0;          // 1 LPCM, 2 AC-3 … 15 extended
  std::uint8_t extendedCode = 0;  // code 15: bits 7:3 of the third byte
  std::uint8_t channels = 0;
  std::uint8_t rates = 0;  // bit 0 32 kHz, 1 44.1, 2 48, 3 88.2, 4 96, 5 176.4, 6 192
  std::uint8_t third = 0;  // LPCM: sample sizes; AC-3..ATRAC: maximum bit rate / 8 kb/s; others: format-specific

  std::string Name() const;
  std::vector<double> RatesKhz() const;
  std::vector<unsigned> SampleSizes() const;       // LPCM only
  std::optional<unsigned> MaxBitRateKbps() const;  // codes 2..8
  // What the third byte says for E-AC-3, MAT (TrueHD) and WMA Pro ("joint object coding", "profile 3");
  // empty for the others.
  std::vector<std::string> Parameters() const;
};
std::vector<CtaAudioFormat> AudioFormats(std::span<const std::uint8_t> payload);

// Speaker allocation: the names of the speakers present ("FL/FR", "LFE1" …).
std::vector<std::string> SpeakerNames(std::span<const std::uint8_t> payload);

// The HDMI vendor-specific data block (OUI 00-0C-03).
struct HdmiVendorBlock {
  std::uint8_t address[4] = {};  // physical address a.b.c.d
  bool supportsAi = false;
  bool dc48 = false, dc36 = false, dc30 = false, dcY444 = false, dviDual = false;
  std::optional<unsigned> maxTmdsMhz;
  std::vector<std::string> contentTypes;
  std::optional<unsigned> videoLatency, audioLatency;  // raw values as stored
  bool hdmiVideoPresent = false;
  bool present3d = false;
  std::uint8_t multi3d = 0;
  std::uint8_t imageSize = 0;
  std::vector<std::uint8_t> hdmiVics;
  std::vector<std::string> structures3d;  // of 3D_Structure_ALL
  std::optional<std::uint16_t> mask3d;    // which of the first 16 VICs the structures apply to
};
std::optional<HdmiVendorBlock> DecodeHdmiVendorBlock(std::span<const std::uint8_t> payload);

// The HDMI Forum vendor-specific data block (OUI C4-5D-D8).
struct HdmiForumBlock {
  std::uint8_t version = 0;
  unsigned maxTmdsCharacterRateMhz = 0;  // 0: 340 MHz or less
  bool scdc = false, readRequest = false, lte340Scramble = false;
  bool independentView = false, dualView = false, osdDisparity3d = false;
  bool dc48_420 = false, dc36_420 = false, dc30_420 = false;
  std::uint8_t maxFrlRate = 0;  // 0 when the block is too short or FRL is not supported
};
std::optional<HdmiForumBlock> DecodeHdmiForumBlock(std::span<const std::uint8_t> payload);

// Extended tag 0: quantization and scan behaviour.
struct VideoCapability {
  bool selectableYcc = false, selectableRgb = false;
  std::uint8_t pt = 0, it = 0, ce = 0;  // 0 no data / not supported, 1 overscanned, 2 underscanned, 3 both
};
std::optional<VideoCapability> DecodeVideoCapability(std::span<const std::uint8_t> payload);
const char* ScanBehaviour(std::uint8_t value);

// Extended tag 5: the colorimetry names.
std::vector<std::string> ColorimetryNames(std::span<const std::uint8_t> payload);

// Extended tag 6: transfer functions, metadata types and desired luminance (cd/m²).
struct HdrStaticMetadata {
  std::vector<std::string> transferFunctions;
  std::vector<unsigned> metadataTypes;
  std::optional<double> maxLuminance, maxFrameAverage, minLuminance;
};
std::optional<HdrStaticMetadata> DecodeHdrStaticMetadata(std::span<const std::uint8_t> payload);

// Extended tag 15: the VICs of `all` (AllVideoVics) the map marks as also sent in 4:2:0; an empty
// map marks every one. `outside` counts set bits with no VIC behind them.
std::vector<CtaVic> YCbCr420MapVics(std::span<const std::uint8_t> payload, const std::vector<CtaVic>& all,
                                    std::size_t* outside = nullptr);

}  // namespace torvel::firmware
