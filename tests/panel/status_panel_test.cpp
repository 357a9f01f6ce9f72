// SPDX-License-Identifier: LGPL-2.1-or-later
// The status panel against simulated cards: what the read at open asks the card and in which order,
// the texts each field shows (also when the card does not answer, with the reasons of the reads that
// failed), the refresh (no format without a lock, fractional rates), the reset and the level bars.
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <cstring>
#include <vector>

#include "base/product_ids.h"
#include "graph/sample_meters.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/status_panel.h"
#include "panel/main_window/status_texts.h"
#include "panel/session/card_reads_session.h"
#include "tests/panel/sim_card_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::main_window;
using torvel::panel::testing::SimCard;

namespace {

QString Text(MainWindow& window, int id) { return static_cast<QLabel*>(window.Control(id))->text(); }
int Bar(MainWindow& window, int id) { return static_cast<QProgressBar*>(window.Control(id))->value(); }

// Every value field, in reset order, as the window shows it now.
QStringList Fields(MainWindow& window) {
  QStringList texts;
  for (const StatusResetText& field : kStatusResetTexts) texts << Text(window, field.id);
  return texts;
}

// Shows the status part of the read at open; the reasons of the reads that failed.
FailedReads ShowFullRead(SimCard& card, StatusPanel& panel) {
  auto [read, failed] = card.Run([](MyUVCControl& control) {
    FailedReads failures;
    StatusAtOpen status = ReadStatusAtOpen(control, failures);
    return std::make_pair(status, failures);
  });
  panel.ShowAtOpen(read);
  return failed;
}

SignalStatus Refresh(SimCard& card) {
  return card.Run([](MyUVCControl& control) {
    SignalStatus signal;
    ReadSignalRefresh(control, signal);
    return signal;
  });
}

std::vector<std::string> Lines(const QStringList& list) {
  std::vector<std::string> lines;
  for (const QString& text : list) lines.push_back(text.toStdString());
  return lines;
}

}  // namespace

class StatusPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // Firmware word, version block, the XO3 version on the one model with it, then the signal poll of
  // the model; the versions field has the XO3 part on that model only.
  void fullReadAsksTheCardInOrder_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("versions");
    QTest::newRow("basic poll") << int(ids::VID_G) << int(ids::PID_G01)
                                << QStringList{"OUT 09 55 02 04", "OUT 09 55 02 08", "OUT 09 55 00 07"}
                                << ": 21 / 007.085.003";
    QTest::newRow("4K with XO3") << int(ids::VID_F) << int(ids::PID_F01)
                                 << QStringList{"OUT 09 55 02 04", "OUT 09 55 02 08", "OUT 09 55 0d 01",
                                                "OUT 09 55 09 20"}
                                 << ": 21 / 007.085.003 / 18";
    QTest::newRow("4K without XO3") << int(ids::VID_F) << int(ids::PID_F02)
                                    << QStringList{"OUT 09 55 02 04", "OUT 09 55 02 08", "OUT 09 55 09 20"}
                                    << ": 21 / 007.085.003";
  }
  void fullReadAsksTheCardInOrder() {
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QStringList, requests);
    QFETCH(QString, versions);
    SimCard card(UsbIds{static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)});
    QVERIFY(card.Open());
    MainWindow window;
    StatusPanel panel(window);
    ShowFullRead(card, panel);
    QCOMPARE(card.Requests(15), Lines(requests));
    QCOMPARE(Text(window, kVersionsValue), versions);
  }

  // A card with another firmware and an interlaced HDCP input: every field of the read at open.
  void fullReadShowsEveryField() {
    SimCard card(UsbIds{ids::VID_F, ids::PID_F01});
    QVERIFY(card.bus().SetVersionBlock(1, {0x14, 0x05, 0x19, 0x23, 0xAA, 0x02, 0x01, 0x03}));
    sim::Signal signal;
    signal.width = 1920;
    signal.height = 540;  // lines of one field
    signal.frameRate = 60;
    signal.interlaced = true;
    signal.hdcp = true;
    QVERIFY(card.bus().SetSignal(1, signal));
    QVERIFY(card.Open());
    MainWindow window;
    StatusPanel panel(window);
    panel.SetPictureVisible(false);  // an open hides it
    ShowFullRead(card, panel);
    QCOMPARE(Fields(window),
             (QStringList{": Torvel Devices", ": Torvel 4K60 Capture", ": 2020.05.25", ": 23 / 001.002.003 / 18",
                          ": Signal Lock", ": Yes", ": 1920 x 1080 i", ": 60 fps", ": 2E7F, 0F01", ": 48000 Hz"}));
    QCOMPARE(window.Control(kDeviceNameValue)->toolTip(), QStringLiteral("Torvel 4K60 Capture"));
    // What a screen reader reads: the field and its value, once.
    QCOMPARE(window.Control(kResolutionValue)->accessibleName(), QStringLiteral("Resolution: 1920 x 1080 i"));
    QCOMPARE(window.Control(kManufacturerValue)->accessibleName(), QStringLiteral("Manufacturer: Torvel Devices"));
    QVERIFY(!window.Control(kDevicePictureControl)->isHidden());
  }

  // A card that stops answering right after its open: every read keeps its starting value (no lock:
  // no format), and each failed read is named with its reason, in reading order.
  void unansweredReadsShowStartingValues() {
    SimCard card(UsbIds{ids::VID_F, ids::PID_F01});
    QVERIFY(card.Open());
    QVERIFY(card.bus().Unplug(1));
    MainWindow window;
    StatusPanel panel(window);
    FailedReads failed = ShowFullRead(card, panel);
    QCOMPARE(Fields(window), (QStringList{": ", ": ", ": 2000.00.00", ": 00 / 000.000.000 / 0", ": No Signal", ": No",
                                          ": No Signal", ": No Signal", ": 2E7F, 0F01", ": 48000 Hz"}));
    QCOMPARE(window.Control(kDeviceNameValue)->toolTip(), QString());
    QStringList steps;
    for (const Status& reason : failed) steps << QString::fromStdString(reason.reason()).section(':', 0, 0);
    QCOMPARE(steps, (QStringList{"read the firmware version", "read the DisplayPort version", "read the XO3 version",
                                 "read the signal status"}));
  }

  // The refresh polls the signal only and rewrites its four fields.
  void refreshRewritesTheSignalFields() {
    SimCard card(UsbIds{ids::VID_G, ids::PID_G01});
    QVERIFY(card.Open());
    MainWindow window;
    StatusPanel panel(window);
    ShowFullRead(card, panel);
    QCOMPARE(Text(window, kResolutionValue), QStringLiteral(": 1920 x 1080 p"));
    sim::Signal signal;
    signal.width = 720;
    signal.height = 288;
    signal.frameRate = 50;
    signal.interlaced = true;
    signal.locked = true;
    QVERIFY(card.bus().SetSignal(1, signal));
    card.MarkWire();
    panel.ShowRefresh(Refresh(card));
    QCOMPARE(card.Requests(15), std::vector<std::string>{"OUT 09 55 00 07"});
    QCOMPARE(Fields(window),
             (QStringList{": Torvel Devices", ": ZOLT USB 3.0 UVC UAC", ": 2026.11.20", ": 21 / 007.085.003",
                          ": Signal Lock", ": No", ": 720 x 576 i", ": 50 fps", ": 2E80, 0D01", ": 48000 Hz"}));
  }

  // Without a lock the card's format is no format: resolution and rate show the reset text beside
  // "No Signal"; a rate of ×1000/1001 shows its two decimals, a whole rate none.
  void signalTextsSayWhatTheCardSees() {
    const struct {
      bool locked;
      int rate;
      bool fractional;
      const char* signal;
      const char* resolution;
      const char* frameRate;
    } cases[] = {
        {false, 60, false, ": No Signal", ": No Signal", ": No Signal"},
        {true, 60, true, ": Signal Lock", ": 1920 x 1080 p", ": 59.94 fps"},
        {true, 24, true, ": Signal Lock", ": 1920 x 1080 p", ": 23.98 fps"},
        {true, 50, false, ": Signal Lock", ": 1920 x 1080 p", ": 50 fps"},
    };
    SimCard card(UsbIds{ids::VID_G, ids::PID_G01});
    QVERIFY(card.Open());
    MainWindow window;
    StatusPanel panel(window);
    for (const auto& test : cases) {
      sim::Signal signal;
      signal.locked = test.locked;
      signal.frameRate = test.rate;
      signal.fractional = test.fractional;
      QVERIFY(card.bus().SetSignal(1, signal));
      panel.ShowRefresh(Refresh(card));
      QCOMPARE(Text(window, kSignalValue), QString::fromUtf8(test.signal));
      QCOMPARE(Text(window, kResolutionValue), QString::fromUtf8(test.resolution));
      QCOMPARE(Text(window, kFrameRateValue), QString::fromUtf8(test.frameRate));
    }
  }

  // The template texts are never written again; the picture is left as it is.
  void resetWritesEveryResetText() {
    SimCard card(UsbIds{ids::VID_F, ids::PID_F01});
    QVERIFY(card.Open());
    MainWindow window;
    StatusPanel panel(window);
    QCOMPARE(Text(window, kFirmwareValue), QStringLiteral(": 00.00.00.00"));
    ShowFullRead(card, panel);
    panel.Reset();
    QCOMPARE(Fields(window), (QStringList{": Unknown", ": Unknown", ": 0000.00.00", ": 00 / 000.000.000", ": No Signal",
                                          ": No", ": No Signal", ": No Signal", ": No Signal", ": No Signal"}));
    QCOMPARE(window.Control(kDeviceNameValue)->toolTip(), QStringLiteral("Unknown"));
    QVERIFY(!window.Control(kDevicePictureControl)->isHidden());
  }

  // Levels measured from stereo buffers the way the audio callback gets them; no card: both full.
  void levelBarsFollowTheLevels() {
    MainWindow window;
    StatusPanel panel(window);
    auto measure = [](std::int16_t left, std::int16_t right) {
      auto levels = std::make_unique<AudioLevels>();
      std::vector<std::int16_t> frames;
      for (int i = 0; i < 480; ++i) frames.insert(frames.end(), {left, right});
      AudioLevels::Callback(0.0, reinterpret_cast<std::uint8_t*>(frames.data()),
                            static_cast<std::int32_t>(frames.size() * sizeof(std::int16_t)), 1, 0, levels.get());
      return levels;
    };
    auto tone = measure(16384, 0);  // about -6.02 dB on the left, silence on the right
    panel.ShowLevels(tone.get());
    QCOMPARE(Bar(window, kLeftLevelBar), 93);
    QCOMPARE(Bar(window, kRightLevelBar), 0);
    panel.ShowLevels(nullptr);
    QCOMPARE(Bar(window, kLeftLevelBar), 100);
    QCOMPARE(Bar(window, kRightLevelBar), 100);
    auto silence = measure(0, 0);
    panel.ShowLevels(silence.get());
    QCOMPARE(Bar(window, kLeftLevelBar), 0);
    QCOMPARE(Bar(window, kRightLevelBar), 0);
  }

  // Truncation toward zero, never below an empty bar.
  void levelBarPositions() {
    const std::pair<double, int> cases[] = {{0.0, 100},  {-0.5, 99},           {-6.02, 93},      {-99.9, 0},
                                            {-100.0, 0}, {kSilenceLevelDb, 0}, {std::nan(""), 0}};
    for (auto [level, position] : cases) QCOMPARE(LevelBarPosition(level), position);
  }
};

QTEST_MAIN(StatusPanelTest)
#include "status_panel_test.moc"
