#include "panel/engineering/engineering_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <span>
#include <optional>
#include <vector>

#include "base/product_ids.h"
#include "base/trace.h"
#include "control/card_jobs.h"
#include "control/recovery_job.h"
#include "firmware/file_checks.h"
#include "panel/assets/assets.h"
#include "panel/engineering/engineering_layout.h"
#include "panel/engineering/register_fields.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/prompter.h"
#include "panel/kit/read_only_edit.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/session/device_session.h"
#include "panel/session/job_relay.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr auto kTimerPeriod = std::chrono::milliseconds(100);
constexpr QColor kFieldGrey{210, 210, 210};
constexpr QColor kRadioGrey{226, 226, 226};
constexpr int kButtonGap = 4;

// Fields and buttons by id.
constexpr int kAddressField = 1012, kRegisterField = 1016, kCountField = 1018, kReadField = 1023,
              kWriteField = 1025, kVendorField = 1013, kProductField = 1101, kLogField = 1044, kProgressBar = 1045;
constexpr int kReadButton = 1055, kWriteButton = 1054, kCloseButton = 1051, kMinimiseButton = 1050;
constexpr int kRecoverButton = 1069, kBurnButton = 1062, kXo3Button = 1102, kDisplayPortBurnButton = 1068,
              kEdidReadButton = 1061, kFpgaChooser = 1056, kFpgaField = 1033, kDisplayPortChooser = 1088;
constexpr int kHdmiRadio = 1082;  // the ports follow: VGA, DVI, DP
constexpr int kEdidSize = 256;
constexpr int kRecoveryChooser = 1086;
constexpr qint64 kSmallestRecoveryImage = 102400;

// A path counts as chosen when it is longer than this.
constexpr int kShortestPath = 2;

struct Chooser {
  int button;
  int field;
  const char* title;
  const char* filter;  // Qt's form of the patterns; both cases, as Linux names are case-sensitive
  bool enablesRecovery;
};

constexpr Chooser kChoosers[] = {
    {kFpgaChooser, kFpgaField, "Open Image File", "Image File (*.bit *.img *.BIT *.IMG)", false},
    {kRecoveryChooser, 1087, "Open Image File", "Image File (*.bit *.img *.BIT *.IMG)", true},
    {kDisplayPortChooser, 1100, "Open Binary File", "Binary File (*.bin *.BIN)", false},
    {1057, 1035, "Open EDID File", "Binary File (*.bin *.BIN)", false},
    {1058, 1036, "Open EDID File", "Binary File (*.bin *.BIN)", false},
    {1059, 1037, "Open EDID File", "Binary File (*.bin *.BIN)", false},
    {1060, 1038, "Open EDID File", "Binary File (*.bin *.BIN)", false},
};

// EDID write buttons and the chooser whose file each writes.
constexpr std::pair<int, int> kEdidWrites[] = {{1063, 1057}, {1064, 1058}, {1065, 1059}, {1066, 1060}};

// The buttons that need an idle, open card.
constexpr int kDeviceButtons[] = {kReadButton, kWriteButton, kEdidReadButton, kBurnButton, kXo3Button,
                                  1063, 1064, 1065, 1066, kDisplayPortBurnButton};

void Paint(QWidget* widget, const QColor& text, const QColor& background, QPalette::ColorRole role) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(role, background);
  widget->setPalette(colours);
}

}  // namespace

// The replug prompt's answer, handed from the UI thread to the recovery's thread. Once the dialog is
// going, every question is answered "no", so its job never waits for a window that is gone.
struct EngineeringDialog::ReplugQuestion {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::optional<bool> answer;
};

