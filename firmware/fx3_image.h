// SPDX-License-Identifier: LGPL-2.1-or-later
// The FX3 boot image (.IMG) as a value object: parsed from bytes without trusting any length in them,
// validated, and written back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "firmware/firmware_file.h"

namespace torvel::firmware {

// Image types of the header's type byte.
inline constexpr std::uint8_t kFx3NormalImage = 0xB0;  // code and data in sections, with a checksum
inline constexpr std::uint8_t kFx3SecureImage = 0xB1;  // reserved
inline constexpr std::uint8_t kFx3NewIdsImage = 0xB2;  // only a vendor and product id for the boot loader

// Bit 0 of the control byte: the image is a data file, which the boot loader loads but never starts.
inline constexpr std::uint8_t kFx3DataFileBit = 0x01;

// One area of the FX3's memory that the boot loader writes sections into.
struct Fx3RamRegion {
  const char* name;
  std::uint32_t start;
  std::uint32_t size;
  bool mayHoldEntry;  // the boot loader may start a program here
};

// The FX3's RAM map: the only places a section may be loaded to.
inline constexpr Fx3RamRegion kFx3RamMap[] = {
    {"instruction TCM", 0x00000000, 16u << 10, true},
    {"data TCM", 0x10000000, 8u << 10, false},
    {"system RAM", 0x40000000, 512u << 10, true},
};

struct Fx3Section {
  std::uint32_t loadAddress = 0;
  std::vector<std::uint32_t> words;  // the section's data, 32-bit little-endian words

  bool operator==(const Fx3Section&) const = default;
};

// Why bytes are not an FX3 boot image.
enum class Fx3ParseFailure {
  None,
  BadSignature,            // no "CY" at the start
  SectionLargerThanImage,  // a section claims more bytes than the whole image has
  PastEnd,                 // a section, the terminator, the entry or the checksum runs past the end
};

class Fx3Image {
 public:
  // Parses "CY", control byte, type byte, sections (length in words, load address, data) up to a
  // zero length, then the entry address and the checksum. nullopt with a reason when the bytes are
  // not such an image (bad signature, a section running past the end, no terminator, missing
  // entry or checksum). Bytes after the checksum are kept as trailing data. An image of type 0xB2
  // holds only the word with the new ids after its header; whatever follows it is trailing data.
  static std::optional<Fx3Image> Parse(std::span<const std::uint8_t> bytes, std::string* error = nullptr,
                                       Fx3ParseFailure* failure = nullptr);

  // The same, from a file; nullopt when it cannot be read or is larger than the device image's flash
  // area (256 KiB, 0x000000-0x03FFFF), where every image ends up.
  static std::optional<Fx3Image> Load(const std::string& path, std::string* error = nullptr);

  // The bytes of the image: Parse(Write()) gives the same image. A section without words has no form
  // in the image (its zero length would end the list) and is left out.
  std::vector<std::uint8_t> Write() const;

  // The 32-bit sum of all data words of all sections.
  std::uint32_t ComputedChecksum() const;
  bool ChecksumMatches() const { return ComputedChecksum() == storedChecksum; }

  bool IsDataFile() const { return (controlByte & kFx3DataFileBit) != 0; }
  bool CarriesNewIds() const { return imageType == kFx3NewIdsImage; }
  // The ids a type 0xB2 image gives the boot loader: vendor id in the low half of the word, product
  // id in the high half, as they follow each other in a device descriptor.
  std::uint16_t NewVendorId() const { return static_cast<std::uint16_t>(newIds & 0xFFFF); }
  std::uint16_t NewProductId() const { return static_cast<std::uint16_t>(newIds >> 16); }

  std::uint8_t controlByte = 0;
  std::uint8_t imageType = 0;
  std::uint32_t newIds = 0;  // type 0xB2 only; such an image has no sections, entry or checksum
  std::vector<Fx3Section> sections;
  std::uint32_t entryAddress = 0;
  std::uint32_t storedChecksum = 0;
  std::vector<std::uint8_t> trailing;  // bytes after the checksum, if any

  bool operator==(const Fx3Image&) const = default;
};

// What the control byte tells the boot loader: executable or data file, the EEPROM size code
// (bits 3:1, I2C boot only) and the bus speed (bits 5:4, I2C or SPI), and reserved bits 7:6 if set.
std::string DescribeControlByte(std::uint8_t control);

// The type byte's meaning: a normal image, new ids for the boot loader, or reserved.
std::string DescribeImageType(std::uint8_t type);

// Whether the boot loader loads and starts the image as it is: a normal image (type 0xB0) of code
// (control bit 0 clear) whose checksum matches, nothing after the checksum, every section inside the
// FX3's RAM map and the entry in instruction TCM or system RAM. The failure names the first problem.
Status CheckLoadable(const Fx3Image& image);

// The recovery image as the recovery uses it, judged on the bytes read once: first that it and the
// sectors its flash write erases fit the card's image area (before anything is loaded into RAM), then
// that it is a whole FX3 boot image that the boot loader loads and starts. The failure names the file
// and the problem; `doesNotFit` tells an image too large for the area from one whose content is
// unusable.
Status CheckRecoveryImage(const FirmwareFile& image, bool* doesNotFit = nullptr);

// The first half of that alone, for a file of `size` bytes: ok when it fits, else the reason.
Status CheckRecoveryImageSize(const std::string& path, std::uint64_t size);

// Which part of the recovery-image rule an image fails, for the front ends that answer in codes.
enum class RecoveryImageFault {
  None,
  NotImg,      // the path does not end in .img
  Unreadable,  // no readable regular file
  Length,      // empty, smaller than the rule asks, or too large for the card's image area
  Invalid,     // not a boot image the boot loader loads and starts
};

// What a front end asks of a recovery image beyond the rule every front end applies. The engineering
// dialog refuses an image of fewer than 102400 bytes as well; torvelctl and the flat API take any
// loadable image that fits.
struct RecoveryImageRule {
  std::uint64_t smallest = 1;
};
inline constexpr RecoveryImageRule kEngineeringDialogRecoveryImage{102400};

// The recovery-image rule on bytes already read: not empty, at least `rule.smallest` bytes, then
// CheckRecoveryImage. The failure names the file and the problem; `fault` says which part failed.
Status JudgeRecoveryImage(const FirmwareFile& image, RecoveryImageRule rule = {}, RecoveryImageFault* fault = nullptr);

// The whole rule on a file: a .img path, read once and no further than the card's image area lets it
// be (`image` then holds the bytes, for the recovery to load into RAM and write into the flash), and
// judged as above. An image too large for the area is named with its size on disk.
Status ReadRecoveryImage(const std::string& path, FirmwareFile& image, RecoveryImageRule rule = {},
                         RecoveryImageFault* fault = nullptr);

}  // namespace torvel::firmware
