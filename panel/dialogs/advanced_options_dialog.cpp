#include "panel/dialogs/advanced_options_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <span>

#include "base/trace.h"
#include "panel/assets/assets.h"
#include "panel/kit/prompter.h"
#include "panel/kit/window_placement.h"
#include "panel/kit/notice_line.h"
#include "panel/session/card_commands.h"
#include "platform/debug_output.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr QColor kBody{226, 226, 226};
constexpr QColor kFieldGrey{210, 210, 210};
constexpr QColor kFrameLine{180, 184, 192};
constexpr QColor kAccent{61, 90, 128};

// The captions and frames have no id of their own in the template; these only place them.
enum PlaceId {
  kNamesFrame = 2101,
  kVideoNameLabel,
  kAudioNameLabel,
  kClearVideoLabel,
  kClearAudioLabel,
  kSerialFrame,
  kSerialLabel,
  kClearSerialLabel,
  kWriteLabel,
  kNoticeLine,
};

enum class Kind { Frame, Label, Box, Button, Notice };

struct Control {
  int id;
  Kind kind;
  const char* text;
  QRect units;  // left, top, width, height in dialog units
};

// 250 × 176 dialog units in Calibri 11, in template order: each frame before what it frames. A label
// beside a button has the button's height, so their texts share one line. The notice line below the
// template's 164 units is the panel's own.
constexpr Control kControls[] = {
    {kNamesFrame, Kind::Frame, "Change Capture Filter Name", {6, 3, 238, 90}},
    {kVideoNameLabel, Kind::Label, "Set Video Capture Filter Name", {13, 13, 170, 9}},
    {AdvancedOptionsDialog::kVideoNameBox, Kind::Box, "", {13, 22, 170, 12}},
    {AdvancedOptionsDialog::kSetVideoName, Kind::Button, "Set", {190, 22, 47, 12}},
    {kAudioNameLabel, Kind::Label, "Set Audio Capture Filter Name", {13, 37, 170, 9}},
    {AdvancedOptionsDialog::kAudioNameBox, Kind::Box, "", {13, 46, 170, 12}},
    {AdvancedOptionsDialog::kSetAudioName, Kind::Button, "Set", {190, 46, 47, 12}},
    {kClearVideoLabel, Kind::Label, "Clear Video Capture name", {13, 61, 170, 12}},
    {AdvancedOptionsDialog::kClearVideoName, Kind::Button, "Clear", {190, 61, 47, 12}},
    {kClearAudioLabel, Kind::Label, "Clear Audio Capture name", {13, 76, 170, 12}},
    {AdvancedOptionsDialog::kClearAudioName, Kind::Button, "Clear", {190, 76, 47, 12}},
    {kSerialFrame, Kind::Frame, "Change Serial Number", {6, 97, 238, 48}},
    {kSerialLabel, Kind::Label, "Set Serial Number", {13, 107, 170, 9}},
    {AdvancedOptionsDialog::kSerialBox, Kind::Box, "", {13, 116, 170, 12}},
    {AdvancedOptionsDialog::kSetSerial, Kind::Button, "Set", {190, 116, 47, 12}},
    {kClearSerialLabel, Kind::Label, "Clear Serial Number", {13, 130, 170, 12}},
    {AdvancedOptionsDialog::kClearSerial, Kind::Button, "Clear", {190, 130, 47, 12}},
    {kWriteLabel, Kind::Label, "To Write the Updated Filter Name to Flash", {13, 149, 175, 12}},
    {AdvancedOptionsDialog::kWriteToFlash, Kind::Button, "Write", {190, 149, 47, 12}},
    {kNoticeLine, Kind::Notice, "", {8, 164, 234, 10}},
};

DialogTemplate AdvancedTemplate() {
  DialogTemplate layout;
  layout.units = QSize(250, 176);
  layout.font = TemplateFont{QStringLiteral("Calibri"), 11, 400, false};
  for (const Control& control : kControls) layout.items.push_back({control.id, control.units});
  return layout;
}

