// SPDX-License-Identifier: LGPL-2.1-or-later
// USB hotplug, recorded: each arrival and removal once, at the moment the host first heard of it
// (the first read by any reader after it happened), however many readers take it. The recording
// keeps a subscription of its own, made with the first reader's, and notes what it holds each time a
// reader reads; the readers get their own events as ever.
#include <mutex>

#include "platform/recording/recording_decorators.h"

namespace torvel::recording {
namespace {

using json = nlohmann::ordered_json;

class HotplugNotes {
 public:
  explicit HotplugNotes(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}

  // Called before a reader's first subscription is made, so the notes see every event it will.
  void Start(UsbHotplug& wrapped) {
    std::lock_guard lock(mutex_);
    if (!own_) own_ = wrapped.Subscribe();
  }

  // The wrapped seam is going: its subscription goes first.
  void Stop() {
    std::lock_guard lock(mutex_);
    own_.reset();
  }

  void NoteWaiting() {
    std::lock_guard lock(mutex_);
    if (!own_) return;
    for (const UsbEvent& event : own_->ReadEvents()) {
      recorder_->Note("hotplug", {{"event", event.kind == UsbEventKind::Arrival ? "arrival" : "removal"},
                                  {"vid", IdText(event.vendorId)},
                                  {"pid", IdText(event.productId)},
                                  {"path", event.path}});
    }
  }

 private:
  std::shared_ptr<Recorder> recorder_;
  std::mutex mutex_;
  std::unique_ptr<UsbHotplugSubscription> own_;
};

class RecordingSubscription : public UsbHotplugSubscription {
 public:
  RecordingSubscription(std::unique_ptr<UsbHotplugSubscription> wrapped, std::shared_ptr<HotplugNotes> notes)
      : wrapped_(std::move(wrapped)), notes_(std::move(notes)) {}

  int Fd() const override { return wrapped_->Fd(); }
  std::vector<UsbEvent> ReadEvents() override {
    std::vector<UsbEvent> events = wrapped_->ReadEvents();
    notes_->NoteWaiting();
    return events;
  }
  std::string LastError() const override { return wrapped_->LastError(); }

 private:
  std::unique_ptr<UsbHotplugSubscription> wrapped_;
  std::shared_ptr<HotplugNotes> notes_;
};

class RecordingHotplug : public UsbHotplug {
 public:
  RecordingHotplug(std::unique_ptr<UsbHotplug> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), notes_(std::make_shared<HotplugNotes>(std::move(recorder))) {}
  ~RecordingHotplug() override { notes_->Stop(); }
  RecordingHotplug(const RecordingHotplug&) = delete;
  RecordingHotplug& operator=(const RecordingHotplug&) = delete;

  std::unique_ptr<UsbHotplugSubscription> Subscribe() override {
    notes_->Start(*wrapped_);
    return std::make_unique<RecordingSubscription>(wrapped_->Subscribe(), notes_);
  }

 private:
  std::unique_ptr<UsbHotplug> wrapped_;
  std::shared_ptr<HotplugNotes> notes_;
};

}  // namespace

std::unique_ptr<UsbHotplug> RecordingUsbHotplug(std::unique_ptr<UsbHotplug> wrapped,
                                                std::shared_ptr<Recorder> recorder) {
  return std::make_unique<RecordingHotplug>(std::move(wrapped), std::move(recorder));
}

}  // namespace torvel::recording
