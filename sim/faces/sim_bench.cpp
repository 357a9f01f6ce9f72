// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/faces/sim_bench.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "sim/bus/bus_directory.h"
#include "sim/card/card_mode.h"
#include "sim/card/card_presence.h"
#include "sim/card/controller_registers.h"
#include "sim/card/edid_memory.h"
#include "sim/card/flash_memory.h"
#include "sim/card/tone_map_device.h"
#include "sim/faces/bus_core.h"
#include "sim/model/card_models.h"

namespace torvel::sim {
namespace {

// Creates simulated buses and lets a test steer and inspect their cards. Init builds a new bus in
// a directory under its file lock; Open attaches to an existing one through a BusCore. Most
// methods then run a lambda inside one locked bus call, and a change lasts only if the session is
// marked dirty, either there or by TakeOffBus and PutOnBus. Setters mostly go through ForCards,
// where card 0 means all cards. Getters copy their result into a local that stays empty, false or
// zero when the card is missing.
std::string SerialOf(int card) {
  char serial[16];
  std::snprintf(serial, sizeof(serial), "TV%06d", card);
  return serial;
}

// Card numbers start at 1 and the option lists at 0, so card 1 takes firstModels[0] and
// firstSerials[0]. Cards past the end of a list get the common model or a serial made from their
// number.
CardState FreshCard(const InitOptions& options, int number) {
  std::size_t index = static_cast<std::size_t>(number - 1);
  UsbIds ids = index < options.firstModels.size() ? options.firstModels[index] : options.model;
  CardModel model = DescribeModel(ids);
  CardState card;
  card.ids = ids;
  // An empty entry counts as not given, so a later card can have a chosen serial while earlier
  // ones keep the generated one.
  bool serialGiven = index < options.firstSerials.size() && !options.firstSerials[index].empty();
  card.serial = serialGiven ? options.firstSerials[index] : SerialOf(number);
  card.port = SlotPortPath(number);
  // Derived from the ids, serial and port, so it has to follow all three.
  card.instanceId = MakeInstanceId(card.ids, card.serial, card.port);
  card.product = std::string(model.product);
  card.manufacturer = std::string(model.manufacturer);
  card.hidInterfaces = options.hidInterfaces;
  card.edid = FactoryEdidMemories(card.ids);
  return card;
}

RunMode RunModeOf(BrickMode mode) {
  switch (mode) {
    case BrickMode::BootLoader: return RunMode::BootLoader;
    case BrickMode::FlashProgrammer: return RunMode::FlashProgrammer;
    case BrickMode::NeedsReplug: return RunMode::NeedsReplug;
  }
  // Reached only by a value outside the enumeration.
  return RunMode::BootLoader;
}

// Runs `action` on the card, or on every card for 0. False for a card not on the bus.
template <typename Action>
bool ForCards(Session& session, int card, Action action) {
  // With 0 the answer is true even on a bus without cards.
  if (card == 0) {
    for (int number = 1; session.HasCard(number); ++number) action(number);
    return true;
  }
  if (!session.HasCard(card)) return false;
  action(card);
  return true;
}

// Creates the directory if needed, or accepts one that exists, and in both cases ends with the
// UnsharedDirectory check.
Status MakeDirectory(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::file_status status = fs::status(directory, code);
  if (status.type() == fs::file_type::not_found) {
    // A missing path is the expected case here, so an error left by the lookup must not count as a
    // failure.
    code.clear();
    // Writable by this user alone whatever the umask, as the check below wants it.
    if (fs::create_directories(directory, code)) {
      // Done only for a directory this call created; the permissions of an existing one are left
      // as they are.
      fs::permissions(directory, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove, code);
    }
  } else if (!code && !fs::is_directory(status)) {
    return Status::Failure(StatusKind::InvalidInput, "simulator directory " + directory + " is not a directory");
  }
  // Catches a failed lookup, creation or permission change alike, as all three report through
  // `code`.
  if (code) return Status::Failure("simulator directory " + directory + ": " + code.message());
  return UnsharedDirectory(directory);
}

Status BuildBus(const std::string& built, const InitOptions& options, BusState& state) {
  for (int number = 1; number <= options.cards; ++number) {
    state.cards.push_back(FreshCard(options, number));
    if (Status created = CreateCardFiles(built, number); !created.ok()) return created;
  }
  // Saved last, so a state file is written only once all card files have been created.
  return StateStore(built).Save(state);
}

// The new bus is built aside and moved into place, so that a failure leaves the previous one.
Status InitLocked(const std::string& directory, const InitOptions& options) {
  BusState state;
  state.eraseBusyPolls = options.eraseBusyPolls;
  // Sequence numbers carry on, so a hotplug watcher of the old bus does not miss the new one's events.
  StateStore store(directory);
  BusState* previous = nullptr;
  // A failed load is no error here: with no usable previous bus the sequence keeps its initial
  // value.
  if (store.Load(previous).ok()) state.journal.sequence = previous->journal.sequence;
  std::string built;
  if (Status started = StartNewBus(directory, built); !started.ok()) return started;
  Status done = BuildBus(built, options, state);
  if (done.ok()) done = MoveNewBusIntoPlace(directory, built);
  // Covers a failed build and a failed move, so the half-made bus is given up in both cases.
  if (!done.ok()) AbandonNewBus(built);
  return done;
}

}  // namespace

// The bench and its wire share one core, and with it the lock, the cached state and the pending
// reads. The wire is built from the member because the parameter has already been moved from.
SimBench::SimBench(std::shared_ptr<BusCore> core)
    : core_(std::move(core)), wire_(std::unique_ptr<SimWire>(new SimWire(core_))) {}
SimBench::~SimBench() = default;

// Checks the options before touching the disk, so a bad count leaves an existing bus alone. Zero
// cards is allowed and gives an empty bus.
Status SimBench::Init(const std::string& directory, const InitOptions& options) {
  if (options.cards < 0 || options.cards > kMaxCards) {
    return Status::Failure("card count out of range 0.." + std::to_string(kMaxCards));
  }
  if (options.hidInterfaces < 1 || options.hidInterfaces > kMaxHidInterfaces) {
    return Status::Failure("HID interface count out of range 1.." + std::to_string(kMaxHidInterfaces));
  }
  if (options.eraseBusyPolls < 0) return Status::Failure("erase busy polls must not be negative");
  try {
    // The lock is taken on the directory, so the directory has to exist first.
    if (Status made = MakeDirectory(directory); !made.ok()) return made;
    FileLock lock(directory);
    if (Status locked = lock.Lock(); !locked.ok()) return locked;
    Status done = InitLocked(directory, options);
    lock.Unlock();
    return done;
  } catch (...) {
    return Escaped();
  }
}

std::unique_ptr<SimBench> SimBench::Open(const std::string& directory, Clock& clock, Status* why) {
  std::shared_ptr<BusCore> core = BusCore::Open(directory, clock, why);
  // A null core means the open failed; BusCore::Open has then already put the reason in `why`.
  return core ? std::unique_ptr<SimBench>(new SimBench(std::move(core))) : nullptr;
}

namespace {

// Loads the bus of `directory` under its lock and hands it to `read` (when given) while it is held.
Status ReadBus(const std::string& directory, const std::function<void(const BusState&)>& read) {
  // Works without a BusCore: no resetting card is brought back, no due erase is finished and
  // nothing is saved, unlike in BusCore::Run.
  if (Status present = BusPresent(directory); !present.ok()) return present;
  FileLock lock(directory);
  if (Status locked = lock.Lock(); !locked.ok()) return locked;
  StateStore store(directory);
  BusState* state = nullptr;
  Status loaded = store.Load(state);
  lock.Unlock();
  if (loaded.ok() && read) read(*state);
  return loaded;
}

}  // namespace

// Passes no reader, so the answer is just whether the bus is present, can be locked and loads.
Status SimBench::Check(const std::string& directory) {
  try {
    return ReadBus(directory, nullptr);
  } catch (...) {
    return Escaped();
  }
}

// An empty answer has several meanings: no divergence recorded, no replay set up, or a bus that
// could not be read.
std::string SimBench::ReplayDivergence(const std::string& directory) {
  std::string divergence;
  try {
    ReadBus(directory, [&](const BusState& state) {
      if (state.replay) divergence = state.replay->divergence;
    });
  } catch (...) {
    return {};
  }
  return divergence;
}

bool SimBench::Unplug(int card) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Skips cards already unplugged, which would otherwise log a second EVENT line. A resetting
      // card does become unplugged, so it no longer returns by itself.
      if (session.Card(number).presence != Presence::Unplugged) TakeOffBus(session, number, Presence::Unplugged);
    });
  });
}

