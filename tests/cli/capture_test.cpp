// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl's capture commands (watch, snapshot) on simulated cards: the cards' own capture devices
// whatever they are named, a card without any said at once, and pictures saved in the format the
// file name asks for, or refused before the card is touched.
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> prefix) {
  return bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

const std::vector<std::uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const std::vector<std::uint8_t> kJpegStart = {0xFF, 0xD8, 0xFF};

// Stored filter names make the card announce names no rule knows; watch and snapshot still find its
// devices on its own USB device.
TEST_F(TorvelctlTest, AfterFilterNamesAreStoredWatchAndSnapshotFindTheCardsDevices) {
  Init();
  ASSERT_EQ(Run("filter-name video set \"Studio A\"").exitCode, 0);
  ASSERT_EQ(Run("filter-name audio set \"Studio A Sound\"").exitCode, 0);
  RunResult commit = Run("filter-name commit");
  ASSERT_EQ(commit.exitCode, 0) << commit.err;

  RunResult watch = Run("--json watch --seconds 1");
  ASSERT_EQ(watch.exitCode, 0) << watch.err;
  nlohmann::json second = nlohmann::json::parse(watch.out);
  EXPECT_GT(second["delivered_fps"].get<int>(), 0);
  ASSERT_FALSE(second["audio_left_db"].is_null());
  EXPECT_NEAR(second["audio_left_db"].get<double>(), -15.96, 0.5);

  std::string picture = dir_.path() + "/studio.png";
  RunResult snapshot = Run("snapshot " + picture);
  ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
  EXPECT_TRUE(StartsWith(ReadBytes(picture), kPngSignature));
}

// A card that announces no video device: both commands say so at once instead of waiting out frames
// that never come.
TEST_F(TorvelctlTest, ACardWithoutVideoDeviceIsSaidAtOnce) {
  Init();
  ASSERT_EQ(Run("sim media " + dir_.path() + " --no-video", false).exitCode, 0);
  for (const std::string& command : {std::string("watch --seconds 60"), "snapshot " + dir_.path() + "/none.png"}) {
    SCOPED_TRACE(command);
    auto started = std::chrono::steady_clock::now();
    RunResult result = Run(command);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no video capture device"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/none.png"));
}

TEST_F(TorvelctlTest, SnapshotTakesItsFormatFromTheFileName) {
  Init();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> start;
  } cases[] = {{"shot.png", kPngSignature}, {"shot.jpg", kJpegStart}, {"SHOT.JPEG", kJpegStart}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.path() + "/" + c.name;
    RunResult snapshot = Run("--json snapshot " + path);
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_EQ(nlohmann::json::parse(snapshot.out)["file"], path);
    EXPECT_TRUE(StartsWith(ReadBytes(path), c.start));
  }
}

// Names without a picture extension are refused before the card is opened: it receives nothing.
TEST_F(TorvelctlTest, SnapshotRefusesOtherNamesBeforeOpeningTheCard) {
  Init();
  for (const char* name : {"shot.bmp", "shot", ".png", "shot.png.txt"}) {
    SCOPED_TRACE(name);
    RunResult snapshot = Run(std::string("snapshot ") + dir_.path() + "/" + name);
    EXPECT_EQ(snapshot.exitCode, 2);
    EXPECT_NE(snapshot.err.find(".png, .jpg or .jpeg"), std::string::npos) << snapshot.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/" + name));
  }
  EXPECT_TRUE(Wire(1).empty());
}

// A write that fails is reported with its reason, never as saved.
TEST_F(TorvelctlTest, SnapshotReportsAFailedWrite) {
  Init();
  std::string full = dir_.path() + "/full.png";
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  RunResult snapshot = Run("snapshot " + full);
  EXPECT_EQ(snapshot.exitCode, 1);
  EXPECT_NE(snapshot.err.find("No space left on device"), std::string::npos) << snapshot.err;
  EXPECT_EQ(snapshot.out, "");

  RunResult missing = Run("snapshot " + dir_.path() + "/no/such/dir/shot.jpg");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace torvel
