#include "panel/main_window/main_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "panel/assets/assets.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/notice_line.h"
#include "panel/main_window/input_groups.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/skin.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr QSize kDevicePictureSize{180, 120};
constexpr int kAudioRowGroup = 36001;  // the audio input buttons, named by the first

// The label of a status value: the label of the same row just left of it.
QString LabelOfValue(const ControlSpec& value) {
  const ControlSpec* best = nullptr;
  for (const ControlSpec& control : MainControls()) {
    if (control.kind != ControlKind::StatusLabel || control.units.y() != value.units.y()) continue;
    if (control.units.x() < value.units.x() && (best == nullptr || control.units.x() > best->units.x())) best = &control;
  }
  return best != nullptr ? QString::fromUtf8(best->text) : QString();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : SkinnedWindow(parent) {
  setWindowIcon(ApplicationIcon());
  CreateControls();
  scaler_.Apply(this, MainTemplate(), kDesignDpi);
  setWindowTitle(QStringLiteral("UVC Torvel"));
  SetColours();
  SetInitialMarks();
  CreateIconButtons();
  CreateLevelBars();
  CreateNoticeLine();
  PrepareAudioRow();
  FitTexts();
  setFixedSize(kMainWindowSize);
  BuildSkin();
  connect(this, &SkinnedWindow::pixelRatioChanged, this, &MainWindow::RenderPictures);
  CentreOnScreen();
}

void MainWindow::CreateControls() {
  for (const ControlSpec& spec : MainControls()) {
    QString text = QString::fromUtf8(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case ControlKind::StatusLabel:
      case ControlKind::StatusValue:
        widget = new ColouredLabel(text, this);
        widget->setAccessibleName(spec.kind == ControlKind::StatusValue ? LabelOfValue(spec) : text);
        break;
      case ControlKind::Picture:
        widget = new QLabel(this);
        widget->setAccessibleName(QStringLiteral("Device picture"));
        break;
      case ControlKind::Preview:
        widget = new PreviewView(this);
        widget->setAccessibleName(QStringLiteral("Preview"));
        break;
      case ControlKind::Radio: {
        auto* radio = new QRadioButton(text, this);
        QButtonGroup*& group = groups_[spec.group];
        if (group == nullptr) group = new QButtonGroup(this);
        group->addButton(radio, spec.id);
        radio->setAccessibleName(text);
        widget = radio;
        break;
      }
    }
    SetDialogItemId(widget, spec.id);
    widget->setEnabled(spec.enabled);
    widget->setVisible(spec.visible);
    controls_[spec.id] = widget;
  }
}

void MainWindow::SetColours() {
  for (const ControlSpec& spec : MainControls()) {
    QWidget* widget = controls_.at(spec.id);
    if (auto* label = dynamic_cast<ColouredLabel*>(widget)) {
      label->SetColours(Qt::black, spec.kind == ControlKind::Preview ? QColor(Qt::white) : kPanelGrey);
    } else if (spec.kind == ControlKind::Radio) {
      // No background of its own: the skin shows through.
      QPalette colours = widget->palette();
      colours.setColor(QPalette::WindowText, Qt::black);
      colours.setColor(QPalette::Window, kPanelGrey);
      widget->setPalette(colours);
      widget->setAutoFillBackground(false);
    }
  }
  controls_.at(kDevicePictureControl)->resize(kDevicePictureSize);
}

void MainWindow::SetInitialMarks() {
  for (int id : {33009, 31001, 31003}) static_cast<QRadioButton*>(controls_.at(id))->setChecked(true);
}

void MainWindow::CreateIconButtons() {
  for (const IconButtonSpec& spec : MainIconButtons()) {
    auto* button = new IconButton(this);
    button->setGeometry(QRect(spec.topLeft, spec.size));
    if (spec.toolTip != nullptr) button->SetToolTipText(QString::fromUtf8(spec.toolTip));
    controls_[spec.id] = button;
  }
  connect(static_cast<IconButton*>(controls_.at(1050)), &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(static_cast<IconButton*>(controls_.at(1051)), &QAbstractButton::clicked, this, &QWidget::close);
  controls_.at(1050)->setAccessibleName(QStringLiteral("Minimise"));
  controls_.at(1051)->setAccessibleName(QStringLiteral("Close"));
}

void MainWindow::CreateLevelBars() {
  QRect preview = controls_.at(kPreviewId)->geometry();
  auto make = [&](int id, int left, const QString& name) {
    auto* bar = new QProgressBar(this);
    bar->setOrientation(Qt::Vertical);
    bar->setRange(0, 100);
    bar->setValue(100);
    bar->setTextVisible(false);
    bar->setAccessibleName(name);
    bar->setGeometry(left, preview.top(), kLevelBarWidth, preview.height());
    controls_[id] = bar;
  };
  make(kLeftLevelBar, preview.left() - kLevelBarWidth, QStringLiteral("Left level"));
  make(kRightLevelBar, preview.right() + 1, QStringLiteral("Right level"));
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
  constexpr int kOsdButton = 1079;
  constexpr int kSaveSettingButton = 1080;
  constexpr int kUvcButtons[] = {31003, 31004, 31005, 31006};
  QRect osd = controls_.at(kOsdButton)->geometry();
  int left = osd.right();
  for (int id : kUvcButtons) {
    if (!controls_.at(id)->isHidden()) left = qMax(left, controls_.at(id)->geometry().right());
  }
  left += kGap;
  notice_->setGeometry(left, osd.top(), controls_.at(kSaveSettingButton)->geometry().left() - kGap - left, osd.height());
}

// The audio row's buttons in the order they stand, left to right.
std::vector<QAbstractButton*> MainWindow::AudioRow() const {
  std::vector<QAbstractButton*> row;
  for (const ControlSpec& spec : MainControls()) {
    if (spec.kind == ControlKind::Radio && spec.group == kAudioRowGroup) {
      row.push_back(static_cast<QAbstractButton*>(controls_.at(spec.id)));
    }
  }
  std::sort(row.begin(), row.end(), [this](QWidget* a, QWidget* b) {
    return audioRowPlaces_.at(a).left() < audioRowPlaces_.at(b).left();
  });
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
  for (const ControlSpec& spec : MainControls()) {
    if (spec.kind == ControlKind::Radio && spec.group == kAudioRowGroup) audioRowPlaces_[controls_.at(spec.id)] = controls_.at(spec.id)->geometry();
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
  for (const ControlSpec& spec : MainControls()) {
    if (spec.kind != ControlKind::StatusLabel && spec.kind != ControlKind::Radio) continue;
    if (spec.group == kAudioRowGroup) continue;  // laid out by LayOutAudioRow
    QWidget* widget = controls_.at(spec.id);
    QRect place = widget->geometry();
    int needed = widget->sizeHint().width();
    if (needed <= place.width()) continue;
    int rightLimit = kMainWindowSize.width();
    int leftLimit = 0;
    for (const auto& [id, other] : controls_) {
      QRect there = other->geometry();
      if (other == widget || other->isHidden() || there.bottom() < place.top() || there.top() > place.bottom()) continue;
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
  std::vector<SkinFrame> frames =
      FramesAround(MainFrames(), [this](int id) { return OccupiedRect(id); }, kMainWindowSize);
  SetSkin(SkinWithFrames(AssetSource(kMainSkinId), frames), kMainWindowSize);
  RenderPictures();
}

// Device picture and icons at the pixel ratio of the screen the window is on now.
void MainWindow::RenderPictures() {
  qreal ratio = devicePixelRatioF();
  static_cast<QLabel*>(controls_.at(kDevicePictureControl))
      ->setPixmap(RenderAsset(kDevicePictureId, kDevicePictureSize, ratio));
  for (const IconButtonSpec& spec : MainIconButtons()) {
    static_cast<IconButton*>(controls_.at(spec.id))->SetIcon(RenderAsset(spec.icon, spec.size, ratio));
  }
  update();
}

QButtonGroup* MainWindow::Group(int firstId) const {
  auto found = groups_.find(firstId);
  return found != groups_.end() ? found->second : nullptr;
}

PreviewView* MainWindow::Preview() const { return static_cast<PreviewView*>(controls_.at(kPreviewId)); }

QWidget* MainWindow::Control(int id) const {
  auto found = controls_.find(id);
  return found != controls_.end() ? found->second : nullptr;
}

MainWindow::~MainWindow() {
  if (controller_) controller_->Shutdown();
}

void MainWindow::AttachController(PollingController* controller) { controller_ = controller; }

void MainWindow::StopTimers() {
  if (controller_) controller_->StopTimers();
}

}  // namespace torvel::panel