EngineeringDialog::EngineeringDialog(Platform& platform, QWidget* parent)
    : SkinnedWindow(parent),
      platform_(platform),
      session_(std::make_unique<DeviceSession>(platform)),
      relay_(new JobRelay(this)),
      replug_(std::make_shared<ReplugQuestion>()) {
  setWindowIcon(ApplicationIcon());
  CreateControls();
  scaler_.Apply(this, EngineeringTemplate(), kDesignDpi);
  setWindowTitle(QStringLiteral("Advanced Dialog"));
  CreateButtons();
  SetColours();
  SetSkin(AssetSource(kEngineeringSkinId), kEngineeringSize);
  RenderIcons();
  connect(this, &SkinnedWindow::pixelRatioChanged, this, &EngineeringDialog::RenderIcons);
  ConnectButtons();
  CreateShortcuts();
  CentreOnScreen();
  hide();

  connect(relay_, &JobRelay::progressed, this, &EngineeringDialog::OnJobProgress);
  connect(relay_, &JobRelay::finished, this, &EngineeringDialog::OnJobFinished);
  connect(&progressTimer_, &QTimer::timeout, this, &EngineeringDialog::ShowProgress);
  connect(&enablingTimer_, &QTimer::timeout, this, &EngineeringDialog::UpdateEnabling);
  progressTimer_.setInterval(kTimerPeriod);
  enablingTimer_.start(kTimerPeriod);
  UpdateEnabling();
}

// A recovery waiting for the replug answer hears "no"; the recovery and the session's card jobs are
// waited for (the session closes the card after a running job has ended).
EngineeringDialog::~EngineeringDialog() {
  {
    std::lock_guard lock(replug_->mutex);
    replug_->closed = true;
  }
  replug_->changed.notify_all();
  recovery_.reset();
}

void EngineeringDialog::CreateControls() {
  radios_ = new QButtonGroup(this);
  for (const EngineeringControl& spec : EngineeringControls()) {
    QString text = QString::fromUtf8(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case EngineeringKind::Label:
        widget = new ColouredLabel(text, this);
        break;
      case EngineeringKind::Edit: {
        auto* edit = new QLineEdit(text, this);
        Paint(edit, Qt::black, kFieldGrey, QPalette::Base);
        widget = edit;
        break;
      }
      case EngineeringKind::Output: {
        auto* edit = new ReadOnlyEdit(this);
        edit->SetColours(Qt::black, kFieldGrey);
        widget = edit;
        break;
      }
      case EngineeringKind::Log: {
        auto* log = new QPlainTextEdit(this);
        log->setReadOnly(true);
        log->setFont(QFont(QStringLiteral("monospace")));
        Paint(log, Qt::black, kFieldGrey, QPalette::Base);
        widget = log;
        break;
      }
      case EngineeringKind::Radio: {
        auto* radio = new QRadioButton(text, this);
        radios_->addButton(radio, spec.id);
        radio->setChecked(spec.id == kHdmiRadio);
        Paint(radio, Qt::black, kRadioGrey, QPalette::Window);
        widget = radio;
        break;
      }
      case EngineeringKind::Progress:
        progress_ = new TextProgressBar(this);
        widget = progress_;
        break;
      case EngineeringKind::TextButton:
        widget = new QPushButton(text, this);
        break;
    }
    SetDialogItemId(widget, spec.id);
    widget->setAccessibleName(text);
    controls_[spec.id] = widget;
  }
  // A label names the field that follows it.
  std::span<const EngineeringControl> specs = EngineeringControls();
  for (std::size_t i = 0; i + 1 < specs.size(); ++i) {
    if (specs[i].kind == EngineeringKind::Label && specs[i + 1].kind != EngineeringKind::Label) {
      controls_.at(specs[i + 1].id)->setAccessibleName(QString::fromUtf8(specs[i].text));
    }
  }
}

