// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/prompter.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>

namespace torvel::panel {
namespace {

Prompter* current = nullptr;

// What a title bar takes besides the title: the icon, the buttons and the margins.
constexpr int kTitleBarExtras = 150;

QMessageBox::StandardButton FirstButton(QMessageBox::StandardButtons buttons) {
  for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
    if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit))) {
      return static_cast<QMessageBox::StandardButton>(bit);
    }
  }
  return QMessageBox::NoButton;
}

}  // namespace

void FitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

QMessageBox::StandardButton DialogPrompter::Message(QWidget* owner, const MessageRequest& request) {
  QMessageBox box(QMessageBox::NoIcon, request.title, request.text, request.buttons, owner);
  FitTitle(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString DialogPrompter::ChooseFile(QWidget* owner, const FileRequest& request) {
  return QFileDialog::getOpenFileName(owner, request.title, request.startFolder, request.filter);
}

QMessageBox::StandardButton ScriptedPrompter::Message(QWidget*, const MessageRequest& request) {
  messages_.push_back(request);
  if (answers_.empty()) return FirstButton(request.buttons);
  QMessageBox::StandardButton answer = answers_.front();
  answers_.pop_front();
  return answer;
}

QString ScriptedPrompter::ChooseFile(QWidget*, const FileRequest& request) {
  fileRequests_.push_back(request);
  if (files_.empty()) return {};
  QString path = files_.front();
  files_.pop_front();
  return path;
}

QStringList ScriptedPrompter::messageTexts() const {
  QStringList texts;
  for (const MessageRequest& request : messages_) texts << request.text;
  return texts;
}

Prompter& CurrentPrompter() {
  static DialogPrompter dialogs;
  return current != nullptr ? *current : dialogs;
}

void SetCurrentPrompter(Prompter* prompter) { current = prompter; }

}  // namespace torvel::panel
