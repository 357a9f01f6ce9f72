// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/hid_endpoint.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/hex.h"
#include "sim/card/card_mode.h"
#include "sim/card/card_presence.h"
#include "sim/card/controller_registers.h"
#include "sim/card/edid_memory.h"
#include "sim/card/tone_map_device.h"

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Data = std::span<const std::uint8_t>;

// Answers the HID reports sent to a simulated card. Output, Input and Feature share one path:
// check that the card is reachable, dispatch on the report's first byte, log the report and count
// the request, refused or not. A register read takes two calls: ReadRequest fetches the bytes at
// once and parks them in pending_, and Reply hands them out on a later Input call. Bridge traffic
// finds its target by I2C address through kI2cDevices, while the flash reports go to flash_. Reset
// drops the card's parked reads before taking it off the bus.
constexpr std::uint8_t kReadRequest = 0x09;
constexpr std::uint8_t kReadReply = 0x0A;
constexpr std::uint8_t kWrite = 0x0B;
constexpr std::uint8_t kReset = 0x12;
constexpr std::size_t kReportLength = 37;  // reply buffer and write report
constexpr std::size_t kWriteHeader = 4;    // id, address, register, count
// 37 - 4 = 33 data bytes at most in one write.
constexpr std::size_t kMaxWriteData = kReportLength - kWriteHeader;

// The devices behind the bridge: which addresses each answers on a card, and its reads and writes.
struct I2cDevice {
  // Takes the card as well as the address, since which addresses answer can differ from card to
  // card.
  bool (*answers)(const CardState&, std::uint8_t address);
  // An empty optional means the register cannot be read; ReadRequest turns it into a
  // malformed-request failure.
  std::optional<Bytes> (*read)(const CardState&, std::uint8_t address, std::uint8_t reg);
  Status (*write)(CardState&, std::uint8_t address, std::uint8_t reg, Data data);
};

// A device at one fixed address on every card.
template <std::uint8_t kAddress, auto kRead, auto kWrite>
constexpr I2cDevice AtFixedAddress() {
  // The address and both functions are template arguments, so these lambdas capture nothing and
  // convert to the plain function pointers of I2cDevice.
  return {[](const CardState&, std::uint8_t address) { return address == kAddress; },
          [](const CardState& card, std::uint8_t, std::uint8_t reg) { return kRead(card, reg); },
          [](CardState& card, std::uint8_t, std::uint8_t reg, Data data) { return kWrite(card, reg, data); }};
}

// FindDevice takes the first entry that answers, so a fixed address wins over an EDID memory at
// the same address.
const I2cDevice kI2cDevices[] = {
    AtFixedAddress<kControllerAddress, ReadControllerRegister, WriteControllerRegister>(),
    AtFixedAddress<kToneMapAddress, ReadToneMapDevice, WriteToneMapDevice>(),
    {EdidMemoryAnswers, ReadEdidChunk, WriteEdidChunk},
};

// The device that answers at `address` on this card; null when none does (the bridge sees a NAK).
const I2cDevice* FindDevice(const CardState& card, std::uint8_t address) {
  for (const I2cDevice& device : kI2cDevices) {
    if (device.answers(card, address)) return &device;
  }
  return nullptr;
}

// The card refuses a well-formed request in its present state, cannot parse it, or it names what
// the card does not have.
Status Refuse(std::string reason) { return Status::Failure(std::move(reason)); }
Status Malformed(std::string reason) { return Status::Failure(StatusKind::InvalidInput, std::move(reason)); }
Status Missing(std::string reason) { return Status::Failure(StatusKind::NotFound, std::move(reason)); }

// Fails (nothing logged) when the card cannot receive requests on that interface.
Status Reachable(Session& session, int card, int hidInterface) {
  // Tested before the card is looked up, so a number that is not on the bus gets a NotFound
  // failure.
  if (!session.HasCard(card)) return Missing("no card " + std::to_string(card) + " on the bus");
  const CardState& state = session.Card(card);
  if (state.presence != Presence::Present) return Missing("device not present");
  if (hidInterface < 0 || hidInterface >= HidInterfacesOnBus(state)) {
    return Missing("card " + std::to_string(card) + " has no HID interface " + std::to_string(hidInterface));
  }
  return {};
}

}  // namespace

Status HidEndpoints::Output(Session& session, int card, int hidInterface, Data report) {
  if (Status reachable = Reachable(session, card, hidInterface); !reachable.ok()) return reachable;
  // Logged before the report is acted on, so the EVENT line a reset causes comes after the report
  // that caused it.
  session.wire.Add(card, OutLine(report));
  Status accepted;
  if (report.empty()) {
    accepted = Malformed("empty output report");
  } else if (report[0] == kReadRequest) {
    accepted = ReadRequest(session, {card, hidInterface}, report);
  } else if (report[0] == kWrite) {
    accepted = Write(session, card, report);
  } else if (report[0] == kReset) {
    accepted = Reset(session, card, report);
  } else if (report[0] == kSectorEraseReport) {
    accepted = flash_.EraseSector(session, card, report);
  } else if (report[0] == kPageWriteReport) {
    accepted = flash_.WritePage(session, card, report);
  } else {
    accepted = Malformed("output report " + HexByteName(report[0]) + " unknown");
  }
  // Reached by refused reports too; only those stopped by Reachable go uncounted.
  CountRequest(session, card);
  return accepted;
}

