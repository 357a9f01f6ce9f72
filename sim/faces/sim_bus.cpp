/*
 * Runs every operation on the simulated bus as one locked step over a state directory, so several
 * threads and processes can share one bus. Most methods hand a lambda to Impl::Run, which loads
 * the state, applies what has come due, lets the lambda read or edit card records through a
 * Session, and saves when the session was marked dirty. An edit that leaves session.dirty unset is
 * therefore not saved by its own call. Requests that meet a hold wait outside Run, since the call
 * that releases them needs the same locks. Init works apart from this path: it builds a whole new
 * bus beside the old one and then swaps it in.
 */
#include "sim/faces/sim_bus.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/text.h"
#include "sim/bus/bus_directory.h"
#include "sim/card/card_mode.h"
#include "sim/model/card_models.h"
#include "sim/card/card_presence.h"
#include "sim/card/controller_registers.h"
#include "sim/card/edid_memory.h"
#include "sim/card/flash_endpoint.h"
#include "sim/card/flash_memory.h"
#include "sim/card/fx3_device.h"
#include "sim/card/hid_endpoint.h"
#include "sim/bus/state_store.h"
#include "sim/card/tone_map_device.h"

namespace torvel::sim {
namespace {

// Returns false so that a caller can store the reason and give up in one statement; a null `error`
// means that nobody wants the reason.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// What an exception escaping a bus call becomes: a failure with its text.
bool Escaped(std::string* error) {
  // Rethrows the exception being handled to find its type, so this may only be called from inside
  // a catch block; elsewhere the bare throw would end the process.
  try {
    throw;
  } catch (const std::exception& failure) {
    return Fail(error, std::string("simulator: ") + failure.what());
  } catch (...) {
    return Fail(error, "simulator: unknown failure");
  }
}

// Card 7 gives "TV000007". Any int fits the buffer: two letters, at most eleven characters of
// number and the terminator make 14.
std::string SerialOf(int card) {
  char serial[16];
  std::snprintf(serial, sizeof(serial), "TV%06d", card);
  return serial;
}

CardState FreshCard(const InitOptions& options, int number) {
  std::size_t index = static_cast<std::size_t>(number - 1);
  // The first cards take their models from firstModels by position, the rest share options.model:
  // with two entries, cards 1 and 2 use them and card 3 falls back.
  UsbIds ids = index < options.firstModels.size() ? options.firstModels[index] : options.model;
  CardModel model = DescribeModel(ids);
  CardState card;
  card.ids = ids;
  card.serial = SerialOf(number);
  card.instanceId = MakeInstanceId(card.ids, card.serial, number);
  card.product = std::string(model.product);
  card.manufacturer = std::string(model.manufacturer);
  card.hidInterfaces = options.hidInterfaces;
  card.edid = FactoryEdidMemories(card.ids);
  return card;
}

CardView ViewOf(const CardState& card, int number) {
  // The values go in by position, so their order has to follow the fields of CardView.
  CardView view{number, card.ids, card.serial, card.instanceId, WideText(card.product), WideText(card.manufacturer),
                HidInterfacesOnBus(card), card.presence == Presence::Present, std::string(ModeName(card.mode)),
                BusIds(card), card.boots, card.signal, card.flashVideoName, card.flashAudioName,
                card.videoFunction, card.audioFunction};
  // Outside normal mode the card shows the Cypress identity instead of its own: no serial, and an
  // instance id made from the ids it has on the bus. This also covers an id given through
  // SetInstanceId, which shows again once the mode is Normal.
  if (card.mode != RunMode::Normal) {
    view.serial.clear();
    view.instanceId = MakeInstanceId(view.busIds, "", number);
    view.productString = WideText(std::string(CypressProductString(card.mode)));
    view.manufacturerString = WideText(std::string(kCypressManufacturer));
  }
  return view;
}

RunMode RunModeOf(BrickMode mode) {
  switch (mode) {
    case BrickMode::BootLoader:
      return RunMode::BootLoader;
    case BrickMode::FlashProgrammer:
      return RunMode::FlashProgrammer;
    case BrickMode::NeedsReplug:
      return RunMode::NeedsReplug;
  }
  // Reached only when `mode` holds none of the named values; such a card is treated as being in
  // the boot loader.
  return RunMode::BootLoader;
}

// Runs `action` on the card, or on every card for 0. False for a card not on the bus.
template <typename Action>
bool ForCards(Session& session, int card, Action action) {
  if (card == 0) {
    // Card numbers start at 1 and have no gaps, so the first missing number ends the loop. On a
    // bus without cards this does nothing and still succeeds. An unplugged card keeps its number
    // and is visited too, which ClearFaults relies on to bring it back.
    for (int number = 1; session.HasCard(number); ++number) action(number);
    return true;
  }
  if (!session.HasCard(card)) return false;
  action(card);
  return true;
}

// The page index of a page write report; nullopt for any other report.
std::optional<int> PageOfWrite(std::span<const std::uint8_t> report) {
  if (report.size() < 3 || report[0] != kPageWriteReport) return std::nullopt;
  // The index is sent high byte first: bytes 0x04 0x00 give page 0x0400, which is 1024. Two bytes
  // cannot exceed 0xFFFF, the limit HoldPage and RefusePage check against.
  return (report[1] << 8) | report[2];
}

// Wakes when bus.json is replaced, as every change of the bus does (see sim_hotplug.cpp), by this
// process or another.
class BusChangeWatch {
 public:
  explicit BusChangeWatch(const std::string& directory) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Watches the directory, not bus.json itself: a file renamed into place is a new inode, which
    // a watch on the old file would not follow.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, directory.c_str(), IN_MOVED_TO | IN_DELETE) < 0) {
      ::close(fd_);
      // Without a watch the object still works: Wait then only sleeps between looks.
      fd_ = -1;
    }
  }
  ~BusChangeWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  BusChangeWatch(const BusChangeWatch&) = delete;
  BusChangeWatch& operator=(const BusChangeWatch&) = delete;

