// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_texts.h"
#include "panel/main_window/polling_controller.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "base/trace.h"
#include "control/cards/model_rules.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/main_window_ids.h"
#include "panel/main_window/preview_view.h"
#include "panel/session/scan_table.h"
#include "platform/registry.h"

namespace torvel::panel {
namespace {

using namespace std::chrono_literals;

constexpr auto kScanPeriod = 1000ms;
constexpr auto kScanAfterEngineering = 500ms;
constexpr auto kRefreshPeriod = 1000ms;
constexpr auto kOnceDelay = 500ms;
constexpr auto kLevelPeriod = 100ms;
constexpr auto kHotplugPollPeriod = 100ms;

using namespace main_window;

constexpr int kUvcButtons = 4;  // kUvc1 … kUvc4, a row of ids

// The notice line's lasting states.
QString WaitingForRecoveryText(int cards) {
  return (cards == 1 ? MainText::tr("%1 card waiting for recovery — Update Firmware → Recovery Image")
                     : MainText::tr("%1 cards waiting for recovery — Update Firmware → Recovery Image"))
      .arg(cards);
}
QString NoCardText() { return MainText::tr("No card"); }
QString NoCardWaitingText() { return MainText::tr("No card — waiting for one to be plugged in"); }

// A locked signal whose format differs from the one the preview was started for.
bool FormatChanged(const std::optional<SignalStatus>& started, const SignalStatus& now) {
  if (!now.locked) return false;
  if (!started) return true;
  return now.width != started->width || now.height != started->height || now.interlaced != started->interlaced ||
         now.frameRate != started->frameRate || now.fractionalRate != started->fractionalRate;
}

}  // namespace

PollingController::PollingController(MainWindow& window, Platform& platform, QObject* parent)
    : QObject(parent),
      window_(window),
      platform_(platform),
      commands_(std::make_unique<CardCommands>(platform)),
      statusPanel_(window),
      inputGroups_(std::make_unique<InputGroups>(window, *commands_)),
      pictureCommands_(std::make_unique<PictureCommands>(window, *commands_)),
      frameCounter_(*platform.clock),
      scanTimer_(this),
      refreshTimer_(this),
      onceTimer_(this),
      levelTimer_(this),
      hotplugPoll_(this) {
  connect(commands_.get(), &CardCommands::failed, this,
          [this](const Status& reason) { window_.Notice()->ShowFailure(reason); });
  scanTimer_.setObjectName(QStringLiteral("scanTimer"));
  refreshTimer_.setObjectName(QStringLiteral("refreshTimer"));
  onceTimer_.setObjectName(QStringLiteral("onceTimer"));
  levelTimer_.setObjectName(QStringLiteral("levelTimer"));
  onceTimer_.setSingleShot(true);
  connect(&scanTimer_, &QTimer::timeout, this, &PollingController::Scan);
  connect(&refreshTimer_, &QTimer::timeout, this, &PollingController::Refresh);
  connect(&onceTimer_, &QTimer::timeout, this, &PollingController::ReportTimer2);
  connect(&levelTimer_, &QTimer::timeout, this, &PollingController::ShowLevels);
  connect(&hotplugPoll_, &QTimer::timeout, this, &PollingController::OnHotplugWake);

  connect(window.Group(kUvcGroup), &QButtonGroup::idClicked, this, [this](int id) { SelectPosition(id - kUvc1); });
  connect(static_cast<QAbstractButton*>(window.Control(kResetDeviceButton)), &QAbstractButton::clicked, this,
          &PollingController::ResetDevice);
  window.AttachController(this);
  window.installEventFilter(this);
}

PollingController::~PollingController() { Shutdown(); }

void PollingController::Start() {
  WatchHotplug();
  ShowCardState(NoCardText());
  // The engineering dialog is made hidden by the shell (AttachEngineeringDialog); the colour dialog is
  // made with the window.
  scanTimer_.start(kScanPeriod);
  onceTimer_.start(kOnceDelay);
  levelTimer_.start(kLevelPeriod);
}

void PollingController::StopTimers() {
  for (QTimer* timer : {&scanTimer_, &refreshTimer_, &onceTimer_, &levelTimer_}) timer->stop();
}

void PollingController::Shutdown() {
  if (shutDown_) return;
  StopTimers();
  CloseDevice();
  shutDown_ = true;
  pictureCommands_->Shutdown();
  // The widgets that ask the card go first; the commands then run the close posted above, waiting
  // for a running job, and join their thread.
  pictureCommands_.reset();
  inputGroups_.reset();
  commands_.reset();
  RestoreWaitCursors();
  // The engineering dialog belongs to the window and goes with it; the hotplug watch ends last.
  hotplugPoll_.stop();
  delete hotplugNotifier_;
  hotplugNotifier_ = nullptr;
  hotplug_.reset();
}

bool PollingController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close) Shutdown();
  return QObject::eventFilter(watched, event);
}

