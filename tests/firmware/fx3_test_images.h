// SPDX-License-Identifier: LGPL-2.1-or-later
// FX3 boot images for tests: one laid out as FX3 firmware builds are (exception vectors in
// instruction TCM, code and data in system RAM above the boot loader's first 12 KiB, the entry in
// system RAM), and variants of it that the boot loader or its host tools refuse, each with the
// words that name its problem.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/hex.h"
#include "firmware/fx3_image.h"

namespace torvel::testing {

using Fx3Bytes = std::vector<std::uint8_t>;

inline firmware::Fx3Section Fx3FilledSection(std::uint32_t loadAddress, std::size_t words, std::uint32_t seed) {
  firmware::Fx3Section section;
  section.loadAddress = loadAddress;
  for (std::size_t i = 0; i < words; ++i) section.words.push_back(static_cast<std::uint32_t>((i + seed) * 2654435761u));
  return section;
}

// A boot image of one section in system RAM, large enough for the recovery checks.
inline Fx3Bytes RecoveryImage(std::size_t words = 25700) {
  firmware::Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = firmware::kFx3NormalImage;
  image.sections = {Fx3FilledSection(0x40000000, words, 0)};
  image.entryAddress = 0x40000000;
  image.storedChecksum = image.ComputedChecksum();
  return image.Write();
}

// `size` bytes of a pattern that starts as a device image does ("CY").
inline Fx3Bytes DeviceImagePattern(std::size_t size, std::uint8_t seed) {
  Fx3Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  bytes[0] = 'C';
  bytes[1] = 'Y';
  return bytes;
}

// About 110 KiB: vectors, code, initialised data; large enough for a recovery image.
inline firmware::Fx3Image FirmwareShapedImage() {
  firmware::Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = firmware::kFx3NormalImage;
  image.sections = {Fx3FilledSection(0x00000000, 64, 1), Fx3FilledSection(0x40003000, 27000, 2),
                    Fx3FilledSection(0x40030000, 600, 3)};
  image.entryAddress = 0x40003000;
  image.storedChecksum = image.ComputedChecksum();
  return image;
}

struct Fx3Variant {
  std::string name;
  Fx3Bytes bytes;
  std::string problem;  // words of the reason it is refused
};

// Where the data of section `index` starts in the image's bytes.
inline std::size_t Fx3SectionDataOffset(const firmware::Fx3Image& image, std::size_t index) {
  std::size_t offset = 4;  // "CY", control byte, type
  for (std::size_t i = 0; i < index; ++i) offset += 8 + image.sections[i].words.size() * 4;
  return offset + 8;  // its length and load address
}

// The image with one thing wrong, as a file would carry it; the problem words follow from `good`
// (any loadable image of at least one section: a built one or the real one).
inline std::vector<Fx3Variant> RefusedFx3Variants(const firmware::Fx3Image& good) {
  std::vector<Fx3Variant> variants;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < good.sections.size(); ++i) {
    if (good.sections[i].words.size() > good.sections[largest].words.size()) largest = i;
  }
  Fx3Bytes flipped = good.Write();
  flipped[Fx3SectionDataOffset(good, largest) + std::min<std::size_t>(1000, good.sections[largest].words.size() * 2)] ^=
      0x10;
  variants.push_back({"flipped-bit", flipped, "the checksum does not match: stored"});

  firmware::Fx3Image dataFile = good;
  dataFile.controlByte |= firmware::kFx3DataFileBit;
  variants.push_back({"data-file", dataFile.Write(),
                      "control byte " + HexNumber(dataFile.controlByte, 2) + " marks a data file (bit 0 set)"});

  Fx3Bytes newIds = good.Write();
  newIds[3] = firmware::kFx3NewIdsImage;  // the first section's length word now reads as the ids
  const auto firstLength = static_cast<std::uint32_t>(good.sections.front().words.size());
  variants.push_back({"new-ids", newIds,
                      "type 0xB2 only gives the boot loader a new vendor and product id (" +
                          HexNumber(firstLength & 0xFFFF, 4) + ":" + HexNumber(firstLength >> 16, 4) + ")"});

  Fx3Bytes reserved = good.Write();
  reserved[3] = firmware::kFx3SecureImage;
  variants.push_back({"reserved-type", reserved, "the image type 0xB1 is reserved (secure image)"});

  firmware::Fx3Image trailing = good;
  trailing.trailing = {0xDE, 0xAD, 0xBE, 0xEF};
  variants.push_back({"trailing", trailing.Write(), "4 bytes of trailing data follow the checksum"});

  firmware::Fx3Image beyondRam = good;
  firmware::Fx3Section& last = beyondRam.sections.back();
  last.loadAddress =
      0x40080000 - 4 * static_cast<std::uint32_t>(last.words.size() - 1);  // one word past system RAM's end
  beyondRam.storedChecksum = beyondRam.ComputedChecksum();
  variants.push_back({"beyond-ram", beyondRam.Write(),
                      "section " + std::to_string(beyondRam.sections.size()) + " (" +
                          std::to_string(last.words.size() * 4) + " bytes at " + HexNumber(last.loadAddress, 8) +
                          ") does not fit the FX3's RAM"});

  firmware::Fx3Image entryOutside = good;
  entryOutside.entryAddress = 0x10000000;  // data TCM: loadable, but no place to start a program
  variants.push_back({"entry-in-data-tcm", entryOutside.Write(), "program entry 0x10000000 is in neither"});
  return variants;
}

}  // namespace torvel::testing