// The label that names each box and button for screen readers and UI tests (a Set button is named
// after its box).
constexpr std::pair<int, int> kNamedBy[] = {
    {AdvancedOptionsDialog::kVideoNameBox, kVideoNameLabel},
    {AdvancedOptionsDialog::kSetVideoName, kVideoNameLabel},
    {AdvancedOptionsDialog::kAudioNameBox, kAudioNameLabel},
    {AdvancedOptionsDialog::kSetAudioName, kAudioNameLabel},
    {AdvancedOptionsDialog::kSetSerial, kSerialLabel},
    {AdvancedOptionsDialog::kClearVideoName, kClearVideoLabel},
    {AdvancedOptionsDialog::kClearAudioName, kClearAudioLabel},
    {AdvancedOptionsDialog::kSerialBox, kSerialLabel},
    {AdvancedOptionsDialog::kClearSerial, kClearSerialLabel},
    {AdvancedOptionsDialog::kWriteToFlash, kWriteLabel},
};

}  // namespace

// One button: the call it makes on the card (with the text of its box, when it has one) and its two
// messages.
struct AdvancedAction {
  AdvancedOptionsDialog::Id button;
  int box;  // 0: the call takes no text
  void (*call)(CardCommands&, const std::string&, const QObject*, Ack);
  const char* success;
  const char* failure;
};

namespace {

// The buttons' calls and messages, in the template's order.
std::span<const AdvancedAction> Actions() {
  using D = AdvancedOptionsDialog;
  using C = CardCommands;
  static const AdvancedAction kActions[] = {
      {D::kSetVideoName, D::kVideoNameBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) { c.SetVideoFilterName(text, r, std::move(done)); },
       "Success to set video filter name !", "Fail to set video filter name !"},
      {D::kSetAudioName, D::kAudioNameBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) { c.SetAudioFilterName(text, r, std::move(done)); },
       "Success to set audio filter name !", "Fail to set audio filter name !"},
      {D::kClearVideoName, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearVideoFilterName(r, std::move(done)); },
       "Success to clear video filter name !", "Fail to clear video filter name !"},
      {D::kClearAudioName, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearAudioFilterName(r, std::move(done)); },
       "Success to clear audio filter name !", "Fail to clear audio filter name !"},
      {D::kSetSerial, D::kSerialBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) { c.SetSerialNumber(text, r, std::move(done)); },
       "Success to set serial number !", "Fail to set serial number !"},
      {D::kClearSerial, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearSerialNumber(r, std::move(done)); },
       "Success to clear serial number !", "Fail to clear serial number !"},
      {D::kWriteToFlash, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.WriteFilterNamesToFlash(r, std::move(done)); },
       "Success to write updated filter name !", "Fail to write updated filter name !"},
  };
  return kActions;
}

}  // namespace

AdvancedOptionsDialog::AdvancedOptionsDialog(DebugOutput* debugOutput, const QString& memoryPath, QWidget* parent)
    : QDialog(parent), debugOutput_(debugOutput), memoryPath_(memoryPath) {
  setWindowTitle(QStringLiteral("Advanced Options"));
  setWindowIcon(ApplicationIcon());
  CreateControls();
  StyleControls();
  scaler_.Apply(this, AdvancedTemplate(), kDesignDpi);
  setFixedSize(size());

  if (Status made = EnsureAdvancedMemoryFolder(memoryPath_); !made.ok()) Report(made.reason());
  AdvancedTexts texts = ReadAdvancedMemory(memoryPath_);
  Box(kVideoNameBox)->setText(texts.videoName);
  Box(kAudioNameBox)->setText(texts.audioName);
  Box(kSerialBox)->setText(texts.serial);
}

// The boxes are still there: the children go after this body.
AdvancedOptionsDialog::~AdvancedOptionsDialog() { SaveMemory(); }

