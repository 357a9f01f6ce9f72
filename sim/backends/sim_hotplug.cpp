// SPDX-License-Identifier: LGPL-2.1-or-later
// The USB hotplug seam on the simulated bus: the bus's journal, which every subscription reads from
// where it stood when the subscription was made, with its own position and inotify descriptor.
//
// Every change of the bus, by this process or another (a `torvelctl sim fault DIR unplug`), replaces
// bus.json by a rename, so an inotify watch on the state directory for files moved in makes the
// descriptor readable (the lock file and the temporary files do not: only files moved in or removed
// count). Register writes replace bus.json too: a wake-up may bring no event, and
// ReadEvents then returns none. Requests on the wire go to card<N>/ and do not wake the monitor.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/status.h"
#include "sim/backends/sim_backends.h"
#include "sim/bus/card_path.h"

namespace torvel::sim {
namespace {

class SimSubscription : public UsbHotplugSubscription {
 public:
  explicit SimSubscription(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {
    StartWatch();  // before the journal is read, so no change falls between the two
    if (SimWire* wire = bus_->Wire()) lastSeen_ = wire->NewestEventSequence();
  }
  ~SimSubscription() override {
    if (fd_ >= 0) ::close(fd_);
  }
  SimSubscription(const SimSubscription&) = delete;
  SimSubscription& operator=(const SimSubscription&) = delete;

  int Fd() const override { return fd_; }

  std::vector<UsbEvent> ReadEvents() override {
    std::lock_guard lock(readMutex_);
    Drain();
    std::vector<UsbEvent> events;
    SimWire* wire = bus_->Wire();
    if (!wire) return events;
    for (const BusEvent& event : wire->EventsAfter(lastSeen_)) {
      events.push_back(UsbEvent{event.arrival ? UsbEventKind::Arrival : UsbEventKind::Removal, event.ids.vendorId,
                                event.ids.productId, SimCardPath(event.card)});
      lastSeen_ = event.sequence;
    }
    return events;
  }

  std::string LastError() const override { return error_; }

 private:
  void StartWatch() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      error_ = OsErrorText("hotplug monitor: inotify", errno);
      return;
    }
    const std::string& directory = bus_->directory();
    if (::inotify_add_watch(fd_, directory.c_str(), IN_MOVED_TO | IN_DELETE) < 0) {
      error_ = OsErrorText("hotplug monitor: watch " + directory, errno);
      ::close(fd_);
      fd_ = -1;
    }
  }

  // Reads every waiting notice, so a readable descriptor always means something new.
  void Drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

  std::shared_ptr<BusConnection> bus_;  // thread-safe: the bus takes its own lock
  std::mutex readMutex_;                // guards lastSeen_ and the draining of fd_
  std::uint64_t lastSeen_ = 0;
  int fd_ = -1;
  std::string error_;  // set once, before the subscription is handed out
};

class SimHotplug : public UsbHotplug {
 public:
  explicit SimHotplug(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  std::unique_ptr<UsbHotplugSubscription> Subscribe() override { return std::make_unique<SimSubscription>(bus_); }

 private:
  std::shared_ptr<BusConnection> bus_;
};

}  // namespace

std::unique_ptr<UsbHotplug> CreateSimHotplug(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimHotplug>(std::move(bus));
}

}  // namespace torvel::sim
