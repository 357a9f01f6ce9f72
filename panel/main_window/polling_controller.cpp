#include "panel/main_window/polling_controller.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "base/trace.h"
#include "control/discovery.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/scan_table.h"
#include "panel/session/device_session.h"

namespace torvel::panel {
namespace {

using namespace std::chrono_literals;

constexpr auto kScanPeriod = 1000ms;
constexpr auto kScanAfterEngineering = 500ms;
constexpr auto kRefreshPeriod = 1000ms;
constexpr auto kOnceDelay = 500ms;
constexpr auto kLevelPeriod = 100ms;
constexpr auto kHotplugPollPeriod = 100ms;

constexpr int kFirstUvcButton = 31003;  // UVC 1; UVC 4 is 31006, the group is named by UVC 1
constexpr int kUvcButtons = 4;
constexpr int kResetDeviceButton = 1052;

// The identifiers of the supported capture devices present, in the order the system reports them.
std::vector<std::string> FindDevices(MyUVCControl& control) {
  std::vector<QZUVC_DEVICE_INFO> usbDevices;
  control.EnumerateUsbDevices(usbDevices, kScanTable);  // the USB-level count is not used
  std::vector<QZUVC_DEVICE_INFO> devices;
  control.EnumerateCaptureDevices(devices);
  std::vector<std::string> ids;
  for (const QZUVC_DEVICE_INFO& device : devices) ids.emplace_back(device.DeviceID);
  return ids;
}

}  // namespace

// What the open and the read right after it give back, read on the session in this order.
struct PollingController::OpenAnswer {
  bool opened = false;
  Status reason;
  int vendorId = 0;
  int productId = 0;
  StatusAtOpen status;
  InputStates inputs;
  MenuStates menu;
};

PollingController::PollingController(MainWindow& window, Platform& platform, QObject* parent)
    : QObject(parent),
      window_(window),
      platform_(platform),
      session_(std::make_unique<DeviceSession>(platform)),
      statusPanel_(window),
      inputGroups_(window, card_),
      pictureCommands_(window, card_),
      frameCounter_(*platform.clock),
      scanTimer_(this),
      refreshTimer_(this),
      onceTimer_(this),
      levelTimer_(this),
      hotplugPoll_(this) {
  card_.session = session_.get();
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

  connect(window.Group(kFirstUvcButton), &QButtonGroup::idClicked, this,
          [this](int id) { SelectPosition(id - kFirstUvcButton); });
  connect(static_cast<QAbstractButton*>(window.Control(kResetDeviceButton)), &QAbstractButton::clicked, this,
          &PollingController::ResetDevice);
  window.AttachController(this);
  window.installEventFilter(this);
}

PollingController::~PollingController() { Shutdown(); }

void PollingController::Start() {
  WatchHotplug();
  // The engineering dialog is made here, hidden, once it exists; the colour dialog is made with the window.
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
  session_.reset();  // runs the close posted above, waiting for a running job, and joins the thread
  card_.session = nullptr;
  RestoreWaitCursors();
  pictureCommands_.Shutdown();
  // The engineering dialog goes here, once it exists; the hotplug watch ends last.
  hotplugPoll_.stop();
  delete hotplugNotifier_;
  hotplugNotifier_ = nullptr;
  hotplug_.reset();
}

bool PollingController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Close) Shutdown();
  return QObject::eventFilter(watched, event);
}

