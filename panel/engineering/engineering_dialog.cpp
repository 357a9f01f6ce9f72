// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_texts.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include "base/trace.h"
#include "panel/assets/assets.h"
#include "panel/engineering/card_actions_list.h"
#include "panel/engineering/card_band.h"
#include "panel/engineering/edid_pane.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/engineering_layout.h"
#include "panel/engineering/file_choosers.h"
#include "panel/engineering/firmware_pane.h"
#include "panel/engineering/job_runner.h"
#include "panel/engineering/recovery_pane.h"
#include "panel/engineering/register_pane.h"
#include "panel/kit/accessible_groups.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/read_only_edit.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/kit/title_button_hit.h"
#include "panel/kit/translations.h"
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
constexpr int kShownActions = 4;  // the rows the list under the log has room for

void Paint(QWidget* widget, const QColor& text, const QColor& background, QPalette::ColorRole role) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::WindowText, text);
  colours.setColor(role, background);
  widget->setPalette(colours);
}

// The kit makes the template's controls; the dialog makes its own: the card band, the notice line and
// the icon buttons.
QWidget* MakeOwnItem(const TemplateItem& item, QWidget* dialog) {
  if (item.id == kNoticeLine) return new NoticeLine(dialog);
  if (item.id == kActionsList) return new CardActionsList(dialog);
  if (item.id == kCardBand) {
    auto* band = new QLabel(dialog);
    band->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = band->font();
    font.setBold(true);
    band->setFont(font);
    return band;
  }
  auto* button = new IconButton(dialog);
  button->SetToolTipText(EngineeringText::tr(item.text));
  return button;
}

}  // namespace

EngineeringDialog::EngineeringDialog(Platform& platform, QWidget* parent)
    : SkinnedWindow(parent), commands_(std::make_unique<CardCommands>(platform)) {
  setWindowIcon(ApplicationIcon());
  CreateControls();
  scaler_.Apply(this, ScalerTemplate(EngineeringSpec()), kDesignDpi);
  setWindowTitle(EngineeringText::tr("Advanced Dialog"));
  PlaceIconButtons();
  SetColours();
  SetSkin(WithTranslatedSkinText(AssetSource(kEngineeringSkinId), kTextContext,
                                 QT_TRANSLATE_NOOP("EngineeringDialog", "engineering")),
          kEngineeringSize);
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
  items_ = BuildDialogItems(this, EngineeringSpec(), MakeOwnItem);
  progress_ = items_.as<TextProgressBar>(kProgressBar);
  band_ = items_.as<QLabel>(kCardBand);
  notice_ = items_.as<NoticeLine>(kNoticeLine);
  actions_ = items_.as<CardActionsList>(kActionsList);
  items_.group(kHdmiRadio)->button(kHdmiRadio)->setChecked(true);
  NameRadioGroup(*items_.group(kHdmiRadio), EngineeringText::tr("EDID Port"));
  items_.at(kLogField)->setFont(QFont(QStringLiteral("monospace")));
}

// Each icon button beside the field it serves (or at its fixed pixel), shown, Read and Write included.
void EngineeringDialog::PlaceIconButtons() {
  for (const EngineeringIcon& icon : EngineeringIcons()) {
    QPoint topLeft = icon.topLeft;
    if (icon.besideField != 0) {
      QRect field = items_.at(icon.besideField)->geometry();
      topLeft = QPoint(field.right() + 1 + kButtonGap + icon.slot * (icon.size.width() + kButtonGap),
                       field.center().y() - icon.size.height() / 2);
    }
    items_.at(icon.id)->setGeometry(QRect(topLeft, icon.size));
  }
  for (int id : {kMinimiseButton, kCloseButton}) items_.as<IconButton>(id)->SetFocusRingColour(kFocusRingOnAccent);
  GrowTitleButtons(*items_.as<IconButton>(kMinimiseButton), *items_.as<IconButton>(kCloseButton));
  // The XO3 button stands right of the image file's buttons.
  QWidget* xo3 = items_.at(kXo3Button);
  QRect burn = items_.at(kBurnButton)->geometry();
  xo3->move(burn.right() + 1 + kButtonGap, burn.center().y() - xo3->height() / 2);
}

// Fields grey, captions and radios on the body's grey, the band's text light on the skin's title band.
void EngineeringDialog::SetColours() {
  for (const TemplateItem& item : EngineeringSpec().items) {
    QWidget* widget = items_.at(item.id);
    switch (item.kind) {
      case ItemKind::ColouredLabel: static_cast<ColouredLabel*>(widget)->SetColours(Qt::black, kRadioGrey); break;
      case ItemKind::Edit:
      case ItemKind::Log: Paint(widget, Qt::black, kFieldGrey, QPalette::Base); break;
      case ItemKind::ReadOnlyEdit: static_cast<ReadOnlyEdit*>(widget)->SetColours(Qt::black, kFieldGrey); break;
      case ItemKind::Radio: Paint(widget, Qt::black, kRadioGrey, QPalette::Window); break;
      default: break;
    }
  }
  Paint(band_, kBandText, Qt::transparent, QPalette::Window);
  Paint(actions_, Qt::black, kFieldGrey, QPalette::Base);
  progress_->SetColours(QColor(61, 90, 128), kFieldGrey, Qt::white, Qt::black);
}

