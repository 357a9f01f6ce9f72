// SPDX-License-Identifier: LGPL-2.1-or-later
// Prompter: the panel's message boxes and file choosers behind one small interface, so a window asks
// "show this message" or "choose a file" without a modal loop of its own, and a test answers instead of
// a person. The real one uses QMessageBox and QFileDialog; the scripted one records every question and
// hands out answers queued beforehand.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace torvel::panel {

struct MessageRequest {
  QString text;
  QString title;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

struct FileRequest {
  QString title;
  QString filter;       // Qt's form: "Image File (*.bit *.img)"
  QString startFolder;  // a folder or a file to start at
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows a message over `owner` and returns the button chosen (Cancel or the escape button when the box
  // is closed without a choice).
  virtual QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) = 0;
  // Lets the person choose an existing file; "" on Cancel.
  virtual QString ChooseFile(QWidget* owner, const FileRequest& request) = 0;
};

// Makes `box` at least as wide as its window title needs beside the title bar's buttons, so a short
// text ("FW UPDATE COMPLETE!!") does not cut the title ("Advan…ialog").
void FitTitle(QMessageBox& box);

// On QMessageBox and QFileDialog, modal to the owner.
class DialogPrompter : public Prompter {
 public:
  QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) override;
  QString ChooseFile(QWidget* owner, const FileRequest& request) override;
};

// For tests: records the requests; answers with the queued answers in order, then with the defaults
// (the first button of a message, Cancel of a chooser).
class ScriptedPrompter : public Prompter {
 public:
  QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) override;
  QString ChooseFile(QWidget* owner, const FileRequest& request) override;

  void QueueAnswer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
  void QueueFile(const QString& path) { files_.push_back(path); }

  const std::vector<MessageRequest>& messages() const { return messages_; }
  QStringList messageTexts() const;
  const std::vector<FileRequest>& fileRequests() const { return fileRequests_; }

 private:
  std::deque<QMessageBox::StandardButton> answers_;
  std::deque<QString> files_;
  std::vector<MessageRequest> messages_;
  std::vector<FileRequest> fileRequests_;
};

// The prompter the panel's windows use: a DialogPrompter unless one was set (tests set a scripted one).
Prompter& CurrentPrompter();
// Makes `prompter` the current one; nullptr brings the dialogs back. The caller keeps it alive.
void SetCurrentPrompter(Prompter* prompter);

}  // namespace torvel::panel
