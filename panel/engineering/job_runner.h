// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's one job at a time: the busy state, the progress bar (timer 0: every 100 ms
// from a job's start to its end it shows the job's percentage) and the completion message. The jobs
// themselves belong to the dialog's CardCommands; the panes start them through Launch.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

#include "base/status.h"
#include "control/jobs/device_job.h"

class QWidget;

namespace torvel::panel {

class CardCommands;
class TextProgressBar;

enum class JobKind { Firmware, Edid, Recovery };

class JobRunner : public QObject {
  Q_OBJECT

 public:
  // Messages go over `owner`, titled as it is.
  JobRunner(CardCommands& commands, TextProgressBar& bar, QWidget& owner);

  bool busy() const { return busy_; }
  JobKind kind() const { return kind_; }

  // From here until the job's end the dialog is busy. `start` starts the job on the commands object;
  // `what` names it in the traces ("FPGA", "DisplayPort", "EDID").
  void Launch(JobKind kind, const char* what, const std::function<void()>& start);
  // The program closes when the job ends: the progress text says so until then.
  void AnnounceClose();

 signals:
  void started();
  // The job ended: busy is clear and the bar back at "0%"; its completion message follows.
  void ended(torvel::panel::JobKind kind, const torvel::Status& outcome);
  void progressed(const torvel::JobProgress& progress);

 private:
  void OnProgress(const JobProgress& progress);
  void OnFinished(const Status& outcome);
  void ShowProgress();

  CardCommands& commands_;
  TextProgressBar& bar_;
  QWidget& owner_;
  QTimer timer_;
  bool busy_ = false;
  JobKind kind_ = JobKind::Firmware;
  std::string name_;
  double percent_ = 0;
  bool closing_ = false;
};

}  // namespace torvel::panel
