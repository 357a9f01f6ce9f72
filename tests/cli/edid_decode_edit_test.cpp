// SPDX-License-Identifier: LGPL-2.1-or-later
// edid decode --check, --json edid decode and edid edit as a technician runs them: exit codes, the
// structured document, and an edited EDID that passes the check and reaches the card.
#include "tests/cli/torvelctl_fixture.h"
#include "tests/firmware/edid_samples.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class EdidDecodeEditTest : public TorvelctlTest {
 protected:
  std::string Sample(const std::string& name, const std::function<void(Bytes&)>& change = {}) {
    Bytes bytes = firmware::EdidSample(name);
    if (change) change(bytes);
    const std::string path = dir_.path() + "/" + name + ".bin";
    WriteFile(path, bytes);
    return path;
  }
};

TEST_F(EdidDecodeEditTest, CheckGivesTheVerdictInTheExitCode) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    bool check;
    int exitCode;
    const char* output;
  };
  const Case cases[] = {
      {"intact", {}, true, 0, "EDID check: PASS\n"},
      {"bad checksum", [](Bytes& e) { e[255] ^= 0x01; }, true, 1, "EDID check: FAIL, 1 problem\n"},
      {"bad checksum, no check", [](Bytes& e) { e[255] ^= 0x01; }, false, 0, "Problem: "},
      {"extension cut off", [](Bytes& e) { e.resize(200); }, true, 1, "Problem: the base block announces 1 extension"},
  };
  for (const Case& c : cases) {
    const RunResult result =
        Run("edid decode " + Sample("hdmi-lg-sdqhd", c.change) + (c.check ? " --check" : ""), false);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.err;
    EXPECT_NE(result.out.find(c.output), std::string::npos) << c.name << "\n" << result.out;
  }
  const RunResult notEdid = Run("edid decode " + Sample("dvi-1080p", [](Bytes& e) { e[1] = 0; }) + " --check", false);
  EXPECT_EQ(notEdid.exitCode, 2);
  EXPECT_NE(notEdid.err.find("holds no EDID: not an EDID"), std::string::npos) << notEdid.err;
}

TEST_F(EdidDecodeEditTest, JsonDecodeIsStructured) {
  const RunResult result =
      Run("--json edid decode " + Sample("hdmi-lg-sdqhd", [](Bytes& e) { e[127] ^= 0x01; }), false);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json doc = nlohmann::json::parse(result.out);
  EXPECT_EQ(doc.at("valid"), false);
  EXPECT_EQ(doc.at("checksums_valid"), false);
  EXPECT_EQ(doc.at("edid").at("manufacturer"), "GSM");
  EXPECT_EQ(doc.at("edid").at("monitor_name"), "LG SDQHD");
  EXPECT_EQ(doc.at("edid").at("problems").size(), 1u);
  EXPECT_EQ(doc.at("edid").at("blocks")[1].at("data_blocks")[3].at("physical_address"), "1.0.0.0");
}

// The technician's path: edit a TV's EDID down to 1080p with stereo PCM and a new name, check it,
// and program it into the card.
TEST_F(EdidDecodeEditTest, EditedEdidPassesTheCheckAndIsProgrammed) {
  Init();
  const std::string out = dir_.path() + "/capture.bin";
  RunResult edit = Run("edid edit " + Sample("hdmi-tv-samsung-4k") + " " + out +
                           " --max-mode 1920x1080@60 --stereo-pcm --name 'CAPTURE 1080' --address 1.0.0.0",
                       false);
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  EXPECT_NE(edit.out.find("monitor name: SAMSUNG -> CAPTURE 1080\n"), std::string::npos) << edit.out;
  EXPECT_NE(
      edit.out.find("preferred timing: 3840x2160p @ 60.00 Hz (594.00 MHz) -> 1920x1080p @ 60.00 Hz (148.50 MHz)\n"),
      std::string::npos)
      << edit.out;
  EXPECT_EQ(Run("edid decode " + out + " --check", false).exitCode, 0);
  ASSERT_EQ(Run("edid write hdmi " + out).exitCode, 0);

  std::ifstream in(out, std::ios::binary);
  const Bytes written(std::istreambuf_iterator<char>(in), {});
  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  ASSERT_TRUE(bus) << error.reason();
  EXPECT_EQ(bus->ReadEdidMemory(1, 0x50), written);
}

TEST_F(EdidDecodeEditTest, EditRefusesBadOptionsWithTheReason) {
  const std::string in = Sample("dvi-1080p");
  const std::string out = dir_.path() + "/out.bin";
  struct Case {
    std::string arguments;
    const char* reason;
  };
  const Case cases[] = {
      {in + " " + out, "edid edit needs an option saying what to change\nusage: torvelctl [OPTIONS] edid edit IN OUT"},
      {in + " " + out + " --address 1.2.3", "not a value for --address: 1.2.3"},
      {in + " " + out + " --preferred 1920x1080", "not a value for --preferred: 1920x1080"},
      {in + " " + out + " --drop-vic 0", "not a value for --drop-vic: 0"},
      {in + " " + out + " --colour red", "unknown option --colour"},
      {in + " " + out + " --address 1.0.0.0", "was not edited: the EDID has no HDMI vendor block"},
      {dir_.path() + "/missing.bin " + out + " --name X", "cannot read"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run("edid edit " + c.arguments, false);
    EXPECT_EQ(result.exitCode, 2) << c.arguments;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.arguments << ": " << result.err;
  }
  EXPECT_FALSE(std::ifstream(out).good());  // nothing written
}

}  // namespace
}  // namespace torvel
