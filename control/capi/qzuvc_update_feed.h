// How the jobs the flat API starts feed the process-wide update state: the caller's progress value,
// the outcome the completion step reads, and where a recovery stands.
#pragma once

#include <atomic>

#include "control/jobs/device_job.h"

namespace torvel::qzuvc {

// For a flash or MachXO3 job: its percentage goes to `target` (may be null), its outcome to the update
// state's outcome before the progress reaches its end, and downloadActive clears when it has ended.
class DownloadFeed : public JobObserver {
 public:
  DownloadFeed(const DeviceJob& job, double* target) : job_(job), target_(target) {}
  void OnProgress(const JobProgress& progress) override;
  void OnFinished(const Status& outcome) override;

 private:
  void Publish(bool succeeded);

  const DeviceJob& job_;
  double* target_;
  std::atomic<bool> published_{false};
};

// For a recovery: its percentage goes to the update state's recoveryProgressTarget, its phase to
// recoveryStep (a failure stays at the step that failed).
class RecoveryFeed : public JobObserver {
 public:
  void OnProgress(const JobProgress& progress) override;
};

}  // namespace torvel::qzuvc
