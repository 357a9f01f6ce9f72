// SPDX-License-Identifier: LGPL-2.1-or-later
// Round trips of every EDID edit on the public EDIDs: edit, decode again, and find the changed fact
// and nothing else changed; the result always has valid checksums and passes the check.
#include "firmware/edid_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_json.h"
#include "tests/firmware/edid_samples.h"

namespace torvel::firmware {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

json Decoded(const Bytes& bytes) {
  std::optional<Edid> edid = Edid::Parse(bytes);
  EXPECT_TRUE(edid);
  return edid ? EdidJson(*edid) : json();
}

// The edited sample, checked: whole blocks, valid checksums, no problem for the check.
Bytes Edited(const std::string& sample, const EdidEdit& edit) {
  std::string error;
  std::optional<Bytes> out = EditEdid(EdidSample(sample), edit, &error);
  EXPECT_TRUE(out) << sample << ": " << error;
  if (!out) return {};
  EXPECT_EQ(out->size() % kEdidBlockSize, 0u);
  EXPECT_TRUE(Edid::ChecksumsValid(*out));
  std::optional<Edid> edid = Edid::Parse(*out);
  EXPECT_TRUE(edid && EdidProblems(*edid).empty()) << sample << ": " << ::testing::PrintToString(EdidProblems(*edid));
  return *out;
}

// The decoded fields that differ ("/monitor_name"), checksums left out: every edit changes those.
std::set<std::string> ChangedFields(const Bytes& before, const Bytes& after) {
  std::set<std::string> paths;
  for (const json& op : json::diff(Decoded(before), Decoded(after))) {
    const std::string path = op.at("path");
    if (!path.ends_with("/checksum")) paths.insert(path);
  }
  return paths;
}

// The CTA data blocks by type, without their offsets: what must stay when other blocks change size.
std::map<std::string, json> BlocksByType(const json& decoded) {
  std::map<std::string, json> blocks;
  for (json block : decoded.at("blocks")[1].at("data_blocks")) {
    block.erase("offset");
    blocks[block.at("type")] = block;
  }
  return blocks;
}

std::vector<int> Vics(const json& block) {
  std::vector<int> vics;
  for (const json& v : block.at("vics")) vics.push_back(v.at("vic"));
  return vics;
}

// Every block of `after` equals the one of `before` except the types named as changed or gone.
void ExpectOtherBlocksKept(const json& before, const json& after, const std::set<std::string>& changed) {
  const std::map<std::string, json> a = BlocksByType(before), b = BlocksByType(after);
  for (const auto& [type, block] : a) {
    if (changed.count(type)) continue;
    ASSERT_TRUE(b.count(type)) << type << " went";
    EXPECT_EQ(b.at(type), block) << type;
  }
}

TEST(EdidEdit, TextAddressAndClockChangeOneFieldEach) {
  struct Case {
    const char* name;
    const char* sample;
    EdidEdit edit;
    std::set<std::string> changed;
  };
  EdidEdit name, serial, serialIntoDummy, address, tmdsDown, tmdsUp;
  name.monitorName = "CAPTURE 1";
  serial.serialText = "TVL-0042";
  serialIntoDummy.serialText = "TVL-0042";
  address.physicalAddress = std::array<std::uint8_t, 4>{2, 1, 0, 0};
  tmdsDown.maxTmdsMhz = 165;
  tmdsUp.maxTmdsMhz = 600;
  const Case cases[] = {
      {"monitor name", "hdmi-tv-samsung-4k", name, {"/monitor_name", "/descriptors/3/text"}},
      {"serial text", "hdmi-lg-sdqhd", serial, {"/monitor_serial", "/descriptors/3/text"}},
      {"serial text into a dummy",
       "dvi-1080p",
       serialIntoDummy,
       {"/monitor_serial", "/descriptors/3/type", "/descriptors/3/text"}},
      {"physical address", "hdmi-tv-samsung-4k", address, {"/blocks/1/data_blocks/5/physical_address"}},
      {"TMDS down to 165",
       "hdmi-lg-sdqhd",
       tmdsDown,
       {"/blocks/1/data_blocks/3/max_tmds_clock_mhz", "/blocks/1/data_blocks/4/max_tmds_character_rate_mhz"}},
      {"TMDS up to 600", "hdmi-tv-samsung-4k", tmdsUp, {"/blocks/1/data_blocks/5/max_tmds_clock_mhz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = EdidSample(c.sample);
    const Bytes after = Edited(c.sample, c.edit);
    EXPECT_EQ(ChangedFields(before, after), c.changed);
  }
  EXPECT_EQ(Decoded(Edited("hdmi-tv-samsung-4k", name)).at("monitor_name"), "CAPTURE 1");
  EXPECT_EQ(Decoded(Edited("dvi-1080p", serialIntoDummy)).at("monitor_serial"), "TVL-0042");
  EXPECT_EQ(Decoded(Edited("hdmi-tv-samsung-4k", address)).at("blocks")[1].at("data_blocks")[5].at("physical_address"),
            "2.1.0.0");
  const json lg = Decoded(Edited("hdmi-lg-sdqhd", tmdsDown)).at("blocks")[1].at("data_blocks");
  EXPECT_EQ(lg[3].at("max_tmds_clock_mhz"), 165);
  EXPECT_EQ(lg[4].at("max_tmds_character_rate_mhz"), 0);
  EXPECT_EQ(Decoded(Edited("hdmi-tv-samsung-4k", tmdsUp)).at("blocks")[1].at("data_blocks")[5].at("max_tmds_clock_mhz"),
            340);
}

// A second name descriptor would add its piece to the new name: it becomes a dummy.
TEST(EdidEdit, NameReplacesEveryPieceOfTheOldName) {
  Bytes twoNames = EdidSample("dvi-1080p");
  const std::uint8_t piece[18] = {0, 0, 0, 0xFC, 0, 'X', 'Y', 0x0A, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::copy(std::begin(piece), std::end(piece), twoNames.begin() + 108);
  Edid::FixChecksums(twoNames);
  ASSERT_EQ(Edid::Parse(twoNames)->monitorName, "Test EDID XY");
  EdidEdit edit;
  edit.monitorName = "NEW";
  const std::optional<Bytes> out = EditEdid(twoNames, edit, nullptr);
  ASSERT_TRUE(out);
  const Edid edid = *Edid::Parse(*out);
  EXPECT_EQ(edid.monitorName, "NEW");
  EXPECT_EQ(edid.descriptors[3].kind, EdidDescriptorKind::kDummy);
}

// Dropping VICs keeps the 4:2:0 map pointing at the same VICs; a map left with none goes (an empty
// map would mean every VIC).
TEST(EdidEdit, DroppedVicsLeaveTheMapsConsistent) {
  EdidEdit drop97;
  drop97.dropVics = {97};
  const json before = Decoded(EdidSample("hdmi-tv-samsung-4k"));
  json after = Decoded(Edited("hdmi-tv-samsung-4k", drop97));
  std::map<std::string, json> blocks = BlocksByType(after);
  EXPECT_EQ(Vics(blocks.at("video")),
            (std::vector<int>{16, 31, 4, 19, 5, 20, 32, 33, 34, 93, 94, 95, 96, 101, 102, 98, 99, 100, 7, 22, 3, 18}));
  EXPECT_EQ(Vics(blocks.at("ycbcr420_capability_map")), (std::vector<int>{96, 101, 102}));
  // VIC 97 was first: the 3D fields that name VICs by place go, the HDMI VICs stay.
  EXPECT_EQ(blocks.at("hdmi").at("structures_3d"), json::array());
  EXPECT_EQ(blocks.at("hdmi").at("hdmi_vics"), json::array({1, 2, 3, 4}));
  EXPECT_EQ(blocks.at("hdmi").at("present_3d"), true);
  ExpectOtherBlocksKept(before, after, {"video", "ycbcr420_capability_map", "hdmi"});
  EXPECT_EQ(after.at("preferred_timing"), before.at("preferred_timing"));

  EdidEdit drop4k;
  drop4k.dropVics = {96, 97};
  after = Decoded(Edited("hdmi-lg-sdqhd", drop4k));
  blocks = BlocksByType(after);
  EXPECT_EQ(Vics(blocks.at("video")), (std::vector<int>{1, 3, 4, 16, 18, 19, 31, 34, 93, 94, 95}));
  EXPECT_FALSE(blocks.count("ycbcr420_capability_map"));
  ExpectOtherBlocksKept(Decoded(EdidSample("hdmi-lg-sdqhd")), after, {"video", "ycbcr420_capability_map"});
}

TEST(EdidEdit, KeepingVicsDropsTheRestAndTheirHdmiEquivalents) {
  EdidEdit keep;
  keep.keepVics = {16, 4};
  const std::map<std::string, json> blocks = BlocksByType(Decoded(Edited("hdmi-tv-samsung-4k", keep)));
  EXPECT_EQ(Vics(blocks.at("video")), (std::vector<int>{16, 4}));
  EXPECT_FALSE(blocks.count("ycbcr420_capability_map"));
  EXPECT_EQ(blocks.at("hdmi").at("hdmi_vics"), json::array());  // HDMI VICs 1..4 are VICs 95, 94, 93, 98
}

// "No 4K": every VIC, HDMI VIC and detailed timing above 1080p60 goes, and the preferred timing
// becomes one that is left.
TEST(EdidEdit, LimitLeavesNothingAboveIt) {
  EdidEdit limit;
  limit.limit = EdidModeSpec{1920, 1080, 60};
  const json before = Decoded(EdidSample("hdmi-tv-samsung-4k"));
  const json after = Decoded(Edited("hdmi-tv-samsung-4k", limit));
  EXPECT_EQ(after.at("preferred_timing").at("width"), 1920);
  EXPECT_EQ(after.at("preferred_timing").at("refresh_hz"), 60.0);
  for (const json& d : after.at("descriptors")) {
    if (d.contains("timing")) {
      EXPECT_LE(d.at("timing").at("width"), 1920);
    }
  }
  const std::map<std::string, json> blocks = BlocksByType(after);
  for (const json& v : blocks.at("video").at("vics")) {
    EXPECT_LE(v.at("width"), 1920) << v;
    EXPECT_LE(v.at("refresh_hz"), 60.0) << v;
  }
  EXPECT_EQ(blocks.at("hdmi").at("hdmi_vics"), json::array());
  EXPECT_FALSE(blocks.count("ycbcr420_capability_map"));
  EXPECT_EQ(after.at("blocks")[1].at("timings").size(), 2u);  // 1080i50 and 1366x768 stay
  ExpectOtherBlocksKept(before, after, {"video", "ycbcr420_capability_map", "hdmi"});
  EXPECT_EQ(after.at("monitor_name"), "SAMSUNG");

  // The Sony's preferred VICs are 4K at 100 and 120 Hz, its 1080p ones go up to 120 Hz too.
  const Bytes sony = Edited("hdmi-tv-sony-4k", limit);
  EXPECT_EQ(sony.size(), 256u);  // the repeated copy after the announced blocks is not kept
  const std::map<std::string, json> sonyBlocks = BlocksByType(Decoded(sony));
  EXPECT_EQ(Vics(sonyBlocks.at("video")), (std::vector<int>{31, 16, 20, 5, 19, 4, 32, 34, 60, 62, 18, 3, 17, 2}));
  EXPECT_FALSE(sonyBlocks.count("ycbcr420_capability_map"));
}

TEST(EdidEdit, StereoPcmLeavesOneTwoChannelFormat) {
  EdidEdit stereo;
  stereo.stereoPcmOnly = true;
  const json before = Decoded(EdidSample("hdmi-tv-samsung-4k"));
  const json after = Decoded(Edited("hdmi-tv-samsung-4k", stereo));
  const std::map<std::string, json> blocks = BlocksByType(after);
  EXPECT_EQ(blocks.at("audio").at("formats"), json::array({{{"format", "LPCM"},
                                                            {"code", 1},
                                                            {"channels", 2},
                                                            {"rates_khz", {32.0, 44.1, 48.0}},
                                                            {"sample_sizes_bits", {16, 20, 24}}}}));
  EXPECT_EQ(blocks.at("speaker_allocation").at("speakers"), json::array({"FL/FR"}));
  ExpectOtherBlocksKept(before, after, {"audio"});

  // Six-channel LPCM up to 192 kHz keeps its rates and sizes with two channels; 5.1 speakers become FL/FR.
  const std::map<std::string, json> sony = BlocksByType(Decoded(Edited("hdmi-tv-sony-4k", stereo)));
  EXPECT_EQ(sony.at("audio").at("formats"), json::array({{{"format", "LPCM"},
                                                          {"code", 1},
                                                          {"channels", 2},
                                                          {"rates_khz", {32.0, 44.1, 48.0, 88.2, 96.0, 176.4, 192.0}},
                                                          {"sample_sizes_bits", {16, 20, 24}}}}));
  EXPECT_EQ(sony.at("speaker_allocation").at("speakers"), json::array({"FL/FR"}));
}

TEST(EdidEdit, PreferredTimingMovesAnExistingTimingFirst) {
  EdidEdit base;
  base.preferredTiming = EdidModeSpec{1920, 1080, 60};
  const Bytes before = EdidSample("hdmi-tv-samsung-4k");
  Bytes after = Edited("hdmi-tv-samsung-4k", base);
  EXPECT_EQ(Decoded(after).at("preferred_timing").at("width"), 1920);
  EXPECT_EQ(Decoded(after).at("descriptors")[1].at("timing"), Decoded(before).at("descriptors")[0].at("timing"));
  for (const std::string& path : ChangedFields(before, after)) {
    EXPECT_TRUE(path.starts_with("/descriptors/0/") || path.starts_with("/descriptors/1/") ||
                path.starts_with("/preferred_timing/"))
        << path;
  }

  EdidEdit fromExtension;
  fromExtension.preferredTiming = EdidModeSpec{1366, 768, 60};
  after = Edited("hdmi-tv-samsung-4k", fromExtension);
  EXPECT_EQ(Decoded(after).at("preferred_timing").at("width"), 1366);
  EXPECT_EQ(Decoded(after).at("blocks")[1].at("timings")[1], Decoded(before).at("preferred_timing"));
}

TEST(EdidEdit, RefusesWhatCannotBeDoneWithTheReason) {
  struct Case {
    const char* name;
    Bytes input;
    std::function<void(EdidEdit&)> set;
    const char* reason;
  };
  Bytes cut = EdidSample("hdmi-tv-samsung-4k");
  cut.resize(128);
  const Case cases[] = {
      {"long name", EdidSample("dvi-1080p"), [](EdidEdit& e) { e.monitorName = "FOURTEEN CHARS"; },
       "at most 13 characters"},
      {"control character", EdidSample("dvi-1080p"), [](EdidEdit& e) { e.serialText = "A\nB"; }, "printable ASCII"},
      {"no slot for a serial", EdidSample("hdmi-tv-samsung-4k"), [](EdidEdit& e) { e.serialText = "1"; },
       "no serial text or dummy descriptor"},
      {"address without HDMI", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.physicalAddress = std::array<std::uint8_t, 4>{1, 0, 0, 0};
       },
       "no HDMI vendor block"},
      {"address part above 15", EdidSample("hdmi-lg-sdqhd"),
       [](EdidEdit& e) {
         e.physicalAddress = std::array<std::uint8_t, 4>{16, 0, 0, 0};
       },
       "0 to 15"},
      {"TMDS out of range", EdidSample("hdmi-lg-sdqhd"), [](EdidEdit& e) { e.maxTmdsMhz = 2000; }, "5 to 1275 MHz"},
      {"preferred not there", EdidSample("hdmi-lg-sdqhd"),
       [](EdidEdit& e) {
         e.preferredTiming = EdidModeSpec{1280, 720, 60};
       },
       "no detailed timing of 1280x720@60"},
      {"limit below every timing", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.limit = EdidModeSpec{1280, 720, 0};
       },
       "no detailed timing within 1280x720@0"},
      {"broken input", cut, [](EdidEdit& e) { e.monitorName = "X"; }, "does not hold together"},
      // A zero side would read as no limit at all, and NaN passes every comparison.
      {"limit of 0x0", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.limit = EdidModeSpec{0, 0, 0};
       },
       "a mode needs a width and a height of at least 1, not 0x0"},
      {"limit of no height", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.limit = EdidModeSpec{1920, 0, 60};
       },
       "not 1920x0"},
      {"limit at NaN Hz", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.limit = EdidModeSpec{1920, 1080, std::numeric_limits<double>::quiet_NaN()};
       },
       "a refresh rate is a finite number of hertz above 0"},
      {"preferred at infinite Hz", EdidSample("dvi-1080p"),
       [](EdidEdit& e) {
         e.preferredTiming = EdidModeSpec{1920, 1080, std::numeric_limits<double>::infinity()};
       },
       "a refresh rate is a finite number of hertz above 0"},
      {"not an EDID", Bytes(128, 0), [](EdidEdit& e) { e.monitorName = "X"; }, "not an EDID"},
  };
  for (const Case& c : cases) {
    EdidEdit edit;
    c.set(edit);
    std::string error;
    EXPECT_FALSE(EditEdid(c.input, edit, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace torvel::firmware
