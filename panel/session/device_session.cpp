// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/device_session.h"

#include "panel/session/job_relay.h"

namespace torvel::panel {

DeviceSession::DeviceSession(Platform& platform, QObject* parent)
    : QObject(parent), worker_(new QObject), control_(std::make_unique<MyUVCControl>(platform)) {
  thread_.setObjectName(QStringLiteral("DeviceSession"));
  worker_->moveToThread(&thread_);
  thread_.start();
}

DeviceSession::~DeviceSession() {
  // Queued after every call posted so far, so those run first; the control object ends on the thread
  // it was used on.
  QMetaObject::invokeMethod(
      worker_,
      [this] {
        control_->Close();
        control_.reset();
        thread_.quit();
      },
      Qt::QueuedConnection);
  thread_.wait();
  delete worker_;
}

void DeviceSession::Enqueue(std::function<void(MyUVCControl&)> call) {
  QMetaObject::invokeMethod(
      worker_, [this, call = std::move(call)] { call(*control_); }, Qt::QueuedConnection);
}

void DeviceSession::StartJobWith(std::function<std::shared_ptr<DeviceJob>(MyUVCControl&)> make,
                                 std::shared_ptr<JobObserver> observer) {
  Enqueue([make = std::move(make), observer = std::move(observer)](MyUVCControl& control) {
    std::shared_ptr<DeviceJob> job = make(control);
    if (job == nullptr) {
      observer->OnFinished(Status::Failure("the job could not be made"));
      return;
    }
    job->AddObserver(observer);
    if (!job->Start()) observer->OnFinished(job->Outcome());  // a refused start calls no observer itself
  });
}

std::shared_ptr<JobObserver> DeviceSession::ObserverOf(JobRelay& relay) { return relay.Observer(); }

}  // namespace torvel::panel
