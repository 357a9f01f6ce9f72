// SPDX-License-Identifier: LGPL-2.1-or-later
// DeviceSession: one card's device calls, off the window's thread.
//
// A window never talks to a card itself: it hands each call to its session, which owns the open
// control object (and with it the capture graphs) on a thread of its own and runs the calls one at a
// time, in exactly the order they were posted. A result comes back to the caller's thread.
//
// Thread rules:
// - The session object itself belongs to the thread that made it (the UI thread): construct, post
//   and destroy it there. Posting never blocks; it only queues.
// - `work` runs on the session thread with the control object; it may block on the card (pauses,
//   transfers) and must not touch widgets. Capture what it needs by value.
// - `onDone` runs on the UI thread, queued, in posting order; `receiver` (which lives there too) is
//   its context: a receiver destroyed before its answer arrives gets nothing, though the call itself
//   still ran (a null receiver hears nothing). Work and onDone are copied into the queue, so they
//   must be copyable.
// - A result that reads as false (a 0 device result, false, an empty optional) comes with the control
//   object's LastStatus, read on the session thread right after the call, so a later call cannot
//   overwrite it; a true result comes with Ok.
// - Destroying the session lets the calls already posted run, closes the card (stopping its capture
//   and waiting for a running job) and joins the thread: the one place the UI thread waits, so a
//   window lets a running flash end before it destroys its session. Answers not yet delivered
//   are dropped with the session.
// - A job started with StartJob runs on its own thread and reports through a JobRelay, which
//   re-emits on the relay's thread (panel/session/job_relay.h).
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/status.h"
#include "control/jobs/device_job.h"
#include "control/my_uvc_control.h"
#include "platform/platform.h"

namespace torvel::panel {

class JobRelay;

class DeviceSession : public QObject {
  Q_OBJECT

 public:
  // `platform` must outlive the session.
  explicit DeviceSession(Platform& platform, QObject* parent = nullptr);
  ~DeviceSession() override;
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Runs work(control) on the session thread, then onDone on receiver's thread: onDone(result, reason)
  // for a work that returns a result, onDone() for one that returns nothing.
  template <typename Work, typename Done>
  void Post(Work work, const QObject* receiver, Done onDone);
  // Runs work(control) on the session thread; nobody hears of it.
  template <typename Work>
  void Post(Work work);

  // Binds the session's control object to a card (its instance path, or its ids) with `options`;
  // onDone(int opened, Status reason). The preview and the callbacks of the options are used from
  // the media engine's threads until Close.
  template <typename Done>
  void OpenByDeviceId(std::string deviceId, OpenOptions options, const QObject* receiver, Done onDone) {
    Post([deviceId = std::move(deviceId),
          options](MyUVCControl& control) { return control.OpenByDeviceId(deviceId.c_str(), options); },
         receiver, std::move(onDone));
  }
  template <typename Done>
  void OpenByIds(int vendorId, int productId, OpenOptions options, const QObject* receiver, Done onDone) {
    Post([=](MyUVCControl& control) { return control.OpenByIds(vendorId, productId, options); }, receiver,
         std::move(onDone));
  }
  // Stops the capture and closes the card (after a running job has ended); onDone().
  template <typename Done>
  void Close(const QObject* receiver, Done onDone) {
    Post([](MyUVCControl& control) { control.Close(); }, receiver, std::move(onDone));
  }

  // Makes a job with make(control) on the session thread and starts it with the relay's observer.
  // The relay hears exactly one outcome: the job's, or why it could not start.
  template <typename Make>
  void StartJob(Make make, JobRelay& relay);

 private:
  void Enqueue(std::function<void(MyUVCControl&)> call);
  void StartJobWith(std::function<std::shared_ptr<DeviceJob>(MyUVCControl&)> make,
                    std::shared_ptr<JobObserver> observer);
  static std::shared_ptr<JobObserver> ObserverOf(JobRelay& relay);

  // Whether a result counts as a success.
  template <typename R>
  static bool Succeeded(const R& result) {
    return static_cast<bool>(result);
  }

  QThread thread_;
  QObject* worker_;  // lives on thread_; the calls are queued to it
  std::unique_ptr<MyUVCControl> control_;
};

template <typename Work, typename Done>
void DeviceSession::Post(Work work, const QObject* receiver, Done onDone) {
  using Result = std::invoke_result_t<Work&, MyUVCControl&>;
  Enqueue([this, work = std::move(work), receiver = QPointer<const QObject>(receiver),
           onDone = std::move(onDone)](MyUVCControl& control) mutable {
    // Answers go through the session (alive until its thread is joined) to the receiver's thread,
    // where the receiver is looked at.
    if constexpr (std::is_void_v<Result>) {
      work(control);
      QMetaObject::invokeMethod(
          this,
          [receiver, onDone = std::move(onDone)]() mutable {
            if (receiver) onDone();
          },
          Qt::QueuedConnection);
    } else {
      Result result = work(control);
      Status reason = Succeeded(result) ? Status::Ok() : control.LastStatus();
      QMetaObject::invokeMethod(
          this,
          [receiver, onDone = std::move(onDone), result = std::move(result), reason = std::move(reason)]() mutable {
            if (receiver) onDone(std::move(result), std::move(reason));
          },
          Qt::QueuedConnection);
    }
  });
}

template <typename Work>
void DeviceSession::Post(Work work) {
  Enqueue([work = std::move(work)](MyUVCControl& control) mutable { (void)work(control); });
}

template <typename Make>
void DeviceSession::StartJob(Make make, JobRelay& relay) {
  StartJobWith([make = std::move(make)](MyUVCControl& control) -> std::shared_ptr<DeviceJob> { return make(control); },
               ObserverOf(relay));
}

}  // namespace torvel::panel