// After 0 transfers means now: the card leaves at once, as Unplug does.
bool SimBench::UnplugAfterTransfers(int card, int transfers) {
  if (transfers < 0) return false;
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.unplugAfter = transfers;
      // Restarts the count, so `transfers` is measured from this call and not from an earlier one.
      session.Card(number).faults.transfers = 0;
      session.dirty = true;
      if (transfers == 0 && session.Card(number).presence != Presence::Unplugged) {
        TakeOffBus(session, number, Presence::Unplugged);
      }
    });
  });
}

bool SimBench::ClearFaults(int card) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Replaces the whole set of faults, including holds, refused pages and a planned unplug.
      // Saving this wakes a request in WaitWhileHeld, which then finds its hold gone.
      session.Card(number).faults = {};
      session.Card(number).flash.eraseHung = false;
      session.Card(number).flash.EndErase();
      session.dirty = true;
      // Only an unplugged card is put back here; a resetting one still waits for its delay.
      if (session.Card(number).presence == Presence::Unplugged) PutOnBus(session, number);
    });
  });
}

// One setter for all the on/off faults: the member pointer names the flag in CardFaults. It only
// switches a fault on; ClearFaults switches them off again, all at once.
bool SimBench::SetFault(int card, bool CardFaults::*fault) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.*fault = true;
      session.dirty = true;
    });
  });
}

