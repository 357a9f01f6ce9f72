// The per-card files of a state directory: card<N>/wire.log and card<N>/flash.bin. Nothing here
// throws: every failure is a false with its reason.
#pragma once

#include <cstddef>
#include <string>

namespace torvel::sim {

inline constexpr std::size_t kFlashSize = 16u << 20;  // 16 MiB of NOR flash

// Creates card<N>/ with an empty wire.log and an erased flash.bin (every byte 0xFF, written out).
// Each file appears whole or not at all: a full disk leaves no short flash.bin behind.
bool CreateCardFiles(const std::string& directory, int card, std::string* error);

// Removes every card<N>/ directory of a previous bus.
bool RemoveCardDirectories(const std::string& directory, std::string* error);

}  // namespace torvel::sim
