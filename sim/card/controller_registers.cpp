// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/controller_registers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/hex.h"
#include "sim/model/card_models.h"

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Data = std::span<const std::uint8_t>;

// Serves a card's controller registers from one table, kRegisters, whose rows hold a register's
// reader, its check on written data and its follow-up action. ReadControllerRegister lets the
// reader build the answer from the card's state and model. WriteControllerRegister checks the
// data, keeps it in card.registers and then runs the action, which works on what was just kept.
// Reading and writing one number can concern different things: 0x02 takes a name but answers with
// the version block.
constexpr std::uint8_t kFlagInterlaced = 0x01;
constexpr std::uint8_t kFlagFractional = 0x02;
constexpr std::uint8_t kFlagLocked = 0x04;
constexpr std::uint8_t kFlagHdcp = 0x08;

// ---- Reads -------------------------------------------------------------------------------------

Bytes Stored(const CardState& card, std::uint8_t reg, const Bytes& fallback) {
  auto found = card.registers.find(reg);
  return found == card.registers.end() ? fallback : found->second;
}

// The fallback serves both a register never written and one stored with no bytes.
std::uint8_t StoredByte(const CardState& card, std::uint8_t reg, std::uint8_t fallback) {
  Bytes value = Stored(card, reg, {fallback});
  return value.empty() ? fallback : value[0];
}

// Limits instead of wrapping: 65536 becomes 65535, where a bare cast would give 0, and negative
// values become 0.
std::uint16_t Clamp16(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }
std::uint8_t Clamp8(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 0xFF)); }

// An interlaced, locked signal without the other two gives 0x01 | 0x04 = 0x05.
std::uint8_t SignalFlags(const Signal& signal) {
  return static_cast<std::uint8_t>((signal.interlaced ? kFlagInterlaced : 0) |
                                   (signal.fractional ? kFlagFractional : 0) | (signal.locked ? kFlagLocked : 0) |
                                   (signal.hdcp ? kFlagHdcp : 0));
}

// Byte 0 is the stored transfer mode, 1 until one is written. Width starts at byte 1 and height at
// byte 3, then come the frame rate and the flags.
Bytes SignalStatus(const CardState& card, const CardModel&) {
  Bytes block(7, 0);
  block[0] = StoredByte(card, 0x00, 1);
  WriteLe16(block, 1, Clamp16(card.signal.width));
  WriteLe16(block, 3, Clamp16(card.signal.height));
  block[5] = Clamp8(card.signal.frameRate);
  block[6] = SignalFlags(card.signal);
  return block;
}

Bytes VersionBlock(const CardState& card, const CardModel& model) {
  // A block set on the card replaces the whole answer, markers included; nothing from the model is
  // mixed in.
  if (card.versionBlock) return *card.versionBlock;
  // The year is sent as an offset from 2000: 2023 becomes 23, and years before 2000 become 0.
  Bytes block{Clamp8(model.firmwareYear - 2000),
              model.firmwareMonth,
              model.firmwareDay,
              model.fpgaVersion,
              0,
              0,
              model.displayPortFirst,
              model.displayPortLast};
  if (model.versionMarkers) {
    block[4] = 0xAA;
    block[5] = 0x55;
  }
  return block;
}

Bytes ExtendedStatus(const CardState& card, const CardModel&) {
  Bytes block(32, 0);
  WriteLe16(block, 16, Clamp16(card.signal.width));
  WriteLe16(block, 18, Clamp16(card.signal.height));
  // The flags come before the frame rate here, the reverse of SignalStatus.
  block[20] = SignalFlags(card.signal);
  block[21] = Clamp8(card.signal.frameRate);
  return block;
}

Bytes MachXo3Version(const CardState&, const CardModel& model) { return {model.machXo3Version}; }

// The register number is a template argument because a table row holds a plain function pointer,
// which cannot carry it.
template <std::uint8_t kReg>
Bytes OneByte(const CardState& card, const CardModel&) {
  return {StoredByte(card, kReg, 0)};
}

// Until five bytes are written, each one reads as 128.
Bytes Colour(const CardState& card, const CardModel&) { return Stored(card, 0x0C, Bytes(5, 128)); }

// ---- Writes ------------------------------------------------------------------------------------

template <std::uint8_t kLow, std::uint8_t kHigh>
bool ByteIn(Data data) {
  // Equal bounds accept a single value: ByteIn<1, 1> takes just the byte 01.
  return data.size() == 1 && data[0] >= kLow && data[0] <= kHigh;
}

// An empty name passes and is stored as such.
bool Name(Data data) { return data.size() <= 30; }

bool SerialNumber(Data data) {
  // Either empty or exactly eight ASCII letters or digits; isalnum depends on the locale, so the
  // 0x80 test keeps other characters out.
  return data.empty() || (data.size() == 8 && std::all_of(data.begin(), data.end(), [](std::uint8_t c) {
                            return std::isalnum(c) != 0 && c < 0x80;
                          }));
}

