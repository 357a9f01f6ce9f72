// SPDX-License-Identifier: LGPL-2.1-or-later
// What torvelctl refuses before the card hears of it, with the reason: EDID files that would reach the
// card padded with zeros, modes that name no mode, capture filter names the card cannot store or show.
#include "tests/cli/torvelctl_fixture.h"
#include "tests/firmware/edid_samples.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RefusalsTest : public TorvelctlTest {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
  Bytes CardEdid() {
    Status error;
    sim::VirtualClock clock;
    auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
    EXPECT_TRUE(bus) << error.reason();
    return bus ? bus->ReadEdidMemory(1, 0x50) : Bytes{};
  }
};

// A base block that announces an extension, without it: padded, the zeros would pass every checksum.
TEST_F(RefusalsTest, AnEdidFileMissingAnAnnouncedBlockIsRefusedUnlessForced) {
  Init();
  const Bytes hdmi = firmware::EdidSample("hdmi-lg-sdqhd");
  const Bytes before = CardEdid();
  const std::string cut = Write("cut.bin", Bytes(hdmi.begin(), hdmi.begin() + 128));
  const std::string base = Write("base.bin", Bytes(hdmi.begin(), hdmi.begin() + 100));
  struct Case {
    std::string arguments;
    std::string reason;
  } cases[] = {
      {"edid write hdmi " + cut,
       cut + ": the base block announces 1 extension block but the file ends after 128 bytes: the card would hold "
             "128 zero bytes in their place (--force sends it as it is)"},
      {"edid write hdmi " + cut + " --fix-checksums", cut + ": the base block announces 1 extension block"},
      {"edid write hdmi " + base, base + ": the file holds 100 bytes, fewer than the 128 of a base block"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments;
    EXPECT_TRUE(result.err.starts_with("torvelctl: " + c.reason)) << c.arguments << ": " << result.err;
  }
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(CardEdid(), before);

  const RunResult forced = Run("edid write hdmi " + cut + " --force");
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  Bytes padded(hdmi.begin(), hdmi.begin() + 128);
  padded.resize(256, 0);
  EXPECT_EQ(CardEdid(), padded);
  const RunResult check = Run("edid decode hdmi --check");
  EXPECT_EQ(check.exitCode, 1) << check.out;
  EXPECT_NE(check.out.find("block 1: every byte is zero, no extension block"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("EDID check: FAIL, 1 problem\n"), std::string::npos) << check.out;
}

TEST_F(RefusalsTest, EdidEditRefusesAModeWithNoPictureOrNoRate) {
  const std::string in = Write("in.bin", firmware::EdidSample("dvi-1080p"));
  const std::string out = dir_.path() + "/out.bin";
  const std::string noPicture = "a mode needs a width and a height of at least 1, not ";
  const std::string noRate = "a refresh rate is a number of hertz above 0";
  struct Case {
    std::string option;
    std::string reason;
  } cases[] = {
      {"--max-mode 0x0", "not a value for --max-mode: 0x0 (" + noPicture + "0x0)"},
      {"--max-mode 1920x0@60", "not a value for --max-mode: 1920x0@60 (" + noPicture + "1920x0)"},
      {"--max-mode 1920x1080@nan", "not a value for --max-mode: 1920x1080@nan (" + noRate + ")"},
      {"--max-mode 1920x1080@0", "not a value for --max-mode: 1920x1080@0 (" + noRate + ")"},
      {"--max-mode 1920x1080@inf", "not a value for --max-mode: 1920x1080@inf (a refresh rate is a finite number"},
      {"--preferred 1920x1080@NaN", "not a value for --preferred: 1920x1080@NaN (" + noRate + ")"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run("edid edit " + in + " " + out + " " + c.option, false);
    EXPECT_EQ(result.exitCode, 2) << c.option;
    EXPECT_TRUE(result.err.starts_with("torvelctl: " + c.reason)) << c.option << ": " << result.err;
  }
  EXPECT_FALSE(std::ifstream(out).good());  // nothing written
}

// The card keeps the bytes of a name, 30 at most, and shows them as UTF-8 text: 10 "€" fit, 11 do
// not, and bytes that are no UTF-8 are refused at set, not at the commit that would store them.
TEST_F(RefusalsTest, FilterNamesAreCountedInTheBytesTheCardStores) {
  Init();
  const std::string euros = Repeat("\u20ac", 10);
  RunResult set = Run("filter-name video set '" + euros + "'");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  std::string sent = "OUT 0b 55 02 1e";
  for (int i = 0; i < 10; ++i) sent += " e2 82 ac";
  EXPECT_TRUE(Wire().back().starts_with(sent)) << Wire().back();

  struct Case {
    std::string name;  // as the shell gives it
    std::string reason;
  } cases[] = {
      {"'" + euros + "\u20ac'", "a capture filter name has at most 30 bytes as the card stores it (UTF-8), not 33"},
      {"\"$(printf 'Studio \\351')\"", "a capture filter name is UTF-8 text, which byte 8 (0xE9) is not"},
  };
  const std::size_t sentBefore = Wire().size();
  for (const Case& c : cases) {
    const RunResult result = Run("filter-name audio set " + c.name);
    EXPECT_EQ(result.exitCode, 2) << c.name;
    EXPECT_EQ(result.err, "torvelctl: " + c.reason + "\n") << c.name;
  }
  EXPECT_EQ(Wire().size(), sentBefore);

  const RunResult commit = Run("filter-name commit");
  ASSERT_EQ(commit.exitCode, 0) << commit.err;
  EXPECT_EQ(Run("filter-name video get").out, euros + "\n");
}

}  // namespace
}  // namespace torvel
