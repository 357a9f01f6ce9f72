// SPDX-License-Identifier: LGPL-2.1-or-later
// The models torvelctl knows, read from the core's product tables and per-model rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvel::cli {

struct KnownModel {
  std::string name;                       // "VID_F:PID_F01"; "PID_T01" for a product of any listed vendor
  std::optional<std::uint16_t> vendorId;  // none: any vendor of the vendor table
  std::uint16_t productId = 0;
  std::string description;  // what the tables and rules say of it
};

// Every product symbol, paired with the vendor of its letter (PID_A01 with VID_A, PID_CY01 with
// Cypress), in the order of the symbol table.
std::vector<KnownModel> KnownModels();

// "VID_F", or "0x04B4" for a vendor without a symbol.
std::string VendorName(std::uint16_t vendorId);

// The names a model argument takes ("VID_F:PID_F01"), for completion.
std::vector<std::string> ModelNames();

}  // namespace torvel::cli