Status HidEndpoints::Input(Session& session, int card, int hidInterface, std::span<std::uint8_t> buffer) {
  if (Status reachable = Reachable(session, card, hidInterface); !reachable.ok()) return reachable;
  // Kept apart because Reply overwrites buffer[0] with data, and the log line below still needs
  // the id.
  std::uint8_t id = buffer.empty() ? 0 : buffer[0];
  Status accepted;
  // Tested ahead of Reply, so a silent bridge leaves the pending read in place.
  if (id == kReadReply && session.Card(card).faults.bridgeSilent) {
    accepted = Refuse("get input report: Connection timed out (the bridge does not reply)");
  } else if (id == kReadReply) {
    accepted = Reply(session, {card, hidInterface}, buffer);
  } else if (id == kEraseStatusReport) {
    accepted = flash_.EraseStatus(session, card, buffer);
  } else {
    accepted = Malformed("input report " + HexByteName(id) + " unknown");
  }
  // Logged after the answer, since the bytes are known only then. A refused request logs no data,
  // as the buffer then holds no reply.
  session.wire.Add(card, InLine(id, buffer.size(), accepted.ok() ? buffer : std::span<std::uint8_t>()));
  CountRequest(session, card);
  return accepted;
}

Status HidEndpoints::Feature(Session& session, int card, int hidInterface, Data report) {
  if (Status reachable = Reachable(session, card, hidInterface); !reachable.ok()) return reachable;
  session.wire.Add(card, FeatureLine(report));
  Status accepted;
  if (report.empty()) {
    accepted = Malformed("empty feature report");
  } else if (report[0] == kFlashModeReport) {
    accepted = flash_.SetMode(session, card, report);
  } else {
    accepted = Malformed("feature report " + HexByteName(report[0]) + " unknown");
  }
  CountRequest(session, card);
  return accepted;
}

Status HidEndpoints::ReadRequest(Session& session, Key key, Data report) {
  // The indexes up to report[3] below depend on this length check.
  if (report.size() < 4) return Malformed("read request too short");
  const CardState& card = session.Card(key.first);
  const I2cDevice* device = FindDevice(card, report[1]);
  if (!device) return Missing("no I2C device at " + HexByteName(report[1]));
  std::uint8_t count = report[3];
  // The limit is the full 37 bytes because a reply carries data from its first byte on, with no id
  // in front.
  if (count == 0 || count > kReportLength) {
    return Malformed("read of " + std::to_string(count) + " bytes out of range 1.." + std::to_string(kReportLength));
  }
  std::optional<Bytes> block = device->read(card, report[1], report[2]);
  if (!block)
    return Malformed("register " + HexByteName(report[2]) + " of " + HexByteName(report[1]) + " is not readable");
  // Fits the block to the count asked for: a 5-byte block read with count 8 gets three zero bytes,
  // and a longer one is cut.
  block->resize(count, 0);
  // A second request on the same card and interface replaces the first, whose reply is then lost.
  // The boot count ties the data to this run of the card.
  pending_[key] = PendingRead{card.boots, std::move(*block)};
  return {};
}

Status HidEndpoints::Reply(Session& session, Key key, std::span<std::uint8_t> buffer) {
  // A buffer of the wrong size is refused before the lookup, so the pending read survives for
  // another try.
  if (buffer.size() != kReportLength) {
    return Malformed("reply buffer of " + std::to_string(buffer.size()) + " bytes, expected " +
                     std::to_string(kReportLength));
  }
  auto pending = pending_.find(key);
  if (pending == pending_.end()) return Refuse("no read request pending");
  // Compared and moved out before the erase, which invalidates the iterator.
  bool sameBoot = pending->second.boot == session.Card(key.first).boots;
  Bytes data = std::move(pending->second.data);
  pending_.erase(pending);
  // A card that left the bus and came back has a higher boot count, so a read from before that is
  // discarded, not answered.
  if (!sameBoot) return Refuse("no read request pending");
  // Zeroes the whole buffer first, so bytes past a short read do not keep what the caller had
  // there.
  std::fill(buffer.begin(), buffer.end(), 0);
  std::copy(data.begin(), data.end(), buffer.begin());
  return {};
}

Status HidEndpoints::Write(Session& session, int card, Data report) {
  if (report.size() != kReportLength) {
    return Malformed("write report of " + std::to_string(report.size()) + " bytes, expected " +
                     std::to_string(kReportLength));
  }
  CardState& state = session.Card(card);
  // Comes before the device lookup, so this fault refuses a write to any address.
  if (state.faults.refuseBridgeWrites) return Refuse("write report refused by the card");
  const I2cDevice* device = FindDevice(state, report[1]);
  if (!device) return Missing("no I2C device at " + HexByteName(report[1]));
  std::size_t count = report[3];
  // The report is always 37 bytes long, so the count byte alone says how many of them are data;
  // the rest is ignored. A count above 33 would run past the end of the report.
  if (count > kMaxWriteData) return Malformed("write of " + std::to_string(count) + " bytes too long");
  if (Status written = device->write(state, report[1], report[2], report.subspan(kWriteHeader, count)); !written.ok()) {
    return written;
  }
  // Without this the changed card state would not be saved at the end of the bus call.
  session.dirty = true;
  return {};
}

Status HidEndpoints::Reset(Session& session, int card, Data report) {
  // Accepts exactly two bytes, 0x12 and 0x00.
  if (report.size() != 2 || report[1] != 0) return Malformed("malformed reset report");
  if (session.Card(card).faults.refuseReset) return Refuse("reset refused");
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Matches on the card alone, so reads pending on all its interfaces go. Taking the iterator
    // from erase keeps the loop valid.
    it = it->first.first == card ? pending_.erase(it) : std::next(it);
  }
  // The card is absent from here on; ReturnDueCards puts it back once the reset delay has passed.
  TakeOffBus(session, card, Presence::Resetting);
  return {};
}

}  // namespace torvel::sim
