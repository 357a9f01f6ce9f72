// SPDX-License-Identifier: LGPL-2.1-or-later
// What a card's FX3 controller can run, and the identity each Cypress code enumerates with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvel::sim {

// What runs on the card's FX3 controller, and so how it shows up on the bus: its own firmware (the
// model's ids, HID and media functions) or, with its firmware broken, a Cypress identity.
enum class RunMode {
  Normal,           // the card's firmware, from flash or loaded into RAM
  BootLoader,       // 0x04B4:0x00F3, the FX3 boot loader: RAM download and execute
  FlashProgrammer,  // 0x04B4:0x4720, Cypress's flash programmer: SPI-flash erase and page writes
  NeedsReplug,      // 0x04B4:PID_CY80, answers nothing until it is unplugged and plugged again
};

// "normal", "bootloader", "programmer", "replug": the names of bus.json and the command line.
std::string_view ModeName(RunMode mode);
std::optional<RunMode> ModeFromName(std::string_view name);

// The product id under Cypress's vendor id that `mode` enumerates with; 0 for Normal (the card's
// own ids).
std::uint16_t CypressProductId(RunMode mode);

// The product string of the Cypress identity of `mode` (not Normal); the manufacturer is "Cypress".
std::string_view CypressProductString(RunMode mode);
inline constexpr std::string_view kCypressManufacturer = "Cypress";

}  // namespace torvel::sim