// Each icon button beside the field it serves (or at its fixed pixel), shown, Read and Write included.
void EngineeringDialog::CreateButtons() {
  for (const EngineeringButton& spec : EngineeringButtons()) {
    auto* button = new IconButton(this);
    QPoint topLeft = spec.topLeft;
    if (spec.besideField != 0) {
      QRect field = controls_.at(spec.besideField)->geometry();
      topLeft = QPoint(field.right() + 1 + kButtonGap + spec.slot * (spec.size.width() + kButtonGap),
                       field.center().y() - spec.size.height() / 2);
    }
    button->setGeometry(QRect(topLeft, spec.size));
    button->SetToolTipText(QString::fromUtf8(spec.toolTip));
    button->setAccessibleName(QString::fromUtf8(spec.toolTip));
    controls_[spec.id] = button;
  }
  // The XO3 button stands right of the image file's buttons.
  QWidget* xo3 = controls_.at(kXo3Button);
  QRect burn = controls_.at(kBurnButton)->geometry();
  xo3->move(burn.right() + 1 + kButtonGap, burn.center().y() - xo3->height() / 2);
  controls_.at(kRecoverButton)->setEnabled(false);
  controls_.at(kDisplayPortBurnButton)->setEnabled(false);
}

void EngineeringDialog::SetColours() {
  for (const EngineeringControl& spec : EngineeringControls()) {
    if (auto* label = qobject_cast<ColouredLabel*>(controls_.at(spec.id))) {
      label->SetColours(Qt::black, kRadioGrey);
    }
  }
  progress_->SetColours(QColor(61, 90, 128), kFieldGrey, Qt::white, Qt::black);
}

void EngineeringDialog::RenderIcons() {
  qreal ratio = devicePixelRatioF();
  for (const EngineeringButton& spec : EngineeringButtons()) {
    static_cast<IconButton*>(controls_.at(spec.id))->SetIcon(RenderAsset(spec.icon, spec.size, ratio));
  }
  static_cast<QPushButton*>(controls_.at(kXo3Button))->setIcon(RenderAsset(139, {16, 16}, ratio));
}

void EngineeringDialog::ConnectButtons() {
  auto on = [this](int id, auto handler) {
    connect(static_cast<QAbstractButton*>(controls_.at(id)), &QAbstractButton::clicked, this, handler);
  };
  on(kMinimiseButton, &QWidget::showMinimized);
  on(kCloseButton, &EngineeringDialog::CloseDialog);
  on(kReadButton, &EngineeringDialog::ReadRegisters);
  on(kWriteButton, &EngineeringDialog::WriteRegisters);
  on(kBurnButton, &EngineeringDialog::BurnImageFile);
  on(kRecoverButton, &EngineeringDialog::Recover);
  on(kEdidReadButton, &EngineeringDialog::ReadEdidIntoLog);
  for (int port = 0; port < 4; ++port) {
    auto [button, chooser] = kEdidWrites[port];
    on(button, [this, port, chooser] { WriteEdidFile(port, chooser); });
  }
  on(kXo3Button, &EngineeringDialog::BurnXo3);
  on(kDisplayPortBurnButton, &EngineeringDialog::BurnDisplayPortImage);
  for (const Chooser& chooser : kChoosers) on(chooser.button, [this, id = chooser.button] { ChooseFile(id); });
}

// Ctrl+D and Ctrl+I work from any window of the program, but only while this dialog is shown.
void EngineeringDialog::CreateShortcuts() {
  auto* advanced = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), this);
  advanced->setContext(Qt::ApplicationShortcut);
  connect(advanced, &QShortcut::activated, this, [this] {
    if (isVisible()) emit advancedOptionsRequested();
  });
  auto* registers = new QShortcut(QKeySequence(QStringLiteral("Ctrl+I")), this);
  registers->setContext(Qt::ApplicationShortcut);
  connect(registers, &QShortcut::activated, this, [this] {
    if (!isVisible()) return;
    controls_.at(kReadButton)->show();
    controls_.at(kWriteButton)->show();
  });
}

QWidget* EngineeringDialog::Control(int id) const {
  auto found = controls_.find(id);
  return found != controls_.end() ? found->second : nullptr;
}

QString EngineeringDialog::ChosenPath(int chooserId) const {
  auto found = chosenPaths_.find(chooserId);
  return found != chosenPaths_.end() ? found->second : QString();
}

static QLineEdit* Field(const std::map<int, QWidget*>& controls, int id) {
  return static_cast<QLineEdit*>(controls.at(id));
}

// --- opening and closing ---

