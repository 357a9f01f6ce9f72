// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's frame, shape, placement and behaviour without a card.
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "panel/kit/dialog_units.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/window_shape.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/session/card_commands.h"
#include "sim/backends/sim_platform.h"

using namespace torvel::panel;
using namespace torvel::panel::main_window;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void isABorderlessSkinnedWindow() {
    MainWindow window;
    QCOMPARE(window.size(), QSize(800, 930));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.windowTitle(), QStringLiteral("UVC Torvel"));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.skinImage().size(), QSize(800, 930));
  }

  // Only the skin's rounded outer corners are white, so the shape is the whole window less them.
  void shapeIsTheSkinWithoutItsCorners() {
    MainWindow window;
    QRegion shape = *ShapeFromImage(window.skinImage());
    for (QPoint inside : {QPoint(400, 20), QPoint(400, 465), QPoint(6, 6), QPoint(0, 465), QPoint(799, 929 - 6)}) {
      QVERIFY2(shape.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    }
    for (QPoint corner : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 929), QPoint(799, 929)}) {
      QVERIFY(!shape.contains(corner));
    }
  }

  // Placement from the template's dialog units; the level bars flush beside the preview panel.
  void controlsSitWhereTheTemplateSays() {
    MainWindow window;
    QSize base = MeasureBaseUnits(window.font());
    QWidget* preview = window.Control(kPreviewId);
    QCOMPARE(preview->geometry(), UnitsToPixels(QRect(15, 205, 370, 204), base));
    QCOMPARE(window.Control(kManufacturerValue)->geometry(), UnitsToPixels(QRect(196, 31, 56, 9), base));
    QRect left = window.Control(kLeftLevelBar)->geometry(), right = window.Control(kRightLevelBar)->geometry();
    QCOMPARE(left.right() + 1, preview->geometry().left());
    QCOMPARE(right.left(), preview->geometry().right() + 1);
    QCOMPARE(left.width(), 15);
    QCOMPARE(right.top(), preview->geometry().top());
    QCOMPARE(right.height(), preview->geometry().height());
    QCOMPARE(static_cast<QProgressBar*>(window.Control(kLeftLevelBar))->value(), 100);
    QCOMPARE(window.Control(kResetDeviceButton)->geometry(), QRect(10, 405, 32, 32));
    QCOMPARE(window.Control(kCloseButton)->geometry(), QRect(784, 0, 16, 16));
  }

  // A status value is named by its caption and value, an icon button by what it does; the preview is white on
  // the panel's grey.
  void controlsAreNamedAndColoured() {
    MainWindow window;
    const std::pair<int, const char*> names[] = {
        {kManufacturerValue, "Manufacturer: Unknown"},
        {kFrameRateValue, "Frame Rate: No Signal"},
        {kVersionsLabel, "FPGA / DP / XO3 Version"},
        {kUvc3, "UVC 3"},
        {kCloseButton, "Close"},
        {kResetDeviceButton, "Reset Device"},
        {kRightLevelBar, "Right level"},
    };
    for (const auto& [id, name] : names) QCOMPARE(window.Control(id)->accessibleName(), QString::fromUtf8(name));
    QCOMPARE(window.Control(kPreviewId)->grab().toImage().pixelColor(4, 4), QColor(Qt::white));
    QCOMPARE(window.Control(kSignalValue)->grab().toImage().pixelColor(window.Control(kSignalValue)->width() - 2, 1),
             kPanelGrey);
  }

  // Each group is a group of its own: a click in one leaves the others' marks.
  void radioGroupsAreIndependent() {
    MainWindow window;
    window.show();
    auto radio = [&](int id) { return static_cast<QRadioButton*>(window.Control(id)); };
    QVERIFY(radio(kVideoAuto)->isChecked());
    QVERIFY(radio(kIsochronous)->isChecked());
    QVERIFY(radio(kUvc1)->isChecked());
    QVERIFY(!radio(kUvc1)->isEnabled() && !radio(kUvc2)->isEnabled());
    QVERIFY(radio(kUvc3)->isHidden() && radio(kUvc4)->isHidden());
    QTest::mouseClick(radio(kVideoHdmi), Qt::LeftButton, {}, QPoint(6, radio(kVideoHdmi)->height() / 2));
    QVERIFY(radio(kVideoHdmi)->isChecked());
    QVERIFY(!radio(kVideoAuto)->isChecked());
    QVERIFY(radio(kIsochronous)->isChecked());
    QVERIFY(radio(kUvc1)->isChecked());
  }

  // The notice line has the card selector's row to itself right of the UVC buttons shown, up to "SAVE
  // SETTING", and covers no control; a long text is cut on screen but given whole.
  void noticeLineSitsInTheSelectorRow() {
    MainWindow window;
    window.show();
    NoticeLine* notice = window.Notice();
    QVERIFY(notice != nullptr && notice->isVisible());
    QRect line = notice->geometry();
    QVERIFY(line.left() > window.Control(kUvc2)->geometry().right());  // UVC 1 and 2 show at the start
    QVERIFY(line.right() < window.Control(kSaveSettingButton)->geometry().left());
    QVERIFY(line.width() > 300);
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control != notice && control->isVisible())
        QVERIFY2(!control->geometry().intersects(line), qPrintable(control->accessibleName()));
    }
    // No card: the UVC buttons go and the line takes their room, for the longer texts of that state.
    for (int id : {kUvc1, kUvc2}) window.Control(id)->hide();
    window.LayOutNoticeLine();
    QVERIFY(notice->geometry().left() > window.Control(kOsdButton)->geometry().right());
    QVERIFY(notice->geometry().left() < window.Control(kUvc1)->geometry().left());
    notice->ShowState(QStringLiteral("1 card waiting for recovery — Update Firmware → Recovery Image"));
    QCOMPARE(notice->QLabel::text(), notice->text());  // not cut

    QString whole = QStringLiteral("Read the firmware version: ") + QString(200, QChar('x'));
    notice->ShowFailure(whole);
    QCOMPARE(notice->text(), whole);
    QVERIFY(notice->QLabel::text().size() < whole.size());
  }

  // The audio labels follow the video input: after every video button, each audio label fits its
  // button, the row's buttons do not overlap and the row stays clear of the transfer buttons.
  void audioLabelsAlwaysFit() {
    MainWindow window;
    QTemporaryDir dir;
    auto platform = torvel::sim::CreateSimulatedPlatform(dir.path().toStdString());
    CardCommands noCard(*platform);
    InputGroups inputs(window, noCard);
    window.show();
    const int row[] = {kAudioHdmi, kAudioHdmiLineIn, kAudioHdmiMic, kAudioLineIn, kAudioMic};
    for (int video : {kVideoHdmi, kVideoDvi, kVideoComponent, kVideoVga, kVideoSdi, kVideoComposite, kVideoSVideo,
                      kVideoDisplayPort, kVideoAuto, kVideoHdmi}) {
      static_cast<QRadioButton*>(window.Control(video))->click();
      for (int id : row) {
        QWidget* button = window.Control(id);
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(static_cast<QRadioButton*>(button)->text()));
      }
      for (std::size_t i = 1; i < std::size(row); ++i) {
        QVERIFY(window.Control(row[i - 1])->geometry().right() < window.Control(row[i])->geometry().left());
      }
      QVERIFY(window.Control(kAudioMic)->geometry().right() < window.Control(kIsochronous)->geometry().left());
    }
    QCOMPARE(static_cast<QRadioButton*>(window.Control(kAudioHdmiLineIn))->text(), QStringLiteral("HDMI + Line-in"));
  }

  void escapeDoesNotClose() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(window.Control(kVideoAuto), Qt::Key_Escape);
    QVERIFY(window.isVisible());
  }

  // An empty spot drags the window; a radio button takes its press itself.
  void dragsByEmptySpotsOnly() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* radio = window.Control(kVideoHdmi);
    QTest::mousePress(radio, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!window.dragging());
    QTest::mouseRelease(radio, Qt::LeftButton, {}, QPoint(4, 4));

    QPoint before = window.pos();
    QPoint empty(400, 322);  // between the video and the audio frames
    QVERIFY(window.childAt(empty) == nullptr);
    QTest::mousePress(&window, Qt::LeftButton, {}, empty);
    QVERIFY(window.dragging());  // the offscreen platform cannot move windows itself
    QMouseEvent move(QEvent::MouseMove, QPointF(empty + QPoint(30, 20)),
                     window.mapToGlobal(QPointF(empty + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &move);
    QTRY_COMPARE(window.pos(), before + QPoint(30, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, empty);
    QVERIFY(!window.dragging());
  }

  // Shown, the window has the keyboard focus on the video input's mark; Tab then reads the window as a
  // person does: the groups (each at its marked or first button), the icon buttons, the title band.
  void keyboardWalkFollowsTheReadingOrder() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QApplication::focusWidget(), window.Control(kVideoAuto));
    QStringList walk;
    for (int step = 0; step < 9; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walk.append(QApplication::focusWidget()->accessibleName());
    }
    QCOMPARE(walk, (QStringList{"HDMI", "Isochronous", "Reset Device", "Update Firmware", "OSD", "SAVE SETTING",
                                "Minimise", "Close", "Auto"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window.Control(kCloseButton));
  }

  // The focus is drawn from the start, before any key: the first control shows a ring.
  void focusRingShowsAtStart() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* first = window.Control(kVideoAuto);
    QTRY_VERIFY(first->hasFocus());
    QImage focused = window.grab(first->geometry()).toImage();
    first->clearFocus();
    QVERIFY(!first->hasFocus());
    QVERIFY(window.grab(first->geometry()).toImage() != focused);
  }

  void closeButtonClosesTheWindow() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.Control(kCloseButton), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
  }

  // The title buttons answer presses around their 16 px glyphs, which stay where they are drawn; a press
  // beyond, or a release after the mouse has left, acts on nothing.
  void titleButtonsAnswerAroundTheirGlyphs() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* minimise = static_cast<QAbstractButton*>(window.Control(kMinimiseButton));
    auto* close = static_cast<QAbstractButton*>(window.Control(kCloseButton));
    disconnect(minimise, nullptr, &window, nullptr);
    disconnect(close, nullptr, &window, nullptr);
    QSignalSpy minimised(minimise, &QAbstractButton::clicked), closed(close, &QAbstractButton::clicked);
    const struct {
      QPoint press, release;
      int minimised, closed;
    } cases[] = {
        {{754, 8}, {754, 8}, 1, 0},                                // left of the minimise glyph
        {{775, 27}, {775, 27}, 1, 0},                              // below it
        {{783, 5}, {783, 5}, 1, 0},                                // the pixel between the glyphs
        {{792, 27}, {792, 27}, 0, 1},                              // below the close glyph
        {{745, 8}, {745, 8}, 0, 0},                                // beyond the grown areas
        {{792, 35}, {792, 35}, 0, 0}, {{760, 8}, {740, 8}, 0, 0},  // pressed inside, let go outside
    };
    for (const auto& c : cases) {
      QVERIFY(window.childAt(c.press) == nullptr);
      minimised.clear();
      closed.clear();
      QTest::mousePress(&window, Qt::LeftButton, {}, c.press);
      QTest::mouseMove(&window, c.release);
      QTest::mouseRelease(&window, Qt::LeftButton, {}, c.release);
      QCOMPARE(minimised.size(), c.minimised);
      QCOMPARE(closed.size(), c.closed);
      QVERIFY(!minimise->isDown() && !close->isDown());
    }
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
