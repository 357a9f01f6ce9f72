#include "panel/kit/prompter.h"

#include <QFileDialog>

namespace torvel::panel {
namespace {

Prompter* current = nullptr;

QMessageBox::StandardButton FirstButton(QMessageBox::StandardButtons buttons) {
  for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
    if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit))) {
      return static_cast<QMessageBox::StandardButton>(bit);
    }
  }
  return QMessageBox::NoButton;
}

}  // namespace

QMessageBox::StandardButton DialogPrompter::Message(QWidget* owner, const MessageRequest& request) {
  QMessageBox box(QMessageBox::NoIcon, request.title, request.text, request.buttons, owner);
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