void EngineeringDialog::PrepareForDevice(const EngineeringTarget& target) {
  target_ = target;
  hasDevice_ = false;
  progress_->SetPosition(0);
  progress_->SetWindowText({});
  Field(controls_, kCountField)->setText(QStringLiteral("1"));
  std::uint32_t address = ParseHexField(Field(controls_, kAddressField)->text());
  std::uint32_t reg = ParseHexField(Field(controls_, kRegisterField)->text());
  Field(controls_, kAddressField)->setText(HexFieldText(address));
  Field(controls_, kRegisterField)->setText(HexFieldText(reg));
  Field(controls_, kReadField)->setText(QStringLiteral("00"));
  Field(controls_, kWriteField)->setText(QStringLiteral("00"));
  static_cast<QPlainTextEdit*>(controls_.at(kLogField))->clear();
  Field(controls_, kVendorField)->setText(QStringLiteral("%1").arg(target.vendorId, 4, 16, QLatin1Char('0')).toUpper());
  Field(controls_, kProductField)->setText(QStringLiteral("%1").arg(target.productId, 4, 16, QLatin1Char('0')).toUpper());

  OpenOptions options;
  options.startCapture = false;
  sessionMayHoldCard_ = true;
  std::uint64_t opening = ++opening_;
  auto onOpened = [this, address, reg, opening](int opened, const Status& reason) {
    if (opening != opening_) return;  // closed meanwhile: the close posted after this open lets go of it
    hasDevice_ = opened == 1;
    if (!hasDevice_) Trace("engineering: %s\n", reason.reason().c_str());
    UpdateEnabling();
    if (hasDevice_ && byteCount_ >= 0 && byteCount_ <= kMaxRegisterBytes) {
      ReadAt(static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(reg), byteCount_, true);
    }
    // Answers arrive in posting order: the read above is shown before `prepared` reaches a listener
    // that waits for both.
    session_->Post([](MyUVCControl&) { return true; }, this,
                   [this](bool, const Status&) { emit prepared(hasDevice_); });
  };
  session_->OpenByDeviceId(target.deviceId, options, this, onOpened);
}

void EngineeringDialog::CloseDialog() {
  if (busy_) return;
  progressTimer_.stop();
  ++opening_;
  hasDevice_ = false;
  if (sessionMayHoldCard_) {
    sessionMayHoldCard_ = false;
    session_->Close(this, [this] { emit released(); });
  }
  UpdateEnabling();
  hide();
  emit closed();
}

void EngineeringDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CloseDialog();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  SkinnedWindow::keyPressEvent(event);
}

void EngineeringDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (isVisible()) CloseDialog();
}

// --- register tool ---

void EngineeringDialog::ReadAt(std::uint8_t address, std::uint8_t reg, int count, bool firstByteOnly) {
  session_->Post(
      [address, reg, count](MyUVCControl& control) {
        Trace("QZUVC_READ_I2C_DATA [%08X]", TraceId(&control));
        std::vector<std::uint8_t> bytes(kMaxRegisterBytes + 1, 0);
        // A failed read shows zeros, whatever part of the reply came in.
        if (control.ReadI2cData(bytes.data(), address, reg, count) != 1) std::fill(bytes.begin(), bytes.end(), 0);
        bytes.resize(count);
        return std::optional(bytes);
      },
      this,
      [this, firstByteOnly](std::optional<std::vector<std::uint8_t>> bytes, const Status&) {
        QString text = firstByteOnly ? (bytes->empty() ? QStringLiteral("00") : HexFieldText(bytes->front()))
                                     : BytesText(*bytes);
        Field(controls_, kReadField)->setText(text);
        emit registerDone();
      });
}

void EngineeringDialog::ReadRegisters() {
  if (busy_ || !hasDevice_) return;
  std::optional<int> count = ParseByteCount(Field(controls_, kCountField)->text());
  byteCount_ = count.value_or(kMaxRegisterBytes + 1);
  if (!count) return;
  std::uint32_t address = ParseHexField(Field(controls_, kAddressField)->text());
  std::uint32_t reg = ParseHexField(Field(controls_, kRegisterField)->text());
  Field(controls_, kAddressField)->setText(HexFieldText(address));
  Field(controls_, kRegisterField)->setText(HexFieldText(reg));
  ReadAt(static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(reg), *count, false);
}

