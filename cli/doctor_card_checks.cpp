// SPDX-License-Identifier: LGPL-2.1-or-later
// The checks of one card: its HID node's rights, the drivers of its interfaces, a harmless read
// through its HID interface (the firmware version), its capture devices (found as a capture start
// finds them) and its input signal.
#include <cstdio>

#include "cli/doctor_checks.h"
#include "cli/doctor_tables.h"
#include "control/capture/card_capture.h"
#include "control/device_status.h"

namespace torvel::cli {
namespace {

// Turns the state of one card into rows of the doctor's list. CheckCard wraps the platform, the
// card and the caller's list in a CardChecks, whose check methods each append one row through Add.
// The questions to the host come first and are skipped when the platform has no host facts. One
// MyUVCControl, opened without capture, then serves HidRead and Signal in turn; when the open
// fails, a single HID row stands in for both. Capture does not use that control and runs either
// way.
constexpr char kApplyRule[] =
    "sudo udevadm control --reload && sudo udevadm trigger, then unplug and plug in the card "
    "(or log in again) so the seat's access list is applied";
constexpr char kReportTrace[] =
    "unplug and plug in the card; if it stays, run TORVEL_TRACE=stderr torvelctl status and send its output";

// Holds references only, so the platform, the card and the list must outlive it. CheckCard fills
// it by position, so the order of these three fields matters.
struct CardChecks {
  Platform& platform;
  const ListedCard& card;
  std::vector<DoctorCheck>& checks;

  std::string Name(const char* what) const { return "card " + std::to_string(card.position) + " " + what; }
  void Add(const char* what, Verdict verdict, std::string detail, std::string fix = {}) {
    checks.push_back({Name(what), verdict, std::move(detail), std::move(fix)});
  }
  std::uint16_t VendorId() const { return static_cast<std::uint16_t>(card.info.VendorID); }
  std::uint16_t ProductId() const { return static_cast<std::uint16_t>(card.info.ProductID); }

  // Takes the port of the HID interface whose path is the card's, because two cards of one model
  // share their vendor and product ids. The result is empty when no path matches, which Drivers
  // reports as a check that could not look.
  std::string PortPath() const {
    for (const HidInterfaceInfo& info : platform.hid->Enumerate(VendorId(), ProductId())) {
      if (info.path == card.hidPath) return info.portPath;
    }
    return {};
  }

  void Access(HostFacts& facts) {
    // Without a path there is no node whose rights could be mended, so the fix is a replug and not
    // NodeAccessFix.
    if (card.hidPath.empty()) {
      Add("access", Verdict::Problem, "the card has no HID interface", kReportTrace);
      return;
    }
    Status access = facts.AccessOf(card.hidPath);
    if (access.ok()) {
      Add("access", Verdict::Ok, card.hidPath + " readable and writable");
      return;
    }
    Add("access", Verdict::Problem, access.reason(), NodeAccessFix(facts));
  }

  void Drivers(HostFacts& facts, const std::string& port) {
    std::vector<UsbInterfaceBinding> interfaces = facts.InterfacesOf(port);
    // With no interfaces to look at, the loop below would report all the expected ones as missing.
    // The verdict is therefore CouldNotLook and not a problem.
    if (port.empty() || interfaces.empty()) {
      Add("drivers", Verdict::CouldNotLook,
          "the interfaces of the card's USB device" + (port.empty() ? std::string() : " at " + port) +
              " cannot be read");
      return;
    }
    // wrong collects the faults and fixes the modules to load. seen takes an expected driver as
    // soon as its interface class is found, bound or not, so it is printed only when wrong is
    // empty.
    std::string wrong, fixes, seen;
    for (const ExpectedDriver& expected : kExpectedDrivers) {
      bool found = false;
      for (const UsbInterfaceBinding& interface : interfaces) {
        // A class can occur on several interfaces, and each of them must have the expected driver.
        if (interface.interfaceClass != expected.interfaceClass) continue;
        found = true;
        if (interface.driver == expected.driver) continue;
        wrong += (wrong.empty() ? "" : "; ") + interface.name + " (" + std::string(expected.function) + ") " +
                 (interface.driver.empty() ? "has no driver" : "is bound to " + interface.driver) + ", expected " +
                 std::string(expected.driver);
        // Two audio interfaces without a driver give two entries in wrong, but the module is named
        // once.
        if (fixes.find(expected.module) == std::string::npos) fixes += " " + std::string(expected.module);
      }
      // A missing interface adds no module to load. If that is the only fault, fixes stays empty
      // and the advice becomes kReportTrace.
      if (!found) wrong += (wrong.empty() ? "" : "; ") + ("no " + std::string(expected.function) + " interface");
      if (found) seen += (seen.empty() ? "" : ", ") + std::string(expected.driver);
    }
    if (wrong.empty()) {
      Add("drivers", Verdict::Ok, port + ": " + seen);
    } else {
      Add("drivers", Verdict::Problem, port + ": " + wrong,
          fixes.empty() ? kReportTrace
                        : "sudo modprobe -a" + fixes +
                              ", then unplug and plug in the card (dmesg says why a driver "
                              "did not take it)");
    }
  }

