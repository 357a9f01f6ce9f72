// SPDX-License-Identifier: LGPL-2.1-or-later
// A window's typed card calls against a simulated card: what the card receives, the value and reason
// each answer carries, the `failed` signal a notice line hears, answers dropped for a card that has
// gone, and a recovery that never outlives the commands object.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "control/my_uvc_control.h"
#include "panel/session/card_commands.h"
#include "panel/session/replug_handshake.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/gated_clock.h"

using namespace torvel;
using namespace torvel::panel;
using namespace std::chrono_literals;

namespace {

constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

OpenOptions NoCapture() {
  OpenOptions options;
  options.startCapture = false;
  return options;
}

}  // namespace

class CardCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  testing::GatedClock* clock_ = nullptr;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<sim::SimBench> bus_;
  sim::VirtualClock busClock_;
  std::unique_ptr<CardCommands> commands_;

  std::string Directory() const { return dir_->path().toStdString(); }

  std::vector<std::string> Wire() const {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(Directory(), 1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Opens card 1 through the commands; its instance id as the scan would find it.
  void OpenCard() {
    std::optional<Answer<OpenedCard>> opened;
    commands_->Open(bus_->wire().Cards().at(0).instanceId, NoCapture(), this,
                    [&](Answer<OpenedCard> a) { opened = a; });
    QTRY_VERIFY(opened.has_value());
    QVERIFY2(opened->ok(), opened->status.reason().c_str());
    QCOMPARE(opened->value.vendorId, kModel.vendorId);
    QVERIFY(commands_->card().open);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    sim::InitOptions options;
    options.model = kModel;
    Status error;
    QVERIFY2((error = sim::SimBench::Init(Directory(), options)).ok(), error.reason().c_str());
    auto clock = std::make_unique<testing::GatedClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(Directory(), std::move(clock));
    platform_->mediaDevices.reset();
    bus_ = sim::SimBench::Open(Directory(), busClock_, &error);
    QVERIFY2(bus_, error.reason().c_str());
    commands_ = std::make_unique<CardCommands>(*platform_);
  }
  void cleanup() {
    clock_->Release();
    commands_.reset();
    bus_.reset();
    platform_.reset();
    dir_.reset();
  }

  // A read and a write reach the card as bridge requests; the read answers the register's bytes.
  void registersGoToTheCard() {
    OpenCard();
    std::size_t mark = Wire().size();
    std::optional<Answer<RegisterBytes>> read;
    commands_->ReadRegisters(0x55, 0x0D, 1, this, [&](Answer<RegisterBytes> a) { read = a; });
    std::optional<Status> written;
    commands_->WriteRegisters(0x55, 0x07, {0x01}, this, [&](const Status& s) { written = s; });
    QTRY_VERIFY(read && written);
    QVERIFY(read->ok());
    QCOMPARE(read->value.size(), std::size_t{1});
    QVERIFY(written->ok());
    std::vector<std::string> wire = Wire();
    std::vector<std::string> requests;
    for (std::size_t i = mark; i < wire.size(); ++i) {
      if (wire[i].starts_with("OUT ")) requests.push_back(wire[i].substr(0, 18));
    }
    QCOMPARE(requests, (std::vector<std::string>{"OUT 09 55 0d 01", "OUT 0b 55 07 01 01"}));
  }

  // A failure answers no value and names the step and the card's reason, to the caller and to
  // `failed` alike.
  void failuresCarryTheirReason_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("reason");
    QTest::newRow("bridge does not reply") << true << "read register 0x00 of 0x55"
                                           << "timed out";
    QTest::newRow("writes refused") << false << "write register 0x07 of 0x55"
                                    << "refused";
  }
  void failuresCarryTheirReason() {
    QFETCH(bool, silent);
    QFETCH(QString, step);
    QFETCH(QString, reason);
    OpenCard();
    QVERIFY(silent ? bus_->SilenceBridge(1) : bus_->RefuseBridgeWrites(1));
    QSignalSpy failed(commands_.get(), &CardCommands::failed);
    std::optional<Status> answer;
    if (silent) {
      commands_->ReadRegisters(0x55, 0x00, 4, this, [&](Answer<RegisterBytes> a) {
        QVERIFY(a.value.empty());
        answer = a.status;
      });
    } else {
      commands_->WriteRegisters(0x55, 0x07, {0x01}, this, [&](const Status& s) { answer = s; });
    }
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!answer->ok());
    QString text = QString::fromStdString(answer->reason());
    QVERIFY2(text.startsWith(step) && text.contains(reason), qPrintable(text));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(QString::fromStdString(failed.at(0).at(0).value<Status>().reason()), text);
  }

  // Without a card nothing is sent and the answer says why.
  void withoutACardNothingIsSent() {
    std::size_t mark = Wire().size();
    std::optional<Status> answer;
    commands_->SetVideoInput(1, this, [&](const Status& s) { answer = s; });
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(QString::fromStdString(answer->reason()), QStringLiteral("no card is open"));
    QCOMPARE(Wire().size(), mark);
  }

  // A close drops the answers of calls made before it: they belong to a card that is gone.
  void answersForAClosedCardAreDropped() {
    OpenCard();
    QVERIFY(bus_->SilenceBridge(1));
    QSignalSpy failed(commands_.get(), &CardCommands::failed);
    bool answered = false;
    commands_->ReadRegisters(0x55, 0x00, 4, this, [&](Answer<RegisterBytes>) { answered = true; });
    bool closed = false;
    commands_->Close(this, [&] { closed = true; });
    QTRY_VERIFY(closed);
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!commands_->card().open);
  }

  // Destroying the commands while a recovery waits for its replug answers the question "no" and
  // waits for the job, so nothing it uses is freed under it (ASan checks the rest).
  void teardownEndsAWaitingRecovery() {
    QVERIFY(bus_->Brick(1, sim::BrickMode::NeedsReplug));
    QSignalSpy asked(&commands_->replug(), &ReplugHandshake::asked);
    std::string path = dir_->filePath(QStringLiteral("recovery.img")).toStdString();
    commands_->StartRecovery({{path, testing::RecoveryImage()},
                              static_cast<std::uint32_t>(kModel.vendorId),
                              static_cast<std::uint32_t>(kModel.productId)});
    QVERIFY(commands_->jobRunning());
    QVERIFY(asked.wait(5000));
    QVERIFY(commands_->replug().waiting());
    commands_.reset();  // must return: the question is answered "no" and the job waited for
  }
};

QTEST_MAIN(CardCommandsTest)
#include "card_commands_test.moc"
