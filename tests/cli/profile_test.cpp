// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl profile: a card's settings saved, compared and put back, checked on what the card holds
// and on the writes it received, in their order; bad profiles refused before the card hears of them.
#include <cstdlib>
#include <filesystem>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

// Fixture for one card with its own state directory, so the service history holds just what the
// test did. The usual path is to save a profile, move the card away from it with ChangeCard, then
// diff or apply. The result is checked in three places: the card's registers, the reports on its
// wire, and the history.
class ProfileTest : public TorvelctlTest {
 protected:
  void SetUp() override {
    UseOwnStateDirectory();
    Init();
    profile_ = dir_.path() + "/profile.json";
  }

  // The write and reset reports the card received since the wire log was last cleared, each cut
  // after its data bytes (a write report carries its count in its fifth word).
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const std::string& line : Wire()) {
      // Keeps the register writes (0b) and the resets (12); reads and replies are dropped, so a
      // command that only reads yields an empty list.
      if (!line.starts_with("OUT 0b") && !line.starts_with("OUT 12")) continue;
      std::vector<std::string> words;
      std::istringstream in(line);
      for (std::string word; in >> word;) words.push_back(word);
      // The count is hexadecimal and sits after "OUT", the report number, the address and the
      // register. For "OUT 0b 55 07 01 00" followed by padding it is 1, so 5 + 1 = 6 words are
      // kept. A reset carries no such count and is kept whole.
      std::size_t keep = words[1] == "0b" ? 5 + std::stoul(words[4], nullptr, 16) : words.size();
      std::string write = "OUT";
      // The second bound covers a line that is shorter than its count promises.
      for (std::size_t i = 1; i < keep && i < words.size(); ++i) write += " " + words[i];
      writes.push_back(write);
    }
    return writes;
  }

  // Opening the file for truncation empties it, and the temporary stream closes it at once. This
  // concerns card 1's log alone.
  void ClearWire() { std::ofstream(sim::WireLogPath(dir_.path(), 1), std::ios::trunc); }

  // The history's lines of one action.
  std::vector<nlohmann::json> History(const std::string& action) {
    // The base class is named because this method hides the inherited one of the same name;
    // without it the call would not find the version that takes no argument.
    std::vector<nlohmann::json> lines = TorvelctlTest::History();
    std::erase_if(lines, [&](const nlohmann::json& entry) { return entry["action"] != action; });
    return lines;
  }

  // The card set away from the saved profile: bulk transfer, the OSD on, brightness 90.
  void ChangeCard() {
    ASSERT_EQ(Run("set transfer-mode bulk").exitCode, 0);
    ASSERT_EQ(Run("set osd on").exitCode, 0);
    ASSERT_EQ(Run("set brightness 90").exitCode, 0);
    // The log now starts empty, so Writes shows just what the command under test sends.
    ClearWire();
  }

  // Only the path is set up; the file exists once a test saves or writes a profile.
  std::string profile_;
};

