// SPDX-License-Identifier: LGPL-2.1-or-later
// The context menu, the "OSD" and "SAVE SETTING" buttons, F2 and the colour dialog against simulated
// cards: what each command sends (nothing without a card), the marks (the mirror marks as the preview
// shows), the per-model enabling, the reads at open, what the notice line says, the tone maps the card
// rebuilt and the colour block it holds.
#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "panel/dialogs/colour_dialog.h"
#include "panel/dialogs/colour_ids.h"
#include "panel/kit/dialog_units.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/picture_commands.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/session/card_reads_session.h"
#include "sim/backends/sim_platform.h"
#include "tests/panel/sim_card_fixture.h"
#include "tests/support/sim_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::main_window;
using torvel::panel::testing::SimCard;
using Lines = std::vector<std::string>;

namespace {

constexpr UsbIds kPlainCard{ids::VID_G, ids::PID_G01};
constexpr UsbIds kPixelFormatCard{ids::VID_A, ids::PID_A25};
constexpr UsbIds kEdidModeCard{ids::VID_A, ids::PID_A24};
constexpr int kHue = 2;

// The marked items among `ids`.
QList<int> Marked(PictureCommands& commands, std::initializer_list<int> ids) {
  QList<int> marked;
  for (int id : ids) {
    if (commands.menu().Item(id)->isChecked()) marked << id;
  }
  return marked;
}
QList<int> AllMarks(PictureCommands& commands) {
  return Marked(commands, {kMenuFlipHorizontally, kMenuFlipVertically, kMenuToneMappingOn, kMenuToneMappingOff,
                           kMenuRangeEven, kMenuRangeExpand, kMenuRangeShrink, kMenuPixelFormatQsd, kMenuPixelFormat2si,
                           kMenuEdidDefault, kMenuEdidPassThrough, kMenuEdidMerged});
}

void Choose(PictureCommands& commands, int id) { commands.menu().Item(id)->trigger(); }

void Click(MainWindow& window, int id) { static_cast<QAbstractButton*>(window.Control(id))->click(); }

MenuStates ReadAtOpen(SimCard& card) {
  return card.Run([](MyUVCControl& control) {
    MenuStates states;
    FailedReads failed;
    ReadModelMenuState(control, states, failed);
    ReadMenuStates(control, states, failed);
    return states;
  });
}

std::vector<std::int16_t> TableAfter(int presses) {
  auto table = ToneMapAfterPresses(presses);
  return {table.begin(), table.end()};
}

// A window with its controller on a fresh bus of one card, started; the card opens by itself.
struct Rig {
  QTemporaryDir dir;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<PollingController> controller;

  bool Start(UsbIds model, bool withMedia) {
    sim::InitOptions options;
    options.model = model;
    Status error;
    if (!dir.isValid() || !(error = sim::SimBench::Init(dir.path().toStdString(), options)).ok()) return false;
    platform = sim::CreateSimulatedPlatform(dir.path().toStdString());
    if (!withMedia) platform->mediaDevices.reset();
    window = std::make_unique<MainWindow>();
    controller = std::make_unique<PollingController>(*window, *platform);
    QSignalSpy opened(controller.get(), &PollingController::cardOpened);  // the panel filled from the card
    controller->Start();
    return QTest::qWaitFor([&] { return opened.count() > 0; }, 10000);
  }
  // The reads ("OUT 09 55 rr") the card received, in order.
  Lines Reads() const {
    Lines reads;
    std::ifstream in(sim::WireLogPath(dir.path().toStdString(), 1));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("OUT 09 55 ")) reads.push_back(line.substr(10, 2));
    }
    return reads;
  }
  Lines Writes() const {
    Lines writes;
    std::ifstream in(sim::WireLogPath(dir.path().toStdString(), 1));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("OUT 0b ")) writes.push_back(line);
    }
    return writes;
  }
  ~Rig() {
    controller.reset();
    window.reset();
  }
};

