#include "panel/engineering/engineering_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <span>

#include "base/trace.h"
#include "panel/assets/assets.h"
#include "panel/engineering/card_band.h"
#include "panel/engineering/edid_pane.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/engineering_layout.h"
#include "panel/engineering/file_choosers.h"
#include "panel/engineering/firmware_pane.h"
#include "panel/engineering/job_runner.h"
#include "panel/engineering/recovery_pane.h"
#include "panel/engineering/register_pane.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/read_only_edit.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/session/card_commands.h"
#include "panel/session/presence_watch.h"

namespace torvel::panel {
namespace {

using namespace engineering;

constexpr int kDesignDpi = 96;
constexpr auto kTimerPeriod = std::chrono::milliseconds(100);
constexpr QColor kFieldGrey{210, 210, 210};
constexpr QColor kRadioGrey{226, 226, 226};
constexpr QColor kBandText{232, 238, 247};  // on the skin's dark title band
constexpr int kButtonGap = 4;

void Paint(QWidget* widget, const QColor& text, const QColor& background, QPalette::ColorRole role) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(role, background);
  widget->setPalette(colours);
}

}  // namespace

EngineeringDialog::EngineeringDialog(Platform& platform, QWidget* parent)
    : SkinnedWindow(parent), commands_(std::make_unique<CardCommands>(platform)) {
  setWindowIcon(ApplicationIcon());
  CreateControls();
  scaler_.Apply(this, EngineeringTemplate(), kDesignDpi);
  setWindowTitle(QStringLiteral("Advanced Dialog"));
  CreateButtons();
  SetColours();
  SetSkin(AssetSource(kEngineeringSkinId), kEngineeringSize);
  RenderIcons();
  connect(this, &SkinnedWindow::pixelRatioChanged, this, &EngineeringDialog::RenderIcons);
  CreatePanes();
  CreateShortcuts();
  CentreOnScreen();
  hide();

  connect(commands_.get(), &CardCommands::failed, notice_, qOverload<const Status&>(&NoticeLine::ShowFailure));
  enablingTimer_.setParent(this);
  enablingTimer_.setObjectName(QStringLiteral("enablingTimer"));
  connect(&enablingTimer_, &QTimer::timeout, this, &EngineeringDialog::UpdateEnabling);
  enablingTimer_.start(kTimerPeriod);
  UpdateEnabling();
}

// The commands object goes first among the members' work: it answers a waiting replug "no", waits
// for a recovery or card job that has touched the card, and closes the card, while the panes and
// widgets its answers would reach are still there (its answers are dropped with it).
EngineeringDialog::~EngineeringDialog() = default;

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
      case EngineeringKind::Band: {
        band_ = new QLabel(this);
        band_->setAccessibleName(QStringLiteral("Card"));
        band_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = band_->font();
        font.setBold(true);
        band_->setFont(font);
        Paint(band_, kBandText, Qt::transparent, QPalette::Window);
        widget = band_;
        break;
      }
      case EngineeringKind::Notice:
        notice_ = new NoticeLine(this);
        widget = notice_;
        break;
    }
    SetDialogItemId(widget, spec.id);
    if (spec.kind != EngineeringKind::Band && spec.kind != EngineeringKind::Notice) widget->setAccessibleName(text);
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

void EngineeringDialog::CreatePanes() {
  jobs_ = new JobRunner(*commands_, *progress_, *this);
  files_ = new FileChoosers(*this, controls_);
  PaneContext context{*this, controls_, *commands_, *jobs_, *files_, *notice_, target_, [this] { return holdsCard(); }};
  registers_ = new RegisterPane(context);
  firmware_ = new FirmwarePane(context);
  edid_ = new EdidPane(context, *radios_);
  recovery_ = new RecoveryPane(context);
  presence_ = new PresenceWatch(*commands_, std::chrono::seconds(1), this);

  connect(registers_, &RegisterPane::done, this, &EngineeringDialog::registerDone);
  connect(edid_, &EdidPane::readShown, this, &EngineeringDialog::registerDone);
  connect(files_, &FileChoosers::chosen, this, &EngineeringDialog::UpdateEnabling);
  connect(jobs_, &JobRunner::started, this, &EngineeringDialog::UpdateEnabling);
  connect(jobs_, &JobRunner::ended, this, [this](JobKind, const Status& outcome) {
    UpdateEnabling();
    // The message box follows this; the signal after it.
    QMetaObject::invokeMethod(this, [this, outcome] { emit jobEnded(outcome); }, Qt::QueuedConnection);
  });
  connect(presence_, &PresenceWatch::left, this, &EngineeringDialog::OnCardLeft);
  connect(presence_, &PresenceWatch::returned, this, &EngineeringDialog::OnCardReturned);
  auto on = [this](int id, auto handler) {
    connect(static_cast<QAbstractButton*>(controls_.at(id)), &QAbstractButton::clicked, this, handler);
  };
  on(kMinimiseButton, &QWidget::showMinimized);
  on(kCloseButton, &EngineeringDialog::CloseDialog);
}