TEST_F(ProfileTest, ApplyWritesOnlyWhatDiffersTransferModeFirstAndVerifies) {
  // Saved from the untouched card: isochronous transfer, OSD off, brightness 128. These are the
  // values the later apply has to bring back.
  ASSERT_EQ(Run("profile save " + profile_).exitCode, 0);
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(profile_));
  EXPECT_EQ(saved["schema"], 1);
  EXPECT_EQ(saved["model"], "VID_F:PID_F01");
  EXPECT_EQ(saved["settings"]["transfer-mode"], "iso");
  EXPECT_FALSE(saved["settings"].contains("video-input")) << "a write-only setting cannot be compared";
  ChangeCard();

  // Like the usual diff tools, profile diff exits with 1 when something differs and with 0 when
  // nothing does, which the second diff below relies on.
  RunResult diff = Run("profile diff " + profile_);
  EXPECT_EQ(diff.exitCode, 1);
  EXPECT_EQ(Lines(diff.out),
            (std::vector<std::string>{"transfer-mode: card bulk, profile iso", "osd: card on, profile off",
                                      "brightness: card 90, profile 128"}));

  // Three settings differ, and they lead to three writes and one reset. Brightness is one byte of
  // a block of five at register 0x0C, so the whole block is sent: five times 80, which is 128.
  // Contrast is therefore written again with the value it had, and is still reported as unchanged.
  RunResult apply = Run("--json profile apply " + profile_);
  ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err;
  // The transfer mode and the reset it causes come first; then the OSD and the colour block.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"OUT 0b 55 00 01 01", "OUT 12 00", "OUT 0b 55 07 01 00",
                                                "OUT 0b 55 0c 05 80 80 80 80 80"}));
  nlohmann::json report = nlohmann::json::parse(apply.out);
  EXPECT_TRUE(report["changed"]);
  std::map<std::string, std::string> outcomes;
  for (const nlohmann::json& item : report["items"]) outcomes[item["setting"]] = item["outcome"];
  EXPECT_EQ(outcomes["transfer-mode"], "changed");
  EXPECT_EQ(outcomes["brightness"], "changed");
  EXPECT_EQ(outcomes["contrast"], "unchanged");
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 5), (std::vector<std::uint8_t>{128, 128, 128, 128, 128}));
  EXPECT_EQ(Bus()->ReadRegister(1, 0x07, 1), std::vector<std::uint8_t>{0});
  EXPECT_EQ(Run("profile diff " + profile_).exitCode, 0);

  ClearWire();
  // The card now matches the profile, so a second apply must find nothing to do. Clearing the log
  // first keeps the writes of the first apply out of the check.
  RunResult again = Run("--json profile apply " + profile_);
  ASSERT_EQ(again.exitCode, 0);
  EXPECT_FALSE(nlohmann::json::parse(again.out)["changed"]);
  EXPECT_TRUE(Writes().empty()) << "a second apply writes nothing";

  std::vector<nlohmann::json> history = History("profile apply");
  ASSERT_EQ(history.size(), 1u) << "only the apply that changed something leaves a line";
  EXPECT_EQ(history[0]["outcome"], "succeeded");
  // The history keeps the file's name without its folder.
  EXPECT_EQ(history[0]["file"], "profile.json");
  EXPECT_EQ(history[0]["details"]["changed"]["brightness"], (nlohmann::json{{"before", 90}, {"after", 128}}));
}

TEST_F(ProfileTest, CheckSaysWhatWouldChangeAndWritesNothing) {
  ASSERT_EQ(Run("profile save " + profile_).exitCode, 0);
  ChangeCard();
  // Unlike diff, --check exits with 0 even when settings would change. The register, the wire and
  // the history are all looked at afterwards, because a dry run must leave no trace in any of
  // them.
  RunResult check = Run("profile apply --check " + profile_);
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.out.find("brightness: would change (90 -> 128)"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("contrast: unchanged (128)"), std::string::npos) << check.out;
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 1), std::vector<std::uint8_t>{90});
  EXPECT_TRUE(History("profile apply").empty());
}

TEST_F(ProfileTest, AFailedWriteEndsTheApplyWithItsReasonAndIsRecorded) {
  ASSERT_EQ(Run("profile save " + profile_).exitCode, 0);
  ASSERT_EQ(Run("set osd on").exitCode, 0);
  ASSERT_EQ(Run("set brightness 90").exitCode, 0);
  // Set after the two changes above, since those are writes too and would be refused. The transfer
  // mode still matches the profile, so the OSD is the first setting the apply tries to write.
  Fault("refuse-writes");
  RunResult apply = Run("--json profile apply " + profile_);
  EXPECT_EQ(apply.exitCode, 1);
  // With --json the failure is part of the one report, not a second document after it, so a reader
  // can parse the output as a whole.
  ASSERT_EQ(Lines(apply.out).size(), 1u) << apply.out;
  nlohmann::json report = nlohmann::json::parse(apply.out);
  EXPECT_NE(std::string(report["error"]).find("write osd"), std::string::npos) << report.dump();
  // The very first write was refused, so nothing on the card changed. Brightness is also listed as
  // not written, and the register still holds 90.
  EXPECT_FALSE(report["changed"]);
  std::map<std::string, std::string> outcomes;
  for (const nlohmann::json& item : report["items"]) outcomes[item["setting"]] = item["outcome"];
  EXPECT_EQ(outcomes["osd"], "not written");
  EXPECT_EQ(outcomes["brightness"], "not written") << "apply stops at the first failure";
  // A failed apply leaves a history line even though it changed nothing, whereas an apply with
  // nothing to do leaves none.
  std::vector<nlohmann::json> history = History("profile apply");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["outcome"], "failed");
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 1), std::vector<std::uint8_t>{90});
}

