// SPDX-License-Identifier: LGPL-2.1-or-later
// What a card's FX3 controller runs, and what that makes the card look like on the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/bus/bus_state.h"
#include "sim/model/run_modes.h"

namespace torvel::sim {

// The ids the card enumerates with: its model's in normal mode, else the Cypress identity.
UsbIds BusIds(const CardState& card);

// The HID interfaces the card offers now: none unless its own firmware runs.
int HidInterfacesOnBus(const CardState& card);

// What the FX3 boot ROM starts at power-on: the card's firmware when the flash holds an image (its
// first two bytes are "CY", or the factory image is still in place), otherwise the boot loader.
// `flashPath`: the card's flash.bin.
RunMode PowerOnMode(const CardState& card, const std::string& flashPath);

// Records that the flash from `address` on was erased or programmed (`length` bytes). Touching
// sector 0 ends the factory image: from then on the card starts from what flash.bin holds. It also
// ends a version block set for the firmware the card ran: the images written to a simulated card
// carry no version of their own, so a new one reports its model's. True when that changed the
// card's state (it must be saved).
bool NoteFlashChange(CardState& card, std::uint32_t address, std::size_t length);

}  // namespace torvel::sim
