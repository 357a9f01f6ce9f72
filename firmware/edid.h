// SPDX-License-Identifier: LGPL-2.1-or-later
// The EDID a card presents on its input, as a value object: the 128-byte base block and the extension
// blocks its extension count announces, decoded without trusting any count or offset in the bytes.
// What does not add up (a missing block, an offset pointing outside its block, a data block running
// past its collection) becomes a note; only bytes that cannot be an EDID at all are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torvel::firmware {

inline constexpr std::size_t kEdidBlockSize = 128;
inline constexpr std::size_t kEdidCardSize = 256;  // what the cards' EDID memories hold

// One 18-byte detailed timing descriptor.
struct EdidTiming {
  std::uint32_t pixelClockKhz = 0;
  std::uint16_t hActive = 0;
  std::uint16_t hBlanking = 0;
  std::uint16_t hSyncOffset = 0;
  std::uint16_t hSyncWidth = 0;
  std::uint16_t vActive = 0;  // lines of one field when interlaced
  std::uint16_t vBlanking = 0;
  std::uint16_t vSyncOffset = 0;
  std::uint16_t vSyncWidth = 0;
  bool interlaced = false;
  std::uint16_t widthMm = 0;  // image size
  std::uint16_t heightMm = 0;
  std::uint8_t syncFlags = 0;  // byte 17 bits 4:1: the sync type and its two flags

  // Bits 4:3 of byte 17: 0 analog composite, 1 bipolar analog composite, 2 digital composite,
  // 3 digital separate.
  unsigned SyncType() const { return (syncFlags >> 3) & 0x03; }
  // Digital separate sync: bit 2 is the vertical, bit 1 the horizontal polarity (1 = positive).
  // Digital composite: bit 1 is the horizontal polarity; analog: no polarity.
  std::optional<bool> HSyncPositive() const;
  std::optional<bool> VSyncPositive() const;

  // Frames a second (fields a second when interlaced); 0 when the totals are zero.
  double RefreshHz() const;
  // The picture's height: both fields when interlaced.
  std::uint32_t FrameHeight() const { return interlaced ? 2u * vActive : vActive; }

  bool operator==(const EdidTiming&) const = default;
};

// The range limits descriptor (0xFD), with the 255 offsets of EDID 1.4 applied.
struct EdidRangeLimits {
  std::uint16_t vMinHz = 0;
  std::uint16_t vMaxHz = 0;
  std::uint16_t hMinKhz = 0;
  std::uint16_t hMaxKhz = 0;
  std::uint16_t maxPixelClockMhz = 0;

  bool operator==(const EdidRangeLimits&) const = default;
};

// Byte 20 (video input) and bytes 21..24 (size, gamma, features) of the base block.
struct EdidDisplay {
  bool digital = false;
  std::uint8_t bitDepth = 0;       // digital, EDID 1.4: bits per colour, 0 when not given
  std::uint8_t interfaceCode = 0;  // digital, EDID 1.4: 1 DVI, 2 HDMI-a, 3 HDMI-b, 4 MDDI, 5 DisplayPort
  bool dfp1x = false;              // digital, EDID 1.3: DFP 1.x compatible TMDS
  std::uint8_t signalLevel = 0;    // analog, bits 6:5: 0.7/0.3, 0.714/0.286, 1.0/0.4, 0.7/0.0 V
  bool blankToBlack = false;       // analog: blank-to-black setup (pedestal)
  bool separateSync = false;
  bool compositeSync = false;  // on horizontal sync
  bool syncOnGreen = false;
  bool serration = false;    // serrated vertical sync
  std::uint8_t widthCm = 0;  // 0 with heightCm 0: size unknown or variable
  std::uint8_t heightCm = 0;
  std::uint16_t gammaHundredths = 0;  // 0: not given here (byte 23 = 0xFF)
  bool standby = false;
  bool suspend = false;
  bool activeOff = false;
  std::uint8_t colourType = 0;  // bits 4:3 of byte 24; their meaning depends on `digital` (EDID 1.4)
  bool srgbDefault = false;
  bool preferredIsNative = false;    // bit 1: the first detailed timing is the preferred (1.4: native) one
  bool continuousFrequency = false;  // bit 0 (1.4); GTF supported in 1.3

  bool operator==(const EdidDisplay&) const = default;
};

// One colour point as stored: x and y in units of 1/1024.
struct EdidChromaPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const EdidChromaPoint&) const = default;
};

struct EdidChromaticity {
  EdidChromaPoint red, green, blue, white;
  bool operator==(const EdidChromaticity&) const = default;
};

// A mode named by width, height and rate (established and standard timings).
struct EdidMode {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t refreshHz = 0;
  bool interlaced = false;
  std::string aspect;  // "16:9"; empty when the table does not say
  bool operator==(const EdidMode&) const = default;
};

