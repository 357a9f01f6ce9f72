// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/preview_stats.h"

#include <QDateTime>
#include <QEvent>
#include <QSaveFile>

#include <ctime>

#include "panel/main_window/main_window.h"
#include "panel/main_window/preview_view.h"

namespace torvel::panel {
namespace {

std::int64_t ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::unique_ptr<PreviewStats> PreviewStats::FromEnvironment(MainWindow& window) {
  QString path = qEnvironmentVariable("TORVEL_PANEL_STATS");
  if (path.isEmpty()) return nullptr;
  return std::make_unique<PreviewStats>(window, path);
}

PreviewStats::PreviewStats(MainWindow& window, QString path) : window_(window), path_(std::move(path)) {
  window_.installEventFilter(this);
  connect(&timer_, &QTimer::timeout, this, &PreviewStats::Write);
  timer_.start(1000);
}

PreviewStats::~PreviewStats() {
  window_.removeEventFilter(this);
  Write();
}

bool PreviewStats::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Paint && firstPaintMs_ == 0) {
    // Taken once the paint has been done and flushed, when the event loop comes round again.
    QMetaObject::invokeMethod(
        this,
        [this] {
          firstPaintMs_ = QDateTime::currentMSecsSinceEpoch();
          Write();
        },
        Qt::QueuedConnection);
    firstPaintMs_ = -1;
  }
  return false;
}

void PreviewStats::Write() {
  PreviewView* view = window_.Preview();
  QString text = QStringLiteral(
                     "first_paint_unix_ms %1\npresented %2\nshown %3\ncpu_ms %4\nclock_ms %5\n"
                     "surface_width %6\nsurface_height %7\n")
                     .arg(std::max<std::int64_t>(firstPaintMs_, 0))
                     .arg(view->surface().frames())
                     .arg(view->framesShown())
                     .arg(ClockMs(CLOCK_PROCESS_CPUTIME_ID))
                     .arg(ClockMs(CLOCK_MONOTONIC))
                     .arg(view->surface().width())
                     .arg(view->surface().height());
  if (delivery_ != nullptr) {
    text +=
        QStringLiteral("delivered %1\ndropped %2\n").arg(delivery_->delivered.load()).arg(delivery_->dropped.load());
  }
  QSaveFile file(path_);  // readers never see half a file
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.toUtf8());
  file.commit();
}

}  // namespace torvel::panel