const HeldCard& PollingController::card() const {
  static const HeldCard kNone;
  return commands_ ? commands_->card() : kNone;
}

// --- hotplug ---

// The window's own subscription: what it reads is no longer taken from a recovery job waiting for
// the same card to come back.
void PollingController::WatchHotplug() {
  if (platform_.hotplug) hotplug_ = platform_.hotplug->Subscribe();
  UsbHotplugSubscription* hotplug = hotplug_.get();
  if (hotplug == nullptr || !hotplug->LastError().empty()) {
    Trace("DoRegisterDeviceInterfaceToHwnd failure !");
    if (hotplug != nullptr) Trace("%s\n", hotplug->LastError().c_str());
    hotplug_.reset();
    return;
  }
  if (hotplug->Fd() < 0) {
    Trace("hotplug: no descriptor to watch, asking every %d ms\n", static_cast<int>(kHotplugPollPeriod.count()));
    hotplugPoll_.start(kHotplugPollPeriod);
    return;
  }
  hotplugNotifier_ = new QSocketNotifier(hotplug->Fd(), QSocketNotifier::Read, this);
  connect(hotplugNotifier_, &QSocketNotifier::activated, this, &PollingController::OnHotplugWake);
}

// A wake-up may carry no event (the simulated bus also wakes on register writes): only an arrival
// or a removal lets go of the card.
void PollingController::OnHotplugWake() {
  if (shutDown_ || !hotplug_) return;
  for (const UsbEvent& event : hotplug_->ReadEvents()) {
    bool arrival = event.kind == UsbEventKind::Arrival;
    Trace("USB %s of %s%s\n", arrival ? "arrival" : "removal", event.path.c_str(), handedOver_ ? " (handed over)" : "");
    if (!handedOver_) {
      platform_.debugOutput->Write(arrival ? "Insert UVC device" : "Remove UVC device");
      Rescan();
    }
    window_.update();
  }
}

// --- scan and open ---

// A scan answered after the card changed (a rescan meanwhile) is dropped: the rescan scans again.
void PollingController::Scan() {
  scanTimer_.stop();
  refreshTimer_.stop();
  std::uint64_t generation = card().generation;
  commands_->FindCards(this, [this, generation](Answer<FoundCards> found) {
    if (shutDown_ || generation != card().generation) return;
    ShowReplayDivergence();
    OnScanned(found.value);
  });
}

void PollingController::OnScanned(const FoundCards& found) {
  waitingForRecovery_ = found.waitingForRecovery;
  const std::vector<std::string>& deviceIds = found.deviceIds;
  // A selected position beyond the cards found opens nothing: never a card named by an earlier scan.
  std::string candidate;
  if (static_cast<std::size_t>(selectedPosition_) < deviceIds.size()) {
    candidate = deviceIds[static_cast<std::size_t>(selectedPosition_)];
    selectedDeviceId_ = candidate;
  }
  if (deviceIds.empty()) {
    statusPanel_.SetPictureVisible(false);
    for (int i = 0; i < kUvcButtons; ++i) window_.Control(kUvc1 + i)->hide();
    window_.LayOutNoticeLine();
    Trace("Cannot found UVC Device");
    CloseDevice();
    ShowCardState(NoCardState());
    scanTimer_.start(kScanPeriod);
    return;
  }
  Trace("Found UVC Device Count %d", static_cast<int>(deviceIds.size()));
  ShowUvcButtons(static_cast<int>(deviceIds.size()));
  OpenSelectedDevice(candidate);
}

