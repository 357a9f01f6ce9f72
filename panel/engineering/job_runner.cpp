// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_texts.h"
#include "panel/engineering/job_runner.h"

#include <QWidget>

#include <algorithm>

#include "base/trace.h"
#include "panel/kit/prompter.h"
#include "panel/kit/text_progress_bar.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

constexpr auto kTimerPeriod = std::chrono::milliseconds(100);

// The completion message of a job of `kind`, naming the failed step.
QString CompletionMessage(JobKind kind, const Status& outcome) {
  QString reason = QString::fromStdString(outcome.reason());
  if (kind == JobKind::Edid) {
    return outcome.ok() ? engineering::EngineeringText::tr("The EDID data is written successfully.")
                        : engineering::EngineeringText::tr("Failed to write EDID data.\n%1").arg(reason);
  }
  return outcome.ok() ? engineering::EngineeringText::tr("FW UPDATE COMPLETE!!")
                      : engineering::EngineeringText::tr("FW UPDATE FAILED!!\n%1").arg(reason);
}

}  // namespace

JobRunner::JobRunner(CardCommands& commands, TextProgressBar& bar, QWidget& owner)
    : QObject(&owner), commands_(commands), bar_(bar), owner_(owner) {
  timer_.setInterval(kTimerPeriod);
  connect(&timer_, &QTimer::timeout, this, &JobRunner::ShowProgress);
  connect(&commands_, &CardCommands::jobProgressed, this, &JobRunner::OnProgress);
  connect(&commands_, &CardCommands::jobFinished, this, &JobRunner::OnFinished);
}

void JobRunner::Launch(JobKind kind, const char* what, const std::function<void()>& start) {
  kind_ = kind;
  name_ = what;
  percent_ = 0;
  busy_ = true;
  timer_.start();
  emit started();
  start();
}

void JobRunner::OnProgress(const JobProgress& progress) {
  if (!busy_) return;
  percent_ = progress.percent;
  emit progressed(progress);
}

// The bar returns to "0%", and the message says how the job ended, naming the failed step.
void JobRunner::OnFinished(const Status& outcome) {
  if (!busy_) return;
  busy_ = false;
  timer_.stop();
  percent_ = 0;
  bar_.SetPosition(0);
  bar_.SetWindowText({});
  if (kind_ == JobKind::Recovery) {
    Trace(outcome.ok() ? "Success to recover FPGA firmware !\n" : "Fail to recover FPGA firmware !\n");
  }
  if (kind_ == JobKind::Edid) {
    Trace(outcome.ok() ? "The EDID data is written successfully.\n" : "Failed to write EDID data.\n");
  } else if (outcome.ok()) {
    Trace("Burning successfully\n");
  } else {
    Trace("Fail to burn %s firmware !\n", name_.c_str());
  }
  emit ended(kind_, outcome);
  CurrentPrompter().Message(&owner_,
                            MessageRequest{CompletionMessage(kind_, outcome), owner_.windowTitle(), QMessageBox::Ok});
}

void JobRunner::ShowProgress() {
  double percent = std::min(percent_, 100.0);
  bar_.SetPosition(static_cast<int>(percent));
  QString text = engineering::EngineeringText::tr("Complete Percentage : %1%").arg(percent, 0, 'f', 1);
  if (closing_) text += engineering::EngineeringText::tr(" (closing when done)");
  bar_.SetWindowText(text);
}

void JobRunner::AnnounceClose() {
  closing_ = true;
  if (busy_) ShowProgress();
}

}  // namespace torvel::panel