void EngineeringDialog::RenderIcons() {
  qreal ratio = devicePixelRatioF();
  for (const EngineeringIcon& icon : EngineeringIcons()) {
    static_cast<IconButton*>(items_.at(icon.id))->SetIcon(RenderAsset(icon.icon, icon.size, ratio));
  }
  items_.as<QPushButton>(kXo3Button)->setIcon(RenderAsset(kXo3Icon, {16, 16}, ratio));
}

void EngineeringDialog::CreatePanes() {
  jobs_ = new JobRunner(*commands_, *progress_, *this);
  files_ = new FileChoosers(*this, items_);
  PaneContext context{*this, items_, *commands_, *jobs_, *files_, *notice_, target_, [this] { return holdsCard(); }};
  registers_ = new RegisterPane(context);
  firmware_ = new FirmwarePane(context);
  edid_ = new EdidPane(context, *items_.group(kHdmiRadio));
  recovery_ = new RecoveryPane(context);
  presence_ = new PresenceWatch(*commands_, std::chrono::seconds(1), this);

  connect(registers_, &RegisterPane::done, this, &EngineeringDialog::registerDone);
  connect(edid_, &EdidPane::readShown, this, &EngineeringDialog::registerDone);
  connect(files_, &FileChoosers::chosen, this, &EngineeringDialog::UpdateEnabling);
  connect(jobs_, &JobRunner::started, this, &EngineeringDialog::UpdateEnabling);
  connect(jobs_, &JobRunner::started, notice_, &NoticeLine::Clear);  // what went before is not this job's
  connect(jobs_, &JobRunner::ended, this, [this](JobKind, const Status& outcome) {
    UpdateEnabling();
    if (hasDevice_) ShowLastActions();  // the job's own line is in the history by now
    // The message box follows this; the signal after it.
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit jobEnded(outcome); }, Qt::QueuedConnection);
  });
  connect(presence_, &PresenceWatch::left, this, &EngineeringDialog::OnCardLeft);
  connect(presence_, &PresenceWatch::returned, this, &EngineeringDialog::OnCardReturned);
  auto on = [this](int id, auto handler) {
    connect(static_cast<QAbstractButton*>(items_.at(id)), &QAbstractButton::clicked, this, handler);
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
    items_.at(kReadButton)->show();
    items_.at(kWriteButton)->show();
  });
}

QWidget* EngineeringDialog::Control(int id) const { return items_.at(id); }

bool EngineeringDialog::busy() const { return jobs_->busy(); }

QString EngineeringDialog::ChosenPath(int chooserId) const { return files_->Path(chooserId); }

QString EngineeringDialog::cardBandText() const { return band_->text(); }

// --- the card handed over ---

void EngineeringDialog::PrepareForDevice(const HandOverTarget& target) {
  target_ = target;
  hasDevice_ = false;
  cardPresent_ = true;
  cardName_.clear();
  presence_->Stop();
  notice_->Clear();
  progress_->SetPosition(0);
  progress_->SetWindowText({});
  registers_->Reset();
  actions_->ShowNote(EngineeringText::tr("No card is open"));
  static_cast<QPlainTextEdit*>(items_.at(kLogField))->clear();
  auto hex4 = [](int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); };
  static_cast<QLineEdit*>(items_.at(kVendorField))->setText(hex4(target.vendorId));
  static_cast<QLineEdit*>(items_.at(kProductField))->setText(hex4(target.productId));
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
    ShowLastActions();
  } else if (target_.cardsWaitingForRecovery > 0) {
    notice_->ShowNotice(
        EngineeringText::tr("Choose the recovery image, check the Vender ID and Product ID, then Recover"));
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
  band_->setAccessibleDescription(band_->text());  // its name is "Card": a screen reader reads which one here
}

void EngineeringDialog::ShowLastActions() {
  commands_->ReadCardHistory(kShownActions, this, [this](Answer<std::vector<CardAction>> actions) {
    actions_->Show(actions.value);
    emit actionsShown();
  });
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
  items_.at(kCloseButton)->setEnabled(!busy());
  items_.at(kReadButton)->setEnabled(usable);
  items_.at(kWriteButton)->setEnabled(usable);
  firmware_->UpdateEnabling(usable);
  edid_->UpdateEnabling(usable);
}

void EngineeringDialog::CloseWhenIdle() {
  jobs_->AnnounceClose();
  notice_->ShowState(EngineeringText::tr("The panel closes when this job has ended"));
}

}  // namespace torvel::panel
