// SPDX-License-Identifier: LGPL-2.1-or-later
// The input groups against simulated cards: what each click sends (and that nothing is sent with no
// card), the audio labels that follow the video input, the per-model indices, the read-back at open,
// and a transfer mode that changes only when it is chosen.
#include <QAbstractButton>
#include <QtTest>

#include <chrono>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/session/card_reads_session.h"
#include "tests/panel/sim_card_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::main_window;
using namespace std::chrono_literals;
using torvel::panel::testing::SimCard;
using Lines = std::vector<std::string>;

namespace {

constexpr UsbIds kPlainCard{ids::VID_G, ids::PID_G01};

QAbstractButton* Button(MainWindow& window, int id) { return static_cast<QAbstractButton*>(window.Control(id)); }

QStringList AudioLabels(MainWindow& window) {
  return {Button(window, kAudioHdmi)->text(), Button(window, kAudioHdmiLineIn)->text(),
          Button(window, kAudioHdmiMic)->text()};
}

// The marked buttons among `ids`.
QList<int> Marked(MainWindow& window, std::initializer_list<int> ids) {
  QList<int> marked;
  for (int id : ids) {
    if (Button(window, id)->isChecked()) marked << id;
  }
  return marked;
}
QList<int> AudioMarks(MainWindow& window) {
  return Marked(window, {kAudioHdmi, kAudioLineIn, kAudioHdmiLineIn, kAudioMic, kAudioHdmiMic});
}

InputStates ReadBack(SimCard& card) {
  return card.Run([](MyUVCControl& control) {
    FailedReads failed;
    return ReadInputStates(control, failed);
  });
}

}  // namespace

class InputGroupsTest : public QObject {
  Q_OBJECT

 private slots:
  // The labels follow every video button (DisplayPort and Auto leave them), with no card as well;
  // nothing reaches a card that is not open.
  void audioLabelsFollowTheVideoInput() {
    SimCard card(kPlainCard);
    MainWindow window;
    InputGroups groups(window, card.commands());
    const std::pair<int, QStringList> clicks[] = {
        {kVideoDvi, {"DVI-D", "DVI-D + Line-in", "DVI-D + Mic"}},
        {kVideoComponent, {"COMPONENT", "COMPONENT + Line-In", "COMPONENT + Mic"}},
        {kVideoDisplayPort, {"COMPONENT", "COMPONENT + Line-In", "COMPONENT + Mic"}},
        {kVideoVga, {"VGA", "VGA + Line-in", "VGA + Mic"}},
        {kVideoSdi, {"SDI", "SDI + Line-in", "SDI + Mic"}},
        {kVideoAuto, {"SDI", "SDI + Line-in", "SDI + Mic"}},
        {kVideoComposite, {"COMPOSITE", "COMPOSITE + Line-in", "COMPOSITE + Mic"}},
        {kVideoSVideo, {"S-VIDEO", "S-VIDEO + Line-in", "S-VIDEO + Mic"}},
        {kVideoHdmi, {"HDMI", "HDMI + Line-in", "HDMI + Mic"}},
    };
    for (const auto& [id, labels] : clicks) {
      Button(window, id)->click();
      QCOMPARE(AudioLabels(window), labels);
      QVERIFY(Button(window, id)->isChecked());
    }
    QVERIFY(card.Requests().empty());
  }

