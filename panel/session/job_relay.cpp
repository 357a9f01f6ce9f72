// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/job_relay.h"

#include <mutex>

namespace torvel::panel {

// What a job's observer holds of the relay: the relay while it lives. The lock keeps the relay from
// going away between the look and the post; a posted report dies with the relay.
struct JobRelay::Link {
  std::mutex mutex;
  JobRelay* relay = nullptr;
};

namespace {

class PostingObserver : public JobObserver {
 public:
  explicit PostingObserver(std::shared_ptr<JobRelay::Link> link) : link_(std::move(link)) {}

  void OnProgress(const JobProgress& progress) override {
    Post([progress](JobRelay* relay) { emit relay->progressed(progress); });
  }
  void OnFinished(const Status& outcome) override {
    Post([outcome](JobRelay* relay) { emit relay->finished(outcome); });
  }

 private:
  template <typename Emit>
  void Post(Emit emitOn) {
    std::lock_guard lock(link_->mutex);
    JobRelay* relay = link_->relay;
    if (relay == nullptr) return;
    QMetaObject::invokeMethod(
        relay, [relay, emitOn] { emitOn(relay); }, Qt::QueuedConnection);
  }

  std::shared_ptr<JobRelay::Link> link_;
};

}  // namespace

JobRelay::JobRelay(QObject* parent) : QObject(parent), link_(std::make_shared<Link>()) { link_->relay = this; }

JobRelay::~JobRelay() {
  std::lock_guard lock(link_->mutex);
  link_->relay = nullptr;
}

std::shared_ptr<JobObserver> JobRelay::Observer() { return std::make_shared<PostingObserver>(link_); }

}  // namespace torvel::panel
