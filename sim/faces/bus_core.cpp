// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/faces/bus_core.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <exception>

#include "sim/bus/bus_directory.h"
#include "sim/card/card_presence.h"
#include "sim/card/flash_endpoint.h"

namespace torvel::sim {
namespace {

// Wakes when bus.json is replaced, as every change of the bus does (see sim_hotplug.cpp), by this
// process or another.
class BusChangeWatch {
 public:
  explicit BusChangeWatch(const std::string& directory) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, directory.c_str(), IN_MOVED_TO | IN_DELETE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~BusChangeWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  BusChangeWatch(const BusChangeWatch&) = delete;
  BusChangeWatch& operator=(const BusChangeWatch&) = delete;

  // Waits for a change, at most a while (a missed wake-up, or no watch at all, then costs little).
  void Wait() {
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, fd_ >= 0 ? 1 : 0, kRecheckMs) > 0) {
      alignas(inotify_event) char buffer[4096];
      while (::read(fd_, buffer, sizeof buffer) > 0) {
      }
    }
  }

 private:
  static constexpr int kRecheckMs = 500;
  int fd_;
};

// What Ask's calls answer when they miss; never shown, Ask tells only whether they found it.
const Status kMissed = Status::Failure(StatusKind::NotFound, "");

}  // namespace

Status Escaped() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return Status::Failure(std::string("simulator: ") + failure.what());
  } catch (...) {
    return Status::Failure("simulator: unknown failure");
  }
}

BusCore::BusCore(std::string directory, Clock& clock)
    : directory_(std::move(directory)), clock_(clock), lock_(directory_), store_(directory_) {}

std::shared_ptr<BusCore> BusCore::Open(const std::string& directory, Clock& clock, Status* why) {
  Status status;
  std::shared_ptr<BusCore> core;
  try {
    status = BusPresent(directory);
    if (status.ok()) {
      core = std::make_shared<BusCore>(directory, clock);
      status = core->Run([](Session&) { return Status(); });
    }
  } catch (...) {
    status = Escaped();
  }
  if (!status.ok()) core.reset();
  if (why) *why = status;
  return core;
}

Status BusCore::Run(const std::function<Status(Session&)>& fn) {
  std::lock_guard guard(mutex_);
  if (Status locked = lock_.Lock(); !locked.ok()) return locked;
  Status result;
  try {
    result = RunLocked(fn);
  } catch (...) {
    store_.Forget();
    result = Escaped();
  }
  lock_.Unlock();
  return result;
}

Status BusCore::RunLocked(const std::function<Status(Session&)>& fn) {
  BusState* state = nullptr;
  if (Status loaded = store_.Load(state); !loaded.ok()) return loaded;
  WireBatch wire;
  Session session{*state, wire, clock_.EpochMilliseconds(), directory_};
  ReturnDueCards(session);
  FinishDueErases(session);
  Status result = fn(session);
  if (Status saved = session.dirty ? store_.Save(*state) : Status(); !saved.ok()) {
    store_.Forget();
    result = saved;
  }
  wire.Flush(directory_);
  return result;
}

bool BusCore::Ask(const std::function<bool(Session&)>& fn) {
  return Run([&](Session& session) { return fn(session) ? Status() : kMissed; }).ok();
}

void BusCore::WaitWhileHeld(int card, const std::function<bool(const CardFaults&)>& holds) {
  // Marks the card while a write waits at its hold; true while it must wait on.
  auto held = [&] {
    bool waiting = false;
    Ask([&](Session& session) {
      if (!session.HasCard(card)) return false;
      CardState& state = session.Card(card);
      waiting = state.presence == Presence::Present && holds(state.faults);
      if (state.faults.waitingAtHold != waiting) {
        state.faults.waitingAtHold = waiting;
        session.dirty = true;
      }
      return true;
    });
    return waiting;
  };
  if (!held()) return;
  BusChangeWatch watch(directory_);  // the look below comes after it, so no release falls between
  while (held()) watch.Wait();
}

}  // namespace torvel::sim
