// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/model/factory_edid.h"

#include <algorithm>
#include <numeric>

#include "base/hex.h"

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = 128;

// Which models carry which memories: a card matches a row when its vendor is the row's and the masked
// bits of its product id equal those of one of the row's products.
struct EdidLayout {
  std::uint16_t vendorId;
  std::uint16_t productMask;
  std::vector<std::uint16_t> products;
  std::vector<EdidSlot> slots;
};

const std::vector<EdidLayout>& Layouts() {
  static const std::vector<EdidLayout> layouts = {
      {ids::VID_A,
       0x0FFF,
       {ids::PID_A01},
       {{0x54, VideoInput::Hdmi}, {0x57, VideoInput::Vga}, {0x53, VideoInput::Dvi}}},
      {ids::VID_F,
       0xFFFF,
       {ids::PID_F01, ids::PID_F02, ids::PID_F03},
       {{0x50, VideoInput::Hdmi}, {0x54, VideoInput::Vga}, {0x51, VideoInput::DisplayPort}}},
      {ids::VID_B, 0xFFFF, {ids::PID_B01, ids::PID_B02}, {{0x51, VideoInput::Hdmi}}},
  };
  return layouts;
}

const std::vector<EdidSlot> kOtherModels = {{0x50, VideoInput::Hdmi}};

// A detailed timing descriptor (18 bytes).
struct Timing {
  int pixelClock10kHz, hActive, hBlank, vActive, vBlank, hFront, hSync, vFront, vSync, widthMm, heightMm;
  std::uint8_t flags;
};

void PutTiming(Bytes& edid, std::size_t at, const Timing& t) {
  auto low = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto high = [](int a, int b) { return static_cast<std::uint8_t>(((a >> 8) & 0x0F) << 4 | ((b >> 8) & 0x0F)); };
  const std::uint8_t bytes[18] = {low(t.pixelClock10kHz),
                                  static_cast<std::uint8_t>(t.pixelClock10kHz >> 8),
                                  low(t.hActive),
                                  low(t.hBlank),
                                  high(t.hActive, t.hBlank),
                                  low(t.vActive),
                                  low(t.vBlank),
                                  high(t.vActive, t.vBlank),
                                  low(t.hFront),
                                  low(t.hSync),
                                  static_cast<std::uint8_t>((t.vFront & 0x0F) << 4 | (t.vSync & 0x0F)),
                                  static_cast<std::uint8_t>((t.hFront >> 8 & 3) << 6 | (t.hSync >> 8 & 3) << 4 |
                                                            (t.vFront >> 4 & 3) << 2 | (t.vSync >> 4 & 3)),
                                  low(t.widthMm),
                                  low(t.heightMm),
                                  high(t.widthMm, t.heightMm),
                                  0,
                                  0,
                                  t.flags};
  std::copy(std::begin(bytes), std::end(bytes), edid.begin() + static_cast<std::ptrdiff_t>(at));
}

// A display descriptor: tag, then 13 bytes of text ended by a line feed and padded with spaces.
void PutText(Bytes& edid, std::size_t at, std::uint8_t tag, std::string_view text) {
  std::uint8_t bytes[18] = {0, 0, 0, tag, 0};
  std::fill(bytes + 5, bytes + 18, ' ');
  std::copy(text.begin(), text.end(), bytes + 5);
  bytes[5 + text.size()] = '\n';
  std::copy(std::begin(bytes), std::end(bytes), edid.begin() + static_cast<std::ptrdiff_t>(at));
}

// Sets the last byte of the 128-byte block at `at` so the block sums to 0 modulo 256.
void Seal(Bytes& edid, std::size_t at) {
  auto begin = edid.begin() + static_cast<std::ptrdiff_t>(at);
  unsigned sum = std::accumulate(begin, begin + kBlock - 1, 0u);
  edid[at + kBlock - 1] = static_cast<std::uint8_t>(-sum & 0xFF);
}

// Three letters A-Z packed in five bits each, big-endian.
std::uint16_t ManufacturerId(const char (&letters)[4]) {
  return static_cast<std::uint16_t>((letters[0] - '@') << 10 | (letters[1] - '@') << 5 | (letters[2] - '@'));
}