  // Waits for a change, at most a while (a missed wake-up, or no watch at all, then costs little).
  void Wait() {
    pollfd watched{fd_, POLLIN, 0};
    // With no descriptor to watch, poll gets a count of 0 and simply sleeps for the whole timeout.
    if (::poll(&watched, fd_ >= 0 ? 1 : 0, kRecheckMs) > 0) {
      alignas(inotify_event) char buffer[4096];
      // Empties the queue, or the next poll would return at once for events already seen. The
      // descriptor is non-blocking, so read fails once nothing is left and ends the loop. What the
      // events say does not matter, as the caller looks at the bus again anyway.
      while (::read(fd_, buffer, sizeof buffer) > 0) {
      }
    }
  }

 private:
  static constexpr int kRecheckMs = 500;
  int fd_;
};

}  // namespace

struct SimBus::Impl {
  Impl(std::string dir, Clock& clockIn)
      : directory(std::move(dir)), clock(clockIn), lock(directory), store(directory) {}

  // One bus call: under both locks, with returning cards back, saving and logging what it changed.
  // Nothing it meets escapes as an exception; the cache is then dropped, as it may be half-changed.
  template <typename Fn>
  bool Run(std::string* error, Fn&& fn) {
    // The mutex keeps the threads using this object apart, the file lock other users of the
    // directory. The mutex is not recursive, so `fn` must not call a public method that goes
    // through Run again.
    std::lock_guard guard(mutex);
    if (!lock.Lock(error)) return false;
    bool result = false;
    try {
      result = RunLocked(error, fn);
    } catch (...) {
      store.Forget();
      result = Escaped(error);
    }
    // The normal and the caught path both come through here, so an `fn` that throws does not leave
    // the directory locked.
    lock.Unlock();
    return result;
  }