// The buttons of the positions found are shown and enabled; the others keep the state they had.
void PollingController::ShowUvcButtons(int count) {
  for (int i = 0; i < std::min(count, kUvcButtons); ++i) {
    QWidget* button = window_.Control(kUvc1 + i);
    button->show();
    button->setEnabled(true);
  }
  window_.LayOutNoticeLine();
}

// The open and the read that fills the panel are made in one turn: nothing else reaches the card
// between them. The read is answered only when the open succeeded.
void PollingController::OpenSelectedDevice(const std::string& deviceId) {
  statusPanel_.SetPictureVisible(false);
  frameCounter_.Reset();
  if (deviceId.empty()) {
    OpenFailed(deviceId, Status::Ok());
    return;
  }
  CaptureTargets targets{&window_.Preview()->surface(), &frameCounter_, &audioLevels_};
  commands_->OpenWithCapture(deviceId, targets, this, [this, deviceId](Answer<OpenedCard> opened) {
    if (!opened.ok()) OpenFailed(deviceId, opened.status);
  });
  commands_->ReadAtOpen(this, [this](Answer<CardAtOpen> read) { OnOpened(read.value); });
}

// Reads that failed have reached the notice line already; their fields show their starting values.
void PollingController::OnOpened(const CardAtOpen& read) {
  const HeldCard& held = card();
  if (IsMeasuredModel(held.vendorId, held.productId)) measuredModel_ = true;
  frameCounter_.SetCounting(measuredModel_);
  statusPanel_.ShowAtOpen(read.status);
  inputGroups_->ShowAtOpen(read.inputs);
  pictureCommands_->ShowAtOpen(held.vendorId, held.productId, read.menu);
  previewSignal_ = read.status.signal.locked ? std::optional<SignalStatus>(read.status.signal) : std::nullopt;
  ShowCardState(waitingForRecovery_ > 0 ? WaitingForRecoveryText(waitingForRecovery_) : QString());
  window_.update();
  refreshTimer_.start(kRefreshPeriod);
  emit cardOpened();
}

void PollingController::OpenFailed(const std::string& deviceId, const Status& reason) {
  Trace("Fail to open UVC device : %s", deviceId.c_str());
  if (!reason.ok()) Trace("open of %s: %s\n", deviceId.c_str(), reason.reason().c_str());
  CloseDevice();
  scanTimer_.start(kScanPeriod);
}

// --- close ---

// A failed open may have left part of a card behind: the commands' close lets go of whatever the
// session holds since the last open (a scan that finds nothing has nothing to close).
void PollingController::CloseDevice() {
  if (shutDown_) return;
  bool wasOpen = card().open;
  statusPanel_.Reset();
  window_.Preview()->Clear();
  commands_->Close(this, [this] {
    if (!card().open) window_.Preview()->Clear();  // a frame presented before the capture stopped
  });
  refreshPending_ = false;
  if (wasOpen) {
    ShowCardState(NoCardText());
    emit cardClosed();
  }
}

void PollingController::Rescan() {
  if (shutDown_) return;
  scanTimer_.stop();
  refreshTimer_.stop();
  CloseDevice();
  scanTimer_.start(kScanPeriod);
}

// The close is posted before the wait for the session to be idle, so the cursor lasts until it has run.
void PollingController::ResetDevice() {
  if (shutDown_) return;
  if (!handedOver_) Rescan();
  HoldWaitCursorUntilSessionIdle();
}

void PollingController::SelectPosition(int position) {
  if (position < 0 || position >= kUvcButtons) return;
  selectedPosition_ = position;
  for (int i = 0; i < kUvcButtons; ++i) {
    static_cast<QAbstractButton*>(window_.Control(kUvc1 + i))->setChecked(i == position);
  }
  ResetDevice();
}