// Program-wide keys that act only while the dialog is shown.
void EngineeringDialog::CreateShortcuts() {
  auto* advanced = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
  advanced->setContext(Qt::ApplicationShortcut);
  connect(advanced, &QShortcut::activated, this, [this] {
    if (isVisible()) emit advancedOptionsRequested();
  });
  auto* showButtons = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  showButtons->setContext(Qt::ApplicationShortcut);
  connect(showButtons, &QShortcut::activated, this, [this] {
    if (!isVisible()) return;
    controls_.at(kReadButton)->show();
    controls_.at(kWriteButton)->show();
  });
}

QWidget* EngineeringDialog::Control(int id) const {
  auto found = controls_.find(id);
  return found != controls_.end() ? found->second : nullptr;
}

bool EngineeringDialog::busy() const { return jobs_->busy(); }

QString EngineeringDialog::ChosenPath(int chooserId) const { return files_->Path(chooserId); }

QString EngineeringDialog::cardBandText() const { return band_->text(); }

// --- the card handed over ---

void EngineeringDialog::PrepareForDevice(const EngineeringTarget& target) {
  target_ = target;
  hasDevice_ = false;
  cardPresent_ = true;
  cardName_.clear();
  presence_->Stop();
  notice_->Clear();
  progress_->SetPosition(0);
  progress_->SetWindowText({});
  registers_->Reset();
  static_cast<QPlainTextEdit*>(controls_.at(kLogField))->clear();
  auto hex4 = [](int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); };
  static_cast<QLineEdit*>(controls_.at(kVendorField))->setText(hex4(target.vendorId));
  static_cast<QLineEdit*>(controls_.at(kProductField))->setText(hex4(target.productId));
  ShowCardBand();

  commands_->OpenWithoutCapture(target.deviceId, this, [this](Answer<OpenedCard> answer) { OnOpened(answer.ok()); });
}

// The first read is shown before `prepared` reaches a listener that waits for both: answers arrive in
// the order the calls were made.
void EngineeringDialog::OnOpened(bool opened) {
  hasDevice_ = opened;
  if (opened) {
    presence_->Watch(target_.deviceId, [this] { return jobs_->busy(); });
    commands_->ReadCardName(this, [this](Answer<std::string> name) {
      cardName_ = QString::fromStdString(name.value);
      ShowCardBand();
    });
    registers_->FirstRead();
  } else if (target_.cardsWaitingForRecovery > 0) {
    notice_->ShowNotice(QStringLiteral("Choose the recovery image, check the Vender ID and Product ID, then Recover"));
  }
  ShowCardBand();
  UpdateEnabling();
  commands_->WhenIdle(this, [this] { emit prepared(hasDevice_); });
}

void EngineeringDialog::OnCardLeft() {
  cardPresent_ = false;
  ShowCardBand();
  UpdateEnabling();
  notice_->ShowFailure(CardLeftNotice(target_));
}

// The same card (by its device id) is back: it is opened again, so nothing still points at the
// connection that went.
void EngineeringDialog::OnCardReturned() {
  commands_->OpenWithoutCapture(target_.deviceId, this, [this](Answer<OpenedCard> answer) {
    hasDevice_ = answer.ok();
    cardPresent_ = true;
    ShowCardBand();
    UpdateEnabling();
    if (answer.ok()) notice_->ShowNotice(CardBackNotice(target_));
  });
}

void EngineeringDialog::ShowCardBand() {
  CardBandState state = !hasDevice_ ? CardBandState::NoCard : cardPresent_ ? CardBandState::Held : CardBandState::Left;
  band_->setText(CardBandText(target_, cardName_, state));
}

void EngineeringDialog::CloseDialog() {
  if (busy()) return;
  presence_->Stop();
  hasDevice_ = false;
  commands_->Close(this, [this] { emit released(); });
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

// Timer 1: nothing that needs the card without an idle card that is open and on the bus; the close
// button only when no job runs.
void EngineeringDialog::UpdateEnabling() {
  bool usable = !busy() && holdsCard();
  controls_.at(kCloseButton)->setEnabled(!busy());
  controls_.at(kReadButton)->setEnabled(usable);
  controls_.at(kWriteButton)->setEnabled(usable);
  firmware_->UpdateEnabling(usable);
  edid_->UpdateEnabling(usable);
}

void EngineeringDialog::CloseWhenIdle() {
  jobs_->AnnounceClose();
  notice_->ShowState(QStringLiteral("The panel closes when this job has ended"));
}

}  // namespace torvel::panel
