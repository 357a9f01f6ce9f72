#include "control/capi/qzuvc_update_feed.h"

#include "firmware/flash_download.h"
#include "firmware/update_state.h"

namespace torvel::qzuvc {
namespace {

namespace fw = torvel::firmware;

fw::RecoveryStep StepOf(JobPhase phase) {
  switch (phase) {
    case JobPhase::CheckingImage: return fw::RecoveryStep::CheckingImage;
    case JobPhase::FindingDevice: return fw::RecoveryStep::FindingDevice;
    case JobPhase::WaitingForReplug: return fw::RecoveryStep::WaitingForReplug;
    case JobPhase::LoadingRam: return fw::RecoveryStep::LoadingRam;
    case JobPhase::WaitingForRestart: return fw::RecoveryStep::WaitingForRestart;
    case JobPhase::OpeningRestartedCard: return fw::RecoveryStep::OpeningRestartedCard;
    case JobPhase::WritingSpiFlash: return fw::RecoveryStep::WritingSpiFlash;
    default: return fw::RecoveryStep::WritingFlash;  // the restarted card's flash job
  }
}

}  // namespace

// Once per job, and before the progress that says it has ended: the completion step finds the
// outcome already there.
void DownloadFeed::Publish(bool succeeded) {
  if (published_.exchange(true)) return;
  fw::GlobalUpdateState().outcome = succeeded ? fw::JobOutcome::Succeeded : fw::JobOutcome::Failed;
}

void DownloadFeed::OnProgress(const JobProgress& progress) {
  JobResult result = job_.KnownResult();
  if (result == JobResult::Succeeded || result == JobResult::Failed) Publish(result == JobResult::Succeeded);
  fw::StoreProgress(target_, progress.percent);
}

void DownloadFeed::OnFinished(const Status& outcome) {
  Publish(outcome.ok());  // a job that ended before its last step
  fw::GlobalUpdateState().downloadActive = 0;
}

void RecoveryFeed::OnProgress(const JobProgress& progress) {
  fw::UpdateState& update = fw::GlobalUpdateState();
  fw::StoreProgress(update.recoveryProgressTarget, progress.percent);
  if (progress.phase != JobPhase::Starting && progress.phase != JobPhase::Done) update.recoveryStep = StepOf(progress.phase);
}

}  // namespace torvel::qzuvc
