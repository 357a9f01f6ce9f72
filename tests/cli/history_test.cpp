// SPDX-License-Identifier: LGPL-2.1-or-later
// What torvelctl remembers of the service actions: the history line of each, and the EDID each write
// replaced, which `edid restore` puts back as it was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

class HistoryTest : public TorvelctlTest {
 protected:
  void SetUp() override {
    state_ = UseOwnStateDirectory();
    Init("--erase-polls 0");
  }

  // The digest as sha256sum prints it, so the check does not lean on the code it checks.
  static std::string Sha256Sum(const std::string& path) {
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    char digest[65] = {};
    EXPECT_EQ(std::fread(digest, 1, 64, pipe), 64u);
    pclose(pipe);
    return digest;
  }

  std::vector<std::uint8_t> CardEdid(int port = 0x50) {
    return Bus()->ReadEdidMemory(1, static_cast<std::uint8_t>(port));
  }

  std::string WriteEdidFile(const std::string& name, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    bytes.resize(128, fill);
    bytes[126] = 0;
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = static_cast<std::uint8_t>(sum + bytes[static_cast<std::size_t>(i)]);
    bytes[127] = static_cast<std::uint8_t>(0x100 - sum);
    bytes.resize(256, 0);
    std::string path = dir_.path() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }

  std::string state_;
};

TEST_F(HistoryTest, FlashesLeaveALineWithTheFileTheirDigestAndTheOutcome) {
  std::string image = dir_.path() + "/fw.img";
  WriteFile(image, DeviceImage(3004));
  ASSERT_EQ(Run("flash " + image).exitCode, 0);
  Fault("refuse-page 3");
  ASSERT_EQ(Run("flash " + image).exitCode, 1);

  std::vector<nlohmann::json> lines = History();
  ASSERT_EQ(lines.size(), 2u);
  for (const nlohmann::json& line : lines) {
    EXPECT_EQ(line["action"], "flash device image");
    EXPECT_EQ(line["front_end"], "torvelctl");
    EXPECT_EQ(line["file"], "fw.img");
    EXPECT_EQ(line["sha256"], Sha256Sum(image));
    EXPECT_EQ(line["details"]["bytes"], 3004);
    EXPECT_FALSE(line["card"].value("serial", "").empty()) << line.dump();
    EXPECT_FALSE(line["card"].value("model", "").empty()) << line.dump();
    EXPECT_TRUE(std::string(line["time"]).ends_with("Z"));
    EXPECT_FALSE(line.value("user", "").empty());
  }
  EXPECT_EQ(lines[0]["outcome"], "succeeded");
  EXPECT_FALSE(lines[0].contains("reason"));
  EXPECT_EQ(lines[1]["outcome"], "failed");
  EXPECT_EQ(lines[1]["reason"], "page write 0x0003: page 0x0003 refused");

  RunResult shown = Run("--json history");
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(nlohmann::json::parse(shown.out)["history"].size(), 2u);
  std::string serial = lines[0]["card"]["serial"];
  EXPECT_EQ(nlohmann::json::parse(Run("--json history -d " + serial).out)["history"].size(), 2u);
  EXPECT_TRUE(nlohmann::json::parse(Run("--json history -d NOSUCH00").out)["history"].empty());
  EXPECT_NE(Run("history").out.find("flash device image on " + serial), std::string::npos);
}

