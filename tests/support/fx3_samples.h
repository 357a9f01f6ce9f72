// SPDX-License-Identifier: LGPL-2.1-or-later
// The real FX3 boot image kept with the tests, in tests/firmware/data/fx3/ with its source, hashes,
// licence and an independent reading of it (SOURCES.md beside it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvel::testing {

std::string RealFx3ImagePath();
// Its 21684 bytes; empty when the file cannot be read.
std::vector<std::uint8_t> RealFx3ImageBytes();

}  // namespace torvel::testing
