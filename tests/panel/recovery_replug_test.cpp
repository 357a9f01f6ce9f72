// SPDX-License-Identifier: LGPL-2.1-or-later
// A card that must be replugged, recovered from the engineering dialog while the main window runs
// beside it, wired as the program runs them: the window's hotplug watch sees the replug too, and
// the recovery still gets the arrival it waits for. Both orders a technician may take: replug, then
// OK; or OK, then replug. The platform runs in virtual time; only the replug is waited for for real.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/product_ids.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/kit/prompter.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/polling_controller.h"
#include "panel/shell/engineering_hand_over.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/faces/sim_bench.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/sim_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::engineering;

namespace {

constexpr int kUpdateFirmware = 1053;
constexpr int kTimeoutMs = 10000;
const QString kReplugText = QStringLiteral("Please manually unplug and plug the USB device !");
const QString kDone = QStringLiteral("FW UPDATE COMPLETE!!");
const char* const kWindowSawArrival = "USB arrival of sim:card1 (handed over)";

// Virtual time, except that a pause may be held until something has happened for real: the replug
// a person does after answering the prompt takes a moment the code under test spends waiting.
class HeldClock : public sim::VirtualClock {
 public:
  void Sleep(std::chrono::milliseconds duration) override {
    sim::VirtualClock::Sleep(duration);
    std::function<bool()> until = TakeHold();
    for (auto start = std::chrono::steady_clock::now(); until && !until();) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kTimeoutMs)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a poll of the condition, not a pause
    }
  }
  // The next pause lasts until `until` holds (at most the test's time-out).
  void HoldNextPause(std::function<bool()> until) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(until);
  }

 private:
  std::function<bool()> TakeHold() {
    std::lock_guard lock(mutex_);
    return std::exchange(hold_, nullptr);
  }
  std::mutex mutex_;
  std::function<bool()> hold_;
};

// The technician: asked to replug, does so before or after pressing OK.
class TechnicianPrompter : public ScriptedPrompter {
 public:
  std::function<void()> onReplugPrompt;
  QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) override {
    if (request.text == kReplugText && onReplugPrompt) onReplugPrompt();
    return ScriptedPrompter::Message(owner, request);
  }
};

}  // namespace

class RecoveryReplugTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  HeldClock* clock_ = nullptr;  // owned by the platform
  std::unique_ptr<Platform> platform_;
  sim::VirtualClock busClock_;
  std::unique_ptr<sim::SimBench> bus_;
  std::unique_ptr<torvel::testing::TraceCapture> traces_;
  TechnicianPrompter prompter_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<PollingController> controller_;
  EngineeringDialog* dialog_ = nullptr;

  std::string Dir() const { return dir_->path().toStdString(); }
  QAbstractButton* Button(int id) const { return static_cast<QAbstractButton*>(dialog_->Control(id)); }
  bool WindowSawTheArrival() const { return traces_->Contains(kWindowSawArrival); }

  std::string WriteImage(const std::vector<std::uint8_t>& bytes) {
    std::string path = Dir() + "/recover.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    Status error;
    QVERIFY2((error = sim::SimBench::Init(Dir(), options)).ok(), error.reason().c_str());
    auto clock = std::make_unique<HeldClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(Dir(), std::move(clock));
    platform_->mediaDevices.reset();
    bus_ = sim::SimBench::Open(Dir(), busClock_, &error);
    QVERIFY2(bus_ != nullptr, error.reason().c_str());
    traces_ = std::make_unique<torvel::testing::TraceCapture>();
    static_cast<ScriptedPrompter&>(prompter_) = ScriptedPrompter();
    SetCurrentPrompter(&prompter_);

    window_ = std::make_unique<MainWindow>();
    controller_ = std::make_unique<PollingController>(*window_, *platform_);
    dialog_ = AttachEngineeringDialog(*window_, *controller_, *platform_);
    QSignalSpy opened(controller_.get(), &PollingController::cardOpened);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kTimeoutMs);
  }

  void cleanup() {
    controller_.reset();
    window_.reset();  // the dialog with it
    SetCurrentPrompter(nullptr);
    prompter_.onReplugPrompt = nullptr;
    platform_.reset();
    traces_.reset();
    bus_.reset();
    dir_.reset();
  }

  void aCardThatMustBeRepluggedIsRecoveredBesideTheWindow_data() {
    QTest::addColumn<bool>("replugBeforeOk");
    QTest::newRow("replug, then OK") << true;
    QTest::newRow("OK, then replug") << false;
  }
  void aCardThatMustBeRepluggedIsRecoveredBesideTheWindow() {
    QFETCH(bool, replugBeforeOk);
    // The card breaks: the window lets go of it and cannot open it again.
    QSignalSpy closed(controller_.get(), &PollingController::cardClosed);
    QVERIFY(bus_->Brick(1, sim::BrickMode::NeedsReplug));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kTimeoutMs);

    QSignalSpy prepared(dialog_, &EngineeringDialog::prepared);
    static_cast<QAbstractButton*>(window_->Control(kUpdateFirmware))->click();
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kTimeoutMs);
    QVERIFY(controller_->handedOver());
    QVERIFY(dialog_->isVisible());

    // The window's watch must have read the replug before the recovery looks: the arrival is
    // meant for both of them.
    if (replugBeforeOk) {
      prompter_.onReplugPrompt = [this] {
        QVERIFY(bus_->Replug(1));
        QTRY_VERIFY_WITH_TIMEOUT(WindowSawTheArrival(), kTimeoutMs);
      };
    } else {
      prompter_.onReplugPrompt = [this] {
        clock_->HoldNextPause([this] { return WindowSawTheArrival(); });
        QTimer::singleShot(50, dialog_, [this] { QVERIFY(bus_->Replug(1)); });
      };
    }
    std::vector<std::uint8_t> image = torvel::testing::RecoveryImage();
    prompter_.QueueFile(QString::fromStdString(WriteImage(image)));
    Button(kRecoveryChooser)->click();
    QVERIFY(Button(kRecoverButton)->isEnabled());
    Button(kRecoverButton)->click();
    QVERIFY(dialog_->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->busy(), 3 * kTimeoutMs);

    QCOMPARE(prompter_.messageTexts(), (QStringList{kReplugText, kDone}));
    QVERIFY(WindowSawTheArrival());
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
    QVERIFY(traces_->Contains("Success to recover FPGA firmware !"));
    QVERIFY(Button(kRecoverButton)->isEnabled());
  }
};

QTEST_MAIN(RecoveryReplugTest)
#include "recovery_replug_test.moc"
