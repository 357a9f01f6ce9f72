// SPDX-License-Identifier: LGPL-2.1-or-later
// The skinned controls: window shape from a picture, text progress bar, dialog-unit layout, icon button,
// radio groups in the accessibility tree.
#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "panel/kit/accessible_groups.h"
#include "panel/kit/dialog_template.h"
#include "panel/kit/dialog_units.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/prompter.h"
#include "panel/kit/skinned_window.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/kit/window_shape.h"
#include "panel/kit/window_system.h"

using namespace torvel::panel;

// Checks the skinned controls at pixel level: small pictures, ranges, fonts and templates go in,
// and exact rectangles, texts, sizes or colours are expected back. Helpers turn rows of letters
// into an image, a region into a list of rectangles, and a drawn area into a yes or no on a
// colour. Table-driven tests take their rows from a slot with the same name plus "_data". The
// tests share no members: widgets, images and scalers are local to each slot, so no test depends
// on one that ran before.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// One string per row: 'W' pure white, anything else a solid colour.
QImage Picture(const QStringList& rows) {
  // The first row sets the width, so the list must not be empty and the rows should be equally
  // long: a shorter row would leave pixels unset. RGB32 has no alpha, so colour alone decides the
  // shape.
  QImage image(rows.first().size(), rows.size(), QImage::Format_RGB32);
  for (int y = 0; y < rows.size(); ++y) {
    for (int x = 0; x < rows[y].size(); ++x) {
      image.setPixel(x, y, rows[y][x] == 'W' ? qRgb(255, 255, 255) : qRgb(200, 30, 30));
    }
  }
  return image;
}

// QRegion yields its rectangles top to bottom, and left to right within a band. Expected lists
// must keep that order, because QCOMPARE compares lists element by element.
QList<QRect> Rects(const QRegion& region) { return {region.begin(), region.end()}; }

bool HasColour(const QImage& image, const QRect& area, QColor colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      QColor pixel = image.pixelColor(x, y);
      if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) + qAbs(pixel.blue() - colour.blue()) <
          60) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

class KitTest : public QObject {
  Q_OBJECT

