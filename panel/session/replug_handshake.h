// SPDX-License-Identifier: LGPL-2.1-or-later
// The replug question of a recovery, between the job's thread and the UI thread.
//
// A card that must be unplugged and plugged in again makes its recovery ask the person. The job's
// thread calls the prompt (Prompt()), which emits `asked` on the UI thread and blocks until the window
// answers with Answer(); the window shows its message box there. Once Close() has been called (the
// window or the program is going), every question, waiting or new, is answered "no", so a job never
// waits for a window that is gone.
//
// Thread rules: construct, Answer, Close and destroy on the UI thread; the prompt may be called from
// any thread and may outlive the handshake object.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace torvel::panel {

class ReplugHandshake : public QObject {
  Q_OBJECT

 public:
  explicit ReplugHandshake(QObject* parent = nullptr);
  ~ReplugHandshake() override;  // closes

  // The prompt to hand to a recovery: true when the person says the card was replugged.
  std::function<bool()> Prompt();
  // The person's answer to the question `asked` showed.
  void Answer(bool replugged);
  // Answers every question "no" from now on.
  void Close();
  // True while a question waits for its answer.
  bool waiting() const;

  struct State;  // shared with the prompts (replug_handshake.cpp)

 signals:
  void asked();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace torvel::panel