HandOverTarget PollingController::HandOver() {
  const HeldCard& held = card();
  HandOverTarget target{held.open ? held.deviceId : selectedDeviceId_, held.vendorId, held.productId, selectedPosition_,
                        waitingForRecovery_};
  scanTimer_.stop();
  refreshTimer_.stop();
  for (int i = 0; i < kUvcButtons; ++i) window_.Control(kUvc1 + i)->setEnabled(false);
  bool heldCard = held.open;
  CloseDevice();
  // "No card" would read as if the card had gone: it is the engineering dialog's now.
  if (heldCard) ShowCardState(MainText::tr("UVC %1 is in the engineering dialog").arg(selectedPosition_ + 1));
  window_.update();
  handedOver_ = true;
  return target;
}

void PollingController::ResumeAfterEngineering() {
  if (shutDown_) return;
  handedOver_ = false;
  scanTimer_.start(kScanAfterEngineering);
}

// --- the other timers ---

void PollingController::Refresh() {
  if (!card().open || refreshPending_) return;  // a slow card gets one refresh at a time
  refreshPending_ = true;
  commands_->ReadSignal(this, [this](Answer<SignalStatus> signal) {
    refreshPending_ = false;
    ShowReplayDivergence();
    OnRefreshed(signal.value);
  });
}

// A bus made from a recording that refused a request, even one whose failure the panel shrugged off
// (a read shown as unknown): the recording no longer matches, which the person must see.
void PollingController::ShowReplayDivergence() {
  if (divergenceShown_) return;
  std::string divergence = ReplayDivergence(platform_);
  if (divergence.empty()) return;
  divergenceShown_ = true;
  window_.Notice()->ShowFailure(Status::Failure(divergence));
}

void PollingController::OnRefreshed(const SignalStatus& signal) {
  statusPanel_.ShowRefresh(signal);
  if (FormatChanged(previewSignal_, signal)) RestartPreview(signal);
}

// The capture runs in the format it was started with (an interlaced signal would show as half its
// height): a new format opens the card again at once, and the read after the open shows it.
void PollingController::RestartPreview(const SignalStatus& signal) {
  Trace("signal changed to %d x %d%s: the preview restarts\n", signal.width, signal.height,
        signal.interlaced ? " i" : "");
  scanTimer_.stop();
  refreshTimer_.stop();
  CloseDevice();
  window_.Notice()->ShowNotice(MainText::tr("The signal changed: the preview restarts in the new format"));
  scanTimer_.start(0);
}

void PollingController::ShowLevels() { statusPanel_.ShowLevels(card().open ? &audioLevels_ : nullptr); }

// Fires once, half a second after the start, before the first scan: no card has been opened yet, so
// the measured rate is never shown and the frame-rate field keeps the rate the card reports.
void PollingController::ReportTimer2() { Trace("---------SetTimer02-------%02d ", measuredModel_ ? 1 : 0); }

// --- the notice line's lasting state ---

QString PollingController::NoCardState() const {
  return waitingForRecovery_ > 0 ? WaitingForRecoveryText(waitingForRecovery_) : NoCardWaitingText();
}

// A state is shown once, when it changes; a notice given since stays until the state changes again.
// Without a state (a card open) the line is cleared only if it still shows the state.
void PollingController::ShowCardState(const QString& text) {
  if (text == cardState_) return;
  NoticeLine& notice = *window_.Notice();
  if (text.isEmpty() && notice.text() == cardState_) notice.Clear();
  if (!text.isEmpty()) notice.ShowState(text);
  cardState_ = text;
}

// --- wait cursor ---

void PollingController::HoldWaitCursorUntilSessionIdle() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  ++waitCursors_;
  commands_->WhenIdle(this, [this] {
    if (waitCursors_ == 0) return;
    --waitCursors_;
    QGuiApplication::restoreOverrideCursor();
  });
}

void PollingController::RestoreWaitCursors() {
  for (; waitCursors_ > 0; --waitCursors_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace torvel::panel
