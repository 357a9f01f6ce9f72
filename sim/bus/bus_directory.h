// SPDX-License-Identifier: LGPL-2.1-or-later
// The per-card files of a state directory, card<N>/wire.log and card<N>/flash.bin, and how a new bus
// takes the place of the old one. Nothing here throws: every failure is a Status with its reason.
#pragma once

#include <cstddef>
#include <string>

#include "base/status.h"

namespace torvel::sim {

inline constexpr std::size_t kFlashSize = 16u << 20;  // 16 MiB of NOR flash

// The paths of card<N>/, its wire log and its flash image.
std::string CardDirectory(const std::string& directory, int card);
std::string WireLogPath(const std::string& directory, int card);
std::string FlashPath(const std::string& directory, int card);

// Creates card<N>/ with an empty wire.log and an erased flash.bin (every byte 0xFF, written out).
// Each file appears whole or not at all: a full disk leaves no short flash.bin behind.
Status CreateCardFiles(const std::string& directory, int card);

// A new bus is built in a folder of its own inside the state directory and then moved into place by
// renames alone: an init that fails, or is killed, while it writes 16 MiB per card leaves the previous
// bus as it was, and at worst an unfinished folder that the next init removes. Both calls below are
// made under the directory's lock, so no other init is building at the same time.

// Makes an empty folder to build the new bus in, after removing the unfinished folders of inits that
// were killed. Its path in `built`, when it succeeds.
Status StartNewBus(const std::string& directory, std::string& built);

// Replaces the bus of `directory` (bus.json and every card<N>/) by the one built in `built`, bus.json
// last, then removes `built` with the old cards in it.
Status MoveNewBusIntoPlace(const std::string& directory, const std::string& built);

// Removes a folder StartNewBus made (after a failure); errors are ignored, the next init retries.
void AbandonNewBus(const std::string& built);

}  // namespace torvel::sim
