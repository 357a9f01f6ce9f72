// SPDX-License-Identifier: LGPL-2.1-or-later
// Renders the panel's windows in their states to PNG files, without a display (QT_QPA_PLATFORM=
// offscreen) and at the pixel ratio of QT_SCALE_FACTOR: uvc-torvel-screenshots OUTPUT-DIR [SUFFIX].
// The main window runs with its polling controller on simulated cards, a bus of its own for each
// state, and is grabbed once the state shows: the card opened, its video in the preview, its status.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/product_ids.h"
#include "firmware/fx3_image.h"
#include "panel/assets/assets.h"
#include "panel/dialogs/advanced_memory_file.h"
#include "panel/dialogs/advanced_options_dialog.h"
#include "panel/dialogs/colour_dialog.h"
#include "panel/engineering/card_band.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/engineering_texts.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/prompter.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/kit/translations.h"
#include "panel/main_window/main_texts.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/session/card_commands.h"
#include "platform/registry.h"
#include "sim/faces/sim_bench.h"

namespace {

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::engineering;

constexpr int kStateTimeoutMs = 20000;

// Every picture of the panel on one sheet: the application icon at the sizes a desktop uses, each
// button icon in colour and in its derived grey, the device picture and the engineering skin.
QImage AssetSheet(qreal ratio) {
  QImage sheet(QSize(820, 620) * ratio, QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(ratio);
  sheet.fill(QColor(226, 226, 226));
  QPainter painter(&sheet);
  int x = 10;
  for (int side : {16, 24, 32, 48, 128}) {
    painter.drawPixmap(x, 10, RenderAsset(128, QSize(side, side), ratio));
    x += side + 12;
  }
  x = 10;
  for (int id : {133, 134, 135, 136, 137, 138, 139, 140, 142}) {
    QSize size = (id == 135 || id == 136) ? QSize(16, 16) : QSize(32, 32);
    QPixmap coloured = RenderAsset(id, size, ratio);
    painter.fillRect(x - 4, 150, 40, 84, (id == 135 || id == 136) ? QColor(43, 58, 85) : QColor(226, 226, 226));
    painter.drawPixmap(x, 154, coloured);
    painter.drawPixmap(x, 194, GreyPixmap(coloured));
    painter.drawText(x, 250, QString::number(id));
    x += 48;
  }
  painter.drawPixmap(10, 270, RenderAsset(144, QSize(180, 120), ratio));
  painter.drawPixmap(QRect(220, 270, 400, 335), RenderAsset(132, QSize(800, 770), ratio));
  return sheet;
}

// Runs the event loop until `done` holds or the time is up; then says whether it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kStateTimeoutMs) {
  if (done()) return true;
  QDeadlineTimer deadline(timeoutMs);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start(10);
  loop.exec();
  return done();
}

QString TextOf(const MainWindow& window, int id) {
  QWidget* control = window.Control(id);
  return control != nullptr ? control->property("text").toString() : QString();
}

// A simulated bus in a directory of its own, removed with the object, and the platform on it.
class SimulatedCards {
 public:
  // Cards of the models given, each seeing `signal`.
  bool Create(const std::vector<UsbIds>& models, const sim::Signal& signal, std::string* error) {
    if (!directory_.isValid()) {
      *error = "no temporary directory: " + directory_.errorString().toStdString();
      return false;
    }
    std::string path = directory_.path().toStdString();
    sim::InitOptions options;
    options.model = models.empty() ? UsbIds{ids::VID_F, ids::PID_F01} : models.back();
    options.cards = static_cast<int>(models.size());
    options.firstModels = models;
    Status made = sim::SimBench::Init(path, options);
    if (made.ok()) {
      platform_ = CreatePlatform(path);
      bus_ = sim::SimBench::Open(path, *platform_->clock, &made);
    }
    if (!bus_) {
      *error = made.reason();
      return false;
    }
    if (!models.empty() && !bus_->SetSignal(0, signal)) {
      *error = "the simulated cards took no signal";
      return false;
    }
    return true;
  }

  Platform& platform() { return *platform_; }
  sim::SimBench& bus() { return *bus_; }

