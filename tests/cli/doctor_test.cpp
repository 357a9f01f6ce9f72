// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl doctor on the simulated bus: healthy cards, a silent bridge, a card in its boot loader,
// no card, and the JSON shape of a check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

class DoctorTest : public TorvelctlTest {
 protected:
  RunResult Doctor(const std::string& options = "") {
    return Run("doctor " + options, true, "XDG_RUNTIME_DIR=" + dir_.path());
  }

  // The check of that name in a --json answer; null when there is none.
  static nlohmann::json Check(const nlohmann::json& document, const std::string& name) {
    for (const nlohmann::json& check : document["checks"]) {
      if (check["name"] == name) return check;
    }
    return nullptr;
  }
};

TEST_F(DoctorTest, HealthyCardsHoldEveryCheckAndTheCardIsAskedItsFirmwareVersion) {
  Init("--cards 2");
  RunResult result = Doctor("--json");
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  nlohmann::json document = nlohmann::json::parse(result.out);
  for (const nlohmann::json& check : document["checks"]) {
    EXPECT_EQ(check["verdict"], "ok") << check.dump();
    ASSERT_TRUE(check["name"].is_string() && check["detail"].is_string()) << check.dump();
    EXPECT_TRUE(check["fix"].is_null()) << check.dump();
  }
  for (const char* name : {"udev rule", "runtime directory", "card locks", "GStreamer elements", "card 1 access",
                           "card 1 drivers", "card 1 HID", "card 1 signal", "card 1 capture devices", "card 2 HID"}) {
    EXPECT_FALSE(Check(document, name).is_null()) << name;
  }
  EXPECT_EQ(Check(document, "card 1 drivers")["detail"], "1-1: uvcvideo, snd-usb-audio, usbhid");
  // The harmless read: the version register of the controller, and nothing written.
  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 09 55 02 04"), wire.end());
  for (const std::string& line : wire) EXPECT_NE(line.rfind("OUT 0b", 0), 0u) << line;
}

TEST_F(DoctorTest, ProblemsNameTheirReasonAndFix) {
  struct Case {
    const char* verb;  // torvelctl sim VERB DIR ARGS on the bus, after init
    const char* args;
    const char* check;
    const char* detail;  // part of the check's detail
    const char* fix;     // part of its fix
  };
  const Case cases[] = {
      {"fault", "bridge-silent", "card 1 HID", "the bridge does not reply", "TORVEL_TRACE=stderr torvelctl status"},
      {"brick", "", "card waiting for recovery", "in its FX3 boot loader", "recover GOOD.img --vid"},
      {"media", "--no-video", "card 1 capture devices", "video not found", "gst-device-monitor-1.0"},
  };
  for (const Case& c : cases) {
    Init();
    ASSERT_EQ(Run(std::string("sim ") + c.verb + " " + dir_.path() + " " + c.args, false).exitCode, 0) << c.verb;
    RunResult result = Doctor("--json");
    EXPECT_EQ(result.exitCode, 1) << c.verb << result.out;
    nlohmann::json check = Check(nlohmann::json::parse(result.out), c.check);
    ASSERT_FALSE(check.is_null()) << c.verb << result.out;
    EXPECT_EQ(check["verdict"], "problem") << c.verb;
    EXPECT_NE(check["detail"].get<std::string>().find(c.detail), std::string::npos) << check.dump();
    EXPECT_NE(check["fix"].get<std::string>().find(c.fix), std::string::npos) << check.dump();
  }
}

TEST_F(DoctorTest, TheRecoverHintIsTheOneListGives) {
  Init();
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  std::string hint = "recover it with: torvelctl --sim " + dir_.path() + " recover GOOD.img";
  EXPECT_NE(Run("list").out.find(hint), std::string::npos);
  EXPECT_NE(Doctor().out.find(hint), std::string::npos);
}

// A card waiting in a Cypress mode is recovered through its USB node: each such node's rights are
// checked, once, named with the card's ids and port.
TEST_F(DoctorTest, EachCardWaitingForRecoveryHasItsUsbNodeChecked) {
  Init("--cards 2");
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  ASSERT_EQ(Run("sim brick " + dir_.path() + " --card 2 --programmer", false).exitCode, 0);
  RunResult result = Doctor("--json");
  nlohmann::json document = nlohmann::json::parse(result.out);
  std::vector<std::string> details;
  for (const nlohmann::json& check : document["checks"]) {
    if (check["name"] != "recovery access") continue;
    EXPECT_EQ(check["verdict"], "ok") << check.dump();
    details.push_back(check["detail"]);
  }
  EXPECT_EQ(details, (std::vector<std::string>{
                         "04b4:00f3 at 1-1: sim:card1/usb readable and writable, as recover needs",
                         "04b4:4720 at 1-2: sim:card2/usb readable and writable, as recover needs",
                     }))
      << result.out;
}

TEST_F(DoctorTest, NoCardOrNoBusCouldNotLook) {
  Init();
  Fault("unplug");
  RunResult none = Doctor();
  EXPECT_EQ(none.exitCode, 3) << none.out;
  EXPECT_NE(none.out.find("not checked  cards: no supported capture card found"), std::string::npos) << none.out;
  RunResult noBus = Run("--sim " + dir_.path() + "/missing doctor", false);
  EXPECT_EQ(noBus.exitCode, 3) << noBus.out;
  EXPECT_NE(noBus.out.find("not checked  simulator"), std::string::npos) << noBus.out;
}

TEST_F(DoctorTest, AMissingRuntimeDirectoryIsAProblemWithItsFix) {
  Init();
  RunResult result = Run("doctor", true, "env -u XDG_RUNTIME_DIR");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("problem  runtime directory: XDG_RUNTIME_DIR is not set"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("fix: log in"), std::string::npos);
}

}  // namespace
}  // namespace torvel
