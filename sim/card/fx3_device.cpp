// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/fx3_device.h"

#include <cstdio>

#include "base/hex.h"
#include "platform/usb_control.h"
#include "sim/bus/wire_log.h"
#include "sim/card/card_mode.h"
#include "sim/card/card_presence.h"
#include "sim/card/flash_endpoint.h"
#include "sim/card/flash_memory.h"

namespace torvel::sim {
namespace {

using Data = std::span<std::uint8_t>;

// Answers USB control requests to a card according to the mode it runs in. Each request is logged,
// answered by the boot loader or the flash programmer or turned away, and then counted whatever
// the outcome. Boot loader requests work on RAM kept per card in `ram_`, and a jump to loaded code
// starts the card from it. Programmer requests use the same flash functions as the HID reports. A
// result pairs a byte count, or a refused or no-answer code, with a status giving the reason.
constexpr std::uint8_t kOut = kVendorOut;
constexpr std::uint8_t kIn = kVendorIn;
constexpr std::size_t kMaxRamTransfer = 4096;
constexpr std::size_t kMaxPageWrite = 2048;
// Both limits describe the same 16 MiB: 256 sectors of 64 KiB, or 65536 pages of 256 bytes.
constexpr std::uint32_t kSectors = 256;
constexpr std::uint32_t kPages = 65536;

// The card stalls a request it cannot parse (InvalidInput) or refuses in its present state.
ControlResult Refuse(std::string reason, StatusKind kind = StatusKind::InvalidInput) {
  // The default kind suits requests that cannot be parsed; refusals that depend on the card's
  // state pass Failed instead.
  return {kControlRefused, Status::Failure(kind, std::move(reason))};
}

ControlResult Silent(std::string reason) { return {kControlNoAnswer, Status::Failure(std::move(reason))}; }

ControlResult Transferred(std::size_t bytes) { return {static_cast<int>(bytes), Status()}; }

// What a flash step came to: nothing transferred, or refused with its reason.
ControlResult Done(const Status& status, std::size_t bytes = 0) {
  // `bytes` counts only on success; a failed step returns the refused code with its status
  // unchanged.
  return status.ok() ? Transferred(bytes) : ControlResult{kControlRefused, status};
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", value);
  return text;
}

std::string RequestName(const ControlSetup& setup) {
  return "request " + HexByteName(setup.request) + (setup.requestType == kIn ? " (in)" : " (out)");
}

// The flash programmer: erase and its status (0xC4), page writes (0xC2).
ControlResult Programmer(Session& session, int card, const ControlSetup& setup, Data data) {
  CardState& state = session.Card(card);
  if (setup.request == kProgrammerEraseRequest && setup.requestType == kOut) {
    if (setup.value != 1 || !data.empty()) return Refuse("sector erase takes value 1 and no data");
    if (setup.index >= kSectors) return Refuse("sector " + std::to_string(setup.index) + " beyond the flash");
    return Done(StartSectorErase(session, card, setup.index));
  }
  if (setup.request == kProgrammerEraseRequest && setup.requestType == kIn) {
    if (setup.value != 0 || data.size() != 1) return Refuse("erase status takes value 0 and 1 byte");
    if (setup.index >= kSectors) return Refuse("sector " + std::to_string(setup.index) + " beyond the flash");
    // The index is range-checked but does not select anything: the busy state belongs to the card,
    // so a valid index for another sector gets the same answer and also counts as a poll.
    data[0] = PollEraseBusy(session, card) ? 1 : 0;
    return Transferred(1);
  }
  if (setup.request == kProgrammerWriteRequest && setup.requestType == kOut) {
    // Refusing empty data here also keeps the size - 1 below from wrapping.
    if (setup.value != 0 || data.empty() || data.size() > kMaxPageWrite) {
      return Refuse("page write takes value 0 and 1 to 2048 bytes");
    }
    std::uint32_t first = setup.index;
    // From page 10, 256 bytes stay on page 10 (255 / 256 = 0), while 257 bytes reach page 11.
    std::uint32_t last = first + static_cast<std::uint32_t>((data.size() - 1) / kFlashPageSize);
    if (last >= kPages) return Refuse("page write beyond the flash");
    if (state.flash.EraseBusy()) return Refuse("page write refused: an erase is running", StatusKind::Failed);
    // All covered pages are checked before anything is programmed, so one refused page leaves the
    // whole transfer unwritten.
    for (std::uint32_t page = first; page <= last; ++page) {
      if (state.faults.refusedPages.contains(static_cast<int>(page))) {
        return Refuse("page " + HexNumber(page, 4) + " refused", StatusKind::Failed);
      }
    }
    return Done(ProgramFlash(session, card, first * kFlashPageSize, data), data.size());
  }
  return Refuse("the flash programmer takes no " + RequestName(setup));
}

}  // namespace

ControlResult Fx3Endpoints::ControlTransfer(Session& session, int card, const ControlSetup& setup, Data data) {
  // Logged ahead of the answer, so refused and unanswered requests appear in the wire log too.
  session.wire.Add(card, CtrlLine(setup.requestType, setup.request, setup.value, setup.index, data));
  ControlResult result = Answer(session, card, setup, data);
  CountRequest(session, card);
  return result;
}

ControlResult Fx3Endpoints::Answer(Session& session, int card, const ControlSetup& setup, Data data) {
  const CardState& state = session.Card(card);
  // Comes before the request type check: a card in this mode stays silent even for a type it would
  // otherwise refuse.
  if (state.mode == RunMode::NeedsReplug) return Silent("no answer: the device must be unplugged and plugged again");
  if (setup.requestType != kOut && setup.requestType != kIn) {
    return Refuse("request type " + HexByteName(setup.requestType) + " not taken");
  }
  switch (state.mode) {
    case RunMode::BootLoader:
      if (state.faults.bootLoaderSilent) return Silent("no answer from the boot loader");
      return BootLoader(session, card, setup, data);
    case RunMode::FlashProgrammer: return Programmer(session, card, setup, data);
    default: return Refuse("the card's firmware takes no " + RequestName(setup));
  }
}

ControlResult Fx3Endpoints::BootLoader(Session& session, int card, const ControlSetup& setup, Data data) {
  if (setup.request != kBootLoaderRequest) return Refuse("the boot loader takes no " + RequestName(setup));
  // Index 0x4000 with value 0x0010 gives address 0x40000010.
  std::uint32_t address = static_cast<std::uint32_t>(setup.index) << 16 | setup.value;
  Fx3Ram& ram = RamOf(session, card);
  // An out request without data is the jump, so it must be handled before the empty-data refusal
  // below, which then catches only empty reads.
  if (setup.requestType == kOut && data.empty()) {
    if (!ram.Loaded(address)) return Refuse("no loaded code at " + Hex32(address), StatusKind::Failed);
    StartFromRam(session, card);
    return Transferred(0);
  }
  if (data.empty() || data.size() > kMaxRamTransfer) {
    return Refuse("RAM transfer of " + std::to_string(data.size()) + " bytes, at most 4096");
  }
  bool done = setup.requestType == kOut ? ram.Write(address, data) : ram.Read(address, data);
  if (!done) return Refuse(std::to_string(data.size()) + " bytes at " + Hex32(address) + " leave the RAM");
  return Transferred(data.size());
}

// Returns the card's RAM for its current boot. Nothing clears the RAM when the card restarts;
// instead the boot count stored with it is compared on each use, and a different count empties it
// first. Cards count from 1, their state entries from 0. The reference stays valid when other
// cards are added, as std::map does not move its elements.
Fx3Ram& Fx3Endpoints::RamOf(const Session& session, int card) {
  std::uint64_t boot = session.state.cards[static_cast<std::size_t>(card - 1)].boots;
  Ram& ram = ram_[card];
  if (ram.boot != boot) {
    ram.bytes.Clear();
    ram.boot = boot;
  }
  return ram.bytes;
}

}  // namespace torvel::sim
