// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's polling controller against simulated cards: the scan, the UVC buttons, which card
// is opened, hotplug from another bus user, open failures, a signal that changes format, what the
// notice line says (no card, cards waiting for recovery, reads that failed), the hand-over, Reset
// Device's wait cursor and the teardown. Real timers: every wait is a QTRY on what the window or the
// card shows.
#include <poll.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "base/trace.h"
#include "panel/kit/accessible_groups.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/status_texts.h"
#include "panel/session/device_session.h"
#include "sim/backends/captured_output.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/bus/wire_log.h"
#include "sim/faces/sim_bench.h"
#include "tests/support/sim_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::main_window;

namespace {

constexpr int kScanTimeoutMs = 5000;
constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

bool Readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

}  // namespace

class PollingControllerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  sim::VirtualClock otherClock_;
  std::unique_ptr<sim::SimBench> other_;  // the bus as another process (torvelctl) sees it
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<PollingController> controller_;
  std::unique_ptr<torvel::testing::TraceCapture> traces_;
  std::unique_ptr<QSignalSpy> opened_;
  std::unique_ptr<QSignalSpy> closed_;

  std::string Directory() const { return dir_.path().toStdString(); }

  // A fresh bus of `cards` cards and a window with its controller over it (not started).
  void MakeWindow(int cards, bool withMedia = false) {
    Status error;
    sim::InitOptions options;
    options.model = kModel;
    options.cards = cards;
    QVERIFY2((error = sim::SimBench::Init(Directory(), options)).ok(), error.reason().c_str());
    other_ = sim::SimBench::Open(Directory(), otherClock_, &error);
    QVERIFY2(other_ != nullptr, error.reason().c_str());
    platform_ = sim::CreateSimulatedPlatform(Directory());
    if (!withMedia) platform_->mediaDevices.reset();  // no capture graphs: the registers are what is checked
    window_ = std::make_unique<MainWindow>();
    controller_ = std::make_unique<PollingController>(*window_, *platform_);
    opened_ = std::make_unique<QSignalSpy>(controller_.get(), &PollingController::cardOpened);
    closed_ = std::make_unique<QSignalSpy>(controller_.get(), &PollingController::cardClosed);
  }

  QAbstractButton* Uvc(int n) const { return static_cast<QAbstractButton*>(window_->Control(kUvc1 + n - 1)); }
  QTimer* Timer(const char* name) const { return controller_->findChild<QTimer*>(QString::fromLatin1(name)); }

  // Which card answers a read through the held card's session (0: none did).
  int HeldCardNumber() {
    std::vector<std::uintmax_t> before;
    for (int card = 1; std::filesystem::exists(sim::CardDirectory(Directory(), card)); ++card) {
      std::error_code ignored;
      before.push_back(std::filesystem::file_size(sim::WireLogPath(Directory(), card), ignored));
    }
    bool answered = false;
    controller_->commands()->session().Post(
        [](MyUVCControl& control) {
          std::uint32_t version = 0;
          return control.GetFirmwareVer(version);
        },
        this, [&](int, const Status&) { answered = true; });
    if (!QTest::qWaitFor([&] { return answered; }, kScanTimeoutMs)) return 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      std::error_code ignored;
      if (std::filesystem::file_size(sim::WireLogPath(Directory(), static_cast<int>(i) + 1), ignored) > before[i]) {
        return static_cast<int>(i) + 1;
      }
    }
    return 0;
  }

  // The requests starting with `kind` that card `card` received from line `from` of its wire log on,
  // cut to 18 characters: "OUT 09 55 rr nn" of a read, "OUT 0b 55 rr nn vv" of a one-byte write.
  std::vector<std::string> Requests(int card, std::size_t from = 0, std::string_view kind = "OUT 09 ") const {
    std::vector<std::string> requests;
    std::ifstream in(sim::WireLogPath(Directory(), card));
    std::size_t index = 0;
    for (std::string line; std::getline(in, line); ++index) {
      if (index >= from && line.starts_with(kind)) requests.push_back(line.substr(0, 18));
    }
    return requests;
  }
  std::size_t WireLineCount(int card) const {
    std::ifstream in(sim::WireLogPath(Directory(), card));
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  QString Text(int id) const { return static_cast<QLabel*>(window_->Control(id))->text(); }

  std::vector<std::string> DebugTexts() const {
    return dynamic_cast<sim::CapturedDebugOutput&>(*platform_->debugOutput).Texts();
  }
  int DebugCount(const std::string& text) const {
    std::vector<std::string> texts = DebugTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }

  // Waits until the hotplug descriptor has been read (the controller has handled the wake-up).
  void WaitForHotplugHandled() {
    QVERIFY(controller_->hotplugSubscription() != nullptr);
    int fd = controller_->hotplugSubscription()->Fd();
    QVERIFY(fd >= 0);
    QTRY_VERIFY(!Readable(fd));
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    traces_ = std::make_unique<torvel::testing::TraceCapture>();
  }
  void cleanup() {
    opened_.reset();
    closed_.reset();
    controller_.reset();
    window_.reset();
    platform_.reset();
    other_.reset();
    traces_.reset();
  }

  // The template shows UVC 1 and 2 disabled and hides 3 and 4; a scan that finds nothing hides all
  // four and the picture, and scanning goes on every second.
  void noCardHidesTheUvcButtonsAndKeepsScanning() {
    MakeWindow(0);
    QVERIFY(!Uvc(1)->isHidden() && !Uvc(1)->isEnabled());
    QVERIFY(!Uvc(2)->isHidden() && !Uvc(2)->isEnabled());
    QVERIFY(Uvc(3)->isHidden() && Uvc(4)->isHidden());
    controller_->Start();
    QCOMPARE(Timer("scanTimer")->interval(), 1000);
    QCOMPARE(Timer("levelTimer")->interval(), 100);
    QVERIFY(Timer("onceTimer")->isSingleShot());
    QTRY_VERIFY_WITH_TIMEOUT(Uvc(1)->isHidden() && Uvc(2)->isHidden(), kScanTimeoutMs);
    QVERIFY(Uvc(3)->isHidden() && Uvc(4)->isHidden());
    QVERIFY(window_->Control(kDevicePictureControl)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(traces_->Count("Cannot found UVC Device") >= 2, kScanTimeoutMs);
    QCOMPARE(traces_->Count("---------SetTimer02-------00 "), 1);
    QVERIFY(!controller_->card().open);
    QCOMPARE(opened_->count(), 0);
  }

  // UVC 2 with two cards: the first open is of card 1; the button closes it and the scan opens card 2.
  void uvc2OpensTheSecondCard() {
    MakeWindow(2);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    QCOMPARE(HeldCardNumber(), 1);
    for (int n : {1, 2}) QVERIFY(!Uvc(n)->isHidden() && Uvc(n)->isEnabled());
    QVERIFY(Uvc(3)->isHidden() && Uvc(4)->isHidden());
    QCOMPARE(controller_->card().vendorId, int(kModel.vendorId));
    QCOMPARE(controller_->card().productId, int(kModel.productId));
    QVERIFY(Timer("refreshTimer")->isActive());
    QVERIFY(!Timer("scanTimer")->isActive());

    Uvc(2)->click();
    QCOMPARE(closed_->count(), 1);
    QVERIFY(!controller_->card().open);
    QVERIFY(Uvc(2)->isChecked() && !Uvc(1)->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
    QCOMPARE(controller_->selectedPosition(), 1);
    QCOMPARE(HeldCardNumber(), 2);
    QCOMPARE(controller_->selectedDeviceId(), other_->wire().Cards()[1].instanceId);
  }

  // A screen reader's toggle of UVC 2 (the one action it offers a radio button) acts as a click: card 1
  // is let go of and card 2 opened. The card's state marking a button acts on nothing.
  void assistiveToggleOfUvc2OpensTheSecondCard() {
    InstallAccessibleGroups();
    MakeWindow(2);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    QAccessibleInterface* uvc2 = QAccessible::queryAccessibleInterface(Uvc(2));
    QCOMPARE(uvc2->parent()->text(QAccessible::Name), QStringLiteral("UVC Card"));
    uvc2->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(closed_->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
    QCOMPARE(HeldCardNumber(), 2);
    Uvc(1)->setChecked(true);
    QCOMPARE(closed_->count(), 1);
    QCOMPARE(controller_->selectedPosition(), 1);
  }

  // Another bus user pulls the card: the panel lets go at once (the scan is not running while a card
  // is open, so only the hotplug watch can tell), and the card is opened again when it returns.
  // The read at open reaches the card as one run (status, then inputs), before any refresh.
  void unplugClosesAtOnceAndReplugReopens() {
    MakeWindow(1);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    const std::vector<std::string> readAtOpen{
        "OUT 09 55 02 04",  // firmware word
        "OUT 09 55 02 08",  // version block
        "OUT 09 55 0d 01",  // XO3 version (this model carries one)
        "OUT 09 55 09 20",  // signal: extended status block
        "OUT 09 55 08 01",  // audio input
        "OUT 09 55 00 07",  // transfer mode
    };
    std::vector<std::string> requests = Requests(1);
    requests.resize(std::min(requests.size(), readAtOpen.size()));
    QCOMPARE(requests, readAtOpen);
    QCOMPARE(Text(kIdsValue), QStringLiteral(": 2E7F, 0F01"));
    QVERIFY(!window_->Control(kDevicePictureControl)->isHidden());
    std::uint64_t generation = controller_->card().generation;

    QElapsedTimer sinceUnplug;
    sinceUnplug.start();
    QVERIFY(other_->Unplug(1));
    QTRY_COMPARE_WITH_TIMEOUT(closed_->count(), 1, 1000);
    qInfo("card let go of %lld ms after the unplug", static_cast<long long>(sinceUnplug.elapsed()));
    for (const StatusResetText& field : kStatusResetTexts) QCOMPARE(Text(field.id), QString::fromUtf8(field.text));
    QCOMPARE(window_->Control(kDeviceNameValue)->toolTip(), QStringLiteral("Unknown"));
    QVERIFY(!controller_->card().open);
    QVERIFY(controller_->card().generation > generation);
    QCOMPARE(DebugCount("Remove UVC device"), 1);
    QVERIFY(Timer("scanTimer")->isActive());
    QVERIFY(!Timer("refreshTimer")->isActive());

    std::size_t beforeReplug = WireLineCount(1);
    QVERIFY(other_->ClearFaults(1));  // plugged in again
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
    QCOMPARE(DebugCount("Insert UVC device"), 1);
    requests = Requests(1, beforeReplug);
    requests.resize(std::min(requests.size(), readAtOpen.size()));
    QCOMPARE(requests, readAtOpen);
    QCOMPARE(Text(kIdsValue), QStringLiteral(": 2E7F, 0F01"));
  }

  // "Bulk" makes the card reset: it leaves the bus and returns, the window lets go of it and opens it
  // again, and the read at that open marks the mode the card now reports.
  void transferModeResetReopensWithTheNewMode() {
    MakeWindow(1);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    auto bulk = static_cast<QAbstractButton*>(window_->Control(kBulk));
    QVERIFY(!bulk->isChecked());
    std::size_t beforeClick = WireLineCount(1);
    bulk->click();
    QTRY_COMPARE_WITH_TIMEOUT(closed_->count(), 1, kScanTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, 3 * kScanTimeoutMs);
    QVERIFY(bulk->isChecked());
    std::vector<std::string> requests = Requests(1, beforeClick, "OUT ");
    requests.resize(std::min<std::size_t>(requests.size(), 3));
    // The mode, the reset, then the read of the next open.
    QCOMPARE(requests, (std::vector<std::string>{"OUT 0b 55 00 01 00", "OUT 12 00", "OUT 09 55 02 04"}));
  }

  // The level bars show the held card's audio (its tone through the audio callback) and are full
  // again as soon as the card has gone.
  void levelBarsFollowTheHeldCardsAudio() {
    MakeWindow(1, true);
    sim::Signal small;  // a small, slow picture keeps the video side cheap
    small.width = 320;
    small.height = 240;
    small.frameRate = 10;
    QVERIFY(other_->SetSignal(1, small));
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    auto bar = [&](int id) { return static_cast<QProgressBar*>(window_->Control(id))->value(); };
    // The default tone peaks at a quarter of full scale: about -16 dB, so the bars stand near 84.
    QTRY_VERIFY_WITH_TIMEOUT(bar(kLeftLevelBar) > 70 && bar(kLeftLevelBar) < 95, kScanTimeoutMs);
    QVERIFY(bar(kRightLevelBar) > 70 && bar(kRightLevelBar) < 95);
    QVERIFY(other_->Unplug(1));
    QTRY_COMPARE(closed_->count(), 1);
    QTRY_VERIFY(bar(kLeftLevelBar) == 100 && bar(kRightLevelBar) == 100);
  }

  // The simulated bus also wakes the watch when a register is written (an audio input click): a
  // wake-up without an arrival or removal keeps the card.
  void wakeWithoutHotplugEventKeepsTheCard() {
    MakeWindow(1);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    std::uint64_t generation = controller_->card().generation;
    bool written = false;
    controller_->commands()->session().Post([](MyUVCControl& control) { return control.SetAudioInput(1); }, this,
                                            [&](int result, const Status&) { written = result == 1; });
    QTRY_VERIFY_WITH_TIMEOUT(written, kScanTimeoutMs);
    WaitForHotplugHandled();
    QVERIFY(controller_->card().open);
    QCOMPARE(controller_->card().generation, generation);
    QCOMPARE(closed_->count(), 0);
    QCOMPARE(DebugCount("Insert UVC device") + DebugCount("Remove UVC device"), 0);
  }

  // The refresh shows what changes of a signal that keeps its format, on the card it holds; one
  // without a lock shows no format beside "No Signal".
  void refreshShowsTheNewSignal() {
    MakeWindow(1);
    sim::Signal signal;
    signal.fractional = true;
    QVERIFY(other_->SetSignal(1, signal));
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    std::uint64_t generation = controller_->card().generation;
    QCOMPARE(Text(kResolutionValue), QStringLiteral(": 1920 x 1080 p"));
    QCOMPARE(Text(kFrameRateValue), QStringLiteral(": 59.94 fps"));
    signal.hdcp = true;
    QVERIFY(other_->SetSignal(1, signal));
    QTRY_COMPARE_WITH_TIMEOUT(Text(kHdcpValue), QStringLiteral(": Yes"), kScanTimeoutMs);
    signal.locked = false;
    QVERIFY(other_->SetSignal(1, signal));
    QTRY_COMPARE_WITH_TIMEOUT(Text(kSignalValue), QStringLiteral(": No Signal"), kScanTimeoutMs);
    QCOMPARE(Text(kResolutionValue), QStringLiteral(": No Signal"));
    QCOMPARE(Text(kFrameRateValue), QStringLiteral(": No Signal"));
    QCOMPARE(controller_->card().generation, generation);
    QCOMPARE(closed_->count(), 0);
  }

  // A signal that changes format while open: within 2 s the capture runs again in the new format and
  // the status shows it, an interlaced one too (a capture left in the old, progressive format would
  // show the lines of one field: 720 x 288 p); the preview goes on with frames of the new capture.
  void signalChangeRestartsThePreviewInTheNewFormat() {
    MakeWindow(1, true);
    sim::Signal signal;  // a small, slow picture keeps the video side cheap
    signal.width = 320;
    signal.height = 240;
    signal.frameRate = 10;
    QVERIFY(other_->SetSignal(1, signal));
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    QCOMPARE(Text(kResolutionValue), QStringLiteral(": 320 x 240 p"));

    signal.width = 640;
    signal.height = 480;
    QVERIFY(other_->SetSignal(1, signal));
    QTRY_COMPARE_WITH_TIMEOUT(Text(kResolutionValue), QStringLiteral(": 640 x 480 p"), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);

    signal.width = 720;
    signal.height = 288;  // lines of one field
    signal.interlaced = true;
    QVERIFY(other_->SetSignal(1, signal));
    QTRY_COMPARE_WITH_TIMEOUT(Text(kResolutionValue), QStringLiteral(": 720 x 576 i"), 2000);
    QCOMPARE(Text(kFrameRateValue), QStringLiteral(": 10 fps"));
    QCOMPARE(opened_->count(), 3);
    std::uint64_t presented = window_->Preview()->surface().frames();
    QTRY_VERIFY_WITH_TIMEOUT(window_->Preview()->surface().frames() > presented, kScanTimeoutMs);
  }

  // With no card the line says so, so that the full level bars cannot be read as full-scale audio;
  // a card waiting in its boot loader is named, with the way to recover it, and the hand-over
  // carries it; an open card clears the line.
  void noticeLineSaysWhatIsOnTheBus() {
    MakeWindow(1);
    QVERIFY(other_->Unplug(1));
    NoticeLine& notice = *window_->Notice();
    controller_->Start();
    QCOMPARE(notice.text(), QStringLiteral("No card"));
    QTRY_COMPARE_WITH_TIMEOUT(notice.text(), QStringLiteral("No card — waiting for one to be plugged in"),
                              kScanTimeoutMs);
    QCOMPARE(static_cast<QProgressBar*>(window_->Control(kLeftLevelBar))->value(), 100);

    QVERIFY(other_->ClearFaults(1));
    QVERIFY(other_->Brick(1, sim::BrickMode::BootLoader));
    QTRY_COMPARE_WITH_TIMEOUT(notice.text(),
                              QStringLiteral("1 card waiting for recovery — Update Firmware → Recovery Image"),
                              kScanTimeoutMs);
    QCOMPARE(opened_->count(), 0);
    QCOMPARE(controller_->HandOver().cardsWaitingForRecovery, 1);
    controller_->ResumeAfterEngineering();

    QVERIFY(other_->Unplug(1));
    QTRY_COMPARE_WITH_TIMEOUT(notice.text(), QStringLiteral("No card — waiting for one to be plugged in"),
                              kScanTimeoutMs);
  }

  // A card whose bridge stops answering right after the open: the fields keep their starting values
  // as always, and the line names the read that failed and why, not a zero.
  void failedReadAtOpenShowsItsReason() {
    MakeWindow(1);
    NoticeLine& notice = *window_->Notice();
    // The open itself reads nothing through the bridge; every read after it times out.
    QVERIFY(other_->SilenceBridge(1));
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, 3 * kScanTimeoutMs);
    QVERIFY(notice.showsFailure());
    QVERIFY2(notice.text().startsWith(QStringLiteral("Read the firmware version: ")), qPrintable(notice.text()));
    QCOMPARE(Text(kFirmwareValue), QStringLiteral(": 2000.00.00"));
  }

  // Three cards, then one: UVC 2 and UVC 3 keep the state the three-card scan gave them.
  void buttonsBeyondTheCountKeepTheirState() {
    MakeWindow(3);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    for (int n : {1, 2, 3}) QVERIFY(!Uvc(n)->isHidden() && Uvc(n)->isEnabled());
    QVERIFY(Uvc(4)->isHidden());
    QVERIFY(other_->Unplug(2));
    QVERIFY(other_->Unplug(3));
    QTRY_VERIFY_WITH_TIMEOUT(traces_->Count("Found UVC Device Count 1") >= 1, kScanTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
    for (int n : {1, 2, 3}) QVERIFY(!Uvc(n)->isHidden() && Uvc(n)->isEnabled());
    QVERIFY(Uvc(4)->isHidden());
    QCOMPARE(HeldCardNumber(), 1);
  }

  // UVC 3 chosen, then card 3 pulled: no card is opened in its place (not card 1, not the identifier
  // of the earlier scan), the scan repeats, and card 3 is opened once it is back.
  void positionBeyondTheCardsOpensNothing() {
    MakeWindow(3);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    Uvc(3)->click();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
    QCOMPARE(HeldCardNumber(), 3);

    QVERIFY(other_->Unplug(3));
    QTRY_COMPARE_WITH_TIMEOUT(closed_->count(), 2, kScanTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(traces_->Count("Fail to open UVC device : ") >= 2, 2 * kScanTimeoutMs);
    QCOMPARE(opened_->count(), 2);
    QVERIFY(!controller_->card().open);
    QCOMPARE(controller_->selectedDeviceId(), other_->wire().Cards(true)[2].instanceId);  // kept from the earlier scan

    QVERIFY(other_->ClearFaults(3));
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 3, kScanTimeoutMs);
    QCOMPARE(HeldCardNumber(), 3);
  }

  // A card whose HID interface cannot be found fails to open: the identifier is traced, the panel
  // stays closed and the scan retries until the card can be opened.
  void openFailureIsTracedAndRetried() {
    MakeWindow(1);
    std::string ownId = other_->wire().Cards()[0].instanceId;
    // The capture device claims a product whose HID interface the card does not have.
    const std::string strayId = "USB\\VID_2E7F&PID_0F02\\STRAY";
    QVERIFY(other_->SetInstanceId(1, strayId));
    controller_->Start();
    QTRY_VERIFY_WITH_TIMEOUT(traces_->Count("Fail to open UVC device : " + strayId) >= 2, 2 * kScanTimeoutMs);
    QCOMPARE(opened_->count(), 0);
    QVERIFY(!controller_->card().open);
    QVERIFY(window_->Control(kDevicePictureControl)->isHidden());

    QVERIFY(other_->SetInstanceId(1, ownId));
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    QCOMPARE(HeldCardNumber(), 1);
  }

  // "Update Firmware": before any open it hands over nothing; while handed over, hotplug and "Reset
  // Device" do nothing; afterwards the first scan comes after 500 ms.
  void handOverHoldsOffTheScanUntilResumed() {
    MakeWindow(1);
    controller_->Start();
    HandOverTarget before = controller_->HandOver();
    QCOMPARE(before.deviceId, std::string());
    QCOMPARE(before.vendorId, 0);
    QCOMPARE(before.productId, 0);
    QVERIFY(!Uvc(1)->isEnabled() && !Uvc(2)->isEnabled());
    QVERIFY(!Timer("scanTimer")->isActive());

    QVERIFY(other_->Replug(1));
    WaitForHotplugHandled();
    static_cast<QAbstractButton*>(window_->Control(kResetDeviceButton))->click();
    QVERIFY(!Timer("scanTimer")->isActive());
    QCOMPARE(DebugCount("Insert UVC device") + DebugCount("Remove UVC device"), 0);

    controller_->ResumeAfterEngineering();
    QCOMPARE(Timer("scanTimer")->interval(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    QVERIFY(Uvc(1)->isEnabled());

    HandOverTarget after = controller_->HandOver();
    QCOMPARE(after.deviceId, other_->wire().Cards()[0].instanceId);
    QCOMPARE(after.cardsWaitingForRecovery, 0);
    QCOMPARE(after.vendorId, int(kModel.vendorId));
    QCOMPARE(after.productId, int(kModel.productId));
    QCOMPARE(closed_->count(), 1);
    QVERIFY(!Timer("refreshTimer")->isActive());
  }

  // Without a hotplug watch (here: the state directory did not exist yet when the platform started)
  // the window says so once and still finds cards by scanning.
  void scanningGoesOnWithoutAHotplugWatch() {
    const std::string later = Directory() + "/later";
    platform_ = sim::CreateSimulatedPlatform(later);
    platform_->mediaDevices.reset();
    window_ = std::make_unique<MainWindow>();
    controller_ = std::make_unique<PollingController>(*window_, *platform_);
    QSignalSpy opened(controller_.get(), &PollingController::cardOpened);
    controller_->Start();
    QCOMPARE(controller_->hotplugSubscription(), nullptr);
    QCOMPARE(traces_->Count("DoRegisterDeviceInterfaceToHwnd failure !"), 1);

    Status error;
    QVERIFY(std::filesystem::create_directory(later));
    sim::InitOptions options;
    options.model = kModel;
    QVERIFY2((error = sim::SimBench::Init(later, options)).ok(), error.reason().c_str());
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kScanTimeoutMs);
    QVERIFY(controller_->card().open);
  }

  // "Reset Device" while a job runs on the card (an EDID write): the close waits for the job, and the
  // wait cursor lasts until that close has run; then the card opens again.
  void resetDeviceWaitCursorLastsUntilTheClose() {
    MakeWindow(1);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    CardCommands& commands = *controller_->commands();
    std::optional<Answer<EdidBytes>> edid;
    commands.ReadEdid(0, this, [&](Answer<EdidBytes> answer) { edid = answer; });
    QTRY_VERIFY(edid.has_value());
    QVERIFY2(edid->ok(), edid->status.reason().c_str());
    QSignalSpy finished(&commands, &CardCommands::jobFinished);
    commands.StartEdidWrite(0, edid->value);
    static_cast<QAbstractButton*>(window_->Control(kResetDeviceButton))->click();
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::overrideCursor() != nullptr && waited.elapsed() < 3 * kScanTimeoutMs) {
      QCoreApplication::processEvents();
    }
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(finished.count(), 1);  // the job, then the close it held up, had ended when the cursor went
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kScanTimeoutMs);
  }

  // Closing the window stops every timer, lets go of the card and joins the session.
  void closingTheWindowShutsDown() {
    MakeWindow(1);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kScanTimeoutMs);
    window_->close();
    QCOMPARE(closed_->count(), 1);
    for (const char* name : {"scanTimer", "refreshTimer", "onceTimer", "levelTimer"}) QVERIFY(!Timer(name)->isActive());
    QVERIFY(controller_->commands() == nullptr);
    controller_->Rescan();  // nothing happens after the teardown
    QVERIFY(!Timer("scanTimer")->isActive());
  }
};

QTEST_MAIN(PollingControllerTest)
#include "polling_controller_test.moc"