  // Open without capture; the firmware version is a read of the controller's register file.
  void HidRead(MyUVCControl& control) {
    std::uint32_t word = 0;
    // Zero means failure here, as it does for OpenByDeviceId below, and LastError then has the
    // reason.
    if (control.GetFirmwareVer(word) == 0) {
      Add("HID", Verdict::Problem, "read the firmware version: " + control.LastError(), kReportTrace);
      return;
    }
    FirmwareVersion firmware = FirmwareFromWord(word);
    char text[96];
    std::snprintf(text, sizeof text, "answers: firmware %04d.%02d.%02d, FPGA %s", firmware.year, firmware.month,
                  firmware.day, firmware.fpga.c_str());
    Add("HID", Verdict::Ok, text);
  }

  void Capture() {
    CapturedCard captured{VendorId(), ProductId(), card.name, card.hidPath, {}};
    FoundCaptureDevices found = FindCaptureDevices(platform, captured, static_cast<int>(card.instance));
    auto named = [](const std::string& name) { return name.empty() ? std::string("not found") : "\"" + name + "\""; };
    std::string detail = "video " + named(found.video) + ", audio " + named(found.audio);
    // Both devices are needed: a card with video but no audio is a problem, and the detail shows
    // which of the two was not found.
    if (!found.video.empty() && !found.audio.empty()) {
      Add("capture devices", Verdict::Ok, detail);
    } else {
      Add("capture devices", Verdict::Problem, detail,
          "check the card's drivers above; gst-device-monitor-1.0 Video/Source Audio/Source lists what the media "
          "engine sees (send its output with a report)");
    }
  }

  void Signal(MyUVCControl& control) {
    SignalReading reading = ReadSignal(control);
    if (!reading.signal) {
      Add("signal", Verdict::Problem, "read the signal status: " + reading.failure, kReportTrace);
      return;
    }
    const SignalStatus& signal = *reading.signal;
    // An input without a source is not a fault of the card, so the verdict stays Ok and does not
    // affect the exit code.
    if (!signal.locked) {
      Add("signal", Verdict::Ok, "no signal at the input (connect a source to see its format)");
      return;
    }
    char text[96];
    // A locked progressive input of 1920 by 1080 at 59.94 reads "1920x1080p59.94", followed by ",
    // HDCP" when that flag is set.
    std::snprintf(text, sizeof text, "%dx%d%c%.2f%s", signal.width, signal.height, signal.interlaced ? 'i' : 'p',
                  signal.exactFrameRate(), signal.hdcp ? ", HDCP" : "");
    Add("signal", Verdict::Ok, text);
  }
};

}  // namespace

std::string NodeAccessFix(HostFacts& facts) {
  std::string rule = facts.InstalledRule(kAccessRuleFile);
  // The first text points to the udev rule row above, so RunDoctorChecks has to add that row
  // before it checks the cards.
  return rule.empty() ? "install the access rule (see the udev rule check above)"
                      : "the rule " + rule + " is installed but not applied to this node: " + kApplyRule;
}

void CheckCard(Platform& platform, const ListedCard& card, std::vector<DoctorCheck>& checks) {
  CardChecks check{platform, card, checks};
  if (platform.hostFacts != nullptr) {
    check.Access(*platform.hostFacts);
    check.Drivers(*platform.hostFacts, check.PortPath());
  }
  MyUVCControl control(platform);
  OpenOptions options;
  options.startCapture = false;
  if (control.OpenByDeviceId(card.info.DeviceID, options) == 0) {
    check.Add("HID", Verdict::Problem, "open the card: " + control.LastError(), kReportTrace);
  } else {
    check.HidRead(control);
    check.Signal(control);
  }
  check.Capture();
}

}  // namespace torvel::cli
