// SPDX-License-Identifier: LGPL-2.1-or-later
// How the jobs the flat API starts feed the caller's progress value and the process-wide update
// state: the percentage of a flash or MachXO3 job, where a recovery stands.
#pragma once

#include "control/jobs/device_job.h"

namespace torvel::qzuvc {

// For a flash or MachXO3 job: its percentage goes to `target` (may be null).
class DownloadFeed : public JobObserver {
 public:
  explicit DownloadFeed(double* target) : target_(target) {}
  void OnProgress(const JobProgress& progress) override;

 private:
  double* target_;
};

// For a recovery: its percentage goes to the update state's recoveryProgressTarget, its phase to
// recoveryStep (a failure stays at the step that failed).
class RecoveryFeed : public JobObserver {
 public:
  void OnProgress(const JobProgress& progress) override;
};

}  // namespace torvel::qzuvc