bool SimBench::RefuseFlashMode(int card) { return SetFault(card, &CardFaults::refuseFlashMode); }
bool SimBench::RefuseLeaveFlashMode(int card) { return SetFault(card, &CardFaults::refuseLeaveFlashMode); }
bool SimBench::RefuseSizeRecord(int card) { return SetFault(card, &CardFaults::refuseSizeRecord); }
bool SimBench::RefuseReset(int card) { return SetFault(card, &CardFaults::refuseReset); }
bool SimBench::EraseNeverFinishes(int card) { return SetFault(card, &CardFaults::eraseNeverFinishes); }
bool SimBench::SilenceBridge(int card) { return SetFault(card, &CardFaults::bridgeSilent); }
bool SimBench::RefuseBridgeWrites(int card) { return SetFault(card, &CardFaults::refuseBridgeWrites); }

bool SimBench::RefusePage(int card, int pageIndex) {
  // A page index has to fit in 16 bits.
  if (pageIndex < 0 || pageIndex > 0xFFFF) return false;
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Refused pages add up over several calls.
      session.Card(number).faults.refusedPages.insert(pageIndex);
      session.dirty = true;
    });
  });
}

bool SimBench::HoldPage(int card, int pageIndex) {
  if (pageIndex < 0 || pageIndex > 0xFFFF) return false;
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Only one page can be held per card, so a second call replaces the first.
      session.Card(number).faults.heldPage = pageIndex;
      session.dirty = true;
    });
  });
}

bool SimBench::HoldFlashMode(int card) { return SetFault(card, &CardFaults::holdFlashMode); }

bool SimBench::WaitsAtHeldPage(int card) {
  bool waiting = false;
  core_->Ask([&](Session& session) {
    // BusCore::WaitWhileHeld sets this flag while a request waits and clears it when the wait
    // ends, so a test can poll here until the request has reached its hold.
    if (session.HasCard(card)) waiting = session.Card(card).faults.waitingAtHold;
    // True even for a missing card, because the result travels in `waiting` and the answer of Ask
    // is not used.
    return true;
  });
  return waiting;
}

bool SimBench::SetSignal(int card, const Signal& signal) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).signal = signal;
      session.dirty = true;
    });
  });
}

bool SimBench::SetVersionBlock(int card, const std::vector<std::uint8_t>& block) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).versionBlock = block;
      session.dirty = true;
    });
  });
}

bool SimBench::SetCaptureFunction(int card, CaptureKind kind, const CaptureFunction& function) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      CardState& state = session.Card(number);
      (kind == CaptureKind::Video ? state.videoFunction : state.audioFunction) = function;
      session.dirty = true;
    });
  });
}

bool SimBench::SetInstanceId(int card, const std::string& instanceId) {
  return core_->Ask([&](Session& session) {
    // Works on a single card and not through ForCards, so one id is not given to several cards.
    if (!session.HasCard(card)) return false;
    session.Card(card).instanceId = instanceId;
    // Keeps PutOnBus from replacing the id when a newly written serial takes effect.
    session.Card(card).instanceIdFixed = true;
    session.dirty = true;
    return true;
  });
}

// Reads the register directly instead of through the HID bridge, so no request is logged or
// counted and the bridge faults do not apply. Empty when the card is missing or the register is
// not readable.
std::vector<std::uint8_t> SimBench::ReadRegister(int card, std::uint8_t reg, std::size_t length) {
  std::vector<std::uint8_t> block;
  core_->Ask([&](Session& session) {
    if (!session.HasCard(card)) return false;
    std::optional<std::vector<std::uint8_t>> value = ReadControllerRegister(session.Card(card), reg);
    if (!value) return false;
    block = std::move(*value);
    // Gives exactly `length` bytes: a longer value is cut and a shorter one padded with zeros, as
    // in a bridge read.
    block.resize(length, 0);
    return true;
  });
  return block;
}