// The line of a flash holds what the card was set to and ran before it, read once the job held the
// card and before flash mode, and the version the card reports once it is back after its reset.
TEST_F(HistoryTest, AFlashLineHoldsTheSettingsBeforeAndTheFirmwareAfterTheReturn) {
  for (const char* setting :
       {"audio-input mic", "brightness 200", "color-range expand", "osd on", "transfer-mode bulk"})
    ASSERT_EQ(Run(std::string("set ") + setting).exitCode, 0) << setting;
  ASSERT_TRUE(Bus()->SetVersionBlock(1, {0x14, 0x05, 0x19, 0x23, 0xAA, 0x55, 0x01, 0x03}));  // an older firmware
  std::size_t wireBefore = Wire().size();
  std::string image = dir_.path() + "/fw.img";
  WriteFile(image, DeviceImage(3004));
  ASSERT_EQ(Run("flash " + image).exitCode, 0);
  std::vector<std::string> wire = Wire();

  nlohmann::json line = History().back();
  nlohmann::json settings = line["details"]["settings_before"];
  EXPECT_EQ(settings["audio-input"], "mic");
  EXPECT_EQ(settings["brightness"], 200);
  EXPECT_EQ(settings["contrast"], 128);
  EXPECT_EQ(settings["color-range"], "expand");
  EXPECT_EQ(settings["osd"], "on");
  EXPECT_EQ(settings["transfer-mode"], "bulk");
  EXPECT_EQ(line["card"]["firmware_before"], "0x23190514");
  // The new image brings its own version: what the card reports now.
  nlohmann::json version = nlohmann::json::parse(Run("--json i2c read 0x55 0x02 4").out);
  std::vector<int> bytes = version["bytes"];
  char now[16];
  std::snprintf(now, sizeof(now), "0x%02x%02x%02x%02x", bytes[3], bytes[2], bytes[1], bytes[0]);
  EXPECT_EQ(line["card"]["firmware_after"], now);
  EXPECT_NE(line["card"]["firmware_after"], "0x23190514");

  // Every request before flash mode is a read, among them the version and the colour block.
  auto begin = wire.begin() + static_cast<std::ptrdiff_t>(wireBefore);
  auto flashMode = std::find(begin, wire.end(), "FEAT 01 01");
  ASSERT_NE(flashMode, wire.end());
  std::vector<std::string> before(begin, flashMode);
  EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const std::string& request) {
    return request.starts_with("OUT 09 ") || request.starts_with("IN 0a ");
  })) << ::testing::PrintToString(before);
  EXPECT_EQ(before.front(), "OUT 09 55 02 04");
  EXPECT_NE(std::find(before.begin(), before.end(), "OUT 09 55 0c 05"), before.end());
  // Once the card is back from its reset: the version read, nothing written.
  auto back = std::find_if(wire.rbegin(), wire.rend(), [](const std::string& l) { return l.starts_with("EVENT "); });
  ASSERT_NE(back, wire.rend());
  std::vector<std::string> after(back.base(), wire.end());
  ASSERT_EQ(after.size(), 2u) << ::testing::PrintToString(after);
  EXPECT_EQ(after[0], "OUT 09 55 02 04");

  std::string shown = Run("history").out;
  EXPECT_NE(shown.find("firmware 0x23190514 -> " + std::string(now)), std::string::npos) << shown;
  EXPECT_NE(shown.find("    settings before: audio-input mic, brightness 200, color-range expand,"), std::string::npos)
      << shown;
  EXPECT_EQ(nlohmann::json::parse(Run("--json history").out)["history"].back()["details"]["settings_before"], settings);
}

// A rollout run again sends nothing to the cards it updated: --if-changed asks the card's history,
// which a failed flash or another file makes say "not carried" again; --check only answers.
TEST_F(HistoryTest, IfChangedFlashesOnlyWhatTheHistoryDoesNotShowTheCardCarries) {
  std::string image = dir_.path() + "/fw.img";
  std::string other = dir_.path() + "/other.img";
  WriteFile(image, DeviceImage(3004));
  WriteFile(other, DeviceImage(3008));
  auto flashModeEntries = [&] {
    std::vector<std::string> wire = Wire();
    return std::count(wire.begin(), wire.end(), "FEAT 01 01");
  };
  auto flash = [&](const std::string& file, const std::string& flags) {
    return nlohmann::json::parse(Lines(Run("--json flash " + file + " " + flags).out).back());
  };

  EXPECT_EQ(flash(image, "--if-changed --check")["would_flash"], true);
  EXPECT_EQ(flashModeEntries(), 0) << "--check sends nothing";
  EXPECT_EQ(flash(image, "--if-changed")["flashed"], true);
  EXPECT_EQ(flashModeEntries(), 1);
  nlohmann::json carried = flash(image, "--if-changed");
  EXPECT_EQ(carried["result"], "unchanged");
  EXPECT_EQ(carried["sha256"], Sha256Sum(image));
  EXPECT_EQ(flashModeEntries(), 1) << "a file the card carries is not sent again";

  EXPECT_EQ(flash(other, "--if-changed --check")["would_flash"], true) << "another file";
  Fault("refuse-page 3");
  ASSERT_EQ(Run("flash " + image).exitCode, 1);
  Fault("clear");
  EXPECT_EQ(flash(image, "--if-changed --check")["reason"],
            "the card's last flash device image (" + std::string(History().back()["time"]) + ") failed");
  EXPECT_EQ(flash(image, "--if-changed")["flashed"], true) << "a failed flash leaves the area unknown";
  EXPECT_EQ(flashModeEntries(), 3);
}

// A recovery is one service action: its own line, naming the card as it came back, and no line of
// the flash it wrote on the way.
TEST_F(HistoryTest, ARecoveryWritesOneLine) {
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  std::string image = dir_.path() + "/boot.img";
  WriteFile(image, DeviceImage(3004));
  RunResult recovered = Run("recover " + image + " --vid VID_F --pid PID_F01");
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
  std::vector<nlohmann::json> lines = History();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["action"], "recovery");
  EXPECT_EQ(lines[0]["outcome"], "succeeded");
  EXPECT_EQ(lines[0]["file"], "boot.img");
  EXPECT_EQ(lines[0]["sha256"], Sha256Sum(image));
  EXPECT_FALSE(lines[0]["card"].value("serial", "").empty()) << lines[0].dump();
}

// A history that cannot be written is a warning: the action itself goes on and succeeds.
TEST_F(HistoryTest, AnUnwritableHistoryWarnsAndTheActionStillSucceeds) {
  std::filesystem::create_directories(state_);
  WriteFile(state_ + "/uvc-torvel", {1});  // a file where the folder should be
  RunResult result = Run("serial set ABCD1234");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("torvelctl: warning: the service history was not written"), std::string::npos)
      << result.err;
}