 private:
  QTemporaryDir directory_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<sim::SimBench> bus_;
};

// The main window with its polling controller, as the panel runs it, and what the controller said.
class PanelOnCards {
 public:
  explicit PanelOnCards(Platform& platform) : controller_(window_, platform) {
    QObject::connect(&controller_, &PollingController::cardOpened, [this] { ++opened_; });
    QObject::connect(&controller_, &PollingController::cardClosed, [this] { ++closed_; });
    window_.show();
    controller_.Start();
  }
  ~PanelOnCards() { controller_.Shutdown(); }

  MainWindow& window() { return window_; }
  PollingController& controller() { return controller_; }
  int opened() const { return opened_; }
  int closed() const { return closed_; }
  // A card is open, the panel filled from it, and its video has reached the preview since `framesBefore`.
  bool ShowsCard(std::uint64_t framesBefore = 0) const {
    return opened_ > closed_ && controller_.card().open && window_.Preview()->framesShown() > framesBefore;
  }
  QString Notice() const { return window_.Notice()->text(); }

 private:
  MainWindow window_;
  PollingController controller_;
  int opened_ = 0;
  int closed_ = 0;
};

// The visible labels and buttons whose text is wider than the room their control gives it.
QStringList ClippedTexts(const QWidget& window) {
  QStringList clipped;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
    int needed = label->fontMetrics().horizontalAdvance(label->text());
    // A coloured label narrows its font a little before it cuts a text.
    if (qobject_cast<const ColouredLabel*>(label) != nullptr) needed = needed * ColouredLabel::kNarrowestStretch / 100;
    int room = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
    if (needed > room) {
      clipped << QStringLiteral("\"%1\" (%2) needs %3 px, has %4")
                     .arg(label->text(), label->accessibleName())
                     .arg(needed)
                     .arg(room);
    }
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    if (button->sizeHint().width() > button->width()) {
      clipped << QStringLiteral("button \"%1\" needs %2 px, has %3")
                     .arg(button->text())
                     .arg(button->sizeHint().width())
                     .arg(button->width());
    }
  }
  return clipped;
}

class Shots {
 public:
  Shots(const QDir& output, QString suffix) : output_(output), suffix_(std::move(suffix)) {}

  // Saves the window as NAME[SUFFIX].png once `ready` holds; a state that never shows is reported,
  // and the window is saved as it is, so the picture shows what went wrong. So is a text that does
  // not fit its control.
  void Take(QWidget& window, const char* name, const char* waitingFor, const std::function<bool()>& ready) {
    if (!WaitUntil(ready)) {
      std::fprintf(stderr, "%s: no %s within %d s\n", name, waitingFor, kStateTimeoutMs / 1000);
      failed_ = true;
    }
    for (const QString& clipped : ClippedTexts(window)) {
      std::fprintf(stderr, "%s: %s\n", name, qUtf8Printable(clipped));
      failed_ = true;
    }
    Save(window.grab(), name);
  }

  void Save(const QPixmap& picture, const char* name) { Save(picture.toImage(), name); }
  void Save(const QImage& picture, const char* name) {
    QString path = output_.filePath(QStringLiteral("%1%2.png").arg(QLatin1String(name), suffix_));
    if (!picture.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
      failed_ = true;
      return;
    }
    std::printf("%s\n", qUtf8Printable(path));
  }