void PutBaseBlock(Bytes& edid, UsbIds model, VideoInput input, bool extended) {
  const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  std::uint16_t manufacturer = ManufacturerId("TVL");
  edid[8] = static_cast<std::uint8_t>(manufacturer >> 8);
  edid[9] = static_cast<std::uint8_t>(manufacturer);
  WriteLe16(edid, 10, model.productId);
  std::fill(edid.begin() + 12, edid.begin() + 16, 0);  // no serial number
  edid[16] = 47;                                       // week
  edid[17] = 2026 - 1990;                              // year
  edid[18] = 1;                                        // EDID 1.3
  edid[19] = 3;
  edid[20] = input == VideoInput::Vga ? 0x0E : 0x80;  // analog with every sync type, or digital
  edid[21] = 60;                                      // cm
  edid[22] = 34;
  edid[23] = 120;   // gamma 2.2
  edid[24] = 0x0A;  // RGB colour; the first detailed timing is preferred
  const std::uint8_t chromaticity[] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};  // sRGB
  std::copy(std::begin(chromaticity), std::end(chromaticity), edid.begin() + 25);
  edid[35] = 0x21;  // 640x480@60, 800x600@60
  edid[36] = 0x08;  // 1024x768@60
  edid[37] = 0x00;
  // Standard timings: 1920x1080, 1280x720 (16:9) and 1280x1024 (5:4) at 60 Hz; the rest unused.
  const std::uint8_t standard[16] = {0xD1, 0xC0, 0x81, 0xC0, 0x81, 0x80, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::copy(std::begin(standard), std::end(standard), edid.begin() + 38);
  PutTiming(edid, 54, Timing{14850, 1920, 280, 1080, 45, 88, 44, 4, 5, 600, 340, 0x1E});
  // Range limits: 56-75 Hz, 30-83 kHz, 170 MHz.
  const std::uint8_t limits[18] = {0, 0, 0, 0xFD, 0, 56, 75, 30, 83, 17, 0, '\n', ' ', ' ', ' ', ' ', ' ', ' '};
  std::copy(std::begin(limits), std::end(limits), edid.begin() + 72);
  PutText(edid, 90, 0xFC, "Torvel Sim");
  const std::uint8_t dummy[18] = {0, 0, 0, 0x10};
  std::copy(std::begin(dummy), std::end(dummy), edid.begin() + 108);
  edid[126] = extended ? 1 : 0;
  Seal(edid, 0);
}

// CEA-861 extension: 1080p60 (native) and 720p60, two-channel LPCM up to 48 kHz, and for HDMI the
// HDMI vendor block with physical address 1.0.0.0.
void PutCeaBlock(Bytes& edid, VideoInput input) {
  const Bytes common = {0x42, 0x90, 0x04, 0x23, 0x09, 0x07, 0x07};
  const Bytes withHdmi = {0x42, 0x90, 0x04, 0x23, 0x09, 0x07, 0x07, 0x65, 0x03, 0x0C, 0x00, 0x10, 0x00};
  const Bytes& blocks = input == VideoInput::Hdmi ? withHdmi : common;
  std::fill(edid.begin() + kBlock, edid.end(), 0);
  edid[128] = 0x02;
  edid[129] = 0x03;
  edid[130] = static_cast<std::uint8_t>(4 + blocks.size());  // no detailed timings follow
  edid[131] = 0x40;                                          // basic audio
  std::copy(blocks.begin(), blocks.end(), edid.begin() + kBlock + 4);
  Seal(edid, kBlock);
}

}  // namespace

std::vector<EdidSlot> EdidSlotsOf(UsbIds model) {
  for (const EdidLayout& layout : Layouts()) {
    if (layout.vendorId != model.vendorId) continue;
    for (std::uint16_t product : layout.products) {
      if ((product & layout.productMask) == (model.productId & layout.productMask)) return layout.slots;
    }
  }
  return kOtherModels;
}

std::vector<std::uint8_t> FactoryEdid(UsbIds model, VideoInput input) {
  bool extended = input == VideoInput::Hdmi || input == VideoInput::DisplayPort;
  Bytes edid(kEdidMemorySize, 0xFF);
  PutBaseBlock(edid, model, input, extended);
  if (extended) PutCeaBlock(edid, input);
  return edid;
}

std::map<std::uint8_t, std::vector<std::uint8_t>> FactoryEdidMemories(UsbIds model) {
  std::map<std::uint8_t, Bytes> memories;
  for (const EdidSlot& slot : EdidSlotsOf(model)) memories[slot.address] = FactoryEdid(model, slot.input);
  return memories;
}

}  // namespace torvel::sim