  template <typename Fn>
  bool RunLocked(std::string* error, Fn& fn) {
    BusState* state = store.Load(error);
    if (!state) return false;
    WireBatch wire;
    // The clock is read once per call, so everything done in the call sees the same time.
    Session session{*state, wire, clock.EpochMilliseconds(), directory};
    // Runs before `fn`, so that `fn` finds a card whose return is due already back, and a finished
    // erase already done.
    ReturnDueCards(session);
    FinishDueErases(session);
    bool result = fn(session);
    // The save depends on the dirty mark alone, not on `result`: an `fn` that edits, marks the
    // session dirty and then returns false still has its edits saved. There is no rollback.
    if (session.dirty && !store.Save(*state, error)) {
      // The loaded state now holds changes the directory does not have. Dropping it makes the next
      // call start from what is stored.
      store.Forget();
      result = false;
    }
    // Reached whether or not `fn` or the save succeeded, so the wire log also shows requests that
    // failed.
    wire.Flush(directory);
    return result;
  }

  // Must stay declared before `lock` and `store`: members are initialized in declaration order,
  // and both are built from this one after the constructor argument has been moved away.
  std::string directory;
  // Held by reference, so the clock has to outlive the bus.
  Clock& clock;
  FileLock lock;
  StateStore store;
  // These endpoints live as long as this object, not just for one call. They are used only inside
  // Run, whose mutex guards them.
  HidEndpoints endpoints;
  Fx3Endpoints fx3;
  std::mutex mutex;
};