 private slots:
  // A message box with a short text is as wide as its title needs.
  void messageBoxesHaveRoomForTheirTitle() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Advanced Dialog"), QStringLiteral("FW UPDATE COMPLETE!!"),
                    QMessageBox::Ok);
    FitTitle(box);
    // The title does not count towards a message box's own size hint, so the 100 pixels beyond the
    // title's text are the least FitTitle has to add for the rest of the title bar.
    QVERIFY(box.sizeHint().width() >= box.fontMetrics().horizontalAdvance(box.windowTitle()) + 100);
  }

  void shapeKeepsNonWhitePixels_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QRect>>("rects");
    // An all-white picture still gives a shape, an empty one; only a null image gives no shape.
    QTest::newRow("all white") << QStringList{"WWW", "WWW"} << QList<QRect>{};
    QTest::newRow("runs in one row") << QStringList{"WRRWR"} << QList<QRect>{QRect(1, 0, 2, 1), QRect(4, 0, 1, 1)};
    // Rows with the same runs merge into one rectangle: two rows of three pixels become 3 by 2,
    // not two strips.
    QTest::newRow("solid") << QStringList{"RRR", "RRR"} << QList<QRect>{QRect(0, 0, 3, 2)};
    QTest::newRow("near white is kept") << QStringList{"RRR", "RWR", "RRR"}
                                        << QList<QRect>{QRect(0, 0, 3, 1), QRect(0, 1, 1, 1), QRect(2, 1, 1, 1),
                                                        QRect(0, 2, 3, 1)};
    // The two middle rows merge into QRect(0, 1, 4, 2), while the shorter first and last rows stay
    // separate.
    QTest::newRow("white corners cut") << QStringList{"WRRW", "RRRR", "RRRR", "WRRW"}
                                       << QList<QRect>{QRect(1, 0, 2, 1), QRect(0, 1, 4, 2), QRect(1, 3, 2, 1)};
  }
  void shapeKeepsNonWhitePixels() {
    QFETCH(QStringList, rows);
    QFETCH(QList<QRect>, rects);
    std::optional<QRegion> shape = ShapeFromImage(Picture(rows));
    QVERIFY(shape.has_value());
    QCOMPARE(Rects(*shape), rects);
  }

  // White is matched exactly: 254 in each channel already belongs to the shape, so a tolerance in
  // the comparison would fail here.
  void shapeOfOneBelowWhite() {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(254, 254, 254));
    QCOMPARE(Rects(*ShapeFromImage(image)), QList<QRect>{QRect(1, 0, 1, 1)});
  }

  void shapeOfNoPictureIsNothing() { QVERIFY(!ShapeFromImage(QImage()).has_value()); }

  void progressTextTruncates_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 100 << 50 << "50%";
    // 999 of 1000 is 99.9 percent; rounding would show 100% before the work is done.
    QTest::newRow("99.9 percent") << 1000 << 999 << "99%";
    QTest::newRow("full") << 1000 << 1000 << "100%";
    // With a range of 0 to 0 there is nothing to divide by, so the text is empty rather than 0%.
    QTest::newRow("empty range") << 0 << 0 << "";
  }
  void progressTextTruncates() {
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, text);
    TextProgressBar bar;
    bar.setRange(0, maximum);
    bar.SetPosition(position);
    QCOMPARE(bar.text(), text);
  }

  void progressWindowTextReplacesPercentage() {
    TextProgressBar bar;
    // SetPosition returns the position it replaces: 0 on a new bar, then 40 when 70 is set.
    QCOMPARE(bar.SetPosition(40), 0);
    QCOMPARE(bar.SetPosition(70), 40);
    bar.SetWindowText(QStringLiteral("FW UPDATE COMPLETE!!"));
    QCOMPARE(bar.text(), QStringLiteral("FW UPDATE COMPLETE!!"));
    QCOMPARE(bar.WindowText(), QStringLiteral("FW UPDATE COMPLETE!!"));
    // An empty text removes the override, and the percentage comes back from the position, which
    // the text had left at 70.
    bar.SetWindowText({});
    QCOMPARE(bar.text(), QStringLiteral("70%"));
  }

  // The text changes colour where the bar's edge crosses it: "5" sits over the filled half, "%" over
  // the empty one.
  void progressTextInTwoColours() {
    // These colours are at least 260 apart by HasColour's sum (the two text colours differ by 30 +
    // 230 + 0), well beyond its limit of 60, so one cannot be taken for another.
    const QColor bar(20, 40, 200), background(250, 250, 250), overBar(250, 230, 0), overEmpty(220, 0, 0);
    TextProgressBar progress;
    progress.SetColours(bar, background, overBar, overEmpty);
    QFont font = progress.font();
    font.setPixelSize(30);
    font.setBold(true);
    progress.setFont(font);
    progress.resize(200, 40);
    progress.SetPosition(50);
    QImage image = progress.grab().toImage();
    // At 50 percent of 200 pixels the bar ends at x = 100, which is where the two halves are
    // split.
    QRect filled(0, 0, 100, 40), empty(100, 0, 100, 40);
    QVERIFY(HasColour(image, filled, overBar));
    QVERIFY(!HasColour(image, filled, overEmpty));
    QVERIFY(HasColour(image, empty, overEmpty));
    QVERIFY(!HasColour(image, empty, overBar));
  }

  void progressEmptyRangeDrawsNothing() {
    TextProgressBar progress;
    progress.SetColours(Qt::blue, Qt::green, Qt::yellow, Qt::red);
    progress.setRange(0, 0);
    progress.resize(100, 20);
    QPixmap canvas(100, 20);
    canvas.fill(Qt::magenta);
    // Empty render flags leave out the widget's background, so whatever the bar does not paint
    // itself stays magenta.
    progress.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    QImage image = canvas.toImage();
    QVERIFY(!HasColour(image, image.rect(), Qt::green));
    QVERIFY(!HasColour(image, image.rect(), Qt::blue));
  }

  void fontPixelHeight_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");
    // Points times dpi over 72: 11 * 96 / 72 = 14.67, which rounds to 15. A negative size gives
    // the same height as its positive one.
    QTest::newRow("11 pt at 96") << 11 << 96 << 15;
    QTest::newRow("negative size") << -11 << 96 << 15;
    QTest::newRow("8 pt at 96") << 8 << 96 << 11;
    QTest::newRow("half rounds up") << 9 << 120 << 15;
    QTest::newRow("11 pt at 192") << 11 << 192 << 29;
  }
  void fontPixelHeight() {
    QFETCH(int, points);
    QFETCH(int, dpi);
    QFETCH(int, pixels);
    QCOMPARE(FontPixelHeight(points, dpi), pixels);
  }

  void unitsToPixelsRoundsToNearest_data() {
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QSize>("base");
    QTest::addColumn<QRect>("pixels");
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height: x is 15 * 8 / 4 = 30, y is 205 * 18 / 8 = 461.25, so 461.
    QTest::newRow("preview panel") << QRect(15, 205, 370, 204) << QSize(8, 18) << QRect(30, 461, 740, 459);
    QTest::newRow("halves round up") << QRect(1, 1, 1, 1) << QSize(6, 12) << QRect(2, 2, 2, 2);
    // Position and size are rounded separately: 3 * 5 / 4 = 3.75 gives a width of 4, while 3 * 9 /
    // 8 = 3.375 gives a height of 3.
    QTest::newRow("below half rounds down") << QRect(1, 1, 3, 3) << QSize(5, 9) << QRect(1, 1, 4, 3);
  }
  void unitsToPixelsRoundsToNearest() {
    QFETCH(QRect, units);
    QFETCH(QSize, base);
    QFETCH(QRect, pixels);
    QCOMPARE(UnitsToPixels(units, base), pixels);
  }

  // Calibri 11 at 96 dpi through its metric twin: the measures the template was drawn with.
  void templateFontMeasuresAsDesigned() {
    if (!QFontDatabase::hasFamily(QStringLiteral("Carlito"))) QSKIP("Carlito is not installed");
    QFont font = TemplateQFont(TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, 96);
    QCOMPARE(font.pixelSize(), 15);
    if (!QFontDatabase::hasFamily(QStringLiteral("Calibri")))
      QCOMPARE(QFontInfo(font).family(), QStringLiteral("Carlito"));
    QCOMPARE(MeasureBaseUnits(font), QSize(8, 18));
  }

  void scalerPlacesItemsUntilOneIsMissing() {
    QWidget dialog;
    QFont original = dialog.font();
    auto* first = new QLabel(&dialog);
    auto* second = new QLabel(&dialog);
    SetDialogItemId(first, 1);
    SetDialogItemId(second, 2);
    second->setGeometry(1, 2, 3, 4);
    DialogTemplate dialogTemplate{QSize(100, 50),
                                  TemplateFont{QStringLiteral("Calibri"), 11, 400, false},
                                  {{1, QRect(4, 8, 40, 16)}, {99, QRect(0, 0, 4, 8)}, {2, QRect(8, 8, 4, 8)}}};
    DialogFontScaler scaler;
    scaler.Apply(&dialog, dialogTemplate, 96);
    QSize base = scaler.baseUnits();
    QCOMPARE(dialog.size(), UnitsToPixels(QRect(0, 0, 100, 50), base).size());
    QCOMPARE(first->geometry(), UnitsToPixels(QRect(4, 8, 40, 16), base));
    QCOMPARE(first->font().pixelSize(), 15);
    QCOMPARE(second->geometry(), QRect(1, 2, 3, 4));  // after the missing item: left alone
  }

  // A second Apply restores the first one's fonts before it applies, so Restore gives back the fonts
  // from before the first Apply, not the first template's.
  void scalerAppliedTwiceRestoresFirst() {
    QWidget dialog;
    QFont original = dialog.font();
    auto* item = new QLabel(&dialog);
    SetDialogItemId(item, 7);
    QFont itemOriginal = item->font();
    DialogTemplate small{
        QSize(40, 40), TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, {{7, QRect(0, 0, 8, 8)}}};
    DialogTemplate large{
        QSize(40, 40), TemplateFont{QStringLiteral("Calibri"), 20, 700, false}, {{7, QRect(0, 0, 8, 8)}}};
    DialogFontScaler scaler;
    scaler.Apply(&dialog, small, 96);
    scaler.Apply(&dialog, large, 96);
    QCOMPARE(dialog.font().pixelSize(), 27);
    QCOMPARE(item->font().pixelSize(), 27);
    scaler.Restore();
    QCOMPARE(dialog.font(), original);
    QCOMPARE(item->font(), itemOriginal);
  }

  // One table makes every control: its kind, its id for the scaler, its accessible name (a label
  // names the field it stands before), its states and its radio group; items without a place are
  // left to the dialog.
  void dialogItemsFromOneTable() {
    static constexpr TemplateItem kItems[] = {
        {10, ItemKind::Label, "Device Address :", QRect(2, 2, 40, 9)},
        {11, ItemKind::Edit, "55", QRect(44, 2, 20, 9), 0, 10},
        {20, ItemKind::Radio, "HDMI", QRect(2, 14, 30, 9)},
        {21, ItemKind::Radio, "VGA", QRect(34, 14, 30, 9), 20},
        {30, ItemKind::Button, "Set", QRect(2, 26, 30, 12), 0, 0, false, false},
        {40, ItemKind::Custom, "Preview", QRect()},
    };
    QWidget dialog;
    DialogSpec spec{QSize(100, 50), TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems};
    DialogItems items =
        BuildDialogItems(&dialog, spec, [](const TemplateItem&, QWidget* parent) { return new QFrame(parent); });
    QCOMPARE(items.as<QLineEdit>(11)->text(), QStringLiteral("55"));
    QCOMPARE(items.at(11)->accessibleName(), QStringLiteral("Device Address :"));
    QCOMPARE(DialogItemId(items.at(11)), 11);
    QCOMPARE(items.group(20)->buttons().size(), 2);
    QCOMPARE(items.group(20)->id(items.as<QAbstractButton>(21)), 21);
    QVERIFY(!items.at(30)->isEnabled());
    QVERIFY(items.at(30)->isHidden());
    QVERIFY(qobject_cast<QFrame*>(items.at(40)) != nullptr);
    QCOMPARE(items.at(40)->accessibleName(), QStringLiteral("Preview"));
    DialogTemplate layout = ScalerTemplate(spec);
    QCOMPARE(layout.items.size(), std::size_t{5});  // the custom item places itself
    QCOMPARE(layout.items.back().id, 30);
  }

  void greyIconKeepsTransparency() {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(220, 40, 40, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    // Converting to plain ARGB32 gives pixel() a known format, whatever the pixmap used
    // internally.
    QImage grey = GreyPixmap(QPixmap::fromImage(image)).toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb solid = grey.pixel(0, 0);
    QCOMPARE(qRed(solid), qGreen(solid));
    QCOMPARE(qGreen(solid), qBlue(solid));
    QCOMPARE(qAlpha(solid), 255);
    QCOMPARE(qAlpha(grey.pixel(1, 0)), 0);
  }

  void iconButtonIsColouredOnlyUnderTheMouse() {
    QWidget window;
    window.resize(100, 100);
    auto* button = new IconButton(&window);
    QPixmap coloured(16, 16);
    coloured.fill(QColor(220, 40, 40));
    button->SetIcon(coloured);
    button->setGeometry(10, 10, 32, 32);
    button->SetToolTipText(QStringLiteral("Reset Device"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pointer starts outside the button, which covers 10 to 41 in both directions, so the grey
    // icon is the expected starting state.
    QTest::mouseMove(&window, QPoint(80, 80));
    QCOMPARE(button->currentPixmap().cacheKey(), button->greyPixmap().cacheKey());
    QTest::mouseMove(button, QPoint(16, 16));
    // Equal cache keys mean the same pixmap, so no pixels need comparing. The check retries
    // because the mouse event may arrive only once the event loop runs.
    QTRY_COMPARE(button->currentPixmap().cacheKey(), button->colouredPixmap().cacheKey());
    QCOMPARE(button->toolTip(), QStringLiteral("Reset Device"));
  }

  // A disabled button's icon is drawn faint over its background, not as the enabled one.
  void disabledIconButtonIsFaint() {
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(226, 226, 226)));
    auto* button = new IconButton(&window);
    QPixmap coloured(16, 16);
    coloured.fill(QColor(0, 0, 0));
    button->SetIcon(coloured);
    button->setGeometry(0, 0, 16, 16);
    auto centre = [&] { return qGray(window.grab(QRect(0, 0, 16, 16)).toImage().pixel(8, 8)); };
    int enabled = centre();
    button->setEnabled(false);
    int disabled = centre();
    QCOMPARE(enabled, 0);
    // The window's grey is 226: staying below it proves the icon is still drawn, and above 120
    // that it is much fainter than the enabled black at 0.
    QVERIFY2(disabled > 120 && disabled < 226, qPrintable(QString::number(disabled)));
  }

  // A real message box answers the keyboard: Return takes its default, Escape its way out, Tab and
  // Space any other button.
  void messageBoxAnswersTheKeyboard() {
    const struct {
      QList<int> keys;
      QMessageBox::StandardButton answer;
    } cases[] = {
        {{Qt::Key_Return}, QMessageBox::Yes},
        {{Qt::Key_Escape}, QMessageBox::No},
        {{Qt::Key_Tab, Qt::Key_Space}, QMessageBox::No},
    };
    for (const auto& test : cases) {
      QTimer::singleShot(0, [&test] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(QTest::qWaitForWindowActive(box));
        for (int key : test.keys) {
          QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, static_cast<Qt::Key>(key));
        }
      });
      DialogPrompter prompter;
      QCOMPARE(prompter.Message(
                   nullptr, {QStringLiteral("Write?"), QStringLiteral("Title"), QMessageBox::Yes | QMessageBox::No}),
               test.answer);
    }
  }

  // Shown, a skinned window has the keyboard at its first control, with the focus drawn.
  void skinnedWindowTakesTheKeyboardWhenShown() {
    SkinnedWindow window;
    window.resize(100, 40);
    auto* first = new QPushButton(QStringLiteral("First"), &window);
    new QPushButton(QStringLiteral("Second"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QVERIFY(window.testAttribute(Qt::WA_KeyboardFocusChange));
  }

  // Where a mask shapes only input (Wayland), the window is translucent, its mask shapes input alone
  // (a widget mask would keep Qt from clearing what lies outside it), and it paints nothing outside
  // the skin's outline, a white cut-out inside it included, with the outline's edge smooth. Where the
  // mask cuts the outline (X11) the widget's mask is the outline, as it always was.
  void skinnedWindowOutlineOnEachWindowSystem() {
    const QByteArray skin =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
        "<rect width='40' height='30' rx='6' fill='#3d5a80'/><rect x='18' y='12' width='4' height='4' fill='#fff'/>"
        "</svg>";
    for (QStringView platform : {u"wayland", u"wayland-egl", u"xcb", u"offscreen"}) {
      SkinnedWindow window(nullptr, WindowSystem::ForPlatform(platform));
      window.SetSkin(skin, QSize(40, 30));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QRegion input = window.windowHandle()->mask();
      QVERIFY(!input.contains(QPoint(0, 0)) && !input.contains(QPoint(19, 13)) && input.contains(QPoint(20, 5)));
      bool translucent = platform.startsWith(u"wayland");
      QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), translucent);
      QCOMPARE(window.mask(), translucent ? QRegion() : input);
      if (!translucent) continue;
      QImage painted(window.size(), QImage::Format_ARGB32);
      painted.fill(Qt::transparent);
      window.render(&painted, {}, {}, QWidget::DrawChildren);
      QCOMPARE(qAlpha(painted.pixel(0, 0)), 0);
      QCOMPARE(qAlpha(painted.pixel(19, 13)), 0);
      QVERIFY(qAlpha(painted.pixel(1, 1)) > 0 && qAlpha(painted.pixel(1, 1)) < 255);
      QCOMPARE(painted.pixel(20, 5), qRgb(0x3d, 0x5a, 0x80));
    }
  }

  // A skinned window with a parent is transient for the parent's window, so a compositor that
  // places windows itself puts it over the parent; only where the client places windows does
  // centring move it.
  void skinnedDialogIsTransientForItsParent() {
    SkinnedWindow parent;
    parent.resize(200, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    SkinnedWindow dialog(&parent, WindowSystem::ForPlatform(u"wayland"));
    dialog.resize(50, 40);
    dialog.move(3, 4);
    dialog.CentreOnScreen();
    QCOMPARE(dialog.pos(), QPoint(3, 4));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowHandle()->transientParent(), parent.windowHandle());

    SkinnedWindow placed(&parent, WindowSystem::ForPlatform(u"xcb"));
    placed.resize(50, 40);
    placed.CentreOnScreen();
    QCOMPARE(placed.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
  }

  // The focus ring is drawn in the colour it is given, so it reads on a dark band.
  void focusRingTakesItsColour() {
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(43, 58, 85)));
    auto* button = new IconButton(&window);
    button->setGeometry(0, 0, 16, 16);
    button->SetFocusRingColour(QColor(254, 254, 254));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QCOMPARE(window.grab(QRect(0, 0, 16, 16)).toImage().pixelColor(1, 8), QColor(254, 254, 254));
  }

  // A captioned group stands in its window's tree where its first button stood, named by its caption
  // and holding its buttons; an uncaptioned one leaves its buttons where they are. An assistive press
  // or toggle is a click (idClicked, what handlers act on); a mark set by the program is not.
  void radioGroupsAreNamedGroupsInTheTree() {
    InstallAccessibleGroups();
    QWidget window;
    auto* before = new QLabel(QStringLiteral("Before"), &window);
    QButtonGroup* named = new QButtonGroup(&window);
    QButtonGroup* plain = new QButtonGroup(&window);
    NameRadioGroup(*named, QStringLiteral("Video Input"));
    QList<GroupRadioButton*> radios;
    for (const char* text : {"HDMI", "VGA", "Auto"}) {
      radios.append(new GroupRadioButton(QString::fromUtf8(text), &window));
      named->addButton(radios.back(), static_cast<int>(radios.size()));
    }
    auto* loose = new GroupRadioButton(QStringLiteral("Loose"), &window);
    plain->addButton(loose, 9);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    QCOMPARE(root->childCount(), 3);
    QCOMPARE(root->child(0)->object(), before);
    QAccessibleInterface* group = root->child(1);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Video Input"));
    QCOMPARE(root->indexOfChild(group), 1);
    QCOMPARE(root->child(2)->object(), loose);
    QCOMPARE(group->childCount(), 3);
    QAccessibleInterface* vga = group->child(1);
    QCOMPARE(vga->text(QAccessible::Name), QStringLiteral("VGA"));
    QCOMPARE(vga->role(), QAccessible::RadioButton);
    QCOMPARE(vga->parent(), group);
    QCOMPARE(group->indexOfChild(vga), 1);

    QSignalSpy clicks(named, &QButtonGroup::idClicked);
    radios[2]->setChecked(true);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!vga->state().checked);
    vga->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.takeFirst().at(0).toInt(), 2);
    QVERIFY(vga->state().checked && !radios[2]->isChecked());
    radios[0]->setEnabled(false);
    group->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 0);
  }
};

// Supplies main() with the application object that widgets and fonts need. The moc include after
// it is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(KitTest)
#include "kit_test.moc"
