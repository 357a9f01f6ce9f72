// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/main_window/main_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "panel/assets/assets.h"
#include "panel/kit/accessible_groups.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/title_button_hit.h"
#include "panel/kit/translations.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_texts.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/skin.h"

namespace torvel::panel {
namespace {

using namespace main_window;

constexpr int kDesignDpi = 96;
constexpr QSize kDevicePictureSize{180, 120};

// The window's own controls: the picture, the preview, the icon buttons and the level bars.
QWidget* MakeOwnControl(const TemplateItem& item, QWidget* window) {
  switch (item.id) {
    case kDevicePictureControl: return new QLabel(window);
    case kPreviewId: return new PreviewView(window);
    case kLeftLevelBar:
    case kRightLevelBar: {
      auto* bar = new QProgressBar(window);
      bar->setOrientation(Qt::Vertical);
      bar->setRange(0, 100);
      bar->setValue(100);
      bar->setTextVisible(false);
      return bar;
    }
    default: return new IconButton(window);
  }
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : SkinnedWindow(parent) {
  setWindowIcon(ApplicationIcon());
  items_ = BuildDialogItems(this, MainDialog(), MakeOwnControl);
  scaler_.Apply(this, ScalerTemplate(MainDialog()), kDesignDpi);
  setWindowTitle(QStringLiteral("UVC Torvel"));
  SetColours();
  PlaceDevicePicture();
  SetInitialMarks();
  PlaceIconButtons();
  PlaceLevelBars();
  CreateNoticeLine();
  PrepareAudioRow();
  FitTexts();
  NameForReaders();
  SetTabOrder();
  setFixedSize(kMainWindowSize);
  BuildSkin();
  connect(this, &SkinnedWindow::pixelRatioChanged, this, &MainWindow::RenderPictures);
  CentreOnScreen();
}

void MainWindow::SetColours() {
  for (const TemplateItem& item : MainDialog().items) {
    QWidget* widget = items_.at(item.id);
    if (auto* label = qobject_cast<ColouredLabel*>(widget)) {
      label->SetColours(Qt::black, item.id == kPreviewId ? QColor(Qt::white) : kPanelGrey);
    } else if (item.kind == ItemKind::Radio) {
      // No background of its own: the skin shows through.
      QPalette colours = widget->palette();
      colours.setColor(QPalette::WindowText, Qt::black);
      colours.setColor(QPalette::Window, kPanelGrey);
      widget->setPalette(colours);
      widget->setAutoFillBackground(false);
    }
  }
}

// At its item's top left, as large as the picture.
void MainWindow::PlaceDevicePicture() {
  for (const TemplateItem& item : MainDialog().items) {
    if (item.id != kDevicePictureControl) continue;
    items_.at(item.id)->setGeometry(QRect(scaler_.ToPixels(item.units).topLeft(), kDevicePictureSize));
  }
}

void MainWindow::SetInitialMarks() {
  for (int id : {kVideoAuto, kIsochronous, kUvc1}) items_.as<QRadioButton>(id)->setChecked(true);
}

void MainWindow::PlaceIconButtons() {
  for (const IconButtonSpec& spec : MainIconButtons()) {
    auto* button = items_.as<IconButton>(spec.id);
    button->setGeometry(QRect(spec.topLeft, spec.size));
    if (spec.toolTip != nullptr) button->SetToolTipText(MainText::tr(spec.toolTip));
  }
  // On the dark title band the ring is drawn light.
  for (int id : {kMinimiseButton, kCloseButton}) items_.as<IconButton>(id)->SetFocusRingColour(kFocusRingOnAccent);
  GrowTitleButtons(*items_.as<IconButton>(kMinimiseButton), *items_.as<IconButton>(kCloseButton));
  connect(items_.as<IconButton>(kMinimiseButton), &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(items_.as<IconButton>(kCloseButton), &QAbstractButton::clicked, this, &QWidget::close);
}

// The framed groups are announced by their frames' captions (the card selector has no frame), the
// status values with their fields.
void MainWindow::NameForReaders() {
  for (const TemplateItem& item : MainDialog().items) {
    if (auto* value = item.namedBy != 0 ? items_.as<QLabel>(item.id) : nullptr) {
      value->setAccessibleName(StatusValueName(item.id, value->text()));
    }
  }
  for (const FrameSpec& frame : MainFrames()) {
    QButtonGroup* group = frame.caption != nullptr ? items_.group(frame.ids.front()) : nullptr;
    if (group != nullptr) NameRadioGroup(*group, MainText::tr(frame.caption));
  }
  NameRadioGroup(*items_.group(kUvcGroup), MainText::tr("UVC Card"));
}

// Tab follows the reading order: the inputs, the transfer pipe and the card selector row by row, then
// the icon buttons, then the title band's buttons.
void MainWindow::SetTabOrder() {
  std::vector<QWidget*> order;
  for (int group : {kVideoGroup, kAudioGroup, kTransferGroup, kUvcGroup}) {
    for (QAbstractButton* button : items_.group(group)->buttons()) order.push_back(button);
  }
  for (int id :
       {kResetDeviceButton, kUpdateFirmwareButton, kOsdButton, kSaveSettingButton, kMinimiseButton, kCloseButton}) {
    order.push_back(items_.at(id));
  }
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  if (focusedOnce_) return;
  focusedOnce_ = true;
  QAbstractButton* marked = items_.group(kVideoGroup)->checkedButton();
  (marked != nullptr ? marked : items_.as<QAbstractButton>(kVideoGroup))->setFocus(Qt::TabFocusReason);
}

// Either side of the preview, as tall as it.
void MainWindow::PlaceLevelBars() {
  QRect preview = items_.at(kPreviewId)->geometry();
  QSize bar(kLevelBarWidth, preview.height());
  items_.at(kLeftLevelBar)->setGeometry(QRect(QPoint(preview.left() - kLevelBarWidth, preview.top()), bar));
  items_.at(kRightLevelBar)->setGeometry(QRect(QPoint(preview.right() + 1, preview.top()), bar));
}

// The card selector's row has room right of its last button up to "SAVE SETTING": the line sits there,
// level with the icon buttons, where a technician looks after pressing one of them.
void MainWindow::CreateNoticeLine() {
  notice_ = new NoticeLine(this);
  notice_->setObjectName(QStringLiteral("notice"));
  LayOutNoticeLine();
}

// With no card the UVC buttons are hidden and the line takes their room, for the longer texts of that
// state ("1 card waiting for recovery — Update Firmware → Recovery Image").
void MainWindow::LayOutNoticeLine() {
  constexpr int kGap = 12;
  QRect osd = items_.at(kOsdButton)->geometry();
  int left = osd.right();
  for (int id : {kUvc1, kUvc2, kUvc3, kUvc4}) {
    if (!items_.at(id)->isHidden()) left = qMax(left, items_.at(id)->geometry().right());
  }
  left += kGap;
  notice_->setGeometry(left, osd.top(), items_.at(kSaveSettingButton)->geometry().left() - kGap - left, osd.height());
}

// The audio row's buttons in the order they stand, left to right.
std::vector<QAbstractButton*> MainWindow::AudioRow() const {
  std::vector<QAbstractButton*> row;
  for (const TemplateItem& item : MainDialog().items) {
    if (item.kind == ItemKind::Radio && item.group == kAudioGroup) row.push_back(items_.as<QAbstractButton>(item.id));
  }
  std::sort(row.begin(), row.end(),
            [this](QWidget* a, QWidget* b) { return audioRowPlaces_.at(a).left() < audioRowPlaces_.at(b).left(); });
  return row;
}

// Each button at its template place, or further right when the one before it needs the room; each
// as wide as its label.
void MainWindow::LayOutAudioRow() {
  constexpr int kGap = 4;
  int right = 0;
  for (QAbstractButton* button : AudioRow()) {
    QRect place = audioRowPlaces_.at(button);
    int left = qMax(place.left(), right + kGap);
    button->setGeometry(left, place.top(), qMax(place.width(), button->sizeHint().width()), place.height());
    right = button->geometry().right() + 1;
  }
}

// The audio buttons' labels follow the video input ("COMPONENT + Line-In" is far longer than
// "HDMI + Line-in"): the row is laid out again at every change, and the skin's frame is drawn around
// the widest the row ever gets, so no label is ever cut or left outside its frame.
void MainWindow::PrepareAudioRow() {
  for (const TemplateItem& item : MainDialog().items) {
    if (item.kind == ItemKind::Radio && item.group == kAudioGroup) {
      audioRowPlaces_[items_.at(item.id)] = items_.at(item.id)->geometry();
    }
  }
  std::vector<QAbstractButton*> row = AudioRow();
  std::vector<QString> shown;
  for (QAbstractButton* button : row) shown.push_back(button->text());
  int sets = 0;
  for (QAbstractButton* button : row) sets = qMax(sets, static_cast<int>(AudioLabelsOf(DialogItemId(button)).size()));
  for (int k = 0; k < sets; ++k) {
    for (QAbstractButton* button : row) {
      QStringList labels = AudioLabelsOf(DialogItemId(button));
      if (k < labels.size()) button->setText(labels[k]);
    }
    LayOutAudioRow();
    widestAudioRowRight_ = qMax(widestAudioRowRight_, row.back()->geometry().right());
  }
  for (std::size_t i = 0; i < row.size(); ++i) row[i]->setText(shown[i]);
  LayOutAudioRow();
}

// A label or radio button whose text is wider than its template box takes the free space to its right
// in its row, then, if that is not enough, the free space to its left, so no text is cut.
void MainWindow::FitTexts() {
  constexpr int kGap = 1;
  for (const TemplateItem& item : MainDialog().items) {
    if (!IsStatusCaption(item) && item.kind != ItemKind::Radio) continue;
    if (item.group == kAudioGroup) continue;  // laid out by LayOutAudioRow
    QWidget* widget = items_.at(item.id);
    QRect place = widget->geometry();
    int needed = widget->sizeHint().width();
    if (needed <= place.width()) continue;
    int rightLimit = kMainWindowSize.width();
    int leftLimit = 0;
    for (const auto& [id, other] : items_.all()) {
      QRect there = other->geometry();
      if (other == widget || other->isHidden() || there.bottom() < place.top() || there.top() > place.bottom())
        continue;
      if (there.left() > place.left()) rightLimit = qMin(rightLimit, there.left() - kGap);
      if (there.right() < place.left()) leftLimit = qMax(leftLimit, there.right() + 1 + kGap);
    }
    int left = qMax(leftLimit, qMin(place.left(), rightLimit - needed));
    widget->setGeometry(left, place.top(), qMin(needed, rightLimit - left), place.height());
  }
}

QRect MainWindow::OccupiedRect(int id) const {
  QWidget* widget = Control(id);
  if (widget == nullptr || widget->isHidden()) return {};
  QRect place = widget->geometry();
  // A radio button occupies its mark and text, not the rest of its template box; the audio row
  // reaches as far right as its longest labels take it.
  if (qobject_cast<QRadioButton*>(widget) != nullptr) place.setWidth(qMin(place.width(), widget->sizeHint().width()));
  if (audioRowPlaces_.count(widget) != 0) place.setRight(qMax(place.right(), widestAudioRowRight_));
  return place;
}

void MainWindow::BuildSkin() {
  std::vector<SkinFrame> frames = FramesAround(
      MainFrames(), [this](int id) { return OccupiedRect(id); }, kMainWindowSize);
  QByteArray skin = WithTranslatedSkinText(AssetSource(kMainSkinId), kTextContext,
                                           QT_TRANSLATE_NOOP("MainWindow", "capture card control panel"));
  SetSkin(SkinWithFrames(skin, frames), kMainWindowSize);
  RenderPictures();
}

// Device picture and icons at the pixel ratio of the screen the window is on now.
void MainWindow::RenderPictures() {
  qreal ratio = devicePixelRatioF();
  items_.as<QLabel>(kDevicePictureControl)->setPixmap(RenderAsset(kDevicePictureId, kDevicePictureSize, ratio));
  for (const IconButtonSpec& spec : MainIconButtons()) {
    items_.as<IconButton>(spec.id)->SetIcon(RenderAsset(spec.icon, spec.size, ratio));
  }
  update();
}

QButtonGroup* MainWindow::Group(int firstId) const { return items_.group(firstId); }

PreviewView* MainWindow::Preview() const { return items_.as<PreviewView>(kPreviewId); }

QWidget* MainWindow::Control(int id) const { return items_.at(id); }

MainWindow::~MainWindow() {
  if (controller_) controller_->Shutdown();
}

void MainWindow::AttachController(PollingController* controller) { controller_ = controller; }

void MainWindow::StopTimers() {
  if (controller_) controller_->StopTimers();
}

}  // namespace torvel::panel