void EngineeringDialog::WriteRegisters() {
  if (busy_ || !hasDevice_) return;
  std::uint32_t address = ParseHexField(Field(controls_, kAddressField)->text());
  std::uint32_t reg = ParseHexField(Field(controls_, kRegisterField)->text());
  std::optional<int> count = ParseByteCount(Field(controls_, kCountField)->text());
  byteCount_ = count.value_or(kMaxRegisterBytes + 1);
  if (!count) return;
  std::vector<std::uint8_t> bytes = ParseWriteBytes(Field(controls_, kWriteField)->text());
  if (bytes.empty() || static_cast<int>(bytes.size()) != *count) return;
  session_->Post(
      [bytes, address, reg](MyUVCControl& control) {
        Trace("QZUVC_WRITE_I2C_DATA [%08X]", TraceId(&control));
        return control.WriteI2cData(bytes.data(), static_cast<int>(bytes.size()), static_cast<std::uint8_t>(address),
                                    static_cast<std::uint8_t>(reg));
      },
      this, [this](int, const Status&) { emit registerDone(); });
}

// --- files and jobs ---

void EngineeringDialog::ChooseFile(int chooserId) {
  const Chooser* chooser =
      std::find_if(std::begin(kChoosers), std::end(kChoosers), [&](const Chooser& c) { return c.button == chooserId; });
  auto folder = startFolders_.find(chooserId);
  FileRequest request{QString::fromUtf8(chooser->title), QString::fromUtf8(chooser->filter),
                      folder != startFolders_.end() ? folder->second : QDir::homePath()};
  QString path = CurrentPrompter().ChooseFile(this, request);
  if (path.isEmpty()) return;
  chosenPaths_[chooserId] = path;
  startFolders_[chooserId] = path;
  Field(controls_, chooser->field)->setText(path);
  if (chooser->enablesRecovery) controls_.at(kRecoverButton)->setEnabled(true);
  UpdateEnabling();
}

void EngineeringDialog::BurnImageFile() {
  if (busy_) return;
  std::string path = ChosenPath(kFpgaChooser).toStdString();
  if (!firmware::CheckImageFile(path)) {
    Message(QStringLiteral("The file data is incorrect !"));
    return;
  }
  if (!hasDevice_) return;
  LaunchFlash(static_cast<int>(firmware::IsBitstreamPath(path) ? FlashTarget::Bitstream : FlashTarget::DeviceImage),
              path);
}

// --- EDID ---

// 256 bytes as the log shows them: each " %02X ", a line break after every 32nd.
static QString EdidDump(const std::vector<std::uint8_t>& bytes) {
  QString text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += u' ' + HexFieldText(bytes[i]) + u' ';
    if ((i + 1) % 32 == 0) text += QStringLiteral("\r\n");
  }
  return text;
}

void EngineeringDialog::ReadEdidIntoLog() {
  if (busy_ || !hasDevice_) return;
  int port = radios_->checkedId() - kHdmiRadio;
  session_->Post(
      [port](MyUVCControl& control) {
        std::vector<std::uint8_t> bytes(kEdidSize, 0);
        int read = control.ReadEdid(bytes.data(), port);
        Trace(read == 1 ? "Success to read EDID !" : "Fail to read EDID !");
        return std::optional(bytes);
      },
      this, [this](std::optional<std::vector<std::uint8_t>> bytes, const Status&) {
        static_cast<QPlainTextEdit*>(controls_.at(kLogField))->setPlainText(EdidDump(*bytes));
        emit registerDone();
      });
}

