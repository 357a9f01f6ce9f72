// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/fx3_image.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/hex.h"
#include "firmware/file_checks.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"

namespace torvel::firmware {
namespace {

constexpr std::uint8_t kSignature[2] = {0x43, 0x59};  // "CY"
constexpr std::size_t kHeaderSize = 4;                // signature, control byte, image type
// Every device image ends up in the card's flash, in the area before the bitstream's (a recovery
// loads it into the controller's RAM first, then writes it there too): a larger file is none.
constexpr std::uintmax_t kMaxFileSize = kBitstreamAreaStart - kImageAreaStart;

void SetError(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

void SetFailure(Fx3ParseFailure* failure, Fx3ParseFailure kind) {
  if (failure) *failure = kind;
}

// Reads the image's little-endian words from the front, never past the end.
class WordReader {
 public:
  explicit WordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  void Skip(std::size_t count) { offset_ += count; }

  std::optional<std::uint32_t> Next() {
    if (remaining() < 4) return std::nullopt;
    const std::uint8_t* p = bytes_.data() + offset_;
    offset_ += 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }

  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(offset_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads the section whose length word has just been read; nullopt when its data runs past the end.
std::optional<Fx3Section> ReadSection(WordReader& reader, std::uint32_t lengthInWords, std::size_t imageSize,
                                      std::string* error, Fx3ParseFailure* failure) {
  const std::size_t lengthOffset = reader.offset() - 4;
  const std::optional<std::uint32_t> loadAddress = reader.Next();
  const std::uint64_t byteCount = std::uint64_t{lengthInWords} * 4;
  if (!loadAddress || byteCount > reader.remaining()) {
    SetFailure(failure, byteCount > imageSize ? Fx3ParseFailure::SectionLargerThanImage : Fx3ParseFailure::PastEnd);
    SetError(error, "the section at offset " + std::to_string(lengthOffset) + " (" + std::to_string(lengthInWords) +
                        " words) runs past the end of the image");
    return std::nullopt;
  }
  Fx3Section section;
  section.loadAddress = *loadAddress;
  section.words.reserve(lengthInWords);
  for (std::uint32_t i = 0; i < lengthInWords; ++i) section.words.push_back(*reader.Next());
  return section;
}

void KeepTrailing(const WordReader& reader, Fx3Image& image) {
  const std::span<const std::uint8_t> rest = reader.Rest();
  image.trailing.assign(rest.begin(), rest.end());
}

// A type 0xB2 image: the word after the header carries the ids, and the boot loader reads no further.
std::optional<Fx3Image> ParseNewIds(WordReader& reader, Fx3Image image, std::string* error, Fx3ParseFailure* failure) {
  const std::optional<std::uint32_t> ids = reader.Next();
  if (!ids) {
    SetError(error, "the image of type 0xB2 ends before its vendor and product id");
    return std::nullopt;
  }
  image.newIds = *ids;
  KeepTrailing(reader, image);
  SetFailure(failure, Fx3ParseFailure::None);
  return image;
}

}  // namespace

std::optional<Fx3Image> Fx3Image::Parse(std::span<const std::uint8_t> bytes, std::string* error,
                                        Fx3ParseFailure* failure) {
  SetFailure(failure, Fx3ParseFailure::PastEnd);  // every other way to fail runs out of bytes
  const std::size_t present = std::min(bytes.size(), std::size(kSignature));
  if (!std::equal(bytes.begin(), bytes.begin() + present, kSignature)) {
    SetFailure(failure, Fx3ParseFailure::BadSignature);
    SetError(error, "not an FX3 boot image: no \"CY\" signature");
    return std::nullopt;
  }
  if (bytes.size() < kHeaderSize) {  // what there is of the signature is right, but the header is cut short
    SetError(error, "not an FX3 boot image: " + std::to_string(bytes.size()) +
                        (bytes.size() == 1 ? " byte" : " bytes") + ", shorter than its " + std::to_string(kHeaderSize) +
                        "-byte header (\"CY\", control byte, type)");
    return std::nullopt;
  }
  Fx3Image image;
  image.controlByte = bytes[2];
  image.imageType = bytes[3];

  WordReader reader(bytes);
  reader.Skip(kHeaderSize);
  if (image.CarriesNewIds()) return ParseNewIds(reader, std::move(image), error, failure);
  for (;;) {
    const std::optional<std::uint32_t> length = reader.Next();
    if (!length) {
      SetError(error, "the section list has no terminating zero length");
      return std::nullopt;
    }
    if (*length == 0) break;
    std::optional<Fx3Section> section = ReadSection(reader, *length, bytes.size(), error, failure);
    if (!section) return std::nullopt;
    image.sections.push_back(std::move(*section));
  }

  const std::optional<std::uint32_t> entry = reader.Next();
  if (!entry) {
    SetError(error, "the image ends before the program entry address");
    return std::nullopt;
  }
  const std::optional<std::uint32_t> checksum = reader.Next();
  if (!checksum) {
    SetError(error, "the image ends before the checksum");
    return std::nullopt;
  }
  image.entryAddress = *entry;
  image.storedChecksum = *checksum;
  KeepTrailing(reader, image);
  SetFailure(failure, Fx3ParseFailure::None);
  return image;
}

std::optional<Fx3Image> Fx3Image::Load(const std::string& path, std::string* error) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(path, status)) {
    SetError(error, path + ": not a readable file");
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, status);
  if (status) {
    SetError(error, path + ": " + status.message());
    return std::nullopt;
  }
  if (size > kMaxFileSize) {
    SetError(error, path + ": " + std::to_string(size) +
                        " bytes is too large for an FX3 boot image (its flash area holds " +
                        std::to_string(kMaxFileSize) + ")");
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file || file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    SetError(error, path + ": cannot be read");
    return std::nullopt;
  }
  std::string reason;
  std::optional<Fx3Image> image = Parse(bytes, &reason);
  if (!image) SetError(error, path + ": " + reason);
  return image;
}

std::vector<std::uint8_t> Fx3Image::Write() const {
  std::vector<std::uint8_t> out(kSignature, kSignature + 2);
  out.push_back(controlByte);
  out.push_back(imageType);
  if (CarriesNewIds()) {
    AppendWord(out, newIds);
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
  }
  for (const Fx3Section& section : sections) {
    // A section without words has no form in the image: its zero length would end the list.
    if (section.words.empty()) continue;
    AppendWord(out, static_cast<std::uint32_t>(section.words.size()));
    AppendWord(out, section.loadAddress);
    for (std::uint32_t word : section.words) AppendWord(out, word);
  }
  AppendWord(out, 0);
  AppendWord(out, entryAddress);
  AppendWord(out, storedChecksum);
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

std::uint32_t Fx3Image::ComputedChecksum() const {
  std::uint32_t sum = 0;
  for (const Fx3Section& section : sections) {
    for (std::uint32_t word : section.words) sum += word;
  }
  return sum;
}

}  // namespace torvel::firmware

namespace torvel::firmware {
namespace {

// Bits 3:1 of the control byte: the I2C EEPROM's size; codes 0 and 1 are reserved.
constexpr const char* kEepromSizes[8] = {"reserved size 0", "reserved size 1", "4 KB",  "8 KB",
                                         "16 KB",           "32 KB",           "64 KB", "128 KB"};
// Bits 5:4: the bus speed the boot loader switches to, on I2C and on SPI boot.
constexpr const char* kI2cSpeeds[4] = {"100 kHz", "400 kHz", "1 MHz", "3.4 MHz (reserved)"};
constexpr const char* kSpiSpeeds[4] = {"10 MHz", "20 MHz", "30 MHz", "40 MHz (reserved)"};

std::string RamMapText() {
  std::string text;
  for (const Fx3RamRegion& region : kFx3RamMap) {
    if (!text.empty()) text += ", ";
    text += std::string(region.name) + " " + HexNumber(region.start, 8) + "-" +
            HexNumber(region.start + region.size - 1, 8);
  }
  return text;
}

const Fx3RamRegion* RegionHolding(std::uint32_t address, std::uint64_t length) {
  for (const Fx3RamRegion& region : kFx3RamMap) {
    if (address >= region.start && address - region.start + length <= region.size) return &region;
  }
  return nullptr;
}

Status Refusal(std::string reason) { return Status::Failure(StatusKind::InvalidInput, std::move(reason)); }

// The first section that does not lie wholly inside one area of the RAM map.
Status CheckSectionsInRam(const Fx3Image& image) {
  for (std::size_t i = 0; i < image.sections.size(); ++i) {
    const Fx3Section& section = image.sections[i];
    const std::uint64_t bytes = std::uint64_t{section.words.size()} * 4;
    if (RegionHolding(section.loadAddress, bytes) == nullptr) {
      return Refusal("section " + std::to_string(i + 1) + " (" + std::to_string(bytes) + " bytes at " +
                     HexNumber(section.loadAddress, 8) + ") does not fit the FX3's RAM (" + RamMapText() + ")");
    }
  }
  return Status::Ok();
}

}  // namespace

std::string DescribeControlByte(std::uint8_t control) {
  std::string text = (control & kFx3DataFileBit) ? "data file (never started)" : "executable";
  const unsigned size = (control >> 1) & 0x7;
  const unsigned speed = (control >> 4) & 0x3;
  text += std::string(", I2C EEPROM ") + kEepromSizes[size] + " at " + kI2cSpeeds[speed] + " or SPI at " +
          kSpiSpeeds[speed];
  if (control & 0xC0) text += ", reserved bits 7:6 set";
  return text;
}

std::string DescribeImageType(std::uint8_t type) {
  switch (type) {
    case kFx3NormalImage: return "normal image with checksum";
    case kFx3SecureImage: return "reserved (secure image)";
    case kFx3NewIdsImage: return "boot loader with new vendor and product id";
    default: return "reserved";
  }
}

Status CheckLoadable(const Fx3Image& image) {
  if (image.CarriesNewIds()) {
    return Refusal("type 0xB2 only gives the boot loader a new vendor and product id (" +
                   HexNumber(image.NewVendorId(), 4) + ":" + HexNumber(image.NewProductId(), 4) +
                   "): it holds no firmware");
  }
  if (image.imageType != kFx3NormalImage) {
    return Refusal("the image type " + HexNumber(image.imageType, 2) + " is " + DescribeImageType(image.imageType) +
                   ": the boot loader runs only type 0xB0");
  }
  if (image.IsDataFile()) {
    return Refusal("the control byte " + HexNumber(image.controlByte, 2) +
                   " marks a data file (bit 0 set): the boot loader would load it but never start it");
  }
  if (!image.ChecksumMatches()) {
    return Refusal("the checksum does not match: stored " + HexNumber(image.storedChecksum, 8) + ", computed " +
                   HexNumber(image.ComputedChecksum(), 8) + " (the image is corrupt)");
  }
  if (!image.trailing.empty()) {
    return Refusal(std::to_string(image.trailing.size()) +
                   " bytes of trailing data follow the checksum, where the image ends");
  }
  if (image.sections.empty()) return Refusal("the image has no sections: nothing to load");
  if (Status sections = CheckSectionsInRam(image); !sections.ok()) return sections;
  const Fx3RamRegion* entry = RegionHolding(image.entryAddress, 1);
  if (entry == nullptr || !entry->mayHoldEntry) {
    return Refusal("the program entry " + HexNumber(image.entryAddress, 8) +
                   " is in neither instruction TCM nor system RAM");
  }
  return Status::Ok();
}

Status CheckRecoveryImageSize(const std::string& path, std::uint64_t size) {
  if (FitsFlashArea(kImageAreaStart, false, size, nullptr)) return Status::Ok();
  // The flash write erases whole sectors, one more than the image fills.
  const std::uint64_t erased = (size / kSectorSize + 1) * kSectorSize;
  const std::uint32_t areaEnd = AreaEnd(kImageAreaStart);
  return Refusal(
      path + ": the image of " + std::to_string(size) + " bytes needs " + std::to_string(erased) +
      " bytes of flash erased (whole 64 KiB sectors, one more than it fills), more than the card's image area " +
      HexNumber(kImageAreaStart, 6) + "-" + HexNumber(areaEnd - 1, 6) + " holds (" +
      std::to_string(areaEnd - kImageAreaStart) + " bytes)");
}

Status CheckRecoveryImage(const FirmwareFile& image, bool* doesNotFit) {
  Status size = CheckRecoveryImageSize(image.path, image.bytes.size());
  if (doesNotFit) *doesNotFit = !size.ok();
  if (!size.ok()) return size;
  return CheckDeviceImageBytes(image.bytes).InStep(image.path);
}

namespace {

Status Faulted(RecoveryImageFault* fault, RecoveryImageFault kind, Status status) {
  if (fault) *fault = status.ok() ? RecoveryImageFault::None : kind;
  return status;
}

}  // namespace

Status JudgeRecoveryImage(const FirmwareFile& image, RecoveryImageRule rule, RecoveryImageFault* fault) {
  using enum RecoveryImageFault;
  if (image.bytes.empty()) return Faulted(fault, Length, Refusal("the file is empty: " + image.path));
  if (image.bytes.size() < rule.smallest) {
    return Faulted(fault, Length,
                   Refusal(image.path + " is " + std::to_string(image.bytes.size()) +
                           " bytes: a recovery image has at least " + std::to_string(rule.smallest)));
  }
  bool doesNotFit = false;
  Status checked = CheckRecoveryImage(image, &doesNotFit);
  return Faulted(fault, doesNotFit ? Length : Invalid, checked);
}

Status ReadRecoveryImage(const std::string& path, FirmwareFile& image, RecoveryImageRule rule,
                         RecoveryImageFault* fault) {
  using enum RecoveryImageFault;
  image = {path, {}};
  if (!HasExtension(path, ".IMG")) return Faulted(fault, NotImg, Refusal("not a .img file: " + path));
  std::uint64_t sizeOnDisk = 0;
  const std::uint64_t area = AreaEnd(kImageAreaStart) - kImageAreaStart;
  if (Status read = ReadFileOnce(path, area, image.bytes, &sizeOnDisk); !read.ok()) {
    return Faulted(fault, Unreadable, read);
  }
  if (image.bytes.size() > area) {
    return Faulted(fault, Length,
                   CheckRecoveryImageSize(path, std::max<std::uint64_t>(sizeOnDisk, image.bytes.size())));
  }
  return JudgeRecoveryImage(image, rule, fault);
}

}  // namespace torvel::firmware
