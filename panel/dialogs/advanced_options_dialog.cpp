// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/dialogs/advanced_options_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdint>
#include <span>

#include "base/trace.h"
#include "panel/assets/assets.h"
#include "panel/dialogs/advanced_options_ids.h"
#include "panel/dialogs/dialog_texts.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/prompter.h"
#include "panel/kit/window_placement.h"
#include "panel/session/card_commands.h"
#include "platform/debug_output.h"

namespace torvel::panel {
namespace {

constexpr int kDesignDpi = 96;
constexpr QColor kBody{226, 226, 226};
constexpr QColor kFieldGrey{210, 210, 210};
constexpr QColor kFrameLine{180, 184, 192};
constexpr QColor kAccent{61, 90, 128};

// Fields as in the engineering dialog.
void PaintBox(QLineEdit* box) {
  QPalette colours = box->palette();
  colours.setColor(QPalette::Base, kFieldGrey);
  colours.setColor(QPalette::Text, Qt::black);
  box->setPalette(colours);
}

using namespace advanced_options;
using K = ItemKind;

// 250 × 176 dialog units in Calibri 11, in template order: each frame before what it frames. A label
// beside a button has the button's height, so their texts share one line; it names the button (a Set
// button and its box are named by the label over the box). The notice line below the template's 164
// units is the panel's own.
constexpr TemplateItem kItems[] = {
    {kNamesFrame,
     K::GroupBox,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Change Capture Filter Name"),
     {6, 3, 238, 90}},
    {kVideoNameLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set Video Capture Filter Name"),
     {13, 13, 170, 9}},
    {kVideoNameBox, K::Edit, "", {13, 22, 170, 12}, 0, kVideoNameLabel},
    {kSetVideoName,
     K::Button,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set"),
     {190, 22, 47, 12},
     0,
     kVideoNameLabel},
    {kAudioNameLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set Audio Capture Filter Name"),
     {13, 37, 170, 9}},
    {kAudioNameBox, K::Edit, "", {13, 46, 170, 12}, 0, kAudioNameLabel},
    {kSetAudioName,
     K::Button,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set"),
     {190, 46, 47, 12},
     0,
     kAudioNameLabel},
    {kClearVideoLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear Video Capture name"),
     {13, 61, 170, 12}},
    {kClearVideoName,
     K::Button,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear"),
     {190, 61, 47, 12},
     0,
     kClearVideoLabel},
    {kClearAudioLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear Audio Capture name"),
     {13, 76, 170, 12}},
    {kClearAudioName,
     K::Button,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear"),
     {190, 76, 47, 12},
     0,
     kClearAudioLabel},
    {kSerialFrame, K::GroupBox, QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Change Serial Number"), {6, 97, 238, 48}},
    {kSerialLabel, K::Label, QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set Serial Number"), {13, 107, 170, 9}},
    {kSerialBox, K::Edit, "", {13, 116, 170, 12}, 0, kSerialLabel},
    {kSetSerial, K::Button, QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Set"), {190, 116, 47, 12}, 0, kSerialLabel},
    {kClearSerialLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear Serial Number"),
     {13, 130, 170, 12}},
    {kClearSerial,
     K::Button,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Clear"),
     {190, 130, 47, 12},
     0,
     kClearSerialLabel},
    {kWriteLabel,
     K::Label,
     QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "To Write the Updated Filter Name to Flash"),
     {13, 149, 175, 12}},
    {kWriteToFlash, K::Button, QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Write"), {190, 149, 47, 12}, 0, kWriteLabel},
    {kNoticeLine, K::Custom, QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Notice"), {8, 164, 234, 10}},
};

DialogSpec AdvancedSpec() {
  return {{250, 176}, TemplateFont{QStringLiteral("Calibri"), 11, 400, false}, kItems, advanced_options::kTextContext};
}

}  // namespace

// One button: the call it makes on the card (with the text of its box, when it has one) and its two
// messages.
struct AdvancedAction {
  int button;
  int box;  // 0: the call takes no text
  void (*call)(CardCommands&, const std::string&, const QObject*, Ack);
  const char* success;
  const char* failure;
};

namespace {

// The buttons' calls and messages, in the template's order.
std::span<const AdvancedAction> Actions() {
  using C = CardCommands;
  static const AdvancedAction kActions[] = {
      {kSetVideoName, kVideoNameBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) {
         c.SetVideoFilterName(text, r, std::move(done));
       },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to set video filter name !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to set video filter name !")},
      {kSetAudioName, kAudioNameBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) {
         c.SetAudioFilterName(text, r, std::move(done));
       },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to set audio filter name !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to set audio filter name !")},
      {kClearVideoName, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearVideoFilterName(r, std::move(done)); },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to clear video filter name !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to clear video filter name !")},
      {kClearAudioName, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearAudioFilterName(r, std::move(done)); },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to clear audio filter name !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to clear audio filter name !")},
      {kSetSerial, kSerialBox,
       [](C& c, const std::string& text, const QObject* r, Ack done) { c.SetSerialNumber(text, r, std::move(done)); },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to set serial number !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to set serial number !")},
      {kClearSerial, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.ClearSerialNumber(r, std::move(done)); },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to clear serial number !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to clear serial number !")},
      {kWriteToFlash, 0,
       [](C& c, const std::string&, const QObject* r, Ack done) { c.WriteFilterNamesToFlash(r, std::move(done)); },
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Success to write updated filter name !"),
       QT_TRANSLATE_NOOP("AdvancedOptionsDialog", "Fail to write updated filter name !")},
  };
  return kActions;
}

}  // namespace

AdvancedOptionsDialog::AdvancedOptionsDialog(DebugOutput* debugOutput, const QString& memoryPath, QWidget* parent)
    : QDialog(parent), debugOutput_(debugOutput), memoryPath_(memoryPath) {
  setWindowTitle(AdvancedText::tr("Advanced Options"));
  setWindowIcon(ApplicationIcon());
  CreateControls();
  StyleControls();
  scaler_.Apply(this, ScalerTemplate(AdvancedSpec()), kDesignDpi);
  setFixedSize(size());

  if (Status made = EnsureAdvancedMemoryFolder(memoryPath_); !made.ok()) Report(made.reason());
  std::string refusal;
  AdvancedTexts texts = ReadAdvancedMemory(memoryPath_, &refusal);
  if (!refusal.empty()) Report(refusal);
  Box(kVideoNameBox)->setText(texts.videoName);
  Box(kAudioNameBox)->setText(texts.audioName);
  Box(kSerialBox)->setText(texts.serial);
}

// The boxes are still there: the children go after this body.
AdvancedOptionsDialog::~AdvancedOptionsDialog() { SaveMemory(); }

// The table's controls, the notice line the dialog's own; each button runs its action.
void AdvancedOptionsDialog::CreateControls() {
  items_ = BuildDialogItems(this, AdvancedSpec(),
                            [](const TemplateItem&, QWidget* dialog) { return new NoticeLine(dialog); });
  notice_ = items_.as<NoticeLine>(kNoticeLine);
  for (int box : {kVideoNameBox, kAudioNameBox, kSerialBox}) PaintBox(items_.as<QLineEdit>(box));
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

QLineEdit* AdvancedOptionsDialog::Box(int id) const { return items_.as<QLineEdit>(id); }

QAbstractButton* AdvancedOptionsDialog::Button(int id) const { return items_.as<QAbstractButton>(id); }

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
    QString message = AdvancedText::tr(status.ok() ? action.success : action.failure);
    CurrentPrompter().Message(this, MessageRequest{message, windowTitle(), QMessageBox::Ok});
    emit answered(message);
  };
  if (Status ready = ready_ ? ready_() : Status::Ok(); !ready.ok()) {
    Trace("Advanced Options: %s; nothing sent", ready.reason().c_str());
    answer(Status::Failure(ready.reason() + ": nothing sent"));
    return;
  }
  std::string text = action.box != 0 ? Box(action.box)->text().toStdString() : std::string();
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
