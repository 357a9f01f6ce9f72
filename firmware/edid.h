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

// Tags of the CTA-861 data block collection.
enum class CtaTag : std::uint8_t { kAudio = 1, kVideo = 2, kVendor = 3, kSpeakerAllocation = 4, kExtended = 7 };

struct CtaDataBlock {
  std::uint8_t tag = 0;     // the top three bits of the header byte (CtaTag for the known ones)
  std::uint8_t offset = 0;  // of the header byte within its block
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
  std::optional<EdidTiming> preferredTiming;
  std::optional<std::string> monitorName;
  std::optional<std::string> monitorSerial;
  std::optional<EdidRangeLimits> rangeLimits;
  std::vector<EdidBlock> blocks;  // the base block, then each extension block present
  std::vector<std::string> notes;  // what did not add up, in the order it was found

  bool operator==(const Edid&) const = default;
};

}  // namespace torvel::firmware