bool VideoInputCode(Data data) {
  static constexpr std::uint8_t kCodes[] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x20, 0x21, 0x30,
                                            0x31, 0x40, 0x41, 0x50, 0x51, 0x60, 0x61, 0x70};
  return data.size() == 1 && std::find(std::begin(kCodes), std::end(kCodes), data[0]) != std::end(kCodes);
}

bool FiveBytes(Data data) { return data.size() == 5; }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void StoreNamesInFlash(CardState& card) {
  // A name never written is stored as empty text.
  card.flashVideoName = Text(Stored(card, 0x02, {}));
  card.flashAudioName = Text(Stored(card, 0x03, {}));
}
// Only noted here: the serial in use changes when PutOnBus next brings the card back.
void SetPendingSerial(CardState& card) { card.pendingSerial = Text(card.registers[0x05]); }
void StartXo3Update(CardState& card) { ++card.xo3UpdateRequests; }
void SaveSettings(CardState& card) {
  card.savedRegisters = card.registers;
  // The write that triggers the save has already been kept under 0x0F, so it is taken out of the
  // saved copy.
  card.savedRegisters.erase(0x0F);
}

// ---- The register map --------------------------------------------------------------------------

struct RegisterRow {
  std::uint8_t reg = 0;
  Bytes (*read)(const CardState&, const CardModel&) = nullptr;  // null: not readable
  // Limits reads alone; a write to such a register is accepted whatever the model.
  bool extendedOnly = false;                                    // readable only on models with it
  bool (*accepts)(Data) = nullptr;                              // null: not writable
  void (*action)(CardState&) = nullptr;                         // run after the value is kept
};

// Each number may have one row only, since FindRow stops at the first match; the order is
// otherwise free.
const RegisterRow kRegisters[] = {
    {.reg = 0x00, .read = SignalStatus, .accepts = ByteIn<0, 1>},  // transfer mode
    {.reg = 0x02, .read = VersionBlock, .accepts = Name},          // video capture filter name
    {.reg = 0x03, .accepts = Name},                                // audio capture filter name
    {.reg = 0x04, .accepts = ByteIn<1, 1>, .action = StoreNamesInFlash},
    {.reg = 0x05, .accepts = SerialNumber, .action = SetPendingSerial},
    {.reg = 0x07, .read = OneByte<0x07>, .accepts = ByteIn<0, 1>},  // OSD
    {.reg = 0x08, .read = OneByte<0x08>, .accepts = ByteIn<0, 4>},  // audio input
    {.reg = 0x09, .read = ExtendedStatus, .extendedOnly = true, .accepts = VideoInputCode},
    {.reg = 0x0A, .read = OneByte<0x0A>, .accepts = ByteIn<0, 3>},  // tone mapping / deinterlace
    {.reg = 0x0B, .read = OneByte<0x0B>, .accepts = ByteIn<0, 2>},  // colour range
    {.reg = 0x0C, .read = Colour, .accepts = FiveBytes},            // brightness … sharpness
    {.reg = 0x0D, .read = MachXo3Version, .accepts = ByteIn<0xA2, 0xA2>, .action = StartXo3Update},
    {.reg = 0x0F, .accepts = ByteIn<1, 1>, .action = SaveSettings},
    {.reg = 0x10, .accepts = ByteIn<0, 1>},
    {.reg = 0x12, .read = OneByte<0x12>, .accepts = ByteIn<0, 2>},  // EDID mode
};

const RegisterRow* FindRow(std::uint8_t reg) {
  for (const RegisterRow& row : kRegisters) {
    if (row.reg == reg) return &row;
  }
  return nullptr;
}

std::string RegisterName(std::uint8_t reg) { return "register " + HexByteName(reg); }

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadControllerRegister(const CardState& card, std::uint8_t reg) {
  const RegisterRow* row = FindRow(reg);
  if (!row || !row->read) return std::nullopt;
  // The model comes from the card's own ids, not from those BusIds gives in the other run modes.
  CardModel model = DescribeModel(card.ids);
  if (row->extendedOnly && !model.extendedStatus) return std::nullopt;
  return row->read(card, model);
}

Status WriteControllerRegister(CardState& card, std::uint8_t reg, std::span<const std::uint8_t> data) {
  const RegisterRow* row = FindRow(reg);
  if (!row || !row->accepts) return Status::Failure(StatusKind::InvalidInput, RegisterName(reg) + " is not writable");
  // Refusals return before anything is stored, so a refused write leaves the card as it was.
  if (!row->accepts(data)) {
    return Status::Failure(
        StatusKind::InvalidInput,
        RegisterName(reg) + " refused " + (data.empty() ? "an empty value" : "the value " + HexBytes(data)));
  }
  // Must come before the action: SetPendingSerial and StoreNamesInFlash read the new value from
  // here, not from `data`.
  card.registers[reg].assign(data.begin(), data.end());
  if (row->action) row->action(card);
  return {};
}

}  // namespace torvel::sim
