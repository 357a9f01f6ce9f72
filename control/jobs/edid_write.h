// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a 256-byte EDID into an input port's memory, chunk by chunk, for WriteEdid and the EDID
// write job (which hold the card around it).
#pragma once

#include <cstdint>
#include <functional>

#include "base/status.h"

namespace torvel {

class MyUVCControl;

// Probes the port's memory, then writes each 8-byte chunk, gives it 10 ms and reads it back; every
// chunk is written even after one failed. Ok when every chunk came back as written; otherwise the
// first step that failed. `onChunk` (may be empty) hears the bytes written so far after each chunk.
Status WriteEdidChunks(MyUVCControl& control, const std::uint8_t* source, int portType,
                       const std::function<void(int written)>& onChunk = {});

}  // namespace torvel
