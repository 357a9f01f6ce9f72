// SPDX-License-Identifier: LGPL-2.1-or-later
// The hand-over between the main window and the engineering dialog as the program wires it, on a
// simulated card with real timers: "Update Firmware" moves the card from the window to the dialog,
// closing the dialog moves it back; the card is never left open while the window does not scan.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>

#include "base/product_ids.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/polling_controller.h"
#include "panel/shell/engineering_hand_over.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::engineering;

namespace {

constexpr int kTimeoutMs = 5000;

}  // namespace

class HandOverTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<PollingController> controller_;
  EngineeringDialog* dialog_ = nullptr;
  std::unique_ptr<QSignalSpy> opened_;

  QTimer* Timer(const char* name) const { return controller_->findChild<QTimer*>(QString::fromLatin1(name)); }
  void ClickUpdateFirmware() {
    static_cast<QAbstractButton*>(window_->Control(main_window::kUpdateFirmwareButton))->click();
  }

  // The window holds no card and runs neither its scan nor its refresh.
  void VerifyHandedOver() {
    QVERIFY(controller_->handedOver());
    QVERIFY(!controller_->card().open);
    QVERIFY(!Timer("scanTimer")->isActive());
    QVERIFY(!Timer("refreshTimer")->isActive());
    QVERIFY(dialog_->isVisible());
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    Status error;
    QVERIFY2((error = sim::SimBench::Init(dir_->path().toStdString(), options)).ok(), error.reason().c_str());
    platform_ = sim::CreateSimulatedPlatform(dir_->path().toStdString());
    platform_->mediaDevices.reset();  // no capture graphs: the hand-over is what is checked
    window_ = std::make_unique<MainWindow>();
    controller_ = std::make_unique<PollingController>(*window_, *platform_);
    dialog_ = AttachEngineeringDialog(*window_, *controller_, *platform_);
    opened_ = std::make_unique<QSignalSpy>(controller_.get(), &PollingController::cardOpened);
    controller_->Start();
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 1, kTimeoutMs);
  }

  void cleanup() {
    opened_.reset();
    controller_.reset();
    window_.reset();  // the dialog with it
    platform_.reset();
    dir_.reset();
  }

  // Esc and the close button take the same way back.
  void theCardGoesToTheDialogAndBack_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("Esc") << true;
  }
  void theCardGoesToTheDialogAndBack() {
    QFETCH(bool, escape);
    QSignalSpy prepared(dialog_, &EngineeringDialog::prepared);
    ClickUpdateFirmware();
    VerifyHandedOver();
    QCOMPARE(window_->Notice()->text(), QStringLiteral("UVC 1 is in the engineering dialog"));
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kTimeoutMs);
    QVERIFY(prepared.at(0).at(0).toBool());
    QVERIFY(dialog_->hasDevice());
    VerifyHandedOver();

    QSignalSpy released(dialog_, &EngineeringDialog::released);
    if (escape) {
      QTest::keyClick(dialog_, Qt::Key_Escape);
    } else {
      static_cast<QAbstractButton*>(dialog_->Control(kCloseButton))->click();
    }
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!dialog_->hasDevice());
    QVERIFY(!controller_->handedOver());
    QVERIFY(Timer("scanTimer")->isActive());
    QCOMPARE(Timer("scanTimer")->interval(), 500);
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kTimeoutMs);
    QVERIFY(controller_->card().open);
  }

  // Enter does nothing: the dialog keeps its card and the window stays handed over.
  void enterKeepsTheDialogOpen() {
    QSignalSpy prepared(dialog_, &EngineeringDialog::prepared);
    ClickUpdateFirmware();
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, kTimeoutMs);
    QTest::keyClick(dialog_, Qt::Key_Return);
    QTest::keyClick(dialog_->Control(kAddressField), Qt::Key_Enter);
    VerifyHandedOver();
    QVERIFY(dialog_->hasDevice());
  }

  // Closed before its card has opened, the dialog still lets go of it: the late open is closed on
  // the dialog's session and never shown as held.
  void aCloseBeforeTheOpenAnswersLeavesNoCardOpen() {
    QSignalSpy prepared(dialog_, &EngineeringDialog::prepared);
    QSignalSpy released(dialog_, &EngineeringDialog::released);
    ClickUpdateFirmware();
    QTest::keyClick(dialog_, Qt::Key_Escape);
    QCOMPARE(prepared.count(), 0);
    QVERIFY(!dialog_->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(released.count(), 1, kTimeoutMs);
    QVERIFY(!dialog_->hasDevice());
    QCOMPARE(prepared.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(opened_->count(), 2, kTimeoutMs);
    QVERIFY(!dialog_->hasDevice());
  }
};

QTEST_MAIN(HandOverTest)
#include "hand_over_test.moc"