void EngineeringDialog::WriteEdidFile(int port, int chooser) {
  if (busy_) return;
  std::string path = ChosenPath(chooser).toStdString();
  if (!firmware::CheckBinFile(path)) {
    Message(QStringLiteral("The edid file data is incorrect !"));
    return;
  }
  if (!hasDevice_) return;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return;
  EdidWriteJob::Edid edid{};
  QByteArray bytes = file.read(kEdidSize);
  std::copy(bytes.begin(), bytes.end(), edid.begin());
  LaunchJob(JobKind::Edid, "EDID", [port, edid](MyUVCControl& control) -> std::shared_ptr<DeviceJob> {
    return EdidWriteJob::Create(control, port, edid);
  });
}

// --- recovery ---

std::function<bool()> EngineeringDialog::ReplugPrompt() {
  return [question = replug_, dialog = this] {
    std::unique_lock lock(question->mutex);
    if (question->closed) return false;
    question->answer.reset();
    QMetaObject::invokeMethod(dialog, [dialog, question] {
      MessageRequest request{QStringLiteral("Please manually unplug and plug the USB device !"),
                             QStringLiteral("Remove && Insert"), QMessageBox::Ok};
      bool replugged = CurrentPrompter().Message(dialog, request) == QMessageBox::Ok;
      std::lock_guard answered(question->mutex);
      question->answer = replugged;
      question->changed.notify_all();
    }, Qt::QueuedConnection);
    question->changed.wait(lock, [&] { return question->closed || question->answer.has_value(); });
    return question->answer.value_or(false);
  };
}

void EngineeringDialog::Recover() {
  if (busy_) return;
  QString path = ChosenPath(kRecoveryChooser);
  QFileInfo file(path);
  if (!path.endsWith(QStringLiteral(".IMG"), Qt::CaseInsensitive) || !file.isFile() ||
      file.size() < kSmallestRecoveryImage || !firmware::CheckImageFile(path.toStdString())) {
    Message(QStringLiteral("The recover image file data is incorrect !"));
    return;
  }
  std::uint32_t vendorId = ParseHexField(Field(controls_, kVendorField)->text());
  std::uint32_t productId = ParseHexField(Field(controls_, kProductField)->text());
  if (vendorId == 0 || productId == 0 || vendorId == 0xFFFFFFFF || productId == 0xFFFFFFFF) {
    Message(QStringLiteral("The vender ID\u3000or product ID is incorrect !"));
    return;
  }
  controls_.at(kRecoverButton)->setEnabled(false);
  target_.vendorId = static_cast<int>(vendorId);
  target_.productId = static_cast<int>(productId);
  RecoveryRequest request;
  request.imagePath = path.toStdString();
  request.vendorId = vendorId;
  request.productId = productId;
  request.replugPrompt = ReplugPrompt();
  recovery_ = RecoveryJob::Create(platform_, std::move(request));
  recovery_->AddObserver(relay_->Observer());
  BeginJob(JobKind::Recovery, "FPGA");
  if (!recovery_->Start()) OnJobFinished(recovery_->Outcome());
}

// --- firmware ---

void EngineeringDialog::BurnXo3() {
  if (busy_ || !hasDevice_) return;
  if (target_.vendorId != ids::VID_F || target_.productId != ids::PID_F01) return;  // other models have none
  LaunchJob(JobKind::Firmware, "FPGA", [](MyUVCControl& control) -> std::shared_ptr<DeviceJob> { return Xo3Job::Create(control); });
}

void EngineeringDialog::BurnDisplayPortImage() {
  if (busy_) return;
  std::string path = ChosenPath(kDisplayPortChooser).toStdString();
  if (!firmware::HasExtension(path, ".BIN")) {
    Message(QStringLiteral("The binary file is incorrect !"));
    return;
  }
  if (!hasDevice_) return;
  LaunchJob(JobKind::Firmware, "DisplayPort", [path](MyUVCControl& control) -> std::shared_ptr<DeviceJob> {
    return FlashJob::Create(control, FlashTarget::DisplayPort, path);
  });
}

void EngineeringDialog::LaunchFlash(int target, const std::string& path) {
  LaunchJob(JobKind::Firmware, "FPGA", [target, path](MyUVCControl& control) -> std::shared_ptr<DeviceJob> {
    return FlashJob::Create(control, static_cast<FlashTarget>(target), path);
  });
}