  // "DVI-D" sends its index; the next open puts the HDMI labels back while DVI-D stays marked.
  void videoInputIsSentAndLabelsResetAtOpen() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    Button(window, kVideoDvi)->click();
    QCOMPARE(AudioLabels(window), (QStringList{"DVI-D", "DVI-D + Line-in", "DVI-D + Mic"}));
    card.Drain();
    QCOMPARE(card.Requests(), Lines{"OUT 0b 55 09 01 11"});  // index 5: the second HDMI connector
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(AudioLabels(window), (QStringList{"HDMI", "HDMI + Line-in", "HDMI + Mic"}));
    QCOMPARE(Marked(window, {kVideoHdmi, kVideoDvi, kVideoAuto}), QList<int>{kVideoDvi});
  }

  void videoIndexByModel() {
    const struct {
      UsbIds model;
      int button;
      int index;
    } cases[] = {
        {{ids::VID_A, ids::PID_A21}, kVideoHdmi, 4},
        {{ids::VID_A, ids::PID_A21}, kVideoVga, 6},
        {{ids::VID_A, ids::PID_A01}, kVideoHdmi, 4},
        {{ids::VID_A, ids::PID_A01}, kVideoVga, 6},
        {{ids::VID_A, ids::PID_A22}, kVideoHdmi, 4},
        {{ids::VID_A, ids::PID_A22}, kVideoVga, 6},
        {kPlainCard, kVideoHdmi, 2},
        {kPlainCard, kVideoVga, 1},
        {{ids::VID_A, ids::PID_A21}, kVideoDvi, 5},
        {kPlainCard, kAudioHdmi, -1},
    };
    for (const auto& test : cases) {
      QCOMPARE(VideoInputIndex(test.button, test.model.vendorId, test.model.productId), test.index);
    }
    // On the card: HDMI 1 and RGB 1.
    SimCard card(UsbIds{ids::VID_A, ids::PID_A21});
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    Button(window, kVideoHdmi)->click();
    Button(window, kVideoVga)->click();
    card.Drain();
    QCOMPARE(card.Requests(), (Lines{"OUT 0b 55 09 01 10", "OUT 0b 55 09 01 20"}));
  }

  // Each audio button writes its debug text, then its value; the pause after the write holds the
  // session, not the window.
  void audioInputIsSentAfterItsDebugText() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    card.clock().Hold(500ms);
    Button(window, kAudioHdmiLineIn)->click();
    QVERIFY(card.clock().WaitForSleeper());
    Button(window, kVideoComponent)->click();  // the window goes on meanwhile
    QCOMPARE(AudioLabels(window).front(), QStringLiteral("COMPONENT"));
    card.clock().Release();
    for (int id : {kAudioHdmi, kAudioLineIn, kAudioMic, kAudioHdmiMic}) Button(window, id)->click();
    card.Drain();
    QCOMPARE(card.DebugTexts(),
             (Lines{"MixEmbededLineIn\n", "EmbeddedAudio\n", "Linein\n", "Micophone\n", "MixMicophone\n"}));
    QCOMPARE(card.Requests(), (Lines{"OUT 0b 55 08 01 03", "OUT 0b 55 09 01 30", "OUT 0b 55 08 01 00",
                                     "OUT 0b 55 08 01 01", "OUT 0b 55 08 01 02", "OUT 0b 55 08 01 04"}));
  }

  void audioClickWithoutCardOnlyMovesTheMark() {
    SimCard card(kPlainCard);
    MainWindow window;
    InputGroups groups(window, card.commands());
    Button(window, kAudioMic)->click();
    card.Drain();
    QCOMPARE(AudioMarks(window), QList<int>{kAudioMic});
    QVERIFY(card.DebugTexts().empty());
    QVERIFY(card.Requests().empty());
  }

  // Audio input then transfer mode; the marks by value, a value outside the five leaves them, a card
  // that does not answer counts as the first input and bulk.
  void readBackAtOpenSetsTheMarks() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    QVERIFY(AudioMarks(window).isEmpty());
    QVERIFY(card.bus().PokeRegister(1, 0x08, {2}));
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(card.Requests(15), (Lines{"OUT 09 55 08 01", "OUT 09 55 00 07"}));
    QCOMPARE(AudioMarks(window), QList<int>{kAudioMic});
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kIsochronous});

    QVERIFY(card.bus().PokeRegister(1, 0x08, {7}));
    QVERIFY(card.bus().PokeRegister(1, 0x00, {0}));
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(AudioMarks(window), QList<int>{kAudioMic});
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kBulk});

    QVERIFY(card.bus().PokeRegister(1, 0x08, {4}));
    QVERIFY(card.bus().PokeRegister(1, 0x00, {1}));
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(AudioMarks(window), QList<int>{kAudioHdmiMic});
    QVERIFY(card.bus().Unplug(1));
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(AudioMarks(window), QList<int>{kAudioHdmi});
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kBulk});
  }

  // "Bulk" writes mode 0 and the card resets; back on the bus it reports bulk.
  void bulkResetsTheCard() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    groups.ShowAtOpen(ReadBack(card));
    card.MarkWire();
    Button(window, kBulk)->click();
    card.Drain();
    QCOMPARE(card.Requests(), (Lines{"OUT 0b 55 00 01 00", "OUT 12 00"}));  // mode 0, then the reset
    QVERIFY(card.bus().wire().Cards().empty());                             // off the bus while it resets
    card.Advance(1s);
    QTRY_COMPARE(card.bus().wire().Cards().size(), 1u);
    QVERIFY(card.Open());
    groups.ShowAtOpen(ReadBack(card));
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kBulk});
  }

  // The transfer mode resets the card, so only a choice changes it: the mode the card has is not sent
  // again, an arrow moves the focus and leaves mode and mark, Space and Enter choose, and a mode the
  // card refuses puts the mark back on the card's mode.
  void transferModeChangesOnlyWhenChosen() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    InputGroups groups(window, card.commands());
    groups.ShowAtOpen(ReadBack(card));  // isochronous
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    card.MarkWire();
    Button(window, kIsochronous)->click();
    Button(window, kIsochronous)->setFocus();
    QTest::keyClick(Button(window, kIsochronous), Qt::Key_Right);
    QVERIFY(Button(window, kBulk)->hasFocus());
    QTest::keyClick(Button(window, kBulk), Qt::Key_Down);
    QVERIFY(Button(window, kIsochronous)->hasFocus());
    QTest::keyClick(Button(window, kIsochronous), Qt::Key_Left);
    card.Drain();
    QVERIFY(card.Requests().empty());
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kIsochronous});

    QVERIFY(card.bus().RefuseBridgeWrites(1));
    QTest::keyClick(Button(window, kBulk), Qt::Key_Space);
    card.Drain();
    QTRY_COMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kIsochronous});
    QVERIFY(card.bus().wire().Cards().size() == 1u);  // not reset

    QVERIFY(card.bus().ClearFaults(1));
    card.MarkWire();
    QTest::keyClick(Button(window, kBulk), Qt::Key_Return);
    card.Drain();
    QCOMPARE(card.Requests(), (Lines{"OUT 0b 55 00 01 00", "OUT 12 00"}));
    QCOMPARE(Marked(window, {kIsochronous, kBulk}), QList<int>{kBulk});
  }
};

QTEST_MAIN(InputGroupsTest)
#include "input_groups_test.moc"
