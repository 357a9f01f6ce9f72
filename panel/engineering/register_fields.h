// SPDX-License-Identifier: LGPL-2.1-or-later
// The register tool's field rules: how the address, register, count and data fields are read, and how
// bytes are shown.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvel::panel {

inline constexpr int kMaxRegisterBytes = 32;

// An address or register field: its first 15 characters as a hexadecimal number, with or without a
// leading "0x", up to the first character that is not a hex digit; 0 when there are no digits. The
// whole value is kept for showing the field again ("155" stays "155"); only its low byte goes to the
// bridge.
std::uint32_t ParseHexField(const QString& text);

// The "# bytes" field as a decimal number (leading digits, an optional sign; no digits reads 0); none
// when it is negative or above 32, so nothing is sent.
std::optional<int> ParseByteCount(const QString& text);

// The data field split at spaces (repeated spaces make no empty pieces), each piece read as hex like
// the address field and cut to its low byte. The whole field is read: no piece is cut short.
std::vector<std::uint8_t> ParseWriteBytes(const QString& text);

// The same rules for a button that refuses what it cannot read, so nothing is sent: none for a field
// whose text has no leading hex digits (after an optional "0x"); an empty field still reads 0.
std::optional<std::uint32_t> ReadHexField(const QString& text);
// The "# bytes" field for a button: none unless it starts (after an optional sign) with a digit and
// reads 0 … 32.
std::optional<int> ReadByteCountField(const QString& text);
// The data field for a button: its pieces as ParseWriteBytes reads them, and the first piece that has
// no leading hex digit ("" when every piece has).
struct WriteBytes {
  std::vector<std::uint8_t> bytes;
  QString notHex;
};
WriteBytes ReadWriteBytes(const QString& text);

// "%02X" of a field value.
QString HexFieldText(std::uint32_t value);
// Each byte as "%02X " one after the other; "" for none.
QString BytesText(const std::vector<std::uint8_t>& bytes);

}  // namespace torvel::panel