void AdvancedOptionsDialog::CreateControls() {
  for (const Control& spec : kControls) {
    QString text = QString::fromUtf8(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
      case Kind::Frame:
        widget = new QGroupBox(text, this);
        break;
      case Kind::Label:
        widget = new QLabel(text, this);
        break;
      case Kind::Box: {
        auto* box = new QLineEdit(this);
        QPalette colours = box->palette();
        colours.setColor(QPalette::Base, kFieldGrey);
        colours.setColor(QPalette::Text, Qt::black);
        box->setPalette(colours);
        widget = box;
        break;
      }
      case Kind::Button: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);  // Enter hides the dialog; it never presses a button
        widget = button;
        break;
      }
      case Kind::Notice:
        notice_ = new NoticeLine(this);
        widget = notice_;
        break;
    }
    SetDialogItemId(widget, spec.id);
    if (spec.kind != Kind::Notice) widget->setAccessibleName(text);
    controls_[spec.id] = widget;
  }
  for (auto [named, label] : kNamedBy) controls_.at(named)->setAccessibleName(controls_.at(label)->accessibleName());
  for (const AdvancedAction& action : Actions()) {
    connect(Button(action.button), &QAbstractButton::clicked, this, [this, &action] { Run(action); });
  }
}

// The panel's palette: the grey body, fields as in the engineering dialog, frames with their caption
// in the accent colour on the frame's top edge.
void AdvancedOptionsDialog::StyleControls() {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kBody);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid %1; border-radius: 5px; margin-top: 0.5em; }"
                               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; "
                               "color: %2; font-weight: 600; }")
                    .arg(kFrameLine.name(), kAccent.name()));
}

QLineEdit* AdvancedOptionsDialog::Box(Id id) const { return qobject_cast<QLineEdit*>(controls_.at(id)); }

QAbstractButton* AdvancedOptionsDialog::Button(Id id) const {
  return qobject_cast<QAbstractButton*>(controls_.at(id));
}

void AdvancedOptionsDialog::Bind(CardCommands* commands, std::function<Status()> ready) {
  commands_ = commands;
  ready_ = commands != nullptr ? std::move(ready) : nullptr;
}

// The call goes to the bound card with the box's whole text; its answer shows as a message and a
// failure's reason on the notice line. With no card bound nothing happens; while the card cannot take
// it (a job holds it, it left the bus) nothing is sent and the failure shows with the reason.
void AdvancedOptionsDialog::Run(const AdvancedAction& action) {
  if (commands_ == nullptr) return;
  auto answer = [this, &action](const Status& status) {
    if (status.ok()) {
      notice_->Clear();
    } else {
      notice_->ShowFailure(status);
    }
    QString message = QString::fromUtf8(status.ok() ? action.success : action.failure);
    CurrentPrompter().Message(this, MessageRequest{message, windowTitle(), QMessageBox::Ok});
    emit answered(message);
  };
  if (Status ready = ready_ ? ready_() : Status::Ok(); !ready.ok()) {
    Trace("Advanced Options: %s; nothing sent", ready.reason().c_str());
    answer(Status::Failure(ready.reason() + ": nothing sent"));
    return;
  }
  std::string text = action.box != 0 ? Box(static_cast<Id>(action.box))->text().toStdString() : std::string();
  action.call(*commands_, text, this, answer);
}

bool AdvancedOptionsDialog::SaveMemory() {
  AdvancedTexts texts{Box(kVideoNameBox)->text(), Box(kAudioNameBox)->text(), Box(kSerialBox)->text()};
  Status written = WriteAdvancedMemory(memoryPath_, texts);
  if (!written.ok()) Report(written.reason());
  return written.ok();
}

void AdvancedOptionsDialog::Report(const std::string& text) {
  Trace("Advanced Options: %s", text.c_str());
  if (debugOutput_ != nullptr) debugOutput_->Write(text + "\n");
}

// Enter in a box hides the dialog as Esc does; neither sends anything.
void AdvancedOptionsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Every way out (OK, Cancel, the close box, the engineering dialog closing its card) keeps the boxes.
void AdvancedOptionsDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  SaveMemory();
}

// Centred on the desktop the first time it shows; where the user moved it afterwards.
void AdvancedOptionsDialog::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(*this);
  }
  QDialog::showEvent(event);
}

}  // namespace torvel::panel
