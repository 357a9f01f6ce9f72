// SPDX-License-Identifier: LGPL-2.1-or-later
// Product configuration: the numeric USB ids behind the model symbols (VID_A … VID_I, PID_A01 …).
//
// The values are this build's list of supported models and live only in the table of product_ids.cpp's
// header-visible array below; every rule of the code names the symbols, never the numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torvel {

struct ProductSymbol {
  std::string_view name;  // "VID_A", "PID_F01", …
  std::uint16_t value;
};

// The one table of product configuration, name → value.
inline constexpr ProductSymbol kProductSymbols[] = {
    // Vendors.
    {"VID_A", 0x2E7A},
    {"VID_B", 0x2E7B},
    {"VID_C", 0x2E7C},
    {"VID_D", 0x2E7D},
    {"VID_E", 0x2E7E},
    {"VID_F", 0x2E7F},
    {"VID_G", 0x2E80},
    {"VID_H", 0x2E81},
    {"VID_I", 0x2E82},
    // Products listed in the supported-product table.
    {"PID_T01", 0x0101},
    {"PID_T02", 0x0102},
    {"PID_T03", 0x0103},
    {"PID_T04", 0x0104},
    {"PID_T05", 0x0105},
    {"PID_T06", 0x0106},
    {"PID_T07", 0x0107},
    {"PID_T08", 0x0108},
    {"PID_T09", 0x0109},
    {"PID_T10", 0x0110},
    {"PID_T11", 0x0111},
    {"PID_T12", 0x0112},
    {"PID_T13", 0x0113},
    {"PID_T14", 0x0114},
    {"PID_T15", 0x0115},
    {"PID_T16", 0x0116},
    {"PID_T17", 0x0117},
    {"PID_T18", 0x0118},
    {"PID_CY01", 0x00C1},
    {"PID_C01", 0x0C01},
    {"PID_C02", 0x0C02},
    {"PID_C03", 0x0C03},
    {"PID_C04", 0x0C04},
    {"PID_C05", 0x0C05},
    {"PID_C06", 0x0C06},
    {"PID_C07", 0x0C07},
    {"PID_C08", 0x0C08},
    {"PID_F01", 0x0F01},
    {"PID_F02", 0x0F02},
    {"PID_F03", 0x0F03},
    {"PID_B01", 0x0B01},
    {"PID_B02", 0x0B02},
    {"PID_G01", 0x0D01},
    {"PID_I01", 0x0901},
    {"PID_A01", 0x1570},
    {"PID_A04", 0x0A04},
    {"PID_A21", 0x2570},
    {"PID_A26", 0x0A26},
    // Family products: not in the product table, supported through the x57x form. PID_A22 and PID_A24
    // share their low 12 bits with PID_A01 (as PID_A21 does); the others do not.
    {"PID_A02", 0x0572},
    {"PID_A03", 0x0573},
    {"PID_A05", 0x0575},
    {"PID_A06", 0x0576},
    {"PID_A07", 0x0577},
    {"PID_A08", 0x0578},
    {"PID_A09", 0x0579},
    {"PID_A10", 0x057A},
    {"PID_A11", 0x057B},
    {"PID_A12", 0x057C},
    {"PID_A13", 0x057D},
    {"PID_A14", 0x057E},
    {"PID_A15", 0x057F},
    {"PID_A16", 0x0571},
    {"PID_A17", 0x1571},
    {"PID_A18", 0x1572},
    {"PID_A19", 0x1573},
    {"PID_A20", 0x1574},
    {"PID_A22", 0x3570},
    {"PID_A23", 0x1575},
    {"PID_A24", 0x4570},
    {"PID_A25", 0x1576},
    {"PID_D01", 0x2571},
    {"PID_D02", 0x2572},
    {"PID_D03", 0x2573},
    {"PID_D04", 0x2574},
    {"PID_D05", 0x2575},
    {"PID_H01", 0x3571},
    {"PID_H02", 0x3572},
    {"PID_CY80", 0x7571},
};

// Compile-time lookup: a misspelt symbol does not compile.
consteval std::uint16_t ProductIdOf(std::string_view name) {
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (symbol.name == name) return symbol.value;
  }
  throw "unknown product symbol";
}

