// SPDX-License-Identifier: LGPL-2.1-or-later
// The udev rule that gives the seat's user the cards: its lines are the supported-ids table, and udev
// itself (udevadm test in a umockdev test bed, the rule alone in a private mount namespace) grants a
// card, not another product of a card vendor, and not a device behind a hub with a card's ids.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/product_ids.h"
#include "control/cards/supported_ids.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;

const std::string kRuleFile = std::string(TORVEL_SOURCE_DIR) + "/packaging/70-uvc-torvel.rules";

std::string Hex4(std::uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04x", id);
  return text;
}

// "04b4|2e7a|…": the ids of a table, ascending, as udev matches them (lower-case hex).
std::string Alternatives(const std::array<std::uint32_t, kSupportedIdSlots>& table) {
  std::set<std::uint32_t> ids(table.begin(), table.end());
  ids.erase(0);
  std::string text;
  for (std::uint32_t id : ids) text += (text.empty() ? "" : "|") + Hex4(id);
  return text;
}

std::vector<std::string> RuleLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UdevRuleTest, ItsLinesAreTheSupportedIdsTable) {
  const std::string vendors = Alternatives(kSupportedVendorIds);
  const std::string products = Alternatives(kSupportedProductIds) + "|?57?";  // the family form
  ASSERT_TRUE(IsFamilyProductId(0x0570) && IsFamilyProductId(0xF57F) && !IsFamilyProductId(0x5700));
  const std::vector<std::string> expected = {
      R"(SUBSYSTEM=="hidraw", SUBSYSTEMS=="usb", IMPORT{builtin}="usb_id")",
      R"(SUBSYSTEM=="hidraw", ENV{ID_VENDOR_ID}==")" + vendors + R"(", ENV{ID_MODEL_ID}==")" + products +
          R"(", TAG+="uaccess")",
      R"(SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ATTR{idVendor}==")" + vendors + R"(", ATTR{idProduct}==")" +
          products + R"(", TAG+="uaccess")",
      // Plug time: a card, never the FX3 boot loader or its flash programmer, wants the apply unit.
      R"(SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ACTION!="remove", ATTR{idVendor}==")" + vendors +
          R"(", ATTR{idProduct}==")" + products + R"(", ATTR{idProduct}!=")" + Hex4(kFx3BootLoaderProductId) + "|" +
          Hex4(kFx3FlashProgrammerProductId) +
          R"(", TAG+="systemd", ENV{SYSTEMD_WANTS}+="uvc-torvel-apply@$kernel.service")",
  };
  EXPECT_EQ(RuleLines(ReadText(kRuleFile)), expected);
}

// One USB device in the test bed, with a HID interface and its hidraw node when `hidraw` is set.
std::string UsbDevice(const std::string& path, const std::string& vendor, const std::string& product, int number,
                      const std::string& hidraw) {
  std::string text = "P: " + path + "\nN: bus/usb/001/" + std::to_string(100 + number) +
                     "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + vendor + "\nA: idProduct=" + product +
                     "\nA: bDeviceClass=" + (hidraw.empty() ? "09" : "00") + "\n\n";
  if (hidraw.empty()) return text;
  const std::string interface = path + "/" + fs::path(path).filename().string() + ":1.0";
  const std::string hid = interface + "/0003:" + vendor + ":" + product + ".000" + std::to_string(number);
  return text + "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n" +
         "A: bInterfaceSubClass=00\nA: bInterfaceProtocol=00\nA: bInterfaceNumber=00\n\n" + "P: " + hid +
         "\nE: SUBSYSTEM=hid\n\n" + "P: " + hid + "/hidraw/" + hidraw + "\nN: " + hidraw +
         "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + hidraw + "\nE: MAJOR=240\nE: MINOR=" + std::to_string(number) +
         "\n\n";
}

class UdevRuleOnDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"udevadm", "umockdev-run", "unshare"}) {
      if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0) {
        GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
      }
    }
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace may be made here";
    std::string pattern = (fs::temp_directory_path() / "torvel-udev-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // A card; another product of its vendor; a keyboard behind a hub that carries a card's ids.
    std::ofstream(root_ / "bus.umockdev") << UsbDevice("/devices/usb1/1-2", "2e7a", "0101", 1, "hidraw1")
                                          << UsbDevice("/devices/usb1/1-3", "2e7a", "0999", 2, "hidraw2")
                                          << UsbDevice("/devices/usb1/1-4", "2e7a", "0c01", 3, "")
                                          << UsbDevice("/devices/usb1/1-4/1-4.1", "046d", "c31c", 4, "hidraw4");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // The TAGS line udev gives the device at `syspath` with our rule alone; udev's own folders are
  // replaced in a private mount namespace, so nothing reaches the machine's.
  std::string TagsOf(const std::string& syspath, const std::string& key = "TAGS") {
    const fs::path script = root_ / "udev-test.sh";
    std::ofstream(script) << "for d in /usr/lib/udev/rules.d /etc/udev/rules.d /run/udev /dev/char; do\n"
                          << "  mkdir -p $d && mount -t tmpfs none $d || exit 3\n"
                          << "done\n"
                          << "cp '" << kRuleFile << "' /usr/lib/udev/rules.d/ || exit 3\n"
                          << "umockdev-run -d '" << (root_ / "bus.umockdev").string() << "' -- udevadm test /sys"
                          << syspath << " 2>/dev/null | grep '^" << key << "='\n"
                          << "exit 0\n";
    const std::string command = "unshare -m sh '" + script.string() + "' > '" + (root_ / "tags").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string tags = ReadText((root_ / "tags").string());
    fs::remove(root_ / "tags");
    return tags;
  }

  fs::path root_;
};

TEST_F(UdevRuleOnDevicesTest, OnlyACardsOwnNodesAreGivenToTheSeat) {
  struct Case {
    const char* what;
    std::string syspath;
    bool granted;
  } cases[] = {
      {"the card's hidraw node", "/devices/usb1/1-2/1-2:1.0/0003:2e7a:0101.0001/hidraw/hidraw1", true},
      {"the card's USB device", "/devices/usb1/1-2", true},
      {"another product's hidraw node", "/devices/usb1/1-3/1-3:1.0/0003:2e7a:0999.0002/hidraw/hidraw2", false},
      {"another product's USB device", "/devices/usb1/1-3", false},
      {"a hidraw node behind a hub with a card's ids",
       "/devices/usb1/1-4/1-4.1/1-4.1:1.0/0003:046d:c31c.0004/hidraw/hidraw4", false},
      {"a USB device behind that hub", "/devices/usb1/1-4/1-4.1", false},
  };
  for (const Case& c : cases) {
    std::string tags = TagsOf(c.syspath);
    EXPECT_EQ(tags.find("uaccess") != std::string::npos, c.granted) << c.what << ": " << tags;
  }
}

TEST_F(UdevRuleOnDevicesTest, ACardArrivingWantsTheApplyUnitForItsPort) {
  EXPECT_NE(TagsOf("/devices/usb1/1-2").find("systemd"), std::string::npos);
  EXPECT_EQ(TagsOf("/devices/usb1/1-2", "SYSTEMD_WANTS"), "SYSTEMD_WANTS=uvc-torvel-apply@1-2.service\n");
  EXPECT_EQ(TagsOf("/devices/usb1/1-3", "SYSTEMD_WANTS"), "") << "another product of a card vendor";
  EXPECT_EQ(TagsOf("/devices/usb1/1-2/1-2:1.0/0003:2e7a:0101.0001/hidraw/hidraw1", "SYSTEMD_WANTS"), "")
      << "one unit a card: its USB device's, not each interface's";
}

}  // namespace
}  // namespace torvel