SimBus::SimBus(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
SimBus::~SimBus() = default;

namespace {

bool MakeDirectory(const std::string& directory, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::file_status status = fs::status(directory, code);
  if (status.type() == fs::file_type::not_found) {
    // A missing directory is the normal case for a first Init, so an error that status reported
    // for it must not reach the check of `code` below.
    code.clear();
    // Writable by this user alone whatever the umask, as the check below wants it.
    if (fs::create_directories(directory, code)) {
      fs::permissions(directory, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, code);
    }
  } else if (!code && !fs::is_directory(status)) {
    return Fail(error, "simulator directory " + directory + " is not a directory");
  }
  if (code) return Fail(error, "simulator directory " + directory + ": " + code.message());
  std::string shared = UnsharedDirectoryReason(directory);
  // An empty reason means the directory is acceptable and gives true; otherwise Fail stores the
  // reason and gives false.
  return shared.empty() || Fail(error, shared);
}

bool BuildBus(const std::string& built, const InitOptions& options, BusState& state, std::string* error) {
  for (int number = 1; number <= options.cards; ++number) {
    state.cards.push_back(FreshCard(options, number));
    if (!CreateCardFiles(built, number, error)) return false;
  }
  // Saved last, once the files of every card exist. With 0 cards this stores an empty bus.
  return StateStore(built).Save(state, error);
}

// The new bus is built aside and moved into place, so that a failure leaves the previous one.
bool InitLocked(const std::string& directory, const InitOptions& options, std::string* error) {
  BusState state;
  state.eraseBusyPolls = options.eraseBusyPolls;
  // Sequence numbers carry on, so a hotplug watcher of the old bus does not miss the new one's events.
  StateStore store(directory);
  // Finding no previous bus, or one that cannot be loaded, is not an error: no reason is asked for
  // and the sequence keeps its default. Only the number carries over, not the old events.
  if (const BusState* previous = store.Load(nullptr)) state.journal.sequence = previous->journal.sequence;
  std::string built = StartNewBus(directory, error);
  if (built.empty()) return false;
  if (BuildBus(built, options, state, error) && MoveNewBusIntoPlace(directory, built, error)) return true;
  // Reached when building failed and also when the move did; `error` already holds the reason.
  AbandonNewBus(built);
  return false;
}

}  // namespace

bool SimBus::Init(const std::string& directory, const InitOptions& options, std::string* error) {
  // Zero cards is a valid bus. All options are checked before the directory is touched, so a bad
  // one leaves no trace.
  if (options.cards < 0 || options.cards > kMaxCards) {
    return Fail(error, "card count out of range 0.." + std::to_string(kMaxCards));
  }
  if (options.hidInterfaces < 1 || options.hidInterfaces > kMaxHidInterfaces) {
    return Fail(error, "HID interface count out of range 1.." + std::to_string(kMaxHidInterfaces));
  }
  if (options.eraseBusyPolls < 0) return Fail(error, "erase busy polls must not be negative");
  try {
    if (!MakeDirectory(directory, error)) return false;
    FileLock lock(directory);
    // Held from the look at the previous bus until the new one is in place, so no Run of another
    // process can save a change in between that would be lost.
    if (!lock.Lock(error)) return false;
    bool ok = InitLocked(directory, options, error);
    lock.Unlock();
    return ok;
  } catch (...) {
    return Escaped(error);
  }
}

std::unique_ptr<SimBus> SimBus::Open(const std::string& directory, Clock& clock, std::string* error) {
  try {
    if (std::string missing = MissingBusReason(directory); !missing.empty()) {
      Fail(error, missing);
      return nullptr;
    }
    auto impl = std::make_unique<Impl>(directory, clock);
    // An empty call goes through locking and loading once, so a bus that cannot be used fails here
    // with its reason and not at the first request.
    if (!impl->Run(error, [](Session&) { return true; })) return nullptr;
    return std::unique_ptr<SimBus>(new SimBus(std::move(impl)));
  } catch (...) {
    Escaped(error);
    return nullptr;
  }
}

bool SimBus::Check(const std::string& directory, std::string* error) {
  try {
    if (std::string missing = MissingBusReason(directory); !missing.empty()) return Fail(error, missing);
    // Uses a lock and store of its own instead of Run, which would bring back due cards, finish
    // due erases and perhaps save. A check must leave the bus as it is.
    FileLock lock(directory);
    if (!lock.Lock(error)) return false;
    StateStore store(directory);
    bool usable = store.Load(error) != nullptr;
    lock.Unlock();
    return usable;
  } catch (...) {
    return Escaped(error);
  }
}

std::vector<CardView> SimBus::Cards(bool includeAbsent) {
  std::vector<CardView> cards;
  // The result of Run is dropped, so a bus that cannot be read gives an empty list, just like a
  // bus without cards.
  impl_->Run(nullptr, [&](Session& session) {
    for (int number = 1; session.HasCard(number); ++number) {
      CardView view = ViewOf(session.Card(number), number);
      if (view.present || includeAbsent) cards.push_back(std::move(view));
    }
    return true;
  });
  return cards;
}

bool SimBus::HidOutput(int card, int hidInterface, std::span<const std::uint8_t> report, std::string* error) {
  // Waits before Run, not inside it. The request then goes through the usual checks, so a card
  // that left during the wait is handled as for any other request.
  if (std::optional<int> page = PageOfWrite(report)) {
    WaitWhileHeld(card, [&](const CardFaults& faults) { return faults.heldPage == *page; });
  }
  return impl_->Run(error, [&](Session& session) {
    return impl_->endpoints.Output(session, card, hidInterface, report, error);
  });
}

bool SimBus::HidInput(int card, int hidInterface, std::span<std::uint8_t> buffer, std::string* error) {
  return impl_->Run(error, [&](Session& session) {
    return impl_->endpoints.Input(session, card, hidInterface, buffer, error);
  });
}

bool SimBus::HidFeature(int card, int hidInterface, std::span<const std::uint8_t> report, std::string* error) {
  // Matches only the request to enter flash writing mode, whose second byte is 1; any other value
  // in that byte passes without waiting.
  if (report.size() == 2 && report[0] == kFlashModeReport && report[1] == 1) {
    WaitWhileHeld(card, [](const CardFaults& faults) { return faults.holdFlashMode; });
  }
  return impl_->Run(error, [&](Session& session) {
    return impl_->endpoints.Feature(session, card, hidInterface, report, error);
  });
}

std::vector<BusEvent> SimBus::EventsAfter(std::uint64_t after) {
  std::vector<BusEvent> events;
  impl_->Run(nullptr, [&](Session& session) {
    for (const BusEvent& event : session.state.journal.events) {
      // Strictly greater: a caller passes the sequence number of the last event it has seen and
      // does not get that event again.
      if (event.sequence > after) events.push_back(event);
    }
    return true;
  });
  return events;
}

bool SimBus::Unplug(int card) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Skips a card that is already unplugged, so it is not taken off twice. One that is away for
      // another reason does become unplugged.
      if (session.Card(number).presence != Presence::Unplugged) TakeOffBus(session, number, Presence::Unplugged);
    });
  });
}

