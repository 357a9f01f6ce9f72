// SPDX-License-Identifier: LGPL-2.1-or-later
// The control endpoint of a card's FX3 controller while Cypress code runs on it instead of the card's
// firmware. Vendor requests (type 0x40 host to device, 0xC0 device to host), as the code answers them:
//
//   boot loader, 0x04B4:0x00F3 (address = value | index << 16)
//     0xA0 out, 1-4096 bytes     writes the bytes into RAM at the address
//     0xA0 in, 1-4096 bytes      reads RAM back (bytes never written read 0); hosts ask whether the
//                                boot loader runs with value 0, index 0, length 1
//     0xA0 out, 0 bytes          jumps to the address. Taken only when the address holds loaded code:
//                                the card leaves the bus ("EVENT boot") and comes back after the bus's
//                                reset delay running that firmware, with its model's ids. Anywhere
//                                else the jump is refused.
//     RAM: instruction TCM 0x00000000-0x00003FFF, data TCM 0x10000000-0x10001FFF, system RAM
//     0x40000000-0x4007FFFF; a transfer must lie inside one region.
//   flash programmer, 0x04B4:0x4720
//     0xC4 out, value 1, index = sector (0-255), 0 bytes    erases that 64 KiB sector of the flash;
//                                busy for the bus's erase_busy_polls status requests
//     0xC4 in, value 0, index = sector, 1 byte              status: 1 while an erase runs, 0 when done
//     0xC2 out, value 0, index = page, 1-2048 bytes         programs (ANDs) the bytes at page × 256;
//                                refused while an erase runs and when it covers a refused page
//
// A card in NeedsReplug mode, and the boot loader under the boot-loader-silent fault, take every
// request and answer none. The card's own firmware refuses all of them, as each mode refuses the
// other's. The RAM is kept in this object only and is lost whenever the card leaves the bus.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "sim/bus/bus_session.h"
#include "sim/bus/bus_types.h"
#include "sim/card/fx3_ram.h"

namespace torvel::sim {

inline constexpr std::uint8_t kBootLoaderRequest = 0xA0;
inline constexpr std::uint8_t kProgrammerEraseRequest = 0xC4;
inline constexpr std::uint8_t kProgrammerWriteRequest = 0xC2;

class Fx3Endpoints {
 public:
  // One request to card `card`, which must be on the bus; see SimWire::ControlTransfer.
  ControlResult ControlTransfer(Session& session, int card, const ControlSetup& setup, std::span<std::uint8_t> data);

 private:
  struct Ram {
    std::uint64_t boot = 0;  // the card's boot the RAM belongs to
    Fx3Ram bytes;
  };

  ControlResult Answer(Session& session, int card, const ControlSetup& setup, std::span<std::uint8_t> data);
  ControlResult BootLoader(Session& session, int card, const ControlSetup& setup, std::span<std::uint8_t> data);
  Fx3Ram& RamOf(const Session& session, int card);

  std::map<int, Ram> ram_;
};

}  // namespace torvel::sim
