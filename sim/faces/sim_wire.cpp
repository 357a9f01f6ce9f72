// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/faces/sim_wire.h"

#include "base/text.h"
#include "sim/card/card_mode.h"
#include "sim/faces/bus_core.h"

namespace torvel::sim {
namespace {

// Carries the host's calls to the simulated bus over one shared BusCore. Calls that touch the bus
// hand a lambda to the core's Ask or Run, which supplies the Session to work on; answers come back
// through captured locals, caller buffers or the returned Status. HID and control requests are
// first packed into a CardExchange and given to the core's replay with a callback that reaches the
// simulated card. Waits on a held card come before Run, outside its session.
CardView ViewOf(const CardState& card, int number) {
  CardView view{number,
                card.ids,
                card.serial,
                card.instanceId,
                WideText(card.product),
                WideText(card.manufacturer),
                HidInterfacesOnBus(card),
                card.presence == Presence::Present,
                std::string(ModeName(card.mode)),
                BusIds(card),
                card.boots,
                card.signal,
                card.flashVideoName,
                card.flashAudioName,
                card.videoFunction,
                card.audioFunction,
                card.port};
  if (card.mode != RunMode::Normal) {
    view.serial.clear();
    // Built from view.busIds, filled above, and an empty serial, so the id agrees with the ids and
    // blank serial this view shows.
    view.instanceId = MakeInstanceId(view.busIds, "", card.port);
    view.productString = WideText(std::string(CypressProductString(card.mode)));
    view.manufacturerString = WideText(std::string(kCypressManufacturer));
  }
  return view;
}

// The page index of a page write report; nullopt for any other report.
std::optional<int> PageOfWrite(std::span<const std::uint8_t> report) {
  // The size test comes first: the id and both page bytes must exist before they are read.
  if (report.size() < 3 || report[0] != kPageWriteReport) return std::nullopt;
  // High byte first: [0x04, 0x12, 0x34, ...] gives 0x1234, page 4660. The five-byte end marker
  // gives 0x1000, page 4096.
  return (report[1] << 8) | report[2];
}

recording::CardExchange Sent(recording::ExchangeKind kind, std::span<const std::uint8_t> report) {
  recording::CardExchange request;
  request.kind = kind;
  request.sent.assign(report.begin(), report.end());
  return request;
}

recording::CardExchange Asked(std::span<const std::uint8_t> buffer) {
  recording::CardExchange request;
  request.kind = recording::ExchangeKind::HidInput;
  // The caller puts the report id in byte 0 before the call; an empty buffer counts as id 0.
  request.reportId = buffer.empty() ? 0 : buffer[0];
  request.length = buffer.size();
  return request;
}

recording::CardExchange Control(const ControlSetup& setup, std::span<const std::uint8_t> data) {
  recording::CardExchange request;
  request.kind = recording::ExchangeKind::UsbControl;
  request.requestType = setup.requestType;
  request.request = setup.request;
  request.value = setup.value;
  request.index = setup.index;
  request.length = data.size();
  // Bit 7 of the request type marks device-to-host. For 0xC0 `data` is room for the answer, so
  // only its length is kept; for 0x40 the bytes are copied.
  if ((setup.requestType & 0x80) == 0) request.sent.assign(data.begin(), data.end());
  return request;
}

}  // namespace

SimWire::SimWire(std::shared_ptr<BusCore> core) : core_(std::move(core)) {}
SimWire::~SimWire() = default;

std::unique_ptr<SimWire> SimWire::Open(const std::string& directory, Clock& clock, Status* why) {
  std::shared_ptr<BusCore> core = BusCore::Open(directory, clock, why);
  // The constructor is private, so std::make_unique cannot be used here.
  return core ? std::unique_ptr<SimWire>(new SimWire(std::move(core))) : nullptr;
}

std::vector<CardView> SimWire::Cards(bool includeAbsent) {
  std::vector<CardView> cards;
  core_->Ask([&](Session& session) {
    // Ends at the first number without a card. Absent cards still hold their number, so leaving
    // out card 1 does not renumber card 2.
    for (int number = 1; session.HasCard(number); ++number) {
      CardView view = ViewOf(session.Card(number), number);
      if (view.present || includeAbsent) cards.push_back(std::move(view));
    }
    return true;
  });
  return cards;
}

Status SimWire::HidOutput(int card, int hidInterface, std::span<const std::uint8_t> report) {
  if (std::optional<int> page = PageOfWrite(report)) {
    // Waits only while the held page is this report's own; writes to other pages pass.
    core_->WaitWhileHeld(card, [&](const CardFaults& faults) { return faults.heldPage == *page; });
  }
  return core_->Run([&](Session& session) {
    return core_->replay.Hid(session, Sent(recording::ExchangeKind::HidOutput, report), {},
                             [&] { return core_->endpoints.Output(session, card, hidInterface, report); });
  });
}

Status SimWire::HidInput(int card, int hidInterface, std::span<std::uint8_t> buffer) {
  return core_->Run([&](Session& session) {
    // Both replay and the endpoint get `buffer`, since either may have to supply the answer.
    return core_->replay.Hid(session, Asked(buffer), buffer,
                             [&] { return core_->endpoints.Input(session, card, hidInterface, buffer); });
  });
}

Status SimWire::HidFeature(int card, int hidInterface, std::span<const std::uint8_t> report) {
  // Only the exact report [0x01, 1], entering flash writing mode, can be held; [0x01, 0] goes
  // straight through.
  if (report.size() == 2 && report[0] == kFlashModeReport && report[1] == 1) {
    core_->WaitWhileHeld(card, [](const CardFaults& faults) { return faults.holdFlashMode; });
  }
  return core_->Run([&](Session& session) {
    return core_->replay.Hid(session, Sent(recording::ExchangeKind::HidFeature, report), {},
                             [&] { return core_->endpoints.Feature(session, card, hidInterface, report); });
  });
}

ControlResult SimWire::ControlTransfer(int card, const ControlSetup& setup, std::span<std::uint8_t> data,
                                       std::optional<std::uint64_t> connection) {
  ControlResult result;
  Status received = core_->Run([&](Session& session) {
    if (!session.HasCard(card))
      return Status::Failure(StatusKind::NotFound, "no card " + std::to_string(card) + " on the bus");
    const CardState& state = session.Card(card);
    // A caller that connected at boot count 3 is away once the count is 4, even with the card
    // present. Without `connection` only presence decides.
    bool away = state.presence != Presence::Present || (connection && *connection != state.boots);
    // An away card refuses; a replayed one answers what the host asked while it was away as the
    // recording does.
    result = core_->replay.Control(session, Control(setup, data), data, [&] {
      return away ? ControlResult{kControlRefused, Status::Failure(StatusKind::NotFound, "device not present")}
                  : core_->fx3.ControlTransfer(session, card, setup, data);
    });
    // Success even if the card refused: that outcome travels in `result`.
    return Status();
  });
  if (!received.ok()) return ControlResult{kControlRefused, received};
  return result;
}

std::vector<BusEvent> SimWire::EventsAfter(std::uint64_t after) {
  std::vector<BusEvent> events;
  core_->Ask([&](Session& session) {
    // Must precede the loop, so that events played now are returned by this same call.
    core_->replay.PlayHotplug(session);
    for (const BusEvent& event : session.state.journal.events) {
      // Strictly greater, so passing the last sequence seen repeats nothing.
      if (event.sequence > after) events.push_back(event);
    }
    return true;
  });
  return events;
}

std::uint64_t SimWire::NewestEventSequence() {
  std::uint64_t newest = 0;
  core_->Ask([&](Session& session) {
    // back() needs a non-empty journal; otherwise 0 stays. No hotplug is played here, so events
    // still due reach the reader through EventsAfter.
    if (!session.state.journal.events.empty()) newest = session.state.journal.events.back().sequence;
    return true;
  });
  return newest;
}

const std::string& SimWire::directory() const { return core_->directory(); }

}  // namespace torvel::sim