// After 0 transfers means now: the card leaves at once, as Unplug does.
bool SimBus::UnplugAfterTransfers(int card, int transfers) {
  if (transfers < 0) return false;
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.unplugAfter = transfers;
      // Starts the count afresh, so transfers made before this call do not bring the unplugging
      // nearer.
      session.Card(number).faults.transfers = 0;
      session.dirty = true;
      if (transfers == 0 && session.Card(number).presence != Presence::Unplugged) {
        TakeOffBus(session, number, Presence::Unplugged);
      }
    });
  });
}

bool SimBus::ClearFaults(int card) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Drops the holds along with the other faults. The save that follows wakes WaitWhileHeld,
      // which finds its hold gone and lets the request go on. The signal, version block, capture
      // functions and poked registers are not part of the faults and stay.
      session.Card(number).faults = {};
      // The hung erase is recorded with the flash, not with the faults, so resetting the faults
      // would leave it running.
      session.Card(number).flash.eraseHung = false;
      session.Card(number).flash.EndErase();
      session.dirty = true;
      // Brings back only cards that are unplugged; those away for a limited time are left to
      // ReturnDueCards.
      if (session.Card(number).presence == Presence::Unplugged) PutOnBus(session, number);
    });
  });
}

// The member pointer picks the flag, so one body serves the on/off faults. It can only switch a
// fault on; ClearFaults switches it off.
bool SimBus::SetFault(int card, bool CardFaults::*fault) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.*fault = true;
      session.dirty = true;
    });
  });
}

bool SimBus::RefuseFlashMode(int card) { return SetFault(card, &CardFaults::refuseFlashMode); }
bool SimBus::RefuseLeaveFlashMode(int card) { return SetFault(card, &CardFaults::refuseLeaveFlashMode); }
bool SimBus::RefuseSizeRecord(int card) { return SetFault(card, &CardFaults::refuseSizeRecord); }
bool SimBus::RefuseReset(int card) { return SetFault(card, &CardFaults::refuseReset); }
bool SimBus::EraseNeverFinishes(int card) { return SetFault(card, &CardFaults::eraseNeverFinishes); }
bool SimBus::SilenceBridge(int card) { return SetFault(card, &CardFaults::bridgeSilent); }
bool SimBus::RefuseBridgeWrites(int card) { return SetFault(card, &CardFaults::refuseBridgeWrites); }

bool SimBus::RefusePage(int card, int pageIndex) {
  if (pageIndex < 0 || pageIndex > 0xFFFF) return false;
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.refusedPages.insert(pageIndex);
      session.dirty = true;
    });
  });
}

bool SimBus::HoldPage(int card, int pageIndex) {
  if (pageIndex < 0 || pageIndex > 0xFFFF) return false;
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Overwrites the earlier hold, which also releases a write waiting there: if one waits at
      // page 5 and the hold moves to 6, its next look compares 6 with 5 and it goes on.
      session.Card(number).faults.heldPage = pageIndex;
      session.dirty = true;
    });
  });
}

bool SimBus::HoldFlashMode(int card) { return SetFault(card, &CardFaults::holdFlashMode); }

bool SimBus::WaitsAtHeldPage(int card) {
  bool waiting = false;
  impl_->Run(nullptr, [&](Session& session) {
    // The mark is part of the saved state, so a test can ask for it from another process than the
    // one whose request waits.
    if (session.HasCard(card)) waiting = session.Card(card).faults.waitingAtHold;
    return true;
  });
  return waiting;
}

