// SPDX-License-Identifier: LGPL-2.1-or-later
// EDID memories of the card's inputs: which I2C address serves which port on which model, and the
// 256-byte transfers in 8-byte chunks.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/product_ids.h"
#include "control/cards/model_rules.h"
#include "control/jobs/edid_write.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

using namespace ids;

constexpr int kEdidSize = 256;
constexpr int kChunk = 8;
constexpr std::uint8_t kDefaultEdidAddress = 0x50;
constexpr auto kChunkWritePause = std::chrono::milliseconds(10);

struct ReleaseAtEnd {
  MyUVCControl& control;
  ~ReleaseAtEnd() { control.ReleaseCard(); }
};

enum class ModelGroup {
  VendorASharingA01,  // VID_A with the low 12 bits of PID_A01 (sixteen product ids)
  FourKFamily,        // VID_F with PID_F01 … PID_F03
  VendorBPair,        // VID_B with PID_B01 or PID_B02
};

bool InGroup(ModelGroup group, int vendorId, int productId) {
  switch (group) {
    case ModelGroup::VendorASharingA01: return SharesEdidOfA01(vendorId, productId);
    case ModelGroup::FourKFamily: return IsFourKFamily(vendorId, productId);
    case ModelGroup::VendorBPair: return IsVendorBPair(vendorId, productId);
  }
  return false;
}

struct EdidAddressRule {
  int portType;
  ModelGroup group;
  std::uint8_t address;
};

constexpr EdidAddressRule kEdidAddresses[] = {
    {0, ModelGroup::VendorASharingA01, 0x54}, {0, ModelGroup::FourKFamily, 0x50},
    {0, ModelGroup::VendorBPair, 0x51},       {1, ModelGroup::VendorASharingA01, 0x57},
    {1, ModelGroup::FourKFamily, 0x54},       {2, ModelGroup::VendorASharingA01, 0x53},
    {3, ModelGroup::FourKFamily, 0x51},
};

}  // namespace

std::uint8_t MyUVCControl::EdidAddress(int portType) const {
  for (const EdidAddressRule& rule : kEdidAddresses) {
    if (rule.portType == portType && InGroup(rule.group, vendorId, productId)) return rule.address;
  }
  return kDefaultEdidAddress;
}

// A probe of the first chunk tells whether the memory answers; a chunk that does not arrive leaves
// its bytes as they were and makes the read fail.
int MyUVCControl::ReadEdid(std::uint8_t* destination, int portType) {
  if (destination == nullptr) return 0;
  std::uint8_t address = EdidAddress(portType);
  std::array<std::uint8_t, kChunk> probe{};
  if (!ReadI2cData(probe.data(), address, 0, kChunk)) return 0;
  bool everyChunk = true;
  for (int offset = 0; offset < kEdidSize; offset += kChunk) {
    if (!ReadI2cData(destination + offset, address, static_cast<std::uint8_t>(offset), kChunk)) everyChunk = false;
  }
  return everyChunk ? 1 : 0;
}

// The card is held for the whole write, so no other writer's chunk falls between.
int MyUVCControl::WriteEdid(const std::uint8_t* source, int portType) {
  if (source == nullptr || !ClaimCard("WriteEdid")) return 0;
  ReleaseAtEnd release{*this};
  return WriteEdidChunks(*this, source, portType).ok() ? 1 : 0;
}

Status WriteEdidChunks(MyUVCControl& control, const std::uint8_t* source, int portType,
                       const std::function<void(int written)>& onChunk) {
  char memory[32];
  std::uint8_t address = control.EdidAddress(portType);
  std::snprintf(memory, sizeof(memory), "EDID memory 0x%02X", address);
  std::array<std::uint8_t, kChunk> scratch{};
  if (!control.ReadI2cData(scratch.data(), address, 0, kChunk)) {
    return Status::Failure(std::string(memory) + " did not answer the probe read");
  }
  Status outcome;
  auto fail = [&](const char* what, int offset) {
    if (!outcome.ok()) return;
    char text[96];
    std::snprintf(text, sizeof(text), "%s: chunk at 0x%02X %s", memory, offset, what);
    outcome = Status::Failure(text);
  };
  for (int offset = 0; offset < kEdidSize; offset += kChunk) {
    auto reg = static_cast<std::uint8_t>(offset);
    bool written = control.WriteI2cData(source + offset, kChunk, address, reg) == 1;
    control.platform().clock->Sleep(kChunkWritePause);
    bool readBack = control.ReadI2cData(scratch.data(), address, reg, kChunk) == 1;
    if (!written) {
      fail("was refused", offset);
    } else if (!readBack) {
      fail("could not be read back", offset);
    } else if (std::memcmp(scratch.data(), source + offset, kChunk) != 0) {
      fail("read back differently", offset);
    }
    if (onChunk) onChunk(offset + kChunk);
  }
  return outcome;
}

}  // namespace torvel
