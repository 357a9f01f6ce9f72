// SPDX-License-Identifier: LGPL-2.1-or-later
// The JSON form of an HDMI TV's EDID: typed fields a script can use, not text.
#include "firmware/edid_json.h"

#include <gtest/gtest.h>

#include "firmware/edid.h"
#include "tests/firmware/edid_samples.h"

namespace torvel::firmware {
namespace {

using nlohmann::json;

json SamsungJson() { return EdidJson(*Edid::Parse(EdidSample("hdmi-tv-samsung-4k"))); }

std::vector<std::string> Types(const json& list) {
  std::vector<std::string> types;
  for (const json& item : list) types.push_back(item.at("type"));
  return types;
}

TEST(EdidJson, BaseBlockFieldsAreTyped) {
  const json j = SamsungJson();
  EXPECT_EQ(j.at("manufacturer"), "SAM");
  EXPECT_EQ(j.at("product_code"), 3073);
  EXPECT_EQ(j.at("serial_number"), 16778753);
  EXPECT_EQ(j.at("week"), 42);
  EXPECT_EQ(j.at("year"), 2014);
  EXPECT_EQ(j.at("version"), "1.3");
  EXPECT_EQ(j.at("display").at("input"), "digital");
  EXPECT_EQ(j.at("display").at("width_cm"), 105);
  EXPECT_EQ(j.at("display").at("gamma"), 2.2);
  EXPECT_EQ(j.at("established_timings").size(), 14u);
  EXPECT_EQ(j.at("standard_timings")[1],
            (json{{"width", 1280}, {"height", 720}, {"refresh_hz", 60}, {"interlaced", false}, {"aspect", "16:9"}}));
  EXPECT_EQ(Types(j.at("descriptors")), (std::vector<std::string>{"timing", "timing", "range_limits", "name"}));
  EXPECT_EQ(j.at("descriptors")[3].at("text"), "SAMSUNG");
  EXPECT_EQ(j.at("monitor_name"), "SAMSUNG");
  EXPECT_EQ(j.at("problems"), json::array());

  const json& t = j.at("preferred_timing");
  EXPECT_EQ(t.at("width"), 3840);
  EXPECT_EQ(t.at("height"), 2160);
  EXPECT_EQ(t.at("refresh_hz"), 60.0);
  EXPECT_EQ(t.at("pixel_clock_khz"), 594000);
  EXPECT_EQ((std::vector<int>{t.at("h_front"), t.at("h_sync"), t.at("h_back")}), (std::vector<int>{176, 88, 296}));
  EXPECT_EQ(t.at("h_sync_positive"), true);
  EXPECT_EQ(t.at("sync"), "digital separate");
}

TEST(EdidJson, CtaBlocksAreTypedObjects) {
  const json j = SamsungJson();
  ASSERT_EQ(j.at("blocks").size(), 2u);
  const json& cta = j.at("blocks")[1];
  EXPECT_EQ(cta.at("type"), "cta861");
  EXPECT_EQ(cta.at("checksum_valid"), true);
  EXPECT_EQ(cta.at("basic_audio"), true);
  EXPECT_EQ(cta.at("native_timings"), 1);
  const json& blocks = cta.at("data_blocks");
  EXPECT_EQ(Types(blocks),
            (std::vector<std::string>{"video", "audio", "speaker_allocation", "video_capability", "colorimetry", "hdmi",
                                      "hdmi_forum", "hdr_static_metadata", "ycbcr420_capability_map"}));
  EXPECT_EQ(blocks[0].at("vics")[0], (json{{"vic", 97},
                                           {"native", false},
                                           {"width", 3840},
                                           {"height", 2160},
                                           {"interlaced", false},
                                           {"refresh_hz", 60.0},
                                           {"pixel_clock_khz", 594000},
                                           {"aspect", "16:9"}}));
  EXPECT_EQ(blocks[1].at("formats")[1], (json{{"format", "AC-3"},
                                              {"code", 2},
                                              {"channels", 6},
                                              {"rates_khz", {32.0, 44.1, 48.0}},
                                              {"max_bit_rate_kbps", 640}}));
  EXPECT_EQ(blocks[2].at("speakers"), json::array({"FL/FR"}));
  const json& hdmi = blocks[5];
  EXPECT_EQ(hdmi.at("oui"), "00-0C-03");
  EXPECT_EQ(hdmi.at("physical_address"), "3.0.0.0");
  EXPECT_EQ(hdmi.at("max_tmds_clock_mhz"), 300);
  EXPECT_EQ(hdmi.at("hdmi_vics"), json::array({1, 2, 3, 4}));
  EXPECT_EQ(hdmi.at("deep_colour").at("dc36"), true);
  EXPECT_EQ(blocks[6].at("max_tmds_character_rate_mhz"), 600);
  EXPECT_EQ(blocks[6].at("scdc"), true);
  std::vector<int> map;
  for (const json& v : blocks[8].at("vics")) map.push_back(v.at("vic"));
  EXPECT_EQ(map, (std::vector<int>{97, 96, 101, 102}));
  EXPECT_EQ(cta.at("timings")[1].at("width"), 1366);
}

}  // namespace
}  // namespace torvel::firmware
