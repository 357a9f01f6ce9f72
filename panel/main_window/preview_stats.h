// SPDX-License-Identifier: LGPL-2.1-or-later
// Opt-in figures of the preview for benchmarks: with TORVEL_PANEL_STATS=FILE the panel rewrites FILE
// once a second (and when it ends) with lines "NAME VALUE":
//   first_paint_unix_ms  when the window had painted itself for the first time (0 before)
//   presented            frames the capture chain handed to the preview
//   shown                frames the preview painted or the capture drew on its window
//   surface_width, surface_height  the size the capture scales its frames to, in device pixels
//   delivered, dropped   frames the capture delivered and the gaps between them (only when a
//                        FrameDelivery is attached)
//   cpu_ms               the process's CPU time so far
//   clock_ms             the monotonic clock when the file was written
// Off by default: without the variable nothing is made.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "graph/sample_meters.h"

namespace torvel::panel {

class MainWindow;

class PreviewStats : public QObject {
  Q_OBJECT

 public:
  // Null unless TORVEL_PANEL_STATS names a file. `window` must outlive the stats.
  static std::unique_ptr<PreviewStats> FromEnvironment(MainWindow& window);
  PreviewStats(MainWindow& window, QString path);
  ~PreviewStats() override;

  // Counts the capture's gaps from `delivery` (its owner keeps it alive while attached).
  void Attach(const FrameDelivery* delivery) { delivery_ = delivery; }
  void Write();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& window_;
  QString path_;
  QTimer timer_;
  std::int64_t firstPaintMs_ = 0;
  const FrameDelivery* delivery_ = nullptr;
};

}  // namespace torvel::panel
