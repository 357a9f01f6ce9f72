// SPDX-License-Identifier: LGPL-2.1-or-later
// JobRelay: a job's reports, re-emitted on the thread the relay lives on (the UI thread).
//
// A job calls its observers on its own thread; a window must not touch its widgets there. Add the
// relay's Observer to a job before it starts (DeviceSession::StartJob does): each report is posted to
// the relay and emitted there, in the order the job made them, `finished` once and last. Reports that
// arrive after the relay is gone are dropped, so a window may close while its job still runs.
#pragma once

#include <QObject>

#include <memory>

#include "base/status.h"
#include "control/jobs/device_job.h"

namespace torvel::panel {

class JobRelay : public QObject {
  Q_OBJECT

 public:
  explicit JobRelay(QObject* parent = nullptr);
  ~JobRelay() override;

  // An observer that posts to this relay; it may outlive the relay.
  std::shared_ptr<JobObserver> Observer();

  struct Link;  // what an observer holds of the relay (job_relay.cpp)

 signals:
  void progressed(const torvel::JobProgress& progress);
  void finished(const torvel::Status& outcome);

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace torvel::panel