  void Fail(const char* name, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", name, why.c_str());
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  QDir output_;
  QString suffix_;
  bool failed_ = false;
};

// The window on a bus without cards, after its first scan found none.
void NoDevice(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  if (!cards.Create({}, {}, &error)) return shots.Fail("main-window-no-device", error);
  PanelOnCards panel(cards.platform());
  QWidget* firstCard = panel.window().Control(main_window::kUvc1);
  shots.Take(panel.window(), "main-window-no-device", "first scan", [&] {
    return firstCard != nullptr && firstCard->isHidden() &&
           panel.Notice() == MainText::tr("No card — waiting for one to be plugged in");
  });
}

// A card whose firmware is broken, waiting in its FX3 boot loader: the window names it on its notice line.
void CardWaitingForRecovery(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  if (!cards.Create({{ids::VID_F, ids::PID_F01}}, {}, &error) || !cards.bus().Brick(1, sim::BrickMode::BootLoader)) {
    return shots.Fail("main-window-waiting-for-recovery", error.empty() ? "the card did not brick" : error);
  }
  PanelOnCards panel(cards.platform());
  shots.Take(panel.window(), "main-window-waiting-for-recovery", "the waiting card named", [&] {
    return panel.Notice() == MainText::tr("%1 card waiting for recovery — Update Firmware → Recovery Image").arg(1);
  });
}

// One card with a 1080p60 signal, open and previewing.
void Card1080p60(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  sim::Signal signal{.width = 1920, .height = 1080, .frameRate = 60};
  if (!cards.Create({{ids::VID_F, ids::PID_F01}}, signal, &error)) return shots.Fail("main-window-1080p60", error);
  PanelOnCards panel(cards.platform());
  shots.Take(panel.window(), "main-window-1080p60", "card with video in its preview", [&] {
    return panel.ShowsCard() && TextOf(panel.window(), main_window::kResolutionValue).contains(QStringLiteral("1080"));
  });
}

// A card with a 4K interlaced HDCP signal (an interlaced signal counts field lines), then the same
// window once the card has been pulled.
void Card4kInterlacedThenUnplugged(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  sim::Signal signal{.width = 3840, .height = 1080, .frameRate = 30, .interlaced = true, .hdcp = true};
  if (!cards.Create({{ids::VID_F, ids::PID_F01}}, signal, &error)) {
    return shots.Fail("main-window-4k-interlaced-hdcp", error);
  }
  PanelOnCards panel(cards.platform());
  shots.Take(panel.window(), "main-window-4k-interlaced-hdcp", "interlaced HDCP card with video", [&] {
    return panel.ShowsCard() && TextOf(panel.window(), main_window::kResolutionValue).endsWith(QStringLiteral(" i")) &&
           TextOf(panel.window(), main_window::kHdcpValue) == MainText::tr(": Yes");
  });
  // Once the card has gone and the next scan has found nothing, as the window then stays.
  cards.bus().Unplug(1);
  QWidget* firstCard = panel.window().Control(main_window::kUvc1);
  shots.Take(panel.window(), "main-window-unplugged", "close and empty scan after the unplug",
             [&] { return panel.closed() > 0 && firstCard != nullptr && firstCard->isHidden(); });
}

// The context menu open over the window on the model with the EDID-mode items (its mode read at
// open), then the colour attributes dialog it shows.
void ContextMenuAndColourDialog(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  sim::Signal signal{.width = 1920, .height = 1080, .frameRate = 60};
  if (!cards.Create({{ids::VID_A, ids::PID_A24}}, signal, &error)) return shots.Fail("context-menu", error);
  PanelOnCards panel(cards.platform());
  PictureMenu& menu = panel.controller().pictureCommands().menu();
  if (!WaitUntil([&] { return panel.ShowsCard() && menu.Item(main_window::kMenuEdidDefault)->isChecked(); })) {
    shots.Fail("context-menu", "no card with its EDID mode read");
  }
  QPoint at(420, 300);
  menu.menu().popup(panel.window().mapToGlobal(at));
  WaitUntil([&] { return menu.menu().isVisible(); });
  QImage picture = panel.window().grab().toImage();
  {
    QPainter painter(&picture);
    painter.drawPixmap(at, menu.menu().grab());
  }
  shots.Save(picture, "context-menu");
  menu.menu().hide();

  menu.Item(main_window::kMenuColourAttributes)->trigger();
  ColourDialog* dialog = panel.controller().pictureCommands().colourDialog();
  // Shown, and started from the card's five values (the labels read 255 until they arrive).
  shots.Take(*dialog, "colour-attributes", "colour dialog shown with the card's values",
             [&] { return dialog->isVisible() && dialog->ValueLabel(0)->text() != QStringLiteral("255"); });
}

// The Advanced Options dialog bound to an open card, its boxes filled from a memory file of its own
// (never the user's).
void AdvancedOptions(Shots& shots) {
  SimulatedCards cards;
  std::string error;
  if (!cards.Create({{ids::VID_F, ids::PID_F01}}, {}, &error)) return shots.Fail("advanced-options", error);
  QTemporaryDir documents;
  QString memory = documents.filePath(QStringLiteral("UVC/UVC_TORVEL_ADVANCED.TXT"));
  WriteAdvancedMemory(memory, {QStringLiteral("Bench Capture HDMI"), QStringLiteral("Bench Capture Audio"),
                               QStringLiteral("TV000123")});
  CardCommands commands(cards.platform());
  std::optional<bool> opened;
  commands.OpenWithoutCapture(cards.bus().wire().Cards()[0].instanceId, nullptr,
                              [&](Answer<OpenedCard> answer) { opened = answer.ok(); });
  if (!WaitUntil([&] { return opened.has_value(); }) || !*opened) shots.Fail("advanced-options", "no open card");
  AdvancedOptionsDialog dialog(nullptr, memory);
  dialog.Bind(&commands);
  dialog.show();
  shots.Take(dialog, "advanced-options", "dialog shown", [&] { return dialog.isVisible(); });
  dialog.Unbind();
}

// Answers the file choosers with the files queued, and keeps the messages for the picture.
class ShotPrompter : public ScriptedPrompter {
 public:
  ShotPrompter() { SetCurrentPrompter(this); }
  ~ShotPrompter() override { SetCurrentPrompter(nullptr); }
  ShotPrompter(const ShotPrompter&) = delete;
  ShotPrompter& operator=(const ShotPrompter&) = delete;
};

// The window with a message box over its middle, as the technician sees it.
QImage WithMessage(QWidget& window, const MessageRequest& request) {
  QImage picture = window.grab().toImage();
  QMessageBox box(QMessageBox::NoIcon, request.title, request.text, request.buttons, &window);
  box.setWindowFlags(box.windowFlags() | Qt::FramelessWindowHint);
  box.show();
  QPixmap shown = box.grab();
  box.hide();
  QPainter painter(&picture);
  QSize room = picture.deviceIndependentSize().toSize();
  QPoint at(static_cast<int>((room.width() - shown.deviceIndependentSize().width()) / 2),
            static_cast<int>((room.height() - shown.deviceIndependentSize().height()) / 2));
  painter.setPen(QColor(61, 90, 128));
  painter.drawPixmap(at, shown);
  painter.drawRect(QRect(at, shown.deviceIndependentSize().toSize()).adjusted(-1, -1, 0, 0));
  return picture;
}

std::string WriteFile(const QDir& folder, const char* name, const std::vector<std::uint8_t>& bytes) {
  QString path = folder.filePath(QLatin1String(name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  return path.toStdString();
}

// A device image of `pages` flash pages: the two-byte mark an image starts with, then a pattern.
// A boot image of `pages` whole pages the boot loader loads and starts, as the dialog demands: one
// section of code in system RAM, the entry there, its checksum.
std::vector<std::uint8_t> DeviceImage(int pages) {
  firmware::Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = firmware::kFx3NormalImage;
  firmware::Fx3Section code{0x40000000, {}};
  const std::size_t words = (static_cast<std::size_t>(pages) * 256 - 24) / 4;  // header, length, address, end
  for (std::size_t i = 0; i < words; ++i) code.words.push_back(static_cast<std::uint32_t>(3 + i * 7));
  image.sections = {code};
  image.entryAddress = code.loadAddress;
  image.storedChecksum = image.ComputedChecksum();
  return image.Write();
}

// The engineering dialog on the card the main window hands over: idle with its files chosen, with an
// EDID read into the log, after a flash the card refused a page of, and during a flash held by the
// card at 40 %.
void EngineeringDialogStates(Shots& shots) {
  constexpr int kImagePages = 100;
  constexpr int kHeldPage = 40;  // 40 of 100 pages written
  constexpr int kRefusedPage = 3;
  SimulatedCards cards;
  std::string error;
  sim::Signal signal{.width = 1920, .height = 1080, .frameRate = 60};
  if (!cards.Create({{ids::VID_F, ids::PID_F01}}, signal, &error)) return shots.Fail("engineering-idle", error);
  QTemporaryDir files(QDir::temp().filePath(QStringLiteral("torvel-service-XXXXXX")));
  QDir folder(files.path());
  ShotPrompter prompter;
  EngineeringDialog dialog(cards.platform());
  bool prepared = false;
  QObject::connect(&dialog, &EngineeringDialog::prepared, [&](bool opened) { prepared = opened; });
  sim::CardView card = cards.bus().wire().Cards().front();
  dialog.PrepareForDevice({card.instanceId, card.ids.vendorId, card.ids.productId});
  dialog.show();
  if (!WaitUntil([&] { return prepared; })) return shots.Fail("engineering-idle", "the dialog did not open its card");

  std::vector<std::uint8_t> edid = cards.bus().ReadEdidMemory(1, 0x50);
  std::vector<std::pair<int, std::string>> chosen = {
      {kFpgaChooser, WriteFile(folder, "capture_fw_2024-05.img", DeviceImage(kImagePages))},
      {kDisplayPortChooser, WriteFile(folder, "dp_converter_7.12.BIN", DeviceImage(8))},
      {kEdidChoosers[kHdmiPort], WriteFile(folder, "monitor_hdmi.bin", edid)},
      {kEdidChoosers[kDviPort], WriteFile(folder, "monitor_dvi.bin", edid)},
  };
  for (const auto& [chooser, path] : chosen) {
    prompter.QueueFile(QString::fromStdString(path));
    static_cast<QAbstractButton*>(dialog.Control(chooser))->click();
  }
  auto* burn = dialog.Control(kBurnButton);
  shots.Take(dialog, "engineering-idle", "the burn button enabled by the chosen image and the card named",
             [&] { return burn->isEnabled() && dialog.cardBandText().contains(SerialOfInstanceId(card.instanceId)); });

  bool edidShown = false;
  QObject::connect(&dialog, &EngineeringDialog::registerDone, [&] { edidShown = true; });
  static_cast<QAbstractButton*>(dialog.Control(kEdidReadButton))->click();
  shots.Take(dialog, "engineering-edid-dump", "the EDID in the log", [&] { return edidShown; });

  cards.bus().RefusePage(1, kRefusedPage);
  std::size_t messagesBefore = prompter.messages().size();
  static_cast<QAbstractButton*>(burn)->click();
  if (!WaitUntil([&] { return !dialog.busy() && prompter.messages().size() > messagesBefore; })) {
    shots.Fail("engineering-flash-failed", "the refused flash did not end");
  } else {
    shots.Save(WithMessage(dialog, prompter.messages().back()), "engineering-flash-failed");
  }
  cards.bus().ClearFaults(1);

  cards.bus().SilenceBridge(1);
  static_cast<QLineEdit*>(dialog.Control(kAddressField))->setText(QStringLiteral("55"));
  static_cast<QLineEdit*>(dialog.Control(kRegisterField))->setText(QStringLiteral("0D"));
  static_cast<QAbstractButton*>(dialog.Control(kReadButton))->click();
  shots.Take(dialog, "engineering-read-failed", "the failed read's reason on the notice line",
             [&] { return dialog.notice().text().startsWith(QStringLiteral("Read register")); });
  cards.bus().ClearFaults(1);

  cards.bus().HoldPage(1, kHeldPage);
  static_cast<QAbstractButton*>(burn)->click();
  auto* bar = static_cast<TextProgressBar*>(dialog.Control(kProgressBar));
  shots.Take(dialog, "engineering-flashing", "the flash held at 40 %",
             [&] { return cards.bus().WaitsAtHeldPage(1) && bar->text().contains(QStringLiteral("40.0%")); });
  cards.bus().ClearFaults(1);
  if (!WaitUntil([&] { return !dialog.busy(); })) shots.Fail("engineering-flashing", "the flash did not end");

  cards.bus().Unplug(1);
  shots.Take(dialog, "engineering-card-left", "the band and the notice line say the card left",
             [&] { return dialog.cardBandText().endsWith(EngineeringText::tr("%1 — left the bus").arg(QString())); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  InstallTranslations();  // LANG picks the language, as in the panel
  QStringList words = QApplication::arguments();
  if (words.size() < 2) {
    std::fputs("usage: uvc-torvel-screenshots OUTPUT-DIR [SUFFIX]\n", stderr);
    return 2;
  }
  QDir output(words.at(1));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", qUtf8Printable(output.path()));
    return 1;
  }
  Shots shots(output, words.size() > 2 ? words.at(2) : QString());
  NoDevice(shots);
  CardWaitingForRecovery(shots);
  Card1080p60(shots);
  Card4kInterlacedThenUnplugged(shots);
  ContextMenuAndColourDialog(shots);
  AdvancedOptions(shots);
  EngineeringDialogStates(shots);
  shots.Save(AssetSheet(qApp->devicePixelRatio()), "assets");
  return shots.failed() ? 1 : 0;
}