TEST_F(ProfileTest, AnotherCardOfTheModelTakesTheProfile) {
  // Sets the bus up again with two cards in place of the single one from SetUp.
  Init("--cards 2");
  ASSERT_EQ(Run("set brightness 77").exitCode, 0);
  ASSERT_EQ(Run("profile save " + profile_).exitCode, 0);
  RunResult apply = Run("-d 2 profile apply " + profile_);
  ASSERT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_EQ(Bus()->ReadRegister(2, 0x0C, 1), std::vector<std::uint8_t>{77});
  // The profile carries the serial of the card it was saved from and the history that of the card
  // it was applied to. They differ, so the serial in a profile does not tie it to one card; the
  // model is what has to match.
  EXPECT_NE(nlohmann::json::parse(std::ifstream(profile_))["serial"], History("profile apply")[0]["card"]["serial"]);
}

TEST_F(ProfileTest, BadProfilesAreRefusedWithTheReasonAndNothingSent) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  // The header leaves its JSON object open, and the rows that use it add one key and the closing
  // brace. Schema and model are valid there, so the added key is the one reason for the refusal.
  const std::string header = R"({"schema": 1, "model": "VID_F:PID_F01", )";
  const Case cases[] = {
      {"not JSON", "schema: 1", "the profile is not JSON"},
      {"another schema", R"({"schema": 2, "model": "VID_F:PID_F01"})", "schema 2 is not one this torvelctl reads"},
      {"no schema", R"({"model": "VID_F:PID_F01"})", "names no schema"},
      {"an unknown key", header + R"("colour": 1})", "unknown key \"colour\""},
      {"an unknown setting", header + R"("settings": {"gamma": 2}})", "unknown setting \"gamma\""},
      {"a write-only setting", header + R"("settings": {"video-input": 1}})", "video-input is write-only"},
      {"a value out of range", header + R"("settings": {"brightness": 300}})", "brightness takes"},
      {"a word the setting lacks", header + R"("settings": {"osd": "maybe"}})", "osd takes"},
      {"a short EDID", header + R"("edids": {"hdmi": "00ff"}})", "512 hex digits"},
      {"another model", R"({"schema": 1, "model": "VID_A:PID_A21", "settings": {"brightness": 1}})",
       "the profile is for VID_A:PID_A21 (2e7a:"},
  };
  ClearWire();
  for (const Case& c : cases) {
    std::ofstream(profile_, std::ios::trunc) << c.text;
    // Diff has to refuse a bad profile just as apply does. The check after this loop uses Wire,
    // not Writes, so that even a read sent to the card would count.
    for (const char* command : {"profile apply ", "profile diff "}) {
      RunResult result = Run(command + profile_);
      EXPECT_EQ(result.exitCode, 2) << c.what;
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.what << ": " << result.err;
    }
    EXPECT_TRUE(Wire().empty()) << c.what << ": the card heard of it";
  }
  // A profile that is not there says so, as any file torvelctl reads does.
  RunResult missing = Run("profile apply " + dir_.path() + "/absent.json");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("cannot read the profile: no such file: "), std::string::npos) << missing.err;
  EXPECT_TRUE(Wire().empty());
}