// A held request waits here, outside the bus lock, before the card sees it: until the hold is
// cleared, the card leaves the bus or the bus cannot be read. It wakes on every change of the bus,
// so it waits for the release, never for a fixed time.
void SimBus::WaitWhileHeld(int card, const std::function<bool(const CardFaults&)>& holds) {
  // Marks the card while a write waits at its hold; true while it must wait on.
  auto held = [&] {
    // Stays false when the bus cannot be read or the card does not exist. The request then stops
    // waiting and gets its failure from its own Run.
    bool waiting = false;
    impl_->Run(nullptr, [&](Session& session) {
      if (!session.HasCard(card)) return false;
      CardState& state = session.Card(card);
      waiting = state.presence == Presence::Present && holds(state.faults);
      // Saves only when the mark changes. A save on every look would replace bus.json, trigger
      // this waiter's own watch and turn the wait into a busy loop.
      if (state.faults.waitingAtHold != waiting) {
        state.faults.waitingAtHold = waiting;
        session.dirty = true;
      }
      return true;
    });
    return waiting;
  };
  // The usual case, no hold, ends here without setting up a watch. When there is a hold, this look
  // has already saved the mark, so that save does not wake the watch made next.
  if (!held()) return;
  BusChangeWatch watch(impl_->directory);  // the look below comes after it, so no release falls between
  while (held()) watch.Wait();
}

bool SimBus::SetSignal(int card, const Signal& signal) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).signal = signal;
      session.dirty = true;
    });
  });
}

bool SimBus::SetVersionBlock(int card, const std::vector<std::uint8_t>& block) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).versionBlock = block;
      session.dirty = true;
    });
  });
}

bool SimBus::SetCaptureFunction(int card, CaptureKind kind, const CaptureFunction& function) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // The conditional below yields the field itself, not a copy, so the assignment lands in the
      // card's state.
      CardState& state = session.Card(number);
      (kind == CaptureKind::Video ? state.videoFunction : state.audioFunction) = function;
      session.dirty = true;
    });
  });
}

bool SimBus::SetInstanceId(int card, const std::string& instanceId) {
  return impl_->Run(nullptr, [&](Session& session) {
    // Takes a single card: this does not go through ForCards, so 0 does not stand for every card
    // here.
    if (!session.HasCard(card)) return false;
    session.Card(card).instanceId = instanceId;
    session.Card(card).instanceIdFixed = true;
    session.dirty = true;
    return true;
  });
}

std::vector<std::uint8_t> SimBus::ReadRegister(int card, std::uint8_t reg, std::size_t length) {
  std::vector<std::uint8_t> block;
  impl_->Run(nullptr, [&](Session& session) {
    if (!session.HasCard(card)) return false;
    std::optional<std::vector<std::uint8_t>> value = ReadControllerRegister(session.Card(card), reg);
    if (!value) return false;
    block = std::move(*value);
    // Brings the block to exactly `length` bytes: a 4-byte register read with length 6 ends in two
    // zeros, with length 2 it is cut. A register the controller does not have gives an empty
    // result instead of zeros.
    block.resize(length, 0);
    return true;
  });
  return block;
}

bool SimBus::PokeRegister(int card, std::uint8_t reg, const std::vector<std::uint8_t>& bytes) {
  return impl_->Run(nullptr, [&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Replaces the stored value whole: poking 2 bytes over an 8-byte value leaves 2, not 8 with
    // the first two changed.
    session.Card(card).registers[reg] = bytes;
    session.dirty = true;
    return true;
  });
}

std::vector<std::int16_t> SimBus::ToneMapTable(int card) {
  std::vector<std::int16_t> table;
  impl_->Run(nullptr, [&](Session& session) {
    if (!session.HasCard(card)) return false;
    table = DecodeToneMap(session.Card(card));
    return true;
  });
  return table;
}

std::vector<std::uint8_t> SimBus::ReadFlash(int card, std::uint32_t address, std::size_t length) {
  std::vector<std::uint8_t> bytes;
  impl_->Run(nullptr, [&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Flash contents live in a file per card, outside the saved state. Reading inside Run keeps
    // other bus calls from changing the file meanwhile, and a due erase has already been finished.
    FlashMemory memory(FlashPath(impl_->directory, card));
    std::optional<std::vector<std::uint8_t>> read = memory.Read(address, length, nullptr);
    if (read) bytes = std::move(*read);
    return read.has_value();
  });
  return bytes;
}

bool SimBus::InFlashMode(int card) {
  bool writingMode = false;
  impl_->Run(nullptr, [&](Session& session) {
    if (session.HasCard(card)) writingMode = session.Card(card).flash.writingMode;
    return true;
  });
  return writingMode;
}