namespace ids {
#define TORVEL_ID(symbol) inline constexpr std::uint16_t symbol = ProductIdOf(#symbol)
TORVEL_ID(VID_A);
TORVEL_ID(VID_B);
TORVEL_ID(VID_C);
TORVEL_ID(VID_D);
TORVEL_ID(VID_E);
TORVEL_ID(VID_F);
TORVEL_ID(VID_G);
TORVEL_ID(VID_H);
TORVEL_ID(VID_I);
TORVEL_ID(PID_T01);
TORVEL_ID(PID_T02);
TORVEL_ID(PID_T03);
TORVEL_ID(PID_T04);
TORVEL_ID(PID_T05);
TORVEL_ID(PID_T06);
TORVEL_ID(PID_T07);
TORVEL_ID(PID_T08);
TORVEL_ID(PID_T09);
TORVEL_ID(PID_T10);
TORVEL_ID(PID_T11);
TORVEL_ID(PID_T12);
TORVEL_ID(PID_T13);
TORVEL_ID(PID_T14);
TORVEL_ID(PID_T15);
TORVEL_ID(PID_T16);
TORVEL_ID(PID_T17);
TORVEL_ID(PID_T18);
TORVEL_ID(PID_CY01);
TORVEL_ID(PID_CY80);
TORVEL_ID(PID_C01);
TORVEL_ID(PID_C02);
TORVEL_ID(PID_C03);
TORVEL_ID(PID_C04);
TORVEL_ID(PID_C05);
TORVEL_ID(PID_C06);
TORVEL_ID(PID_C07);
TORVEL_ID(PID_C08);
TORVEL_ID(PID_F01);
TORVEL_ID(PID_F02);
TORVEL_ID(PID_F03);
TORVEL_ID(PID_B01);
TORVEL_ID(PID_B02);
TORVEL_ID(PID_G01);
TORVEL_ID(PID_I01);
TORVEL_ID(PID_A01);
TORVEL_ID(PID_A02);
TORVEL_ID(PID_A03);
TORVEL_ID(PID_A04);
TORVEL_ID(PID_A05);
TORVEL_ID(PID_A06);
TORVEL_ID(PID_A07);
TORVEL_ID(PID_A08);
TORVEL_ID(PID_A09);
TORVEL_ID(PID_A10);
TORVEL_ID(PID_A11);
TORVEL_ID(PID_A12);
TORVEL_ID(PID_A13);
TORVEL_ID(PID_A14);
TORVEL_ID(PID_A15);
TORVEL_ID(PID_A16);
TORVEL_ID(PID_A17);
TORVEL_ID(PID_A18);
TORVEL_ID(PID_A19);
TORVEL_ID(PID_A20);
TORVEL_ID(PID_A21);
TORVEL_ID(PID_A22);
TORVEL_ID(PID_A23);
TORVEL_ID(PID_A24);
TORVEL_ID(PID_A25);
TORVEL_ID(PID_A26);
TORVEL_ID(PID_D01);
TORVEL_ID(PID_D02);
TORVEL_ID(PID_D03);
TORVEL_ID(PID_D04);
TORVEL_ID(PID_D05);
TORVEL_ID(PID_H01);
TORVEL_ID(PID_H02);
#undef TORVEL_ID
}  // namespace ids

// Cypress's own identifiers, fixed by the FX3 boot ROM.
inline constexpr std::uint16_t kCypressVendorId = 0x04B4;
inline constexpr std::uint16_t kFx3BootLoaderProductId = 0x00F3;
inline constexpr std::uint16_t kFx3FlashProgrammerProductId = 0x4720;

// Whether a number read from a user names a USB vendor or product id: 0001 to FFFF. 0 and the
// all-ones value a failed parse gives name no card, and a wider number would be cut to another id.
constexpr bool IsUsbId(std::uint32_t id) { return id != 0 && id <= 0xFFFF; }

struct UsbIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  friend bool operator==(const UsbIds&, const UsbIds&) = default;
};

// Looks a symbol up at run time ("VID_F", "PID_A24").
std::optional<std::uint16_t> LookupProductSymbol(std::string_view name);

// Parses a model as the command line and the simulator name it: "VID_F:PID_F01" (symbols) or
// "0x2E7F:0x0F01" (numbers, 0x optional). Both halves must parse and fit in 16 bits.
std::optional<UsbIds> ParseModel(std::string_view text);

// "VID_F:PID_F01" when both ids have symbols of the right kind, else "0x2E7F:0x0F01".
std::string ModelName(UsbIds ids);

// "2e7f:0f01": the ids as torvelctl lists cards and the history and messages name them.
std::string IdsText(UsbIds ids);

}  // namespace torvel