// One of the four 18-byte slots of the base block.
enum class EdidDescriptorKind : std::uint16_t {
  kTiming = 0x100,  // a detailed timing; the others carry their tag
  kSerial = 0xFF,   // display product serial number
  kText = 0xFE,     // alphanumeric data string
  kRangeLimits = 0xFD,
  kName = 0xFC,  // display product name
  kColourPoint = 0xFB,
  kStandardTimings = 0xFA,
  kColourManagement = 0xF9,
  kCvtCodes = 0xF8,
  kEstablishedIII = 0xF7,
  kDummy = 0x10,
  kOther = 0x00,  // manufacturer-defined (0x00..0x0F) or reserved
};

struct EdidDescriptor {
  std::uint8_t offset = 0;  // within the base block
  std::uint8_t tag = 0;     // byte 3 of a display descriptor; 0 for a timing
  EdidDescriptorKind kind = EdidDescriptorKind::kOther;
  std::optional<EdidTiming> timing;
  std::string text;  // name, serial and data string descriptors
  std::optional<EdidRangeLimits> range;
  std::vector<EdidMode> modes;  // standard timings descriptor (0xFA)

  bool operator==(const EdidDescriptor&) const = default;
};

// Tags of the CTA-861 data block collection.
enum class CtaTag : std::uint8_t { kAudio = 1, kVideo = 2, kVendor = 3, kSpeakerAllocation = 4, kExtended = 7 };

struct CtaDataBlock {
  std::uint8_t tag = 0;                     // the top three bits of the header byte (CtaTag for the known ones)
  std::uint8_t offset = 0;                  // of the header byte within its block
  std::vector<std::uint8_t> payload;        // the bytes after the header; the length is its size
  std::optional<std::uint32_t> oui;         // vendor data blocks: the IEEE OUI, 0x000C03 for HDMI
  std::optional<std::uint8_t> extendedTag;  // extended data blocks

  bool operator==(const CtaDataBlock&) const = default;
};

// A CTA-861 extension block (tag 0x02).
struct CtaExtension {
  std::uint8_t revision = 0;
  std::uint8_t timingsOffset = 0;  // byte 2: where the detailed timings start, 0 for none
  std::uint8_t flags = 0;          // byte 3: underscan, audio, YCbCr 4:4:4 and 4:2:2, native count
  bool Underscan() const { return (flags & 0x80) != 0; }
  bool BasicAudio() const { return (flags & 0x40) != 0; }
  bool YCbCr444() const { return (flags & 0x20) != 0; }
  bool YCbCr422() const { return (flags & 0x10) != 0; }
  unsigned NativeTimings() const { return flags & 0x0F; }
  std::vector<CtaDataBlock> dataBlocks;
  std::vector<EdidTiming> timings;

  bool operator==(const CtaExtension&) const = default;
};

struct EdidBlock {
  std::uint8_t tag = 0;  // byte 0; 0x00 for the base block, whose header starts with it
  std::uint8_t storedChecksum = 0;
  std::uint8_t expectedChecksum = 0;  // the byte 127 that makes the block sum to 0 mod 256
  std::optional<CtaExtension> cta;

  bool ChecksumOk() const { return storedChecksum == expectedChecksum; }
  bool operator==(const EdidBlock&) const = default;
};

class Edid {
 public:
  // Decodes the base block and the announced extension blocks that are present in full. nullopt with
  // a reason when the bytes are not an EDID: fewer than 128, or not starting 00 FF FF FF FF FF FF 00.
  // Never reads past the bytes given.
  static std::optional<Edid> Parse(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

  // Sets byte 127 of every full 128-byte block so that the block sums to 0 mod 256. A partial block at
  // the end is left alone.
  static void FixChecksums(std::span<std::uint8_t> bytes);
  // True when every full 128-byte block sums to 0 mod 256 (and there is at least one).
  static bool ChecksumsValid(std::span<const std::uint8_t> bytes);

  std::string manufacturerId;  // three letters; '?' for a 5-bit code outside A..Z
  std::uint16_t productCode = 0;
  std::uint32_t serialNumber = 0;
  std::uint8_t week = 0;  // 0: not given; 0xFF: the year is a model year
  std::uint16_t year = 0;
  std::uint8_t version = 0;
  std::uint8_t revision = 0;
  std::uint8_t extensionCount = 0;  // as announced by byte 126
  EdidDisplay display;
  EdidChromaticity chromaticity;
  std::vector<EdidMode> establishedTimings;  // bytes 35..37, in bit order
  std::vector<EdidMode> standardTimings;     // bytes 38..53, unused slots left out
  std::vector<EdidDescriptor> descriptors;   // all four slots of the base block, in order
  std::optional<EdidTiming> preferredTiming;
  std::optional<std::string> monitorName;  // every name descriptor, joined
  std::optional<std::string> monitorSerial;
  std::optional<EdidRangeLimits> rangeLimits;
  std::vector<EdidBlock> blocks;     // the base block, then each extension block present
  std::vector<std::string> notes;    // what breaks the structure, in the order it was found
  std::vector<std::string> remarks;  // what is odd but harmless (bytes after the last block)

  bool operator==(const Edid&) const = default;
};

}  // namespace torvel::firmware
