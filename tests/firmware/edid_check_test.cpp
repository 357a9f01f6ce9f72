// SPDX-License-Identifier: LGPL-2.1-or-later
// The check's verdict on broken copies of a public HDMI EDID: each broken rule is named, and an
// intact EDID has none.
#include "firmware/edid_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "firmware/edid.h"
#include "tests/firmware/edid_samples.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> ProblemsOf(const Bytes& bytes) {
  std::string error;
  std::optional<Edid> edid = Edid::Parse(bytes, &error);
  EXPECT_TRUE(edid) << error;
  return edid ? EdidProblems(*edid) : std::vector<std::string>{"not an EDID"};
}

TEST(EdidCheck, BrokenCopiesNameTheRuleTheyBreak) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool fixChecksums;
    const char* problem;
  };
  // Offsets into hdmi-tv-samsung-4k unless a case loads another sample: its CTA block's video block
  // at 0x04 (23 VICs), its 4:2:0 capability map at 0x54, the end of its collection at 0x58.
  const Case cases[] = {
      {"base checksum", [](Bytes& e) { e[20] ^= 0x01; }, false, "block 0: checksum 0x56, expected 0x55"},
      {"extension checksum", [](Bytes& e) { e[255] = 0x00; }, false, "block 1: checksum 0x00, expected 0x86"},
      {"extension missing", [](Bytes& e) { e.resize(128); }, false, "announces 1 extension block but 0 are present"},
      // What a 128-byte file padded to a card's 256 bytes leaves: its checksum holds.
      {"extension of zeros", [](Bytes& e) { std::fill(e.begin() + 128, e.end(), 0); }, false,
       "block 1: every byte is zero, no extension block"},
      {"timings offset past the block", [](Bytes& e) { e[128 + 2] = 0x90; }, true, "points past the block"},
      {"data block past the collection", [](Bytes& e) { e[128 + 0x54] = 0xE9; }, true,
       "runs past the end of the collection"},
      {"reserved VIC", [](Bytes& e) { e[128 + 5] = 0x80; }, true, "video block at 0x04: VIC 128 is reserved"},
      // The 1080p EDID has one VIC; its video capability block (E2 00 4A) becomes a map marking a second.
      {"4:2:0 map past the last VIC",
       [](Bytes& e) {
         e = EdidSample("hdmi-1080p-deep-colour");
         e[128 + 0x0B] = 0x0F;
         e[128 + 0x0C] = 0x02;
       },
       true, "YCbCr 4:2:0 capability map block at 0x0A: 1 bits set past the last VIC"},
      {"audio not in whole formats",
       [](Bytes& e) {
         e = EdidSample("hdmi-lg-sdqhd");
         e[128 + 4] = 0x24;
       },
       true, "audio block at 0x04: 4 bytes is not a whole number of 3-byte formats"},
      {"timing with no picture",
       [](Bytes& e) {
         e[54 + 2] = 0;
         e[54 + 4] &= 0x0F;
       },
       true, "block 0, DTD 1: no active picture"},
      {"sync past the blanking",
       [](Bytes& e) {
         e[54 + 8] = 0xFF;
         e[54 + 11] |= 0xC0;
       },
       true, "block 0, DTD 1: the horizontal sync runs past the blanking"},
      {"EDID version 2", [](Bytes& e) { e[18] = 2; }, true, "EDID version 2.3 is not 1.x"},
  };
  const Bytes good = EdidSample("hdmi-tv-samsung-4k");
  EXPECT_EQ(ProblemsOf(good), std::vector<std::string>{});
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    if (c.fixChecksums) Edid::FixChecksums(bytes);
    const std::vector<std::string> problems = ProblemsOf(bytes);
    const bool named = std::any_of(problems.begin(), problems.end(),
                                   [&](const std::string& p) { return p.find(c.problem) != std::string::npos; });
    EXPECT_TRUE(named) << c.name << ": " << ::testing::PrintToString(problems);
  }
}

// Bytes after the announced blocks (a 256-byte card memory holding a 128-byte EDID) are a remark,
// not a broken rule.
TEST(EdidCheck, TrailingBytesAreARemarkNotAProblem) {
  Bytes bytes = EdidSample("dvi-1080p");
  bytes.resize(256, 0xFF);
  const Edid edid = *Edid::Parse(bytes);
  EXPECT_EQ(EdidProblems(edid), std::vector<std::string>{});
  EXPECT_EQ(edid.remarks,
            (std::vector<std::string>{"128 bytes after the last announced block are not part of the EDID"}));
}

// A file must hold every block the card will carry: the base block and the one extension a 256-byte
// card memory has room for, when the base block announces it.
TEST(EdidCheck, AFileShortOfAnAnnouncedBlockHasAGap) {
  const Bytes hdmi = EdidSample("hdmi-tv-samsung-4k");  // announces 1 extension
  Bytes threeExtensions = hdmi;
  threeExtensions[126] = 3;
  struct Case {
    const char* name;
    Bytes file;
    std::string gap;
  } cases[] = {
      {"whole", hdmi, ""},
      {"no extension announced", EdidSample("dvi-1080p"), ""},
      {"more than the card holds", threeExtensions, ""},
      {"extension left out", Bytes(hdmi.begin(), hdmi.begin() + 128),
       "the base block announces 1 extension block but the file ends after 128 bytes: the card would hold 128 "
       "zero bytes in their place"},
      {"extension cut short", Bytes(hdmi.begin(), hdmi.begin() + 200),
       "the base block announces 1 extension block but the file ends after 200 bytes: the card would hold 56 "
       "zero bytes in their place"},
      {"three announced, one short", Bytes(threeExtensions.begin(), threeExtensions.begin() + 255),
       "the base block announces 3 extension blocks but the file ends after 255 bytes: the card would hold 1 "
       "zero byte in their place"},
      {"base block cut short", Bytes(hdmi.begin(), hdmi.begin() + 100),
       "the file holds 100 bytes, fewer than the 128 of a base block"},
  };
  for (const Case& c : cases) EXPECT_EQ(EdidFileGap(c.file), c.gap) << c.name;
}

}  // namespace
}  // namespace torvel::firmware
