// SPDX-License-Identifier: LGPL-2.1-or-later
// A window's device session against a simulated card: order on the wire, answers on the UI thread,
// a UI thread that keeps running while the card holds the session, and job reports marshalled back.
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "control/jobs/card_jobs.h"
#include "panel/session/device_session.h"
#include "panel/session/job_relay.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"
#include "tests/support/file_at.h"
#include "tests/support/gated_clock.h"

using namespace torvel;
using namespace torvel::panel;
using namespace std::chrono_literals;

namespace {

constexpr int kVendor = ids::VID_F;
constexpr int kProduct = ids::PID_F01;
constexpr auto kAudioSettle = 500ms;  // the pause after an audio input switch

OpenOptions NoCapture() {
  OpenOptions options;
  options.startCapture = false;
  return options;
}

}  // namespace

class DeviceSessionTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  testing::GatedClock* clock_ = nullptr;
  std::unique_ptr<Platform> platform_;

  std::string Directory() const { return dir_.path().toStdString(); }

  // The audio input writes card 1 received, oldest first: "OUT 0b 55 08 01 <value>".
  std::vector<std::string> AudioWrites() {
    std::vector<std::string> writes;
    std::ifstream in(sim::WireLogPath(Directory(), 1));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("OUT 0b 55 08 01 ")) writes.push_back(line.substr(0, 18));
    }
    return writes;
  }

  // A session with card 1 open; fails the test when the open does not succeed.
  std::unique_ptr<DeviceSession> OpenSession() {
    auto session = std::make_unique<DeviceSession>(*platform_);
    int opened = -1;
    session->OpenByIds(kVendor, kProduct, NoCapture(), this, [&](int result, const Status&) { opened = result; });
    [&] { QTRY_COMPARE(opened, 1); }();
    return session;
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    sim::InitOptions options;
    options.model = UsbIds{kVendor, kProduct};
    Status error;
    QVERIFY2((error = sim::SimBench::Init(Directory(), options)).ok(), error.reason().c_str());
    auto clock = std::make_unique<testing::GatedClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(Directory(), std::move(clock));
    platform_->mediaDevices.reset();  // no capture graphs: their sources would pause on the gated clock
  }
  void cleanup() {
    clock_->Release();
    platform_.reset();
  }

  void callsReachTheCardInTheOrderPosted() {
    auto session = OpenSession();
    std::vector<int> answered;
    for (int value : {2, 0, 4, 1}) {
      session->Post([value](MyUVCControl& control) { return control.SetAudioInput(value); }, this,
                    [&answered, value](int result, const Status&) { answered.push_back(result ? value : -1); });
    }
    QTRY_COMPARE(answered.size(), 4u);
    QCOMPARE(answered, (std::vector<int>{2, 0, 4, 1}));
    QCOMPARE(AudioWrites(), (std::vector<std::string>{"OUT 0b 55 08 01 02", "OUT 0b 55 08 01 00", "OUT 0b 55 08 01 04",
                                                      "OUT 0b 55 08 01 01"}));
  }

  // The card holds the session at its pause; the UI thread posts, ticks and gets its answer after.
  void uiThreadRunsWhileTheCardHoldsTheSession() {
    auto session = OpenSession();
    clock_->Hold(kAudioSettle);
    QThread* workThread = nullptr;
    QThread* answerThread = nullptr;
    int answer = -1;
    session->Post(
        [&workThread](MyUVCControl& control) {
          workThread = QThread::currentThread();
          return control.SetAudioInput(3);
        },
        this,
        [&](int result, const Status& reason) {
          answerThread = QThread::currentThread();
          answer = result;
          QVERIFY(reason.ok());
        });
    QVERIFY(clock_->WaitForSleeper());

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    QTRY_VERIFY(ticks >= 5);
    QCOMPARE(answer, -1);  // still at the pause

    clock_->Release();
    QTRY_COMPARE(answer, 1);
    QCOMPARE(answerThread, QThread::currentThread());
    QVERIFY(workThread != nullptr && workThread != QThread::currentThread());
  }

  // Each failed call brings its own reason, read before the next call could replace it.
  void failedCallsBringTheirReasons() {
    auto session = OpenSession();
    std::vector<std::pair<int, std::string>> answers;
    auto record = [&answers](int result, const Status& reason) { answers.emplace_back(result, reason.reason()); };
    session->Post([](MyUVCControl& control) { return control.SetAudioInput(9); }, this, record);
    session->Post(
        [dir = Directory()](MyUVCControl&) {
          Status error;
          sim::VirtualClock busClock;
          std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(dir, busClock, &error);
          return bus && bus->Unplug(1);  // the cable is pulled between the two calls
        },
        this, [](bool, const Status&) {});
    session->Post([](MyUVCControl& control) { return control.SetAudioInput(1); }, this, record);
    QTRY_COMPARE(answers.size(), 2u);
    QCOMPARE(answers[0].first, 0);
    QVERIFY2(answers[0].second.find("SetAudioInput") != std::string::npos, answers[0].second.c_str());
    QCOMPARE(answers[1].first, 0);
    QVERIFY2(answers[1].second.find("not present") != std::string::npos, answers[1].second.c_str());
  }

  // Calls already posted still reach the card, then the card is closed and the thread joined; the
  // answers of a session that is gone are not delivered.
  void destroyingMidQueueRunsThePostedCallsAndCloses() {
    auto session = OpenSession();
    clock_->Hold(kAudioSettle);
    int answers = 0;
    for (int value : {1, 2, 3}) {
      session->Post([value](MyUVCControl& control) { return control.SetAudioInput(value); }, this,
                    [&answers](int, const Status&) { ++answers; });
    }
    QVERIFY(clock_->WaitForSleeper());
    clock_->Release();
    session.reset();
    QCoreApplication::processEvents();
    QCOMPARE(answers, 0);
    QCOMPARE(AudioWrites(),
             (std::vector<std::string>{"OUT 0b 55 08 01 01", "OUT 0b 55 08 01 02", "OUT 0b 55 08 01 03"}));
  }

  void flashJobReportsOnTheUiThreadInOrder() {
    auto session = OpenSession();
    std::vector<std::uint8_t> image(700);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    image[0] = 'C';
    image[1] = 'Y';
    std::string path = Directory() + "/fw.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 700);

    JobRelay relay;
    std::vector<JobPhase> phases;
    std::vector<double> percents;
    std::vector<Status> outcomes;
    bool elsewhere = false;
    connect(&relay, &JobRelay::progressed, this, [&](const JobProgress& progress) {
      elsewhere |= QThread::currentThread() != thread();
      if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
      percents.push_back(progress.percent);
    });
    connect(&relay, &JobRelay::finished, this, [&](const Status& outcome) {
      elsewhere |= QThread::currentThread() != thread();
      outcomes.push_back(outcome);
    });
    session->StartJob(
        [path](MyUVCControl& control) {
          return FlashJob::Create(control, FlashTarget::DeviceImage, testing::FileAt(path));
        },
        relay);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1u, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(outcomes.size(), 1u);
    QVERIFY2(outcomes[0].ok(), outcomes[0].reason().c_str());
    QVERIFY(!elsewhere);
    using P = JobPhase;
    QCOMPARE(phases, (std::vector<P>{P::Starting, P::EnteringFlashMode, P::Erasing, P::Writing, P::LeavingFlashMode,
                                     P::Resetting, P::Done}));
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QCOMPARE(percents.back(), 100.0);

    Status error;
    sim::VirtualClock busClock;
    std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(Directory(), busClock, &error);
    QVERIFY2(bus, error.reason().c_str());
    QVERIFY(bus->ReadFlash(1, 0, image.size()) == image);
  }

  // A job that cannot start still ends its relay's story: one outcome, with the reason.
  void refusedJobBringsOneOutcome() {
    DeviceSession session(*platform_);  // no card opened
    JobRelay relay;
    std::vector<Status> outcomes;
    int progress = 0;
    connect(&relay, &JobRelay::progressed, this, [&] { ++progress; });
    connect(&relay, &JobRelay::finished, this, [&](const Status& outcome) { outcomes.push_back(outcome); });
    session.StartJob([](MyUVCControl& control) { return Xo3Job::Create(control); }, relay);
    QTRY_COMPARE(outcomes.size(), 1u);
    QVERIFY(!outcomes[0].ok());
    QVERIFY(!outcomes[0].reason().empty());
    QCOMPARE(progress, 0);
  }
};

QTEST_GUILESS_MAIN(DeviceSessionTest)
#include "device_session_test.moc"