TEST_F(ProfileTest, BoundProfileIsTheSerialsElseTheModelsAndNoneIsNoError) {
  const std::string bound = dir_.path() + "/profiles";
  std::filesystem::create_directories(bound);
  // The folder exists but is empty. This is a normal case, not a failure: the command exits with 0
  // and says so in its message.
  RunResult none = Run("--json profile apply --bound --profiles " + bound);
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(nlohmann::json::parse(none.out)["message"], "no profile bound to this card");

  const std::string model = R"({"schema": 1, "model": "VID_F:PID_F01", "settings": {"brightness": 60}})";
  std::ofstream(bound + "/VID_F:PID_F01.json") << model;
  ASSERT_EQ(Run("profile apply --bound --profiles " + bound).exitCode, 0);
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 1), std::vector<std::uint8_t>{60});

  // The card's serial is taken from the report of a save, so the test need not know it in advance.
  std::string serial = nlohmann::json::parse(Run("--json profile save " + profile_).out)["serial"];
  std::ofstream(bound + "/" + serial + ".json")
      << R"({"schema": 1, "model": "VID_F:PID_F01", "settings": {"brightness": 70}})";
  // Both files now fit the card, one by model with 60 and one by serial with 70. Reading back 70
  // shows which one was chosen.
  ASSERT_EQ(Run("profile apply --bound --profiles " + bound).exitCode, 0);
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 1), std::vector<std::uint8_t>{70}) << "the serial's profile comes first";
}

TEST_F(ProfileTest, EdidsTravelWithTheProfileThroughTheBackedUpWrite) {
  ASSERT_EQ(Run("profile save " + profile_ + " --with-edid").exitCode, 0);
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(profile_));
  ASSERT_TRUE(saved["edids"].contains("hdmi")) << saved.dump();
  std::vector<std::uint8_t> before = Bus()->ReadEdidMemory(1, 0x50);
  // 256 bytes make the 512 hex digits a profile's EDID has to have. Filled with 0x11 they lack the
  // fixed header of a real EDID, hence --force below.
  std::vector<std::uint8_t> other(256, 0x11);
  WriteFile(dir_.path() + "/other.bin", other);
  ASSERT_EQ(Run("edid write hdmi " + dir_.path() + "/other.bin --force --no-backup").exitCode, 0);

  // No setting was changed since the save, so it is the EDID alone that makes the diff exit with
  // 1.
  EXPECT_EQ(Run("profile diff " + profile_).exitCode, 1);
  RunResult apply = Run("profile apply " + profile_);
  ASSERT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_NE(apply.out.find("edid hdmi: changed"), std::string::npos) << apply.out;
  EXPECT_EQ(Bus()->ReadEdidMemory(1, 0x50), before);
  // The last "edid write" line is the one the apply left, so an EDID put back from a profile is
  // recorded like one written by hand.
  EXPECT_EQ(History("edid write").back()["outcome"], "succeeded");
}

// The unit the udev rule starts, run as systemd would run it for the card at the simulator's port
// 1-1.
TEST_F(ProfileTest, PlugTimeUnitAppliesTheBoundProfile) {
  std::ifstream unit(std::string(TORVEL_SOURCE_DIR) + "/packaging/uvc-torvel-apply@.service");
  std::string exec;
  // Reads through the whole unit and keeps its ExecStart command. If there is none, exec stays
  // empty and the check below ends the test.
  for (std::string line; std::getline(unit, line);) {
    if (line.starts_with("ExecStart=")) exec = line.substr(std::string("ExecStart=").size());
  }
  ASSERT_TRUE(exec.starts_with("/usr/bin/torvelctl ")) << exec;
  // Removes the program's path and leaves the arguments with their leading space, as Run supplies
  // the program itself.
  exec.replace(0, std::string("/usr/bin/torvelctl").size(), "");
  // %i is where systemd puts the instance name, here the port. If the unit did not use it, find
  // would return npos and replace would throw, which fails the test.
  exec.replace(exec.find("%i"), 2, "1-1");
  const std::string bound = dir_.path() + "/profiles";
  std::filesystem::create_directories(bound);
  std::ofstream(bound + "/VID_F:PID_F01.json")
      << R"({"schema": 1, "model": "VID_F:PID_F01", "settings": {"osd": "on"}})";
  // Adding --profiles points the unit's command at the test's own folder, where the model's
  // profile turns the OSD on; register 0x07 then reads 1.
  RunResult result = Run(exec + " --profiles " + bound);
  ASSERT_EQ(result.exitCode, 0) << exec << ": " << result.err;
  EXPECT_EQ(Bus()->ReadRegister(1, 0x07, 1), std::vector<std::uint8_t>{1});
}

}  // namespace
}  // namespace torvel