int SimBus::DisplayPortEndMarkers(int card) {
  int markers = 0;
  impl_->Run(nullptr, [&](Session& session) {
    if (session.HasCard(card)) markers = session.Card(card).flash.displayPortEndMarkers;
    return true;
  });
  return markers;
}

bool SimBus::Brick(int card, BrickMode mode) {
  return impl_->Run(nullptr, [&](Session& session) {
    bool erased = true;
    bool found = ForCards(session, card, [&](int number) {
      CardState& state = session.Card(number);
      // The erase stands before `&& erased`, so a failure on one card does not skip the erase on
      // the next. A card whose erase failed still changes mode, so a false result does not mean
      // that nothing happened.
      erased = FlashMemory(FlashPath(impl_->directory, number)).EraseSector(0, nullptr) && erased;
      state.factoryImage = false;
      // Only a present card is taken off first; an absent one goes straight to the arrival.
      if (state.presence == Presence::Present) TakeOffBus(session, number, Presence::Unplugged);
      PutOnBus(session, number, RunModeOf(mode));
    });
    return found && erased;
  });
}

bool SimBus::Replug(int card) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // A card that is already away skips this step and is only plugged in, so Replug also brings
      // back an unplugged card.
      if (session.Card(number).presence == Presence::Present) TakeOffBus(session, number, Presence::Unplugged);
      PutOnBus(session, number);
    });
  });
}

std::string SimBus::CardMode(int card) {
  std::string mode;
  impl_->Run(nullptr, [&](Session& session) {
    if (session.HasCard(card)) mode = ModeName(session.Card(card).mode);
    return true;
  });
  return mode;
}

bool SimBus::BootLoaderSilent(int card) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.bootLoaderSilent = true;
      session.dirty = true;
    });
  });
}

int SimBus::ControlTransfer(int card, const ControlSetup& setup, std::span<std::uint8_t> data, std::string* error,
                            std::optional<std::uint64_t> connection) {
  int result = kControlRefused;
  bool received = impl_->Run(error, [&](Session& session) {
    if (!session.HasCard(card)) return Fail(error, "no card " + std::to_string(card) + " on the bus");
    const CardState& state = session.Card(card);
    // `connection` is the boot count the caller saw when it opened the device. One opened at boot
    // 3 fails once the count is 4, even though a card with that number is present again. The test
    // runs in the same locked call as the transfer, so the card cannot restart between them.
    if (state.presence != Presence::Present || (connection && *connection != state.boots)) {
      return Fail(error, "device not present");
    }
    result = impl_->fx3.ControlTransfer(session, card, setup, data, error);
    // True says only that the card got the request; whether it was refused is in `result`. If Run
    // itself fails, for instance while saving, the caller gets kControlRefused whatever the card
    // answered.
    return true;
  });
  return received ? result : kControlRefused;
}

std::vector<std::uint8_t> SimBus::ReadEdidMemory(int card, std::uint8_t address) {
  std::vector<std::uint8_t> bytes;
  impl_->Run(nullptr, [&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Looks at the stored memory directly, so a memory that EdidMemoryAbsent silenced can still be
    // read here.
    auto memory = session.Card(card).edid.find(address);
    if (memory != session.Card(card).edid.end()) bytes = memory->second;
    return true;
  });
  return bytes;
}

bool SimBus::RefuseEdidChunk(int card, std::uint8_t address, std::uint8_t offset) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Keyed by address and offset together, so the same offset at another address still works.
      // The address is not checked against the memories the card has.
      session.Card(number).faults.refusedEdidChunks.insert({address, offset});
      session.dirty = true;
    });
  });
}

bool SimBus::EdidMemoryAbsent(int card, std::uint8_t address) {
  return impl_->Run(nullptr, [&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // The stored bytes stay as they are; only the fault is recorded, so ClearFaults makes the
      // memory answer again.
      session.Card(number).faults.absentEdidMemories.insert(address);
      session.dirty = true;
    });
  });
}

// Takes no lock, as the path is set at construction and not changed afterwards. The reference is
// valid as long as this object.
const std::string& SimBus::directory() const { return impl_->directory; }

}  // namespace torvel::sim
