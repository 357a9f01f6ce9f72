// SPDX-License-Identifier: LGPL-2.1-or-later
// The base block: identity, display parameters, colour points, established and standard timings and
// the four 18-byte descriptors.
#include <cstdio>

#include "base/hex.h"
#include "firmware/edid_decode.h"

namespace torvel::firmware::edid_detail {
namespace {

constexpr std::size_t kDescriptorOffsets[4] = {54, 72, 90, 108};
constexpr std::size_t kTextStart = 5;

// Bytes 35..37, most significant bit first; the seven low bits of byte 37 belong to the maker.
const EdidMode kEstablished[17] = {
    {720, 400, 70, false, "9:5"},   {720, 400, 88, false, "9:5"},      {640, 480, 60, false, "4:3"},
    {640, 480, 67, false, "4:3"},   {640, 480, 72, false, "4:3"},      {640, 480, 75, false, "4:3"},
    {800, 600, 56, false, "4:3"},   {800, 600, 60, false, "4:3"},      {800, 600, 72, false, "4:3"},
    {800, 600, 75, false, "4:3"},   {832, 624, 75, false, "4:3"},      {1024, 768, 87, true, "4:3"},
    {1024, 768, 60, false, "4:3"},  {1024, 768, 70, false, "4:3"},     {1024, 768, 75, false, "4:3"},
    {1280, 1024, 75, false, "5:4"}, {1152, 870, 75, false, "192:145"},
};

struct Aspect {
  unsigned num, den;
  const char* name;
};
// Bits 7:6 of a standard timing's second byte; 00 is 1:1 before EDID 1.3.
constexpr Aspect kAspects[4] = {{16, 10, "16:10"}, {4, 3, "4:3"}, {5, 4, "5:4"}, {16, 9, "16:9"}};

// Three letters of five bits each, big-endian, 1 = 'A'.
std::string ManufacturerId(std::uint8_t high, std::uint8_t low) {
  const unsigned code = static_cast<unsigned>(high) << 8 | low;
  std::string id;
  for (int shift = 10; shift >= 0; shift -= 5) {
    const unsigned letter = (code >> shift) & 0x1F;
    id.push_back(letter >= 1 && letter <= 26 ? static_cast<char>('A' + letter - 1) : '?');
  }
  return id;
}

// Up to 13 characters, ended by a line feed and padded with spaces (some panels pad with NUL instead);
// anything else unprintable shows as '?'.
std::string DescriptorText(Descriptor d) {
  std::size_t end = kTextStart;
  while (end < kDescriptorSize && d[end] != 0x0A) ++end;
  while (end > kTextStart && d[end - 1] == 0x00) --end;
  std::string text;
  for (std::size_t i = kTextStart; i < end; ++i) {
    text.push_back(d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A name that fills all 13 characters without a line feed goes on in the next name descriptor.
bool FillsTheSlot(Descriptor d) {
  for (std::size_t i = kTextStart; i < kDescriptorSize; ++i) {
    if (d[i] == 0x0A) return false;
  }
  return true;
}

// Byte 4 bits 1:0 (vertical) and 3:2 (horizontal): 10 adds 255 to the maximum, 11 to both.
EdidRangeLimits DecodeRangeLimits(Descriptor d) {
  const auto withOffset = [](std::uint8_t value, bool add) {
    return static_cast<std::uint16_t>(value + (add ? 255 : 0));
  };
  const unsigned v = d[4] & 0x03;
  const unsigned h = (d[4] >> 2) & 0x03;
  EdidRangeLimits limits;
  limits.vMinHz = withOffset(d[5], v == 3);
  limits.vMaxHz = withOffset(d[6], v >= 2);
  limits.hMinKhz = withOffset(d[7], h == 3);
  limits.hMaxKhz = withOffset(d[8], h >= 2);
  limits.maxPixelClockMhz = static_cast<std::uint16_t>(d[9] * 10);
  return limits;
}

// Two bytes; 01 01 (and 00 00) mark an unused slot.
std::optional<EdidMode> StandardTiming(std::uint8_t first, std::uint8_t second, std::uint8_t revision) {
  if ((first == 0x01 && second == 0x01) || (first == 0x00 && second == 0x00)) return std::nullopt;
  const unsigned width = (first + 31u) * 8u;
  const unsigned code = second >> 6;
  Aspect aspect = kAspects[code];
  if (code == 0 && revision < 3) aspect = {1, 1, "1:1"};
  return EdidMode{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(width * aspect.den / aspect.num),
                  static_cast<std::uint16_t>((second & 0x3F) + 60), false, aspect.name};
}

EdidDescriptorKind KindOf(std::uint8_t tag) {
  switch (tag) {
    case 0xFF:
    case 0xFE:
    case 0xFD:
    case 0xFC:
    case 0xFB:
    case 0xFA:
    case 0xF9:
    case 0xF8:
    case 0xF7:
    case 0x10: return static_cast<EdidDescriptorKind>(tag);
    default: return EdidDescriptorKind::kOther;
  }
}

EdidDescriptor DecodeDescriptor(Descriptor d, std::size_t offset, std::uint8_t revision) {
  EdidDescriptor descriptor;
  descriptor.offset = static_cast<std::uint8_t>(offset);
  if (ReadLe16(d, 0) != 0) {
    descriptor.kind = EdidDescriptorKind::kTiming;
    descriptor.timing = DecodeTiming(d);
    return descriptor;
  }
  descriptor.tag = d[3];
  descriptor.kind = KindOf(d[3]);
  switch (descriptor.kind) {
    case EdidDescriptorKind::kName:
    case EdidDescriptorKind::kSerial:
    case EdidDescriptorKind::kText: descriptor.text = DescriptorText(d); break;
    case EdidDescriptorKind::kRangeLimits: descriptor.range = DecodeRangeLimits(d); break;
    case EdidDescriptorKind::kStandardTimings:
      for (std::size_t i = 5; i + 1 < kDescriptorSize; i += 2) {
        if (auto mode = StandardTiming(d[i], d[i + 1], revision)) descriptor.modes.push_back(*mode);
      }
      break;
    default: break;
  }
  return descriptor;
}

void DecodeDescriptors(Block base, Edid& edid) {
  bool nameContinues = false;
  for (std::size_t offset : kDescriptorOffsets) {
    const Descriptor d = base.subspan(offset).first<kDescriptorSize>();
    EdidDescriptor descriptor = DecodeDescriptor(d, offset, edid.revision);
    switch (descriptor.kind) {
      case EdidDescriptorKind::kName:
        if (!edid.monitorName) {
          edid.monitorName = descriptor.text;
        } else {
          *edid.monitorName += (nameContinues ? "" : " ") + descriptor.text;
        }
        nameContinues = FillsTheSlot(d);
        break;
      case EdidDescriptorKind::kSerial:
        if (!edid.monitorSerial) edid.monitorSerial = descriptor.text;
        break;
      case EdidDescriptorKind::kRangeLimits:
        if (!edid.rangeLimits) edid.rangeLimits = descriptor.range;
        break;
      default: break;
    }
    if (offset == kDescriptorOffsets[0] && descriptor.timing) edid.preferredTiming = descriptor.timing;
    edid.descriptors.push_back(std::move(descriptor));
  }
  if (!edid.preferredTiming) edid.notes.push_back("the first descriptor is not a detailed timing: no preferred timing");
}

void DecodeDisplay(Block base, EdidDisplay& display) {
  const std::uint8_t input = base[20];
  display.digital = (input & 0x80) != 0;
  if (display.digital) {
    const unsigned depth = (input >> 4) & 0x07;
    display.bitDepth = static_cast<std::uint8_t>(depth >= 1 && depth <= 6 ? 4 + 2 * depth : 0);
    display.interfaceCode = input & 0x0F;
    display.dfp1x = (input & 0x01) != 0;
  } else {
    display.signalLevel = (input >> 5) & 0x03;
    display.blankToBlack = (input & 0x10) != 0;
    display.separateSync = (input & 0x08) != 0;
    display.compositeSync = (input & 0x04) != 0;
    display.syncOnGreen = (input & 0x02) != 0;
    display.serration = (input & 0x01) != 0;
  }
  display.widthCm = base[21];
  display.heightCm = base[22];
  display.gammaHundredths = static_cast<std::uint16_t>(base[23] == 0xFF ? 0 : base[23] + 100);
  const std::uint8_t features = base[24];
  display.standby = (features & 0x80) != 0;
  display.suspend = (features & 0x40) != 0;
  display.activeOff = (features & 0x20) != 0;
  display.colourType = (features >> 3) & 0x03;
  display.srgbDefault = (features & 0x04) != 0;
  display.preferredIsNative = (features & 0x02) != 0;
  display.continuousFrequency = (features & 0x01) != 0;
}

// Ten bits each: the high eight in bytes 27..34, the low two packed into bytes 25 and 26.
EdidChromaticity DecodeChromaticity(Block base) {
  const auto point = [&](std::size_t high, std::size_t lowByte, unsigned lowShift) {
    return static_cast<std::uint16_t>(base[high] << 2 | ((base[lowByte] >> lowShift) & 0x03));
  };
  EdidChromaticity c;
  c.red = {point(27, 25, 6), point(28, 25, 4)};
  c.green = {point(29, 25, 2), point(30, 25, 0)};
  c.blue = {point(31, 26, 6), point(32, 26, 4)};
  c.white = {point(33, 26, 2), point(34, 26, 0)};
  return c;
}

void DecodeTimingLists(Block base, Edid& edid) {
  for (std::size_t bit = 0; bit < std::size(kEstablished); ++bit) {
    if (base[35 + bit / 8] & (0x80 >> (bit % 8))) edid.establishedTimings.push_back(kEstablished[bit]);
  }
  for (std::size_t i = 38; i < 54; i += 2) {
    if (auto mode = StandardTiming(base[i], base[i + 1], edid.revision)) edid.standardTimings.push_back(*mode);
  }
}

}  // namespace

std::string Hex2(std::size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02zX", value);
  return text;
}

EdidTiming DecodeTiming(Descriptor d) {
  EdidTiming t;
  t.pixelClockKhz = ReadLe16(d, 0) * 10u;
  t.hActive = static_cast<std::uint16_t>(d[2] | (d[4] & 0xF0) << 4);
  t.hBlanking = static_cast<std::uint16_t>(d[3] | (d[4] & 0x0F) << 8);
  t.vActive = static_cast<std::uint16_t>(d[5] | (d[7] & 0xF0) << 4);
  t.vBlanking = static_cast<std::uint16_t>(d[6] | (d[7] & 0x0F) << 8);
  t.hSyncOffset = static_cast<std::uint16_t>(d[8] | (d[11] & 0xC0) << 2);
  t.hSyncWidth = static_cast<std::uint16_t>(d[9] | (d[11] & 0x30) << 4);
  t.vSyncOffset = static_cast<std::uint16_t>(d[10] >> 4 | (d[11] & 0x0C) << 2);
  t.vSyncWidth = static_cast<std::uint16_t>((d[10] & 0x0F) | (d[11] & 0x03) << 4);
  t.widthMm = static_cast<std::uint16_t>(d[12] | (d[14] & 0xF0) << 4);
  t.heightMm = static_cast<std::uint16_t>(d[13] | (d[14] & 0x0F) << 8);
  t.interlaced = (d[17] & 0x80) != 0;
  t.syncFlags = d[17] & 0x1E;
  return t;
}

void DecodeBaseBlock(Block base, Edid& edid) {
  edid.manufacturerId = ManufacturerId(base[8], base[9]);
  if (edid.manufacturerId.find('?') != std::string::npos) {
    edid.notes.push_back("the manufacturer id holds a letter code outside A..Z");
  }
  edid.productCode = ReadLe16(base, 10);
  edid.serialNumber = static_cast<std::uint32_t>(ReadLe16(base, 12)) | static_cast<std::uint32_t>(ReadLe16(base, 14))
                                                                           << 16;
  edid.week = base[16];
  edid.year = static_cast<std::uint16_t>(1990 + base[17]);
  edid.version = base[18];
  edid.revision = base[19];
  edid.extensionCount = base[126];
  DecodeDisplay(base, edid.display);
  edid.chromaticity = DecodeChromaticity(base);
  DecodeTimingLists(base, edid);
  DecodeDescriptors(base, edid);
}

}  // namespace torvel::firmware::edid_detail
