// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/capi/qzuvc_update_feed.h"

#include "firmware/flash_download.h"
#include "firmware/update_state.h"

namespace torvel::qzuvc {
namespace {

namespace fw = torvel::firmware;

// Any phase without a case of its own, including one added to JobPhase later, comes out as
// WritingFlash.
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

// The feed keeps only the pointer, so a non-null target must stay valid until the last report.
void DownloadFeed::OnProgress(const JobProgress& progress) { fw::StoreProgress(target_, progress.percent); }

// The target is looked up again on each report, and the percentage is stored in every phase.
void RecoveryFeed::OnProgress(const JobProgress& progress) {
  fw::UpdateState& update = fw::GlobalUpdateState();
  fw::StoreProgress(update.recoveryProgressTarget, progress.percent);
  // StepOf would turn Starting and Done into WritingFlash; skipping them leaves the last step
  // standing, so WritingSpiFlash followed by Done still reads WritingSpiFlash.
  if (progress.phase != JobPhase::Starting && progress.phase != JobPhase::Done)
    update.recoveryStep = StepOf(progress.phase);
}

}  // namespace torvel::qzuvc