TEST_F(HistoryTest, IdentityAndSaveCallsAreRecorded) {
  ASSERT_EQ(Run("serial set ABCD1234").exitCode, 0);
  ASSERT_EQ(Run("filter-name video set Bench").exitCode, 0);
  ASSERT_EQ(Run("save").exitCode, 0);
  std::vector<nlohmann::json> lines = History();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["action"], "set serial number");
  EXPECT_EQ(lines[0]["details"]["value"], "ABCD1234");
  EXPECT_EQ(lines[1]["action"], "set video filter name");
  EXPECT_EQ(lines[2]["action"], "save settings");
  for (const nlohmann::json& line : lines) EXPECT_EQ(line["outcome"], "succeeded");
}

// Each write keeps what the port held; restore puts the latest back byte for byte — also after a
// write that broke off half way, leaving the memory neither old nor new.
TEST_F(HistoryTest, EdidRestoreGivesBackTheEdidTheWriteReplaced) {
  const std::vector<std::uint8_t> original = CardEdid();
  ASSERT_EQ(original.size(), 256u);

  RunResult written = Run("edid write hdmi " + WriteEdidFile("a.bin", 0x11));
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_NE(CardEdid(), original);
  std::vector<std::string> wire = Wire();
  // The backup read (probe and 32 chunks, a request and a reply each) comes before the write's own probe.
  ASSERT_GE(wire.size(), 66u);
  EXPECT_EQ(wire[0], "OUT 09 50 00 08");
  EXPECT_EQ(wire[2], "OUT 09 50 00 08");
  EXPECT_EQ(wire[64], "OUT 09 50 f8 08");

  RunResult restored = Run("edid restore hdmi");
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(CardEdid(), original);

  // A write that fails after its backup (the card leaves the bus during the chunks).
  ASSERT_TRUE(Bus()->UnplugAfterTransfers(1, 66 + 2 + 3 * 6));
  RunResult failed = Run("edid write hdmi " + WriteEdidFile("b.bin", 0x22));
  EXPECT_EQ(failed.exitCode, 1);
  ASSERT_TRUE(Bus()->ClearFaults(1));
  EXPECT_NE(CardEdid(), original);
  ASSERT_EQ(Run("edid restore hdmi").exitCode, 0);
  EXPECT_EQ(CardEdid(), original);

  nlohmann::json listed = nlohmann::json::parse(Run("--json edid backups").out);
  ASSERT_EQ(listed["backups"].size(), 4u);  // two writes and two restores each kept what they replaced
  for (const nlohmann::json& backup : listed["backups"]) {
    EXPECT_EQ(backup["port"], "hdmi");
    EXPECT_TRUE(std::string(backup["path"]).starts_with(dir_.path() + "/cards/")) << backup.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(state_ + "/uvc-torvel/cards"));  // simulated cards keep theirs in the bus

  std::vector<std::string> actions;
  for (const nlohmann::json& line : History())
    actions.push_back(line["action"].get<std::string>() + " " + line["outcome"].get<std::string>());
  EXPECT_EQ(actions, (std::vector<std::string>{"edid write succeeded", "edid restore succeeded", "edid write failed",
                                               "edid restore succeeded"}));
  EXPECT_EQ(History()[0]["file"], "a.bin");
  EXPECT_EQ(History()[0]["sha256"], Sha256Sum(dir_.path() + "/a.bin"));

  // A named backup is restored as well: the first one holds the original.
  std::string first = listed["backups"][0]["path"];
  ASSERT_EQ(Run("edid write hdmi " + WriteEdidFile("c.bin", 0x33)).exitCode, 0);
  ASSERT_EQ(Run("edid restore hdmi " + first).exitCode, 0);
  EXPECT_EQ(CardEdid(), original);
}

// A backup that cannot be kept stops the write with nothing sent after the read; --no-backup writes.
TEST_F(HistoryTest, ABackupThatCannotBeKeptStopsTheWriteUnlessNoBackupIsGiven) {
  const std::vector<std::uint8_t> original = CardEdid();
  std::filesystem::create_directories(dir_.path() + "/cards");
  std::string serialFolder;
  std::string edid = WriteEdidFile("a.bin", 0x11);
  ASSERT_EQ(Run("edid write hdmi " + edid).exitCode, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/cards")) serialFolder = entry.path();
  ASSERT_FALSE(serialFolder.empty());
  ASSERT_EQ(Run("edid restore hdmi").exitCode, 0);
  std::filesystem::remove_all(serialFolder + "/edid");
  WriteFile(serialFolder + "/edid", {1});  // no folder can be made there

  RunResult refused = Run("edid write hdmi " + edid);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("keeping the EDID"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("nothing was written (--no-backup writes without keeping it)"), std::string::npos)
      << refused.err;
  EXPECT_EQ(CardEdid(), original);

  ASSERT_EQ(Run("edid write hdmi " + edid + " --no-backup").exitCode, 0);
  EXPECT_NE(CardEdid(), original);
}

}  // namespace
}  // namespace torvel
