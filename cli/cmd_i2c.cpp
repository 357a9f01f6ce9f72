// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl i2c read | write | dump: raw register access through the card's HID I2C bridge.
#include <cctype>
#include <cstdio>
#include <vector>

#include "base/hex.h"
#include "cli/card_selection.h"
#include "cli/commands.h"

namespace torvel::cli {
namespace {

constexpr int kMaxTransfer = 32;  // the most one command sends or reads at a time

// A count is decimal, or hex with a 0x prefix.
std::optional<int> ParseCount(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    std::optional<std::uint32_t> value = ParseHexNumber(text);
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<int>(*value);
  }
  return ParseDecimal(text);
}

struct Target {
  std::uint8_t address = 0;
  std::uint8_t reg = 0;
};

std::optional<Target> ParseTarget(Args args) {
  std::optional<std::uint8_t> address = ParseByte(args[0]);
  std::optional<std::uint8_t> reg = ParseByte(args[1]);
  if (!address || !reg || *address > 0x7F) return std::nullopt;
  return Target{*address, *reg};
}

nlohmann::json TransferDocument(Target target, std::span<const std::uint8_t> bytes) {
  return {{"address", HexByteName(target.address)},
          {"register", HexByteName(target.reg)},
          {"bytes", std::vector<int>(bytes.begin(), bytes.end())},
          {"hex", HexBytes(bytes)}};
}

int RunRead(Context& context, Args args) {
  if (args.size() != 3) return context.Usage("i2c read");
  std::optional<Target> target = ParseTarget(args);
  if (!target) return context.Fail(kExitBadInput, "ADDR (7-bit) and REG must be hex bytes");
  std::optional<int> count = ParseCount(args[2]);
  if (!count || *count < 1 || *count > kMaxTransfer) {
    return context.Fail(kExitBadInput, "COUNT must be 1 to 32");
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*count));
  if (!control->ReadI2cData(bytes.data(), target->address, target->reg, *count)) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, ""));
  }
  context.Print(HexBytes(bytes) + "\n", TransferDocument(*target, bytes));
  return kExitOk;
}

// A write without data bytes is sent only when asked for by name: a forgotten BYTE must not reach
// the card as a zero-length write.
constexpr std::string_view kEmptyWrite = "--empty";

int RunWrite(Context& context, Args args) {
  if (args.size() < 2) return context.Usage("i2c write");
  if (args.size() == 2) {
    return context.Fail(kExitBadInput, "i2c write needs a BYTE (a write of no bytes is 'i2c write ADDR REG --empty')");
  }
  bool empty = args.size() == 3 && args[2] == kEmptyWrite;
  std::optional<Target> target = ParseTarget(args);
  if (!target) return context.Fail(kExitBadInput, "ADDR (7-bit) and REG must be hex bytes");
  if (args.size() - 2 > kMaxTransfer) return context.Fail(kExitBadInput, "at most 32 bytes per write");
  std::vector<std::uint8_t> bytes;
  for (const std::string& word : args.subspan(empty ? 3 : 2)) {
    std::optional<std::uint8_t> byte = ParseByte(word);
    if (!byte) return context.Fail(kExitBadInput, "not a hex byte: " + word);
    bytes.push_back(*byte);
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  if (!control->WriteI2cData(bytes.data(), static_cast<int>(bytes.size()), target->address, target->reg)) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, ""));
  }
  context.Print("wrote " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte\n" : " bytes\n"),
                TransferDocument(*target, bytes));
  return kExitOk;
}

// "00-ff" → {0x00, 0xff}; FIRST ≤ LAST.
std::optional<std::pair<int, int>> ParseRange(std::string_view text) {
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<std::uint8_t> first = ParseByte(text.substr(0, dash));
  std::optional<std::uint8_t> last = ParseByte(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair<int, int>{*first, *last};
}

// One i2cdump-style row: "20: xx xx … " then the printable characters.
std::string DumpRow(int rowStart, int first, int last, const std::vector<int>& values) {
  char cell[16];
  std::snprintf(cell, sizeof(cell), "%02x: ", rowStart & 0xFF);
  std::string hex = cell;
  std::string ascii;
  for (int reg = rowStart; reg < rowStart + 16; ++reg) {
    if (reg < first || reg > last) {
      hex += "   ";
      ascii += ' ';
    } else if (values[static_cast<std::size_t>(reg)] < 0) {
      hex += "XX ";
      ascii += 'X';
    } else {
      int value = values[static_cast<std::size_t>(reg)];
      std::snprintf(cell, sizeof(cell), "%02x ", value & 0xFF);
      hex += cell;
      ascii += std::isprint(value) ? static_cast<char>(value) : '.';
    }
  }
  return hex + "   " + ascii + "\n";
}

int RunDump(Context& context, Args args) {
  if (args.empty() || args.size() > 2) return context.Usage("i2c dump");
  std::optional<std::uint8_t> address = ParseByte(args[0]);
  if (!address || *address > 0x7F) return context.Fail(kExitBadInput, "ADDR must be a 7-bit hex address");
  std::pair<int, int> range{0x00, 0xFF};
  if (args.size() == 2) {
    std::optional<std::pair<int, int>> parsed = ParseRange(args[1]);
    if (!parsed) return context.Fail(kExitBadInput, "range must be FIRST-LAST in hex, FIRST <= LAST");
    range = *parsed;
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;

  std::vector<int> values(256, -1);  // -1: the read covering this register failed
  bool anyRead = false;
  for (int reg = range.first; reg <= range.second; reg += kMaxTransfer) {
    int count = std::min(kMaxTransfer, range.second - reg + 1);
    std::uint8_t chunk[kMaxTransfer];
    if (!control->ReadI2cData(chunk, *address, static_cast<std::uint8_t>(reg), count)) continue;
    anyRead = true;
    for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(reg + i)] = chunk[i];
  }
  if (!anyRead) {
    return context.Fail(kExitDeviceFailed, FailureText(*control, "every read of " + HexByteName(*address) + " failed"));
  }

  std::string text = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
  for (int row = range.first & 0xF0; row <= range.second; row += 16) {
    text += DumpRow(row, range.first, range.second, values);
  }
  nlohmann::json registers = nlohmann::json::object();
  for (int reg = range.first; reg <= range.second; ++reg) {
    int value = values[static_cast<std::size_t>(reg)];
    registers[HexByteName(static_cast<std::uint8_t>(reg))] =
        value < 0 ? nlohmann::json(nullptr) : nlohmann::json(value);
  }
  context.Print(text, {{"address", HexByteName(*address)}, {"registers", registers}});
  return kExitOk;
}

}  // namespace

int RunI2c(Context& context, Args args) {
  if (args.empty()) return context.Usage("i2c", "i2c needs read, write or dump");
  const std::string& verb = args[0];
  Args rest = args.subspan(1);
  if (verb == "read") return RunRead(context, rest);
  if (verb == "write") return RunWrite(context, rest);
  if (verb == "dump") return RunDump(context, rest);
  return context.Usage("i2c", "unknown i2c command: " + verb);
}

}  // namespace torvel::cli
