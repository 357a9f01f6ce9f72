// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "firmware/edid_text.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A 1920x1080@60 monitor as a card would hold it: base block with name, serial text and range limits,
// then a CTA-861 block with video, audio, HDMI vendor, speaker and colorimetry data blocks and two
// detailed timings (720p50 with a 440-pixel front porch, 1080i60).
Bytes MonitorEdid() {
  Bytes e(kEdidCardSize, 0x00);
  Put(e, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
  Put(e, 8, {0x52, 0xCC, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 12, 31, 1, 3});  // TVL, 0x1234, serial, 2021
  Put(e, 20, {0x80, 0x35, 0x1E, 0x78, 0x0A, 0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54});
  Put(e, 35,
      {0x21, 0x08, 0x00, 0xD1, 0xC0, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
       0x01});
  Put(e, 54,
      {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0x0F, 0x28, 0x21, 0x00, 0x00, 0x1E});
  Put(e, 72,
      {0x00, 0x00, 0x00, 0xFD, 0x00, 0x38, 0x4C, 0x1E, 0x53, 0x11, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
  Put(e, 90, {0x00, 0x00, 0x00, 0xFC, 0x00, 'T', 'O', 'R', 'V', 'E', 'L', ' ', 'H', 'D', 0x0A, 0x20, 0x20, 0x20});
  Put(e, 108, {0x00, 0x00, 0x00, 0xFF, 0x00, 'A', '1', 'B', '2', 'C', '3', 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
  e[126] = 1;

  Put(e, 128, {0x02, 0x03, 27, 0xF1});
  Put(e, 128 + 4, {0x44, 0x90, 0x04, 0x1F, 0x13});         // video: VIC 16 (native), 4, 31, 19
  Put(e, 128 + 9, {0x23, 0x09, 0x07, 0x07});               // audio: LPCM stereo
  Put(e, 128 + 13, {0x65, 0x03, 0x0C, 0x00, 0x10, 0x00});  // vendor: HDMI, address 1.0.0.0
  Put(e, 128 + 19, {0x83, 0x01, 0x00, 0x00});              // speaker allocation
  Put(e, 128 + 23, {0xE3, 0x05, 0x03, 0x00});              // extended: colorimetry
  Put(e, 128 + 27,
      {0x01, 0x1D, 0x00, 0xBC, 0x52, 0xD0, 0x1E, 0x20, 0xB8, 0x28, 0x55, 0x40, 0x0F, 0x28, 0x21, 0x00, 0x00, 0x1E});
  Put(e, 128 + 45,
      {0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58, 0x2C, 0x25, 0x00, 0x0F, 0x28, 0x21, 0x00, 0x00, 0x9E});
  Edid::FixChecksums(e);
  return e;
}

std::string Hex(unsigned byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
  return text;
}

// The data blocks of MonitorEdid() as the diff lists them, with its second VIC (4) changed or not.
std::string DataBlocksText(const std::string& secondVic = "4") {
  return "video, 4 bytes: VIC 16 (native), " + secondVic +
         ", 31, 19; audio, 3 bytes; vendor OUI 00-0C-03 (HDMI), 5 bytes; speaker allocation, 3 bytes; "
         "extended tag 0x05, 3 bytes";
}

Edid MustParse(std::span<const std::uint8_t> bytes) {
  std::string error;
  std::optional<Edid> edid = Edid::Parse(bytes, &error);
  EXPECT_TRUE(edid) << error;
  return edid.value_or(Edid{});
}

TEST(Edid, DecodesTheBaseBlock) {
  const Edid edid = MustParse(MonitorEdid());
  EXPECT_EQ(edid.manufacturerId, "TVL");
  EXPECT_EQ(edid.productCode, 0x1234);
  EXPECT_EQ(edid.serialNumber, 0x01020304u);
  EXPECT_EQ(edid.week, 12);
  EXPECT_EQ(edid.year, 2021);
  EXPECT_EQ(edid.version, 1);
  EXPECT_EQ(edid.revision, 3);
  EXPECT_EQ(edid.extensionCount, 1);
  EXPECT_EQ(edid.monitorName, "TORVEL HD");
  EXPECT_EQ(edid.monitorSerial, "A1B2C3");
  EXPECT_EQ(edid.rangeLimits, (EdidRangeLimits{56, 76, 30, 83, 170}));
  ASSERT_TRUE(edid.preferredTiming);
  EXPECT_EQ(*edid.preferredTiming, (EdidTiming{148500, 1920, 280, 88, 44, 1080, 45, 4, 5, false, 527, 296, 0x1E}));
  EXPECT_TRUE(edid.notes.empty()) << edid.notes.front();
}

TEST(Edid, DecodesTheCtaBlock) {
  const Edid edid = MustParse(MonitorEdid());
  ASSERT_EQ(edid.blocks.size(), 2u);
  EXPECT_EQ(edid.blocks[0].tag, 0x00);
  EXPECT_FALSE(edid.blocks[0].cta);
  EXPECT_EQ(edid.blocks[1].tag, 0x02);
  ASSERT_TRUE(edid.blocks[1].cta);
  const CtaExtension& cta = *edid.blocks[1].cta;
  EXPECT_EQ(cta.revision, 3);
  EXPECT_EQ(cta.timingsOffset, 27);

  struct Expected {
    std::uint8_t tag, offset;
    std::size_t length;
  };
  const Expected expected[] = {{2, 4, 4}, {1, 9, 3}, {3, 13, 5}, {4, 19, 3}, {7, 23, 3}};
  ASSERT_EQ(cta.dataBlocks.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(cta.dataBlocks[i].tag, expected[i].tag) << i;
    EXPECT_EQ(cta.dataBlocks[i].offset, expected[i].offset) << i;
    EXPECT_EQ(cta.dataBlocks[i].payload.size(), expected[i].length) << i;
  }
  EXPECT_EQ(cta.dataBlocks[2].oui, 0x000C03u);
  EXPECT_EQ(cta.dataBlocks[4].extendedTag, 0x05);
  EXPECT_FALSE(cta.dataBlocks[0].oui);
  EXPECT_EQ(cta.dataBlocks[0].payload, (Bytes{0x90, 0x04, 0x1F, 0x13}));

  // The 720p50 timing carries the top bits of its 440-pixel front porch in byte 11.
  ASSERT_EQ(cta.timings.size(), 2u);
  EXPECT_EQ(cta.timings[0], (EdidTiming{74250, 1280, 700, 440, 40, 720, 30, 5, 5, false, 527, 296, 0x1E}));
  EXPECT_EQ(cta.timings[1], (EdidTiming{74250, 1920, 280, 88, 44, 540, 22, 2, 5, true, 527, 296, 0x1E}));
}

TEST(Edid, TimingTextGivesModeRateAndClock) {
  const Edid edid = MustParse(MonitorEdid());
  EXPECT_EQ(TimingText(*edid.preferredTiming), "1920x1080p @ 60.00 Hz (148.50 MHz)");
  EXPECT_EQ(TimingText(edid.blocks[1].cta->timings[0]), "1280x720p @ 50.00 Hz (74.25 MHz)");
  // An interlaced field holds 540 of 1080 lines, and half a line more than its blanking says.
  EXPECT_EQ(TimingText(edid.blocks[1].cta->timings[1]), "1920x1080i @ 60.00 Hz (74.25 MHz)");
  EXPECT_EQ(EdidTiming{}.RefreshHz(), 0.0);
}

TEST(Edid, RangeLimitsApplyThe255Offsets) {
  struct Case {
    std::uint8_t flags;
    EdidRangeLimits limits;
  };
  const Case cases[] = {
      {0x00, {56, 76, 30, 83, 170}},  {0x02, {56, 331, 30, 83, 170}},  {0x03, {311, 331, 30, 83, 170}},
      {0x08, {56, 76, 30, 338, 170}}, {0x0C, {56, 76, 285, 338, 170}},
  };
  for (const Case& c : cases) {
    Bytes bytes = MonitorEdid();
    bytes[72 + 4] = c.flags;
    EXPECT_EQ(MustParse(bytes).rangeLimits, c.limits) << int{c.flags};
  }
}

TEST(Edid, RefusesBytesThatAreNotAnEdid) {
  const Bytes good = MonitorEdid();
  Bytes wrongHeader = good;
  wrongHeader[7] = 0xFF;
  const Bytes tooShort(good.begin(), good.begin() + 127);
  for (const Bytes& bytes : {Bytes{}, tooShort, wrongHeader}) {
    std::string error;
    EXPECT_FALSE(Edid::Parse(bytes, &error));
    EXPECT_TRUE(error.starts_with("not an EDID: ")) << error;
  }
}

TEST(Edid, ParsesDamagedInputsWithNotes) {
  struct Case {
    const char* name;
    std::size_t size;
    std::function<void(Bytes&)> damage;
    std::size_t blocks;
    const char* note;
  };
  const Case cases[] = {
      {"base block alone", 128, [](Bytes&) {}, 1, "announces 1 extension block but 0 are present"},
      {"extension cut short", 200, [](Bytes&) {}, 1, "block 1 is cut short at 72 of 128 bytes"},
      {"two announced", 256, [](Bytes& e) { e[126] = 2; }, 2, "announces 2 extension blocks but 1 is present"},
      {"bytes past the blocks", 256, [](Bytes& e) { e[126] = 0; }, 1,
       "128 bytes after the last announced block are not part of the EDID"},
      {"timings offset past the block", 256, [](Bytes& e) { e[128 + 2] = 0xF0; }, 2,
       "block 1: the timings offset 0xF0 points past the block"},
      {"timings offset in the header", 256, [](Bytes& e) { e[128 + 2] = 0x02; }, 2,
       "block 1: the timings offset 0x02 points into the block's header"},
      {"data block past the collection", 256, [](Bytes& e) { e[128 + 13] = 0x7F; }, 2,
       "block 1: the data block at 0x0D (31 bytes) runs past the end of the collection at 0x1B"},
      {"data block one byte into the timings", 256, [](Bytes& e) { e[128 + 23] = 0xE4; }, 2,
       "block 1: the data block at 0x17 (4 bytes) runs past the end of the collection at 0x1B"},
      {"vendor block without OUI", 256, [](Bytes& e) { e[128 + 13] = 0x62; }, 2,
       "block 1: the vendor data block at 0x0D is too short for an OUI"},
      {"extended block without tag", 256,
       [](Bytes& e) {
         Put(e, 128 + 23, {0xE0, 0xE2});
       },
       2, "block 1: the extended data block at 0x17 has no extended tag"},
      {"no preferred timing", 256,
       [](Bytes& e) {
         Put(e, 54, {0x00, 0x00});
       },
       2, "the first descriptor is not a detailed timing"},
      {"letter code 0", 256,
       [](Bytes& e) {
         Put(e, 8, {0x00, 0x00});
       },
       2, "letter code outside A..Z"},
  };
  for (const Case& c : cases) {
    Bytes bytes = MonitorEdid();
    c.damage(bytes);
    bytes.resize(c.size);
    const Edid edid = MustParse(bytes);
    EXPECT_EQ(edid.blocks.size(), c.blocks) << c.name;
    std::vector<std::string> said = edid.notes;
    said.insert(said.end(), edid.remarks.begin(), edid.remarks.end());
    const bool noted = std::any_of(said.begin(), said.end(),
                                   [&](const std::string& note) { return note.find(c.note) != std::string::npos; });
    EXPECT_TRUE(noted) << c.name << ": " << ::testing::PrintToString(said);
  }
}

TEST(Edid, OffsetOutsideTheBlockReadsNoDataBlocksOrTimings) {
  Bytes bytes = MonitorEdid();
  bytes[128 + 2] = 0xF0;
  const Edid edid = MustParse(bytes);
  EXPECT_TRUE(edid.blocks[1].cta->dataBlocks.empty());
  EXPECT_TRUE(edid.blocks[1].cta->timings.empty());
  EXPECT_EQ(MustParse(Bytes(bytes.begin(), bytes.begin() + 128)).manufacturerId, "TVL");
}

TEST(Edid, DataBlockRunningPastTheCollectionKeepsTheOnesBefore) {
  Bytes bytes = MonitorEdid();
  bytes[128 + 13] = 0x7F;
  const CtaExtension cta = *MustParse(bytes).blocks[1].cta;
  ASSERT_EQ(cta.dataBlocks.size(), 2u);
  EXPECT_EQ(cta.dataBlocks[1].tag, 1);
  EXPECT_EQ(cta.timings.size(), 2u);
}

// Six 18-byte slots from offset 20 reach byte 127: the last one would take in the checksum. Revision 1
// has no data block collection: the zeros before the timings are not read as blocks.
TEST(Edid, CtaTimingsEndBeforeTheChecksum) {
  Bytes bytes = MonitorEdid();
  const Bytes timing(bytes.begin() + 54, bytes.begin() + 72);
  std::fill(bytes.begin() + 128 + 4, bytes.end(), 0x00);
  Put(bytes, 128, {0x02, 0x01, 20, 0x00});
  for (std::size_t pos = 20; pos < 127; pos += 18) {
    std::copy_n(timing.begin(), std::min<std::size_t>(18, 127 - pos),
                bytes.begin() + 128 + static_cast<std::ptrdiff_t>(pos));
  }
  Edid::FixChecksums(bytes);
  const CtaExtension cta = *MustParse(bytes).blocks[1].cta;
  EXPECT_EQ(cta.timings.size(), 5u);
  EXPECT_TRUE(cta.dataBlocks.empty());
}

TEST(Edid, ChecksumVerdictsAndRepair) {
  const Bytes good = MonitorEdid();
  EXPECT_TRUE(Edid::ChecksumsValid(good));
  for (const EdidBlock& block : MustParse(good).blocks) EXPECT_TRUE(block.ChecksumOk());

  Bytes bad = good;
  bad[128 + 5] ^= 0x01;
  EXPECT_FALSE(Edid::ChecksumsValid(bad));
  const Edid edid = MustParse(bad);
  EXPECT_TRUE(edid.blocks[0].ChecksumOk());
  EXPECT_FALSE(edid.blocks[1].ChecksumOk());
  EXPECT_EQ(edid.blocks[1].storedChecksum, good[255]);
  EXPECT_NE(edid.blocks[1].expectedChecksum, good[255]);

  Bytes fixed = bad;
  Edid::FixChecksums(fixed);
  EXPECT_TRUE(Edid::ChecksumsValid(fixed));
  EXPECT_EQ(fixed[255], edid.blocks[1].expectedChecksum);
  EXPECT_EQ(Bytes(fixed.begin(), fixed.end() - 1), Bytes(bad.begin(), bad.end() - 1));
  const Edid repaired = MustParse(fixed);
  EXPECT_TRUE(repaired.blocks[1].ChecksumOk());
  EXPECT_EQ(repaired.blocks[1].cta, edid.blocks[1].cta);
}

TEST(Edid, ChecksumsCoverFullBlocksOnly) {
  Bytes bytes = MonitorEdid();
  bytes.resize(200);
  bytes[199] = 0x5A;
  Edid::FixChecksums(bytes);
  EXPECT_EQ(bytes[199], 0x5A);  // the partial block is not a block
  EXPECT_TRUE(Edid::ChecksumsValid(bytes));
  EXPECT_FALSE(Edid::ChecksumsValid(Bytes(bytes.begin(), bytes.begin() + 127)));

  Bytes zeroSum(128, 0x00);  // every byte zero: the checksum that makes the sum 0 is 0
  zeroSum[127] = 0xAA;
  Edid::FixChecksums(zeroSum);
  EXPECT_EQ(zeroSum[127], 0x00);
}

TEST(EdidText, DumpIsEightLinesOfThirtyTwoBytes) {
  const Bytes bytes = MonitorEdid();
  const std::string text = EdidDumpText(std::span<const std::uint8_t, kEdidCardSize>(bytes.data(), kEdidCardSize));
  EXPECT_TRUE(text.starts_with(" 00  FF  FF  FF  FF  FF  FF  00  52  CC  34  12 ")) << text.substr(0, 48);
  constexpr std::size_t kLine = 32 * 4 + 2;
  ASSERT_EQ(text.size(), 8 * kLine);
  for (std::size_t line = 0; line < 8; ++line) {
    EXPECT_EQ(text.substr(line * kLine + kLine - 6, 6), " " + Hex(bytes[line * 32 + 31]) + " \r\n") << line;
  }
  EXPECT_EQ(text.substr(kLine, 12), " 0F  50  54 ");  // bytes 32..34 open the second line
}

TEST(EdidText, DescribeShowsEveryBlockAndItsChecksum) {
  Bytes bytes = MonitorEdid();
  bytes[255] ^= 0xFF;
  const std::string text = DescribeEdid(MustParse(bytes));
  const std::string expected[] = {
      "Block 0, base EDID:\n",
      "    Manufacturer: TVL\n",
      "    Product code: 4660 (0x1234)\n",
      "    Serial number: 16909060 (0x01020304)\n",
      "    Made: week 12 of 2021\n",
      "  EDID version: 1.3\n",
      "    DTD 1: 1920x1080p @ 60.00 Hz (148.50 MHz), 527 mm x 296 mm\n",
      "        horizontal: front 88, sync 44, back 148, polarity +\n",
      "        vertical:   front 4, sync 5, back 36, polarity +\n",
      "    Product name: 'TORVEL HD'\n",
      "    Product serial: 'A1B2C3'\n",
      "    Range limits: vertical 56-76 Hz, horizontal 30-83 kHz, pixel clock up to 170 MHz\n",
      "Checksum: 0x" + Hex(bytes[127]) + " (valid)\n",
      "Block 1, CTA-861 extension, revision 3:\n",
      "  Data block at 0x04: video, 4 bytes\n",
      "    VIC  16: 1920x1080p @ 60.000 Hz 16:9 (148.500 MHz) (native)\n",
      "  Data block at 0x09: audio, 3 bytes\n",
      "    LPCM: 2 channels, 32 44.1 48 kHz, 16 20 24 bits\n",
      "  Data block at 0x0D: vendor (HDMI), 5 bytes\n",
      "    Physical address: 1.0.0.0\n",
      "  Data block at 0x13: speaker allocation, 3 bytes\n",
      "    Speakers: FL/FR\n",
      "  Data block at 0x17: extended: colorimetry, 3 bytes\n",
      "    DTD 2: 1280x720p @ 50.00 Hz (74.25 MHz), 527 mm x 296 mm\n",
      "    DTD 3: 1920x1080i @ 60.00 Hz (74.25 MHz), 527 mm x 296 mm\n",
      "Checksum: 0x" + Hex(bytes[255]) + " BAD, expected 0x" + Hex(bytes[255] ^ 0xFF) + "\n",
  };
  for (const std::string& line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(EdidText, DescribeShowsWhatIsMissingAndTheProblems) {
  Bytes bytes = MonitorEdid();
  Put(bytes, 54, {0x00, 0x00});
  bytes[90 + 3] = 0x10;  // the name descriptor becomes a dummy
  bytes[16] = 0xFF;
  const std::string text = DescribeEdid(MustParse(Bytes(bytes.begin(), bytes.begin() + 128)));
  for (const char* line :
       {"  Preferred timing: none\n", "  Monitor name: none\n", "    Made: model year 2021\n", "    Dummy descriptor\n",
        "Problem: the base block announces 1 extension block but 0 are present\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Bytes 129..192 are VICs 1..64 marked native; 193 and above are VICs of their own.
TEST(EdidText, VideoBlockReadsTheNativeFlagOnlyBelowVic65) {
  Bytes bytes = MonitorEdid();
  Put(bytes, 128 + 5, {0x90, 0xC1, 0x81, 0x13});
  const std::string text = DescribeEdid(MustParse(bytes));
  for (const char* line : {"VIC  16: 1920x1080p @ 60.000 Hz 16:9 (148.500 MHz) (native)\n",
                           "VIC 193: 5120x2160p @ 120.000 Hz 64:27 (1485.000 MHz)\n",
                           "VIC   1: 640x480p @ 59.940 Hz 4:3 (25.175 MHz) (native)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(EdidText, DiffOfIdenticalBytesIsEmpty) {
  const Bytes bytes = MonitorEdid();
  EXPECT_TRUE(DiffEdid(bytes, bytes).empty());
  EXPECT_TRUE(DiffEdid(Bytes{1, 2, 3}, Bytes{1, 2, 3}).empty());
}

TEST(EdidText, DiffNamesChangedFieldsThenBytes) {
  const Bytes a = MonitorEdid();
  Bytes b = a;
  b[10] = 0x35;
  b[90 + 13] = 'X';
  Edid::FixChecksums(b);
  const std::vector<std::string> expected = {
      "product code: 0x1234 -> 0x1235",
      "monitor name: TORVEL HD -> TORVEL HX",
      "offset 0x0A: 34 -> 35",
      "offset 0x67: 44 -> 58",
      "offset 0x7F: " + Hex(a[127]) + " -> " + Hex(b[127]),
  };
  EXPECT_EQ(DiffEdid(a, b), expected);
}

TEST(EdidText, DiffReportsChecksumsBlocksAndInvalidInput) {
  const Bytes a = MonitorEdid();
  Bytes stale = a;
  stale[128 + 6] = 0x05;  // VIC 4 -> 5 without a new checksum
  EXPECT_EQ(DiffEdid(a, stale),
            (std::vector<std::string>{
                "block 1 checksum: ok -> BAD (stored 0x" + Hex(a[255]) + ", expected 0x" + Hex(a[255] - 1u) + ")",
                "block 1 data blocks: " + DataBlocksText() + " -> " + DataBlocksText("5"), "offset 0x86: 04 -> 05"}));

  const Bytes base(a.begin(), a.begin() + 128);
  EXPECT_EQ(DiffEdid(a, base),
            (std::vector<std::string>{
                "block 1: CTA-861 revision 3 -> (absent)", "block 1 checksum: ok -> (absent)",
                "block 1 data blocks: " + DataBlocksText() + " -> (absent)",
                "block 1 timings: 1280x720p @ 50.00 Hz (74.25 MHz); 1920x1080i @ 60.00 Hz (74.25 MHz) -> (absent)",
                "length: 256 -> 128 bytes"}));
  EXPECT_EQ(DiffEdid(base, a).front(), "block 1: (absent) -> CTA-861 revision 3");

  Bytes notEdid = a;
  notEdid[0] = 0x01;
  EXPECT_EQ(DiffEdid(a, notEdid),
            (std::vector<std::string>{
                "EDID: valid -> not an EDID: the bytes do not start with the header 00 FF FF FF FF FF FF 00",
                "offset 0x00: 00 -> 01"}));
}

}  // namespace
}  // namespace torvel::firmware
