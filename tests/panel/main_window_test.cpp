// The main window's frame, shape, placement and behaviour without a card.
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "panel/kit/dialog_units.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/window_shape.h"
#include "panel/session/card_commands.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"
#include "sim/sim_platform.h"

using namespace torvel::panel;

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
    QCOMPARE(window.Control(1009)->geometry(), UnitsToPixels(QRect(196, 31, 56, 9), base));
    QRect left = window.Control(kLeftLevelBar)->geometry(), right = window.Control(kRightLevelBar)->geometry();
    QCOMPARE(left.right() + 1, preview->geometry().left());
    QCOMPARE(right.left(), preview->geometry().right() + 1);
    QCOMPARE(left.width(), 15);
    QCOMPARE(right.top(), preview->geometry().top());
    QCOMPARE(right.height(), preview->geometry().height());
    QCOMPARE(static_cast<QProgressBar*>(window.Control(kLeftLevelBar))->value(), 100);
    QCOMPARE(window.Control(1052)->geometry(), QRect(10, 405, 32, 32));
    QCOMPARE(window.Control(1051)->geometry(), QRect(784, 0, 16, 16));
  }

  // Each group is a group of its own: a click in one leaves the others' marks.
  void radioGroupsAreIndependent() {
    MainWindow window;
    window.show();
    auto radio = [&](int id) { return static_cast<QRadioButton*>(window.Control(id)); };
    QVERIFY(radio(33009)->isChecked());
    QVERIFY(radio(31001)->isChecked());
    QVERIFY(radio(31003)->isChecked());
    QVERIFY(!radio(31003)->isEnabled() && !radio(31004)->isEnabled());
    QVERIFY(radio(31005)->isHidden() && radio(31006)->isHidden());
    QTest::mouseClick(radio(33001), Qt::LeftButton, {}, QPoint(6, radio(33001)->height() / 2));
    QVERIFY(radio(33001)->isChecked());
    QVERIFY(!radio(33009)->isChecked());
    QVERIFY(radio(31001)->isChecked());
    QVERIFY(radio(31003)->isChecked());
  }

  // The notice line has the card selector's row to itself right of the UVC buttons shown, up to "SAVE
  // SETTING", and covers no control; a long text is cut on screen but given whole.
  void noticeLineSitsInTheSelectorRow() {
    MainWindow window;
    window.show();
    NoticeLine* notice = window.Notice();
    QVERIFY(notice != nullptr && notice->isVisible());
    QRect line = notice->geometry();
    QVERIFY(line.left() > window.Control(31004)->geometry().right());  // UVC 1 and 2 show at the start
    QVERIFY(line.right() < window.Control(1080)->geometry().left());
    QVERIFY(line.width() > 300);
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control != notice && control->isVisible()) QVERIFY2(!control->geometry().intersects(line), qPrintable(control->accessibleName()));
    }
    // No card: the UVC buttons go and the line takes their room, for the longer texts of that state.
    for (int id : {31003, 31004}) window.Control(id)->hide();
    window.LayOutNoticeLine();
    QVERIFY(notice->geometry().left() > window.Control(1079)->geometry().right());
    QVERIFY(notice->geometry().left() < window.Control(31003)->geometry().left());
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
    const int row[] = {36001, 36003, 36005, 36002, 36004};
    for (int video : {33001, 33003, 33004, 33005, 33002, 33006, 33007, 33008, 33009, 33001}) {
      static_cast<QRadioButton*>(window.Control(video))->click();
      for (int id : row) {
        QWidget* button = window.Control(id);
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(static_cast<QRadioButton*>(button)->text()));
      }
      for (std::size_t i = 1; i < std::size(row); ++i) {
        QVERIFY(window.Control(row[i - 1])->geometry().right() < window.Control(row[i])->geometry().left());
      }
      QVERIFY(window.Control(36004)->geometry().right() < window.Control(31001)->geometry().left());
    }
    QCOMPARE(static_cast<QRadioButton*>(window.Control(36003))->text(), QStringLiteral("HDMI + Line-in"));
  }

  void escapeDoesNotClose() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(window.Control(33009), Qt::Key_Escape);
    QVERIFY(window.isVisible());
  }

  // An empty spot drags the window; a radio button takes its press itself.
  void dragsByEmptySpotsOnly() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* radio = window.Control(33001);
    QTest::mousePress(radio, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!window.dragging());
    QTest::mouseRelease(radio, Qt::LeftButton, {}, QPoint(4, 4));

    QPoint before = window.pos();
    QPoint empty(400, 322);  // between the video and the audio frames
    QVERIFY(window.childAt(empty) == nullptr);
    QTest::mousePress(&window, Qt::LeftButton, {}, empty);
    QVERIFY(window.dragging());  // the offscreen platform cannot move windows itself
    QMouseEvent move(QEvent::MouseMove, QPointF(empty + QPoint(30, 20)), window.mapToGlobal(QPointF(empty + QPoint(30, 20))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &move);
    QTRY_COMPARE(window.pos(), before + QPoint(30, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, empty);
    QVERIFY(!window.dragging());
  }

  void closeButtonClosesTheWindow() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.Control(1051), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
