// The FX3 boot image (.IMG) as a value object: parsed from bytes without trusting any length in them,
// validated, and written back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torvel::firmware {

struct Fx3Section {
  std::uint32_t loadAddress = 0;
  std::vector<std::uint32_t> words;  // the section's data, 32-bit little-endian words

  bool operator==(const Fx3Section&) const = default;
};

// Why bytes are not an FX3 boot image.
enum class Fx3ParseFailure {
  None,
  BadSignature,           // no "CY" at the start
  SectionLargerThanImage, // a section claims more bytes than the whole image has
  PastEnd,                // a section, the terminator, the entry or the checksum runs past the end
};

class Fx3Image {
 public:
  // Parses "CY", control byte, type byte, sections (length in words, load address, data) up to a
  // zero length, then the entry address and the checksum. nullopt with a reason when the bytes are
  // not such an image (bad signature, a section running past the end, no terminator, missing
  // entry or checksum). Bytes after the checksum are kept as trailing data.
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

  std::uint8_t controlByte = 0;
  std::uint8_t imageType = 0;
  std::vector<Fx3Section> sections;
  std::uint32_t entryAddress = 0;
  std::uint32_t storedChecksum = 0;
  std::vector<std::uint8_t> trailing;  // bytes after the checksum, if any

  bool operator==(const Fx3Image&) const = default;
};

}  // namespace torvel::firmware
