#include "panel/main_window/main_window.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include "panel/assets/assets.h"
#include "panel/kit/coloured_label.h"
#include "panel/kit/icon_button.h"
#include "panel/kit/window_shape.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/polling_controller.h"
#include "panel/main_window/preview_view.h"
#include "panel/main_window/skin.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr QSize kDevicePictureSize{180, 120};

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

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowIcon(ApplicationIcon());
  CreateControls();
  scaler_.Apply(this, MainTemplate(), kDesignDpi);
  setWindowTitle(QStringLiteral("UVC Torvel"));
  SetColours();
  SetInitialMarks();
  CreateIconButtons();
  CreateLevelBars();
  FitTexts();
  setFixedSize(kMainWindowSize);
  BuildSkin();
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

// A label or radio button whose text is wider than its template box takes the free space to its right
// in its row, then, if that is not enough, the free space to its left, so no text is cut.
void MainWindow::FitTexts() {
  constexpr int kGap = 1;
  for (const ControlSpec& spec : MainControls()) {
    if (spec.kind != ControlKind::StatusLabel && spec.kind != ControlKind::Radio) continue;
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
  // A radio button occupies its mark and text, not the rest of its template box.
  if (qobject_cast<QRadioButton*>(widget) != nullptr) place.setWidth(qMin(place.width(), widget->sizeHint().width()));
  return place;
}

void MainWindow::BuildSkin() {
  std::vector<SkinFrame> frames =
      FramesAround(MainFrames(), [this](int id) { return OccupiedRect(id); }, kMainWindowSize);
  skinSource_ = SkinWithFrames(AssetSource(kMainSkinId), frames);
  skinImage_ = RenderSvg(skinSource_, kMainWindowSize, 1.0, Qt::white);
  if (std::optional<QRegion> shape = ShapeFromImage(skinImage_)) setMask(*shape);
  RenderPictures();
}

// Skin, device picture and icons at the pixel ratio of the screen the window is on now.
void MainWindow::RenderPictures() {
  qreal ratio = devicePixelRatioF();
  skin_ = QPixmap::fromImage(RenderSvg(skinSource_, kMainWindowSize, ratio, Qt::white));
  static_cast<QLabel*>(controls_.at(kDevicePictureControl))
      ->setPixmap(RenderAsset(kDevicePictureId, kDevicePictureSize, ratio));
  for (const IconButtonSpec& spec : MainIconButtons()) {
    static_cast<IconButton*>(controls_.at(spec.id))->SetIcon(RenderAsset(spec.icon, spec.size, ratio));
  }
  update();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!watchingScreen_ && windowHandle() != nullptr) {
    watchingScreen_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::RenderPictures);
  }
}

void MainWindow::CentreOnScreen() {
  QScreen* where = screen();
  if (where == nullptr) return;
  QRect available = where->availableGeometry();
  move(available.center() - rect().center());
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

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, skin_);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace torvel::panel