void EngineeringDialog::LaunchJob(JobKind kind, const char* what,
                                  std::function<std::shared_ptr<DeviceJob>(MyUVCControl&)> make) {
  BeginJob(kind, what);
  session_->StartJob(std::move(make), *relay_);
}

// From here until OnJobFinished the dialog is busy: the bar follows the job, the card's buttons are off.
void EngineeringDialog::BeginJob(JobKind kind, const char* what) {
  jobKind_ = kind;
  jobName_ = what;
  jobPercent_ = 0;
  busy_ = true;
  progressTimer_.start();
  UpdateEnabling();
}

void EngineeringDialog::OnJobProgress(const JobProgress& progress) { jobPercent_ = progress.percent; }

// The job is over: the bar returns to "0%", and the message says how it ended, naming the failed step.
void EngineeringDialog::OnJobFinished(const Status& outcome) {
  busy_ = false;
  progressTimer_.stop();
  jobPercent_ = 0;
  progress_->SetPosition(0);
  progress_->SetWindowText({});
  UpdateEnabling();
  emit jobFinished();
  QString reason = QString::fromStdString(outcome.reason());
  if (jobKind_ == JobKind::Recovery) {
    controls_.at(kRecoverButton)->setEnabled(true);
    Trace(outcome.ok() ? "Success to recover FPGA firmware !\n" : "Fail to recover FPGA firmware !\n");
  }
  if (jobKind_ == JobKind::Edid) {
    Trace(outcome.ok() ? "The EDID data is written successfully.\n" : "Failed to write EDID data.\n");
    Message(outcome.ok() ? QStringLiteral("The EDID data is written successfully.")
                         : QStringLiteral("Failed to write EDID data.\n%1").arg(reason));
  } else if (outcome.ok()) {
    Trace("Burning successfully\n");
    Message(QStringLiteral("FW UPDATE COMPLETE!!"));
  } else {
    Trace("Fail to burn %s firmware !\n", jobName_.c_str());
    Message(QStringLiteral("FW UPDATE FAILED!!\n%1").arg(reason));
  }
}

void EngineeringDialog::ShowProgress() {
  double percent = std::min(jobPercent_, 100.0);
  progress_->SetPosition(static_cast<int>(percent));
  QString text = QString::asprintf("Complete Percentage : %.1f%%", percent);
  if (closingWhenIdle_) text += QStringLiteral(" (closing when done)");
  progress_->SetWindowText(text);
}

void EngineeringDialog::CloseWhenIdle() {
  closingWhenIdle_ = true;
  if (busy_) ShowProgress();
}

void EngineeringDialog::Message(const QString& text) {
  CurrentPrompter().Message(this, MessageRequest{text, windowTitle(), QMessageBox::Ok});
}

// Buttons follow the dialog's state: nothing that needs the card without an idle, open one; the close
// button only when no job runs.
void EngineeringDialog::UpdateEnabling() {
  controls_.at(kCloseButton)->setEnabled(!busy_);
  QLineEdit* fpgaField = Field(controls_, kFpgaField);
  if (busy_ || !hasDevice_) {
    for (int id : kDeviceButtons) controls_.at(id)->setEnabled(false);
    fpgaField->clear();
    return;
  }
  for (int id : {kReadButton, kWriteButton, kEdidReadButton, kXo3Button}) controls_.at(id)->setEnabled(true);
  auto chosen = [this](int chooser) { return ChosenPath(chooser).size() > kShortestPath; };
  controls_.at(kBurnButton)->setEnabled(chosen(kFpgaChooser));
  controls_.at(kDisplayPortBurnButton)->setEnabled(chosen(kDisplayPortChooser));
  for (auto [button, chooser] : kEdidWrites) controls_.at(button)->setEnabled(chosen(chooser));
  fpgaField->setText(ChosenPath(kFpgaChooser));
}

}  // namespace torvel::panel
