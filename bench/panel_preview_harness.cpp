// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel's main window showing a simulated card's preview as the panel program does (the same
// window, a device session, the open with the window's preview surface), for
// bench/panel_preview_bench while the program itself cannot be told which card to open. Its figures
// go to TORVEL_PANEL_STATS (panel/main_window/preview_stats.h); the capture's gaps are counted too.
//
//   panel_preview_harness                                   the window without a device
//   panel_preview_harness --sim DIR --model VID_X:PID_Y --rate FPS [--preview off]
// With the preview off the card streams into its frame callback only: what the simulated card itself
// costs the process.
#include <QApplication>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "base/product_ids.h"
#include "base/trace.h"
#include "graph/sample_meters.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/preview_stats.h"
#include "panel/main_window/preview_view.h"
#include "panel/session/device_session.h"
#include "sim/backends/sim_platform.h"

using namespace torvel;
using namespace torvel::panel;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  std::string directory;
  std::optional<UsbIds> model;
  double rate = 0;
  bool preview = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--sim") directory = argv[i + 1];
    if (name == "--model") model = ParseModel(argv[i + 1]);
    if (name == "--rate") rate = std::atof(argv[i + 1]);
    if (name == "--preview") preview = std::string(argv[i + 1]) != "off";
  }
  if (!directory.empty() && (!model || rate <= 0)) {
    std::fprintf(stderr, "usage: panel_preview_harness [--sim DIR --model VID_X:PID_Y --rate FPS [--preview off]]\n");
    return 2;
  }
  SetTraceSink({});

  FrameDelivery delivery;  // outlives the stats that read it
  delivery.frameInterval = rate > 0 ? 1.0 / rate : 0.0;
  MainWindow window;
  std::unique_ptr<PreviewStats> stats = PreviewStats::FromEnvironment(window);
  std::unique_ptr<Platform> platform;
  std::unique_ptr<DeviceSession> session;  // goes before the window, whose preview it fills
  window.show();
  if (!directory.empty()) {
    platform = sim::CreateSimulatedPlatform(directory);
    session = std::make_unique<DeviceSession>(*platform);
    OpenOptions options;
    if (preview) options.preview = &window.Preview()->surface();
    options.videoCallback = &FrameDelivery::Callback;
    options.videoContext = &delivery;
    session->OpenByIds(model->vendorId, model->productId, options, &window, [](int opened, const Status& why) {
      if (opened) return;
      std::fprintf(stderr, "panel_preview_harness: the card did not open: %s\n", why.reason().c_str());
      QApplication::exit(1);
    });
    if (stats) stats->Attach(&delivery);
  }
  int status = QApplication::exec();
  session.reset();
  return status;
}
