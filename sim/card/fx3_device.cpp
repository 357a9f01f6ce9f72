#include "sim/card/fx3_device.h"

#include <cstdio>

#include "base/hex.h"
#include "platform/usb_control.h"
#include "sim/card/card_mode.h"
#include "sim/card/card_presence.h"
#include "sim/card/flash_endpoint.h"
#include "sim/card/flash_memory.h"
#include "sim/bus/wire_log.h"

namespace torvel::sim {
namespace {

using Data = std::span<std::uint8_t>;

constexpr std::uint8_t kOut = kVendorOut;
constexpr std::uint8_t kIn = kVendorIn;
constexpr std::size_t kMaxRamTransfer = 4096;
constexpr std::size_t kMaxPageWrite = 2048;
constexpr std::uint32_t kSectors = 256;
constexpr std::uint32_t kPages = 65536;

int Refuse(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return kControlRefused;
}

int Silent(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return kControlNoAnswer;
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
int Programmer(Session& session, int card, const ControlSetup& setup, Data data, std::string* error) {
  CardState& state = session.Card(card);
  if (setup.request == kProgrammerEraseRequest && setup.requestType == kOut) {
    if (setup.value != 1 || !data.empty()) return Refuse(error, "sector erase takes value 1 and no data");
    if (setup.index >= kSectors) return Refuse(error, "sector " + std::to_string(setup.index) + " beyond the flash");
    return StartSectorErase(session, card, setup.index, error) ? 0 : kControlRefused;
  }
  if (setup.request == kProgrammerEraseRequest && setup.requestType == kIn) {
    if (setup.value != 0 || data.size() != 1) return Refuse(error, "erase status takes value 0 and 1 byte");
    if (setup.index >= kSectors) return Refuse(error, "sector " + std::to_string(setup.index) + " beyond the flash");
    data[0] = PollEraseBusy(session, card) ? 1 : 0;
    return 1;
  }
  if (setup.request == kProgrammerWriteRequest && setup.requestType == kOut) {
    if (setup.value != 0 || data.empty() || data.size() > kMaxPageWrite) {
      return Refuse(error, "page write takes value 0 and 1 to 2048 bytes");
    }
    std::uint32_t first = setup.index;
    std::uint32_t last = first + static_cast<std::uint32_t>((data.size() - 1) / kFlashPageSize);
    if (last >= kPages) return Refuse(error, "page write beyond the flash");
    if (state.flash.EraseBusy()) return Refuse(error, "page write refused: an erase is running");
    for (std::uint32_t page = first; page <= last; ++page) {
      if (state.faults.refusedPages.contains(static_cast<int>(page))) {
        return Refuse(error, "page " + HexNumber(page, 4) + " refused");
      }
    }
    return ProgramFlash(session, card, first * kFlashPageSize, data, error) ? static_cast<int>(data.size())
                                                                            : kControlRefused;
  }
  return Refuse(error, "the flash programmer takes no " + RequestName(setup));
}

}  // namespace

int Fx3Endpoints::ControlTransfer(Session& session, int card, const ControlSetup& setup, Data data,
                                  std::string* error) {
  session.wire.Add(card, CtrlLine(setup.requestType, setup.request, setup.value, setup.index, data));
  int result = Answer(session, card, setup, data, error);
  CountRequest(session, card);
  return result;
}

int Fx3Endpoints::Answer(Session& session, int card, const ControlSetup& setup, Data data, std::string* error) {
  const CardState& state = session.Card(card);
  if (state.mode == RunMode::NeedsReplug) {
    return Silent(error, "no answer: the device must be unplugged and plugged again");
  }
  if (setup.requestType != kOut && setup.requestType != kIn) {
    return Refuse(error, "request type " + HexByteName(setup.requestType) + " not taken");
  }
  switch (state.mode) {
    case RunMode::BootLoader:
      if (state.faults.bootLoaderSilent) return Silent(error, "no answer from the boot loader");
      return BootLoader(session, card, setup, data, error);
    case RunMode::FlashProgrammer:
      return Programmer(session, card, setup, data, error);
    default:
      return Refuse(error, "the card's firmware takes no " + RequestName(setup));
  }
}

int Fx3Endpoints::BootLoader(Session& session, int card, const ControlSetup& setup, Data data, std::string* error) {
  if (setup.request != kBootLoaderRequest) return Refuse(error, "the boot loader takes no " + RequestName(setup));
  std::uint32_t address = static_cast<std::uint32_t>(setup.index) << 16 | setup.value;
  Fx3Ram& ram = RamOf(session, card);
  if (setup.requestType == kOut && data.empty()) {
    if (!ram.Loaded(address)) return Refuse(error, "no loaded code at " + Hex32(address));
    StartFromRam(session, card);
    return 0;
  }
  if (data.empty() || data.size() > kMaxRamTransfer) {
    return Refuse(error, "RAM transfer of " + std::to_string(data.size()) + " bytes, at most 4096");
  }
  bool done = setup.requestType == kOut ? ram.Write(address, data) : ram.Read(address, data);
  if (!done) return Refuse(error, std::to_string(data.size()) + " bytes at " + Hex32(address) + " leave the RAM");
  return static_cast<int>(data.size());
}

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