// Luma of the preview's frame, averaged over `area`.
int MeanLuma(const PreviewFrame& frame, QRect area) {
  long sum = 0, count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const std::uint8_t* pixel = &frame.pixels[static_cast<std::size_t>((y * frame.width + x) * 4)];
      sum += (pixel[2] * 299 + pixel[1] * 587 + pixel[0] * 114) / 1000;
      ++count;
    }
  }
  return count > 0 ? static_cast<int>(sum / count) : 0;
}

// Where the simulated picture's marks are: its first bar (white) left or right, its caption (a black
// box in the top-left corner) at the top or the bottom of the left edge.
struct Orientation {
  bool whiteLeft;
  bool captionTop;
  bool operator==(const Orientation&) const = default;
};
std::optional<Orientation> OrientationOf(const PreviewFrame& frame) {
  if (frame.width < 200 || frame.height < 100 || frame.pixels.empty()) return std::nullopt;
  int middle = frame.height / 2, w = frame.width, h = frame.height;
  int left = MeanLuma(frame, QRect(w / 20, middle - 4, 8, 8));
  int top = MeanLuma(frame, QRect(w / 40, 6, w / 16, h / 40));
  int bottom = MeanLuma(frame, QRect(w / 40, h - 6 - h / 40, w / 16, h / 40));
  if (std::abs(top - bottom) < 60) return std::nullopt;  // the moving bar passes the corner
  return Orientation{left > 180, top < bottom};
}

}  // namespace

class PictureCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Ids, texts, order, separators between the groups, greyed items; nothing marked at start.
  void menuAsBuilt() {
    MainWindow window;
    SimCard card(kPlainCard);
    PictureCommands commands(window, card.commands());
    QStringList shown;
    for (QAction* item : commands.menu().menu().actions()) {
      if (item->isSeparator()) {
        shown << QStringLiteral("-");
      } else {
        shown << QStringLiteral("%1 %2%3")
                     .arg(item->data().toInt())
                     .arg(item->text(), item->isEnabled() ? "" : " (grey)");
      }
    }
    QCOMPARE(
        shown,
        (QStringList{"1010 Flip Horizontally", "1011 Flip Vertically", "-", "1004 Enable HDR to SDR tone mapping",
                     "1005 Disable HDR to SDR tone mapping", "-", "1006 Set color range : even",
                     "1007 Set color range : expand", "1008 Set color range : shrink", "-", "1009 Set color attributes",
                     "-", "1012 Native pixel format : QSD (grey)", "1013 Native pixel format : 2SI (grey)", "-",
                     "1014 Select EDID mode : default (grey)", "1015 Select EDID mode : pass through monitor (grey)",
                     "1016 Select EDID mode : merged both (grey)"}));
    QVERIFY(AllMarks(commands).isEmpty());
  }

  // A right click on a control opens the menu at the point; the Menu key and Shift+F10 (as keys, or
  // as the windowing system's keyboard request) open it over the control with the focus.
  void contextMenuOpensByMouseAndKeyboard() {
    MainWindow window;
    SimCard card(kPlainCard);
    PictureCommands commands(window, card.commands());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* radio = window.Control(kVideoHdmi);
    QMenu& menu = commands.menu().menu();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(2, 2), radio->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(radio, &mouse);
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), radio->mapToGlobal(QPoint(2, 2)));
    menu.hide();

    radio->setFocus();
    QTRY_VERIFY(radio->hasFocus());
    QPoint overFocus = radio->mapToGlobal(radio->rect().center());
    for (auto [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                  std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
      QTest::keyClick(radio, key, modifiers);
      QTRY_VERIFY(menu.isVisible());
      QCOMPARE(menu.pos(), overFocus);
      QTest::keyClick(&menu, Qt::Key_Escape);
      QTRY_VERIFY(!menu.isVisible());
    }
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(2, 2), radio->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(radio, &keyboard);
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(menu.pos(), overFocus);
    menu.hide();
    QTest::keyClick(radio, Qt::Key_F10);  // F10 alone is not the menu's
    QVERIFY(!menu.isVisible());
  }

  // Chosen by the keyboard, an item reaches the card as a click would.
  void menuItemChosenByKeyboardReachesTheCard() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    PictureCommands commands(window, card.commands());
    commands.ShowAtOpen(kPlainCard.vendorId, kPlainCard.productId, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    card.MarkWire();
    QWidget* radio = window.Control(kVideoHdmi);
    radio->setFocus();
    QTRY_VERIFY(radio->hasFocus());
    QTest::keyClick(radio, Qt::Key_Menu);
    QMenu& menu = commands.menu().menu();
    QTRY_VERIFY(menu.isVisible());
    while (menu.activeAction() != commands.menu().Item(kMenuRangeExpand)) QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    QTRY_VERIFY(!menu.isVisible());
    card.Drain();
    QCOMPARE(card.Requests(), Lines{"OUT 0b 55 0b 01 01"});
    QVERIFY(commands.menu().Item(kMenuRangeExpand)->isChecked());
  }

  // No card: every command only moves its marks; OSD still writes its traces; nothing reaches the bus.
  void withoutCardNothingIsSent() {
    MainWindow window;
    SimCard card(kPlainCard);
    PictureCommands commands(window, card.commands());
    torvel::testing::TraceCapture traces;
    int presses = F2PressCount();
    Choose(commands, kMenuRangeExpand);
    Choose(commands, kMenuToneMappingOn);
    Choose(commands, kMenuFlipHorizontally);
    Click(window, kOsdButton);
    Click(window, kSaveSettingButton);
    commands.PressF2();
    card.Drain();
    QCOMPARE(AllMarks(commands), (QList<int>{kMenuFlipHorizontally, kMenuToneMappingOn, kMenuRangeExpand}));
    QCOMPARE(traces.Count("QZUVC_GET_OSD   GetOsdState = 0"), 1);
    QCOMPARE(traces.Count("QZUVC_ENABLE_OSD"), 1);
    QCOMPARE(F2PressCount(), presses);
    QVERIFY(card.Requests().empty());
  }

  // Each item writes its register with its value and marks itself alone in its group.
  void itemsSendTheirValues() {
    const struct {
      UsbIds model;
      int id;
      const char* sent;
    } cases[] = {
        {kPlainCard, kMenuToneMappingOn, "OUT 0b 55 0a 01 01"},
        {kPlainCard, kMenuToneMappingOff, "OUT 0b 55 0a 01 00"},
        {kPlainCard, kMenuRangeEven, "OUT 0b 55 0b 01 00"},
        {kPlainCard, kMenuRangeExpand, "OUT 0b 55 0b 01 01"},
        {kPlainCard, kMenuRangeShrink, "OUT 0b 55 0b 01 02"},
        {kPixelFormatCard, kMenuPixelFormatQsd, "OUT 0b 55 10 01 00"},
        {kPixelFormatCard, kMenuPixelFormat2si, "OUT 0b 55 10 01 01"},
        {kEdidModeCard, kMenuEdidDefault, "OUT 0b 55 12 01 00"},
        {kEdidModeCard, kMenuEdidPassThrough, "OUT 0b 55 12 01 01"},
        {kEdidModeCard, kMenuEdidMerged, "OUT 0b 55 12 01 02"},
    };
    for (const auto& test : cases) {
      SimCard card(test.model);
      QVERIFY(card.Open());
      MainWindow window;
      PictureCommands commands(window, card.commands());
      commands.ShowAtOpen(test.model.vendorId, test.model.productId, {});
      card.MarkWire();
      Choose(commands, test.id);
      card.Drain();
      QCOMPARE(card.Requests(), Lines{test.sent});
      QVERIFY(commands.menu().Item(test.id)->isChecked());
    }
    // "SAVE SETTING"
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    PictureCommands commands(window, card.commands());
    Click(window, kSaveSettingButton);
    card.Drain();
    QCOMPARE(card.Requests(), Lines{"OUT 0b 55 0f 01 01"});
  }

  // The model rules: the pixel-format items stay enabled when another model follows; the EDID-mode
  // card marks its mode, a value no item stands for leaves the marks, a failed read counts as default.
  void modelRulesAndReadsAtOpen() {
    MainWindow window;
    SimCard plain(kPlainCard);
    PictureCommands commands(window, plain.commands());
    commands.ShowAtOpen(kPixelFormatCard.vendorId, kPixelFormatCard.productId, {});
    commands.ShowAtOpen(kPlainCard.vendorId, kPlainCard.productId, {});
    QVERIFY(commands.menu().Item(kMenuPixelFormatQsd)->isEnabled());
    QVERIFY(commands.menu().Item(kMenuPixelFormat2si)->isEnabled());
    QVERIFY(!commands.menu().Item(kMenuEdidDefault)->isEnabled());

    SimCard card(kEdidModeCard);
    QVERIFY(card.Open());
    QVERIFY(card.bus().PokeRegister(1, 0x12, {2}));
    QVERIFY(card.bus().PokeRegister(1, 0x0a, {1}));
    QVERIFY(card.bus().PokeRegister(1, 0x0b, {1}));
    MenuStates states = ReadAtOpen(card);
    QCOMPARE(card.Requests(15), (Lines{"OUT 09 55 12 01", "OUT 09 55 0a 01", "OUT 09 55 0b 01"}));
    commands.ShowAtOpen(kEdidModeCard.vendorId, kEdidModeCard.productId, states);
    QVERIFY(commands.menu().Item(kMenuEdidDefault)->isEnabled() && commands.menu().Item(kMenuEdidMerged)->isEnabled());
    QCOMPARE(AllMarks(commands), (QList<int>{kMenuToneMappingOn, kMenuRangeExpand, kMenuEdidMerged}));

    QVERIFY(card.bus().PokeRegister(1, 0x12, {7}));
    QVERIFY(card.bus().PokeRegister(1, 0x0a, {0}));
    QVERIFY(card.bus().PokeRegister(1, 0x0b, {9}));
    commands.ShowAtOpen(kEdidModeCard.vendorId, kEdidModeCard.productId, ReadAtOpen(card));
    QCOMPARE(AllMarks(commands), (QList<int>{kMenuToneMappingOff, kMenuRangeExpand, kMenuEdidMerged}));

    QVERIFY(card.bus().Unplug(1));
    commands.ShowAtOpen(kEdidModeCard.vendorId, kEdidModeCard.productId, ReadAtOpen(card));
    QCOMPARE(AllMarks(commands), (QList<int>{kMenuToneMappingOff, kMenuRangeEven, kMenuEdidDefault}));

    // A model without the EDID items does not read the mode, and leaves its marks.
    card.MarkWire();
    QVERIFY(plain.Open());
    plain.MarkWire();
    commands.ShowAtOpen(kPlainCard.vendorId, kPlainCard.productId, ReadAtOpen(plain));
    QCOMPARE(plain.Requests(15), (Lines{"OUT 09 55 0a 01", "OUT 09 55 0b 01"}));
    QCOMPARE(Marked(commands, {kMenuEdidDefault, kMenuEdidPassThrough, kMenuEdidMerged}), QList<int>{kMenuEdidDefault});
  }

  // Through the window: the EDID mode is read right after the card's name (before its versions), the
  // tone mapping and colour range after the input states; the marks follow.
  void readsAtOpenKeepTheirPlaceOnTheWire() {
    Rig rig;
    QVERIFY(rig.Start(kEdidModeCard, false));
    Lines reads = rig.Reads();
    auto at = [&](const std::string& reg) { return std::find(reads.begin(), reads.end(), reg) - reads.begin(); };
    QVERIFY2(at("12") < at("02"), "EDID mode before the firmware word");
    QVERIFY(at("08") < at("0a"));
    QVERIFY(at("0a") < at("0b"));
    QVERIFY(at("0b") < static_cast<long>(reads.size()));
    PictureCommands& commands = rig.controller->pictureCommands();
    QCOMPARE(AllMarks(commands), (QList<int>{kMenuToneMappingOff, kMenuRangeEven, kMenuEdidDefault}));
    QVERIFY(commands.menu().Item(kMenuEdidPassThrough)->isEnabled());
  }

  // The mirror items are exclusive, as the preview mirrors one way at a time: horizontally, then
  // vertically (the horizontal mark goes), then vertically off (no mark, no mirror); the card hears
  // nothing of it.
  void mirrorFlipsThePreview() {
    Rig rig;
    QVERIFY(rig.Start(kPlainCard, true));
    PreviewSurface& surface = rig.window->Preview()->surface();
    auto shows = [&](Orientation wanted) {
      return QTest::qWaitFor([&] { return OrientationOf(surface.Latest()) == wanted; }, 10000);
    };
    QVERIFY(shows({true, true}));
    Lines writes = rig.Writes();
    PictureCommands& commands = rig.controller->pictureCommands();
    Choose(commands, kMenuFlipHorizontally);
    QVERIFY(shows({false, true}));
    QCOMPARE(Marked(commands, {kMenuFlipHorizontally, kMenuFlipVertically}), QList<int>{kMenuFlipHorizontally});
    Choose(commands, kMenuFlipVertically);
    QCOMPARE(Marked(commands, {kMenuFlipHorizontally, kMenuFlipVertically}), QList<int>{kMenuFlipVertically});
    QVERIFY(shows({true, false}));
    Choose(commands, kMenuFlipVertically);
    QVERIFY(Marked(commands, {kMenuFlipHorizontally, kMenuFlipVertically}).isEmpty());
    QVERIFY(shows({true, true}));
    QCOMPARE(rig.Writes(), writes);
  }

  // The marks outlive the card: after "Reset Device" the new card's preview is mirrored as marked.
  void mirrorSurvivesAReopen() {
    Rig rig;
    QVERIFY(rig.Start(kPlainCard, true));
    PreviewSurface& surface = rig.window->Preview()->surface();
    auto shows = [&](Orientation wanted) {
      return QTest::qWaitFor([&] { return OrientationOf(surface.Latest()) == wanted; }, 10000);
    };
    PictureCommands& commands = rig.controller->pictureCommands();
    Choose(commands, kMenuFlipVertically);
    QVERIFY(shows({true, false}));
    QSignalSpy opened(rig.controller.get(), &PollingController::cardOpened);
    Click(*rig.window, kResetDeviceButton);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
    QCOMPARE(Marked(commands, {kMenuFlipHorizontally, kMenuFlipVertically}), QList<int>{kMenuFlipVertically});
    QVERIFY(shows({true, false}));
  }

  // Read, then the opposite, every press; a state register of 5 counts as off.
  void osdToggles() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    PictureCommands commands(window, card.commands());
    torvel::testing::TraceCapture traces;
    QVERIFY(card.bus().PokeRegister(1, 0x07, {0}));
    Click(window, kOsdButton);
    Click(window, kOsdButton);
    card.Drain();
    QCOMPARE(card.Requests(),
             (Lines{"OUT 09 55 07 01", "OUT 0b 55 07 01 01", "OUT 09 55 07 01", "OUT 0b 55 07 01 00"}));
    QCOMPARE(card.bus().ReadRegister(1, 0x07, 1), std::vector<std::uint8_t>{0});
    QCOMPARE(traces.Count("QZUVC_GET_OSD   GetOsdState = 0"), 1);
    QCOMPARE(traces.Count("QZUVC_GET_OSD   GetOsdState = 1"), 1);
    QCOMPARE(traces.Count("QZUVC_ENABLE_OSD"), 1);
    QCOMPARE(traces.Count("QZUVC_DISABLE_OSD"), 1);

    QVERIFY(card.bus().PokeRegister(1, 0x07, {5}));
    card.MarkWire();
    Click(window, kOsdButton);
    card.Drain();
    QCOMPARE(card.Requests(), (Lines{"OUT 09 55 07 01", "OUT 0b 55 07 01 01"}));
    QCOMPARE(traces.Count("QZUVC_GET_OSD   GetOsdState = 0"), 2);
  }

  // "OSD" and "SAVE SETTING" say what they did on the window's notice line, and a card that refuses
  // says why; with no card the line says so.
  void osdAndSaveSayWhatHappened() {
    Rig rig;
    QVERIFY(rig.Start(kPlainCard, false));
    NoticeLine& notice = *rig.window->Notice();
    Click(*rig.window, kOsdButton);
    QTRY_COMPARE(notice.text(), QStringLiteral("OSD on"));
    Click(*rig.window, kOsdButton);
    QTRY_COMPARE(notice.text(), QStringLiteral("OSD off"));
    Click(*rig.window, kSaveSettingButton);
    QTRY_COMPARE(notice.text(), QStringLiteral("Settings saved in the card"));
    QVERIFY(!notice.showsFailure());

    Status error;
    sim::VirtualClock clock;
    auto bus = sim::SimBench::Open(rig.dir.path().toStdString(), clock, &error);
    QVERIFY(bus && bus->RefuseBridgeWrites(1));
    Click(*rig.window, kSaveSettingButton);
    QTRY_VERIFY(notice.showsFailure());
    QVERIFY2(notice.text().startsWith(QStringLiteral("Save the settings: ")), qPrintable(notice.text()));
    Click(*rig.window, kOsdButton);
    QTRY_VERIFY(notice.text().startsWith(QStringLiteral("OSD on: ")));
  }

  // F2 on the active window: identity, reversed, identity (by the process-wide count), rebuilt by the
  // card's tone-map device.
  void f2UploadsToneMapsAlternately() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    MainWindow window;
    PictureCommands commands(window, card.commands());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    torvel::testing::TraceCapture traces;
    int before = F2PressCount();
    for (int press = 1; press <= 3; ++press) {
      QTest::keyClick(window.Control(kVideoHdmi), Qt::Key_F2);  // the focus on a control
      QCOMPARE(F2PressCount(), before + press);
      card.Drain();
      QCOMPARE(card.bus().ToneMapTable(1), TableAfter(before + press));
    }
    QCOMPARE(TableAfter(1).front(), 0);
    QCOMPARE(TableAfter(1).back(), 1023);
    QCOMPARE(TableAfter(2).front(), 1023);
    QCOMPARE(traces.Count("ToneMappingTable : 0 => 1024") + traces.Count("ToneMappingTable : 1024 => 0"), 3);
    QVERIFY(window.isVisible());
    QTest::keyClick(window.Control(kVideoHdmi), Qt::Key_Escape);
    QVERIFY(window.isVisible());
  }

  // "Set color attributes" shows the dialog bound to the held card, and each show starts from the
  // card's five values (sliders and labels), so a click sends what was chosen, never a 0 the card did
  // not hold. Hue released at 200 writes hue 200 alone; a key that moved a slider sends when it is let
  // go; Default sends 128 for all five and Enter presses it.
  void colourDialogStartsFromTheCard() {
    SimCard card(kPlainCard);
    QVERIFY(card.Open());
    QVERIFY(card.bus().PokeRegister(1, 0x0c, {10, 20, 30, 40, 50}));
    MainWindow window;
    PictureCommands commands(window, card.commands());
    ColourDialog& dialog = *commands.colourDialog();
    QVERIFY(!dialog.isVisible());
    Choose(commands, kMenuColourAttributes);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Color Attributes"));
    // Each row's caption names its slider, in the card's order.
    const char* captions[] = {"BRIGHTNESS", "CONSTRAST", "HUE", "SATURATION", "SHARPNESS"};
    for (int i = 0; i < 5; ++i) {
      auto* caption = static_cast<QLabel*>(FindDialogItem(&dialog, colour::kCaptions[i]));
      QCOMPARE(caption->text(), QString::fromUtf8(captions[i]));
      QCOMPARE(FindDialogItem(&dialog, colour::kSliders[i]), dialog.Slider(i));
      QCOMPARE(dialog.Slider(i)->accessibleName(), QString::fromUtf8(captions[i]));
    }
    QTRY_COMPARE(dialog.Slider(4)->value(), 50);
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(dialog.Slider(i)->value(), 10 * (i + 1));
      QCOMPARE(dialog.ValueLabel(i)->text(), QString::number(10 * (i + 1)));
    }

    card.MarkWire();
    dialog.Slider(kHue)->setValue(200);
    QTest::mouseRelease(dialog.Slider(kHue), Qt::LeftButton);
    card.Drain();
    QCOMPARE(card.Requests(15), (Lines{"OUT 09 55 0c 05", "OUT 0b 55 0c 05"}));
    QCOMPARE(card.bus().ReadRegister(1, 0x0c, 5), (std::vector<std::uint8_t>{10, 20, 200, 40, 50}));
    QCOMPARE(dialog.ValueLabel(kHue)->text(), QStringLiteral("200"));
    QCOMPARE(dialog.ValueLabel(0)->text(), QStringLiteral("10"));

    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Slider(0)->setFocus();
    QTest::keyPress(dialog.Slider(0), Qt::Key_Right);
    card.Drain();
    QCOMPARE(card.bus().ReadRegister(1, 0x0c, 5)[0], 10);  // still held down
    QTest::keyRelease(dialog.Slider(0), Qt::Key_Right);
    card.Drain();
    QCOMPARE(card.bus().ReadRegister(1, 0x0c, 5)[0], 11);
    QCOMPARE(dialog.ValueLabel(0)->text(), QStringLiteral("11"));

    dialog.DefaultButton()->click();
    card.Drain();
    QCOMPARE(card.bus().ReadRegister(1, 0x0c, 5), std::vector<std::uint8_t>(5, 128));
    for (int i = 0; i < 5; ++i) QCOMPARE(dialog.ValueLabel(i)->text(), QStringLiteral("128"));

    dialog.Slider(kHue)->setValue(10);
    dialog.Slider(kHue)->setFocus();
    QTest::keyClick(dialog.Slider(kHue), Qt::Key_Return);
    QTRY_COMPARE(dialog.Slider(kHue)->value(), 128);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());

    // Shown again, it follows what the card holds now (another program changed its hue meanwhile).
    QVERIFY(card.Run([](MyUVCControl& control) { return control.SetColorAttribute(ColorAttribute::Hue, 3); }));
    Choose(commands, kMenuColourAttributes);
    QTRY_COMPARE(dialog.Slider(kHue)->value(), 3);
    QCOMPARE(dialog.ValueLabel(kHue)->text(), QStringLiteral("3"));
  }

  // Unbound, or bound to a card the window has let go of meanwhile: nothing is sent, the sliders
  // and labels move all the same.
  void colourDialogWithoutCardSendsNothing() {
    SimCard card(kPlainCard);
    MainWindow window;
    PictureCommands commands(window, card.commands());
    ColourDialog& dialog = *commands.colourDialog();
    Choose(commands, kMenuColourAttributes);
    dialog.DefaultButton()->click();
    QCOMPARE(dialog.Slider(kHue)->value(), 128);
    QCOMPARE(dialog.ValueLabel(kHue)->text(), QStringLiteral("128"));

    QVERIFY(card.Open());
    Choose(commands, kMenuColourAttributes);
    card.Close();  // the window closed the card and opened it again
    QVERIFY(card.Open());
    dialog.Slider(kHue)->setValue(200);
    QTest::mouseRelease(dialog.Slider(kHue), Qt::LeftButton);
    dialog.DefaultButton()->click();
    card.Drain();
    QVERIFY(card.Requests().empty());
    QCOMPARE(dialog.ValueLabel(kHue)->text(), QStringLiteral("128"));
  }
};

QTEST_MAIN(PictureCommandsTest)
#include "picture_commands_test.moc"