template <typename Result, typename Work, typename Done>
void PollingController::Ask(Work work, Done done) {
  auto answer = std::make_shared<Result>();
  std::uint64_t generation = card_.generation;
  session_->Post([answer, work](MyUVCControl& control) { *answer = work(control); }, this,
                 [this, answer, generation, done]() mutable {
                   if (shutDown_ || generation != card_.generation) return;
                   done(std::move(*answer));
                 });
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

void PollingController::Scan() {
  scanTimer_.stop();
  refreshTimer_.stop();
  Ask<std::vector<std::string>>(FindDevices, [this](std::vector<std::string> ids) { OnScanned(ids); });
}

void PollingController::OnScanned(const std::vector<std::string>& deviceIds) {
  // A selected position beyond the cards found opens nothing: never a card named by an earlier scan.
  std::string candidate;
  if (static_cast<std::size_t>(selectedPosition_) < deviceIds.size()) {
    candidate = deviceIds[static_cast<std::size_t>(selectedPosition_)];
    selectedDeviceId_ = candidate;
  }
  if (deviceIds.empty()) {
    statusPanel_.SetPictureVisible(false);
    for (int i = 0; i < kUvcButtons; ++i) window_.Control(kFirstUvcButton + i)->hide();
    Trace("Cannot found UVC Device");
    CloseDevice();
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
    QWidget* button = window_.Control(kFirstUvcButton + i);
    button->show();
    button->setEnabled(true);
  }
}

void PollingController::OpenSelectedDevice(const std::string& deviceId) {
  statusPanel_.SetPictureVisible(false);
  frameCounter_.Reset();
  if (deviceId.empty()) {
    OpenFailed(deviceId, Status::Ok());
    return;
  }
  OpenOptions options;
  options.preview = &window_.Preview()->surface();
  options.videoCallback = &FrameCounter::Callback;
  options.videoContext = &frameCounter_;
  options.audioCallback = &AudioLevels::Callback;
  options.audioContext = &audioLevels_;
  // One call: nothing else reaches the card between the open and the read that fills the panel.
  sessionMayHoldCard_ = true;
  Ask<OpenAnswer>(
      [deviceId, options](MyUVCControl& control) {
        OpenAnswer answer;
        answer.opened = control.OpenByDeviceId(deviceId.c_str(), options) != 0;
        if (!answer.opened) {
          answer.reason = control.LastStatus();
          return answer;
        }
        answer.vendorId = control.VendorId();
        answer.productId = control.ProductId();
        answer.status = ReadStatusAtOpen(control, [&](MyUVCControl& c) { ReadModelMenuState(c, answer.menu); });
        answer.inputs = ReadInputStates(control);
        ReadMenuStates(control, answer.menu);
        return answer;
      },
      [this, deviceId](OpenAnswer answer) { OnOpened(deviceId, std::move(answer)); });
}

void PollingController::OnOpened(const std::string& deviceId, OpenAnswer answer) {
  if (!answer.opened) {
    OpenFailed(deviceId, answer.reason);
    return;
  }
  card_.open = true;
  card_.vendorId = answer.vendorId;
  card_.productId = answer.productId;
  ++card_.generation;
  if (IsMeasuredModel(answer.vendorId, answer.productId)) measuredModel_ = true;
  frameCounter_.SetCounting(measuredModel_);
  statusPanel_.ShowAtOpen(answer.status);
  inputGroups_.ShowAtOpen(answer.inputs);
  pictureCommands_.ShowAtOpen(answer.vendorId, answer.productId, answer.menu);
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

void PollingController::CloseDevice() {
  if (shutDown_) return;
  bool wasOpen = card_.open;
  statusPanel_.Reset();
  window_.Preview()->Clear();
  // A failed open may have left part of a card behind: the close lets go of whatever the session holds
  // since the last open it was asked for (a scan that finds nothing has nothing to close).
  if (sessionMayHoldCard_) {
    sessionMayHoldCard_ = false;
    session_->Close(this, [this] {
      if (!card_.open) window_.Preview()->Clear();  // a frame presented before the capture stopped
    });
  }
  card_.open = false;
  ++card_.generation;
  refreshPending_ = false;
  if (wasOpen) emit cardClosed();
}

void PollingController::Rescan() {
  if (shutDown_) return;
  scanTimer_.stop();
  refreshTimer_.stop();
  CloseDevice();
  scanTimer_.start(kScanPeriod);
}

void PollingController::ResetDevice() {
  if (shutDown_) return;
  HoldWaitCursorUntilSessionIdle();
  if (handedOver_) return;
  Rescan();
}

void PollingController::SelectPosition(int position) {
  if (position < 0 || position >= kUvcButtons) return;
  selectedPosition_ = position;
  for (int i = 0; i < kUvcButtons; ++i) {
    static_cast<QAbstractButton*>(window_.Control(kFirstUvcButton + i))->setChecked(i == position);
  }
  ResetDevice();
}

HandOverTarget PollingController::HandOver() {
  scanTimer_.stop();
  refreshTimer_.stop();
  for (int i = 0; i < kUvcButtons; ++i) window_.Control(kFirstUvcButton + i)->setEnabled(false);
  CloseDevice();
  window_.update();
  handedOver_ = true;
  return HandOverTarget{selectedDeviceId_, card_.vendorId, card_.productId, selectedPosition_, 0};
}

void PollingController::ResumeAfterEngineering() {
  if (shutDown_) return;
  handedOver_ = false;
  scanTimer_.start(kScanAfterEngineering);
}

// --- the other timers ---

void PollingController::Refresh() {
  if (!card_.open || refreshPending_) return;  // a slow card gets one refresh at a time
  refreshPending_ = true;
  Ask<SignalStatus>(ReadStatusRefresh, [this](SignalStatus signal) {
    refreshPending_ = false;
    statusPanel_.ShowRefresh(signal);
  });
}

void PollingController::ShowLevels() { statusPanel_.ShowLevels(card_.open ? &audioLevels_ : nullptr); }

// Fires once, half a second after the start, before the first scan: no card has been opened yet, so
// the measured rate is never shown and the frame-rate field keeps the rate the card reports.
void PollingController::ReportTimer2() { Trace("---------SetTimer02-------%02d ", measuredModel_ ? 1 : 0); }

// --- wait cursor ---

void PollingController::HoldWaitCursorUntilSessionIdle() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  ++waitCursors_;
  session_->Post([](MyUVCControl&) {}, this, [this] {
    if (waitCursors_ == 0) return;
    --waitCursors_;
    QGuiApplication::restoreOverrideCursor();
  });
}

void PollingController::RestoreWaitCursors() {
  for (; waitCursors_ > 0; --waitCursors_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace torvel::panel