bool SimBench::PokeRegister(int card, std::uint8_t reg, const std::vector<std::uint8_t>& bytes) {
  return core_->Ask([&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Replaces the register's stored bytes as a whole, without passing through
    // WriteControllerRegister and its checks.
    session.Card(card).registers[reg] = bytes;
    session.dirty = true;
    return true;
  });
}

std::vector<std::int16_t> SimBench::ToneMapTable(int card) {
  std::vector<std::int16_t> table;
  core_->Ask([&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Decodes on each call, so a partial upload shows up with its missing blocks counted as 0xFF
    // bytes.
    table = DecodeToneMap(session.Card(card));
    return true;
  });
  return table;
}

std::vector<std::uint8_t> SimBench::ReadFlash(int card, std::uint32_t address, std::size_t length) {
  std::vector<std::uint8_t> bytes;
  core_->Ask([&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Flash contents live in a file per card, not in the bus state, so they are read from there
    // while the bus lock is held.
    return FlashMemory(FlashPath(core_->directory(), card)).Read(address, length, bytes).ok();
  });
  return bytes;
}

bool SimBench::InFlashMode(int card) {
  bool writingMode = false;
  core_->Ask([&](Session& session) {
    if (session.HasCard(card)) writingMode = session.Card(card).flash.writingMode;
    return true;
  });
  return writingMode;
}

int SimBench::DisplayPortEndMarkers(int card) {
  int markers = 0;
  core_->Ask([&](Session& session) {
    if (session.HasCard(card)) markers = session.Card(card).flash.displayPortEndMarkers;
    return true;
  });
  return markers;
}

bool SimBench::ReplayRecording(const std::string& path) {
  return core_->Ask([&](Session& session) {
    // Starts a fresh cursor, dropping the progress of any earlier replay. The path is only stored,
    // so a bad one is not noticed in this call.
    session.state.replay = ReplayCursor{path, 1};
    session.dirty = true;
    return true;
  });
}

// Erases the card's first flash sector and makes it join the bus again in the run mode that
// matches `mode`. True only if the card was found and every erase succeeded.
bool SimBench::Brick(int card, BrickMode mode) {
  return core_->Ask([&](Session& session) {
    bool erased = true;
    bool found = ForCards(session, card, [&](int number) {
      CardState& state = session.Card(number);
      // The erase stands on the left of &&, so it still runs for later cards after one has failed.
      erased = FlashMemory(FlashPath(core_->directory(), number)).EraseSector(0).ok() && erased;
      state.factoryImage = false;
      // A card has to be off the bus first, because putting back a present card does nothing.
      if (state.presence == Presence::Present) TakeOffBus(session, number, Presence::Unplugged);
      PutOnBus(session, number, RunModeOf(mode));
    });
    return found && erased;
  });
}

bool SimBench::Replug(int card) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // A card that is already absent skips this step and is simply put back, so a resetting card
      // returns at once without waiting for its delay.
      if (session.Card(number).presence == Presence::Present) TakeOffBus(session, number, Presence::Unplugged);
      PutOnBus(session, number);
    });
  });
}

std::string SimBench::CardMode(int card) {
  std::string mode;
  core_->Ask([&](Session& session) {
    // The name is empty when there is no such card.
    if (session.HasCard(card)) mode = ModeName(session.Card(card).mode);
    return true;
  });
  return mode;
}

bool SimBench::BootLoaderSilent(int card) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      session.Card(number).faults.bootLoaderSilent = true;
      session.dirty = true;
    });
  });
}

std::vector<std::uint8_t> SimBench::ReadEdidMemory(int card, std::uint8_t address) {
  std::vector<std::uint8_t> bytes;
  core_->Ask([&](Session& session) {
    if (!session.HasCard(card)) return false;
    // Looks at the stored memory itself, so it also shows one that EdidMemoryAbsent has hidden. An
    // address without a memory gives an empty result.
    auto memory = session.Card(card).edid.find(address);
    if (memory != session.Card(card).edid.end()) bytes = memory->second;
    return true;
  });
  return bytes;
}

bool SimBench::RefuseEdidChunk(int card, std::uint8_t address, std::uint8_t offset) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // The fault is kept per address and offset, so the same offset in another memory is
      // unaffected.
      session.Card(number).faults.refusedEdidChunks.insert({address, offset});
      session.dirty = true;
    });
  });
}

bool SimBench::EdidMemoryAbsent(int card, std::uint8_t address) {
  return core_->Ask([&](Session& session) {
    return ForCards(session, card, [&](int number) {
      // Marks the address absent in the faults only; the contents stay in the card, and
      // ClearFaults lifts the mark.
      session.Card(number).faults.absentEdidMemories.insert(address);
      session.dirty = true;
    });
  });
}

const std::string& SimBench::directory() const { return core_->directory(); }

}  // namespace torvel::sim
