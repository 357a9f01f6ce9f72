// SPDX-License-Identifier: LGPL-2.1-or-later
// The preview panel with a simulated card streaming into it through a device session: the card's
// colour bars painted in the panel's shape with black bars where the shapes differ, the white panel
// after Clear, and a view that goes away with frame notices still queued.
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/product_ids.h"
#include "panel/main_window/preview_path.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/video_window.h"
#include "panel/session/device_session.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"

using namespace torvel;
using namespace torvel::panel;

namespace {

// The simulated card's picture: seven colour bars from white to blue across its full width.
constexpr QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};

bool Near(QRgb got, QRgb want) {
  return std::abs(qRed(got) - qRed(want)) <= 24 && std::abs(qGreen(got) - qGreen(want)) <= 24 &&
         std::abs(qBlue(got) - qBlue(want)) <= 24;
}

QString Describe(QRgb colour) { return QString::number(colour & 0xFFFFFF, 16); }

}  // namespace

class PreviewViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Platform> platform_;

  // A session that opened the 1080p60 card with its preview in `view`.
  std::unique_ptr<DeviceSession> OpenInto(PreviewView& view) {
    auto session = std::make_unique<DeviceSession>(*platform_);
    OpenOptions options;
    options.preview = &view.surface();
    int opened = -1;
    session->OpenByIds(ids::VID_G, ids::PID_G01, options, this, [&](int result, const Status&) { opened = result; });
    [&] { QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 10000); }();
    return session;
  }

  // Waits until the view has painted frames of its own size.
  static void WaitForFramesOfTheViewsSize(PreviewView& view) {
    QTRY_VERIFY_WITH_TIMEOUT(
        view.surface().Latest().width == view.width() && view.surface().Latest().height == view.height(), 10000);
    std::uint64_t shown = view.framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(view.framesShown() >= shown + 2, 10000);
  }

  static bool AllOf(const QImage& shot, QRgb colour) {
    for (QPoint at :
         {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(shot.width() / 2, shot.height() / 2)}) {
      if ((shot.pixel(at) & 0xFFFFFF) != colour) return false;
    }
    return true;
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    sim::InitOptions options;
    options.model = UsbIds{ids::VID_G, ids::PID_G01};
    Status error;
    QVERIFY2((error = sim::SimBench::Init(dir_.path().toStdString(), options)).ok(), error.reason().c_str());
    platform_ = sim::CreateSimulatedPlatform(dir_.path().toStdString());
  }
  void cleanup() { platform_.reset(); }

  // The panel's size and two shapes far from the picture's 16:9, reached by resizing while the card
  // streams: the bars in their places, black where the picture does not reach, nothing stretched.
  void framesArePaintedInTheirShapeLetterBoxedOnBlack() {
    PreviewView view;
    view.SetColours(Qt::black, Qt::white);
    view.resize(kPreviewWidth, kPreviewHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto session = OpenInto(view);
    struct Case {
      QSize panel;
      QRect picture;  // where the 16:9 picture lands
    };
    for (Case c : {Case{{555, 306}, {5, 0, 544, 306}}, Case{{320, 320}, {0, 70, 320, 180}},
                   Case{{640, 180}, {160, 0, 320, 180}}}) {
      QString size = QStringLiteral("%1x%2").arg(c.panel.width()).arg(c.panel.height());
      view.resize(c.panel);
      WaitForFramesOfTheViewsSize(view);
      QImage shot = view.grab().toImage();
      QCOMPARE(shot.size(), c.panel);
      int middle = c.picture.center().y();
      for (int bar = 0; bar < 7; ++bar) {
        int x = c.picture.left() + c.picture.width() * (2 * bar + 1) / 14;
        QVERIFY2(Near(shot.pixel(x, middle), kBars[bar]),
                 qPrintable(size + QStringLiteral(" bar %1: %2").arg(bar).arg(Describe(shot.pixel(x, middle)))));
      }
      QRegion bars = QRegion(QRect(QPoint(), c.panel)).subtracted(c.picture.adjusted(-1, -1, 1, 1));
      for (const QRect& bar : bars) {
        for (QPoint at : {bar.topLeft(), bar.bottomRight(), bar.center()}) {
          QVERIFY2(
              (shot.pixel(at) & 0xFFFFFF) == 0,
              qPrintable(size + QStringLiteral(" at %1,%2: %3").arg(at.x()).arg(at.y()).arg(Describe(shot.pixel(at)))));
        }
      }
    }
  }

  // White before the first frame and at once after Clear; frames presented after it show again;
  // with the card closed the panel stays white.
  void clearReturnsToTheWhitePanel() {
    PreviewView view;
    view.SetColours(Qt::black, Qt::white);
    view.resize(kPreviewWidth, kPreviewHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(AllOf(view.grab().toImage(), 0xFFFFFF));
    auto session = OpenInto(view);
    WaitForFramesOfTheViewsSize(view);
    QVERIFY(!AllOf(view.grab().toImage(), 0xFFFFFF));

    view.Clear();
    QVERIFY(AllOf(view.grab().toImage(), 0xFFFFFF));
    std::uint64_t shown = view.framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(view.framesShown() > shown, 10000);
    QVERIFY(!AllOf(view.grab().toImage(), 0xFFFFFF));

    bool closed = false;
    session->Close(this, [&] { closed = true; });
    QTRY_VERIFY(closed);
    view.Clear();
    QCoreApplication::processEvents();
    QVERIFY(AllOf(view.grab().toImage(), 0xFFFFFF));
  }

  // Only X11 lets the capture draw on the view's own window, and TORVEL_PREVIEW=painted keeps it
  // painting there too; the offscreen platform of these tests paints.
  void thePathFollowsThePlatform() {
    struct Case {
      const char* platform;
      const char* requested;
      PreviewPath path;
    };
    for (Case c : {Case{"xcb", "", PreviewPath::OnWindow}, Case{"xcb", "painted", PreviewPath::Painted},
                   Case{"xcb", "anything else", PreviewPath::OnWindow}, Case{"wayland", "", PreviewPath::Painted},
                   Case{"wayland-egl", "", PreviewPath::Painted}, Case{"offscreen", "", PreviewPath::Painted}}) {
      QVERIFY2(ChoosePreviewPath(WindowSystem::ForPlatform(QString::fromUtf8(c.platform)),
                                 QString::fromUtf8(c.requested)) == c.path,
               qPrintable(QStringLiteral("%1 / %2").arg(c.platform, c.requested)));
    }
    PreviewView painted;
    QCOMPARE(painted.videoWindow(), nullptr);
    QCOMPARE(painted.surface().window(), std::uintptr_t{0});
  }

  // On the window path the view offers its video window, shows it from the first frame drawn there
  // and hides it on Clear (the white panel again) until the next; frames handed over still paint.
  void theVideoWindowShowsWhileFramesAreDrawnOnIt() {
    PreviewView view(nullptr, PreviewPath::OnWindow);
    view.SetColours(Qt::black, Qt::white);
    view.resize(kPreviewWidth, kPreviewHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    VideoWindow* window = view.videoWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->Handle() != 0);
    QCOMPARE(view.surface().window(), window->Handle());
    QVERIFY(window->isHidden());
    QVERIFY(view.surface().TakeWindowChange());  // sized with the view

    view.surface().ShownOnWindow(kPreviewWidth, kPreviewHeight);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->geometry(), view.rect());
    QVERIFY(view.surface().TakeWindowChange());  // the sink redraws on the mapped window
    QCOMPARE(view.framesShown(), std::uint64_t{1});

    view.Clear();
    QVERIFY(window->isHidden());
    QVERIFY(AllOf(view.grab().toImage(), 0xFFFFFF));
    view.surface().ShownOnWindow(kPreviewWidth, kPreviewHeight);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(view.framesShown(), std::uint64_t{2});
  }

  // Under X11 the capture's own sink draws the card's bars on the view's native window, seen in the
  // X server's pixels of that window; the next capture opened into the same view draws there too.
  void theCaptureDrawsOnTheViewsWindowUnderX11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs X11 (ctest runs it under Xvfb)");
    PreviewView view(nullptr, PreviewPath::OnWindow);
    view.SetColours(Qt::black, Qt::white);
    view.resize(kPreviewWidth, kPreviewHeight);
    view.move(400, 300);  // away from the corner where a sink's own window would open
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect picture(5, 0, 544, 306);  // the 16:9 picture in the 555 x 306 panel
    for (int open = 1; open <= 2; ++open) {
      auto session = OpenInto(view);
      std::uint64_t drawn = view.surface().framesOnWindow();
      QTRY_VERIFY_WITH_TIMEOUT(view.videoWindow()->isVisible() && view.surface().framesOnWindow() >= drawn + 5, 10000);
      QImage shot = view.screen()->grabWindow(view.videoWindow()->winId()).toImage();
      QCOMPARE(shot.size(), view.size());
      for (int bar = 0; bar < 7; ++bar) {
        int x = picture.left() + picture.width() * (2 * bar + 1) / 14;
        QRgb got = shot.pixel(x, picture.center().y());
        QVERIFY2(Near(got, kBars[bar]),
                 qPrintable(QStringLiteral("open %1 bar %2: %3").arg(open).arg(bar).arg(Describe(got))));
      }
      session.reset();
      view.Clear();
      QVERIFY(view.videoWindow()->isHidden());
    }
  }

  // The window closes the card before its view goes; notices of the last frames may still be
  // queued then, and must die with the view.
  void viewGoesAwayWithFrameNoticesQueued() {
    auto view = std::make_unique<PreviewView>();
    view->resize(kPreviewWidth, kPreviewHeight);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto session = OpenInto(*view);
    QTRY_VERIFY_WITH_TIMEOUT(view->framesShown() >= 2, 10000);
    // Frames keep coming while the UI thread does not look: a notice stays queued.
    std::uint64_t target = view->surface().frames() + 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view->surface().frames() < target && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    QVERIFY(view->surface().frames() >= target);
    session.reset();  // closes the card: no frame arrives after this
    view.reset();
    QCoreApplication::processEvents();
  }
};

QTEST_MAIN(PreviewViewTest)
#include "preview_view_test.moc"
