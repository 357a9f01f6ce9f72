// SPDX-License-Identifier: LGPL-2.1-or-later
// The cards' EDID memories behind the bridge: which addresses answer on which model, the EDID a new
// card holds, reads and writes in chunks as hosts send them, persistence and the EDID faults.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

class EdidMemoryTest : public StateDirectoryTest {
 protected:
  // `count` bytes read through the bridge at `reg`; empty when the memory refused.
  Bytes Read(std::uint8_t address, std::uint8_t reg, std::uint8_t count) {
    Bytes reply = BridgeRead(address, reg, count);
    return reply.empty() ? reply : Bytes(reply.begin(), reply.begin() + count);
  }
  bool Write(std::uint8_t address, std::uint8_t reg, const Bytes& data) {
    return Took(bus_->wire().HidOutput(1, 0, WriteReport(address, reg, data)), error_);
  }
};

TEST_F(EdidMemoryTest, EachModelAnswersAtItsOwnAddressesOnly) {
  struct Case {
    UsbIds model;
    std::set<int> addresses;
  } cases[] = {
      {{ids::VID_A, ids::PID_A01}, {0x53, 0x54, 0x57}},
      {{ids::VID_A, ids::PID_A24}, {0x53, 0x54, 0x57}},  // shares its low 12 bits with PID_A01
      {{ids::VID_A, ids::PID_A02}, {0x50}},
      {{ids::VID_F, ids::PID_F01}, {0x50, 0x51, 0x54}},
      {{ids::VID_F, ids::PID_F03}, {0x50, 0x51, 0x54}},
      {{ids::VID_B, ids::PID_B02}, {0x51}},
      {{ids::VID_B, ids::PID_C01}, {0x50}},
      {{ids::VID_F, ids::PID_B01}, {0x50}},
      {{ids::VID_G, ids::PID_G01}, {0x50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModelName(c.model));
    StartBus(c.model);
    for (int address = 0x50; address <= 0x57; ++address) {
      if (address == 0x55) continue;  // the controller
      bool expected = c.addresses.contains(address);
      std::uint8_t a = static_cast<std::uint8_t>(address);
      EXPECT_EQ(Read(a, 0, 8).size(), expected ? 8u : 0u) << std::hex << address;
      EXPECT_EQ(bus_->ReadEdidMemory(1, a).size(), expected ? 256u : 0u) << std::hex << address;
      if (!expected) {
        EXPECT_EQ(error_, "no I2C device at " + HexByteName(a));
      }
    }
  }
}

// Checks what a host (or a monitor tool) would check of a memory's EDID.
void ExpectValidEdid(const Bytes& edid, UsbIds model, bool extension) {
  ASSERT_EQ(edid.size(), 256u);
  EXPECT_EQ(Bytes(edid.begin(), edid.begin() + 8), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(std::accumulate(edid.begin(), edid.begin() + 128, 0u) % 256, 0u) << "base block checksum";
  std::uint16_t maker = static_cast<std::uint16_t>(edid[8] << 8 | edid[9]);
  std::string letters = {static_cast<char>('@' + (maker >> 10 & 31)), static_cast<char>('@' + (maker >> 5 & 31)),
                         static_cast<char>('@' + (maker & 31))};
  EXPECT_EQ(letters, "TVL");
  EXPECT_EQ(ReadLe16(edid, 10), model.productId);
  // The preferred timing: 1920x1080 at 60 Hz.
  int clock = ReadLe16(edid, 54) * 10000;
  int hActive = edid[56] | (edid[58] >> 4) << 8, hBlank = edid[57] | (edid[58] & 15) << 8;
  int vActive = edid[59] | (edid[61] >> 4) << 8, vBlank = edid[60] | (edid[61] & 15) << 8;
  EXPECT_EQ(hActive, 1920);
  EXPECT_EQ(vActive, 1080);
  EXPECT_EQ(clock / ((hActive + hBlank) * (vActive + vBlank)), 60);
  bool named = false;
  for (std::size_t at = 72; at < 126; at += 18) {
    if (edid[at + 3] == 0xFC) named = std::string(edid.begin() + at + 5, edid.begin() + at + 16) == "Torvel Sim\n";
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(edid[126], extension ? 1 : 0);
  if (extension) {
    EXPECT_EQ(edid[128], 0x02) << "CEA-861 extension";
    EXPECT_EQ(std::accumulate(edid.begin() + 128, edid.end(), 0u) % 256, 0u) << "extension checksum";
  }
}

TEST_F(EdidMemoryTest, NewCardsHoldAValidEdidInEachMemory) {
  StartBus(kF01);
  ExpectValidEdid(bus_->ReadEdidMemory(1, 0x50), kF01, true);   // HDMI
  ExpectValidEdid(bus_->ReadEdidMemory(1, 0x51), kF01, true);   // DisplayPort
  ExpectValidEdid(bus_->ReadEdidMemory(1, 0x54), kF01, false);  // VGA
  EXPECT_EQ(bus_->ReadEdidMemory(1, 0x54)[20] & 0x80, 0) << "the VGA input is analog";
  EXPECT_EQ(bus_->ReadEdidMemory(1, 0x50)[20] & 0x80, 0x80);
  UsbIds a01{ids::VID_A, ids::PID_A01};
  StartBus(a01);
  ExpectValidEdid(bus_->ReadEdidMemory(1, 0x53), a01, false);  // DVI
}

TEST_F(EdidMemoryTest, ReadsReturnTheMemoryFromTheRegisterByteOn) {
  StartBus(kF01);
  const Bytes memory = bus_->ReadEdidMemory(1, 0x51);
  for (int reg = 0; reg < 256; reg += 8) {
    std::uint8_t r = static_cast<std::uint8_t>(reg);
    ASSERT_EQ(Read(0x51, r, 8), Bytes(memory.begin() + reg, memory.begin() + reg + 8)) << reg;
  }
  Bytes wrapped(memory.end() - 4, memory.end());
  wrapped.insert(wrapped.end(), memory.begin(), memory.begin() + 12);
  EXPECT_EQ(Read(0x51, 0xFC, 16), wrapped);
  EXPECT_EQ(Read(0x51, 0x03, 37), Bytes(memory.begin() + 3, memory.begin() + 40)) << "a whole reply";
  EXPECT_EQ(WireLines()[0], "OUT 09 51 00 08");
}

TEST_F(EdidMemoryTest, WritesChangeOnlyTheirMemoryAndPersist) {
  StartBus(kF01);
  Bytes expected = bus_->ReadEdidMemory(1, 0x50);
  const Bytes otherBefore = bus_->ReadEdidMemory(1, 0x51);
  const Bytes chunk = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(Write(0x50, 0x10, chunk)) << error_;
  Bytes long33(33);
  std::iota(long33.begin(), long33.end(), 0x40);
  ASSERT_TRUE(Write(0x50, 0xF0, long33)) << "the longest write a bridge report carries: " << error_;

  std::copy(chunk.begin(), chunk.end(), expected.begin() + 0x10);
  for (std::size_t i = 0; i < long33.size(); ++i) expected[(0xF0 + i) % 256] = long33[i];
  EXPECT_EQ(bus_->ReadEdidMemory(1, 0x50), expected) << "written from the register byte on, wrapping at 256";
  EXPECT_EQ(Read(0x50, 0x0C, 8), Bytes(expected.begin() + 0x0C, expected.begin() + 0x14));
  EXPECT_EQ(bus_->ReadEdidMemory(1, 0x51), otherBefore);

  EXPECT_EQ(OpenBus()->ReadEdidMemory(1, 0x50), expected) << "another bus object reads the same";
  nlohmann::json edid = BusJson()["cards"][0]["edid"];
  EXPECT_EQ(edid["0x50"], HexBytes(expected));
  EXPECT_EQ(edid.size(), 3u);
  EXPECT_FALSE(Write(0x50, 0x00, Bytes(34, 0))) << "more than a report carries";
}

TEST_F(EdidMemoryTest, FaultsRefuseAChunkOrSilenceAMemoryUntilCleared) {
  StartBus(kF01);
  const Bytes vga = bus_->ReadEdidMemory(1, 0x54);
  std::unique_ptr<SimBench> other = OpenBus();  // faults live in bus.json: set by one bus object, seen by another
  ASSERT_TRUE(other->RefuseEdidChunk(1, 0x50, 0x08));
  ASSERT_TRUE(other->EdidMemoryAbsent(1, 0x54));
  EXPECT_FALSE(other->EdidMemoryAbsent(2, 0x54)) << "no card 2";

  EXPECT_TRUE(Read(0x50, 0x08, 8).empty());
  EXPECT_FALSE(error_.empty());
  EXPECT_FALSE(Write(0x50, 0x08, {0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Read(0x50, 0x00, 8).size(), 8u) << "the neighbouring chunk answers";
  EXPECT_EQ(Read(0x51, 0x08, 8).size(), 8u) << "the same offset of another memory answers";
  EXPECT_TRUE(Read(0x54, 0x00, 8).empty());
  EXPECT_EQ(error_, "no I2C device at 0x54");
  EXPECT_FALSE(Write(0x54, 0x00, {1}));
  EXPECT_EQ(other->ReadEdidMemory(1, 0x54), vga) << "silent, yet its contents kept";
  EXPECT_EQ(WireLines().size(), 8u) << "every refused request was received";

  ASSERT_TRUE(other->ClearFaults(1));
  EXPECT_EQ(Read(0x50, 0x08, 8).size(), 8u);
  EXPECT_EQ(Read(0x54, 0x00, 8).size(), 8u);
  EXPECT_EQ(BusJson()["cards"][0]["faults"]["edid_absent"].size(), 0u);
}

TEST_F(EdidMemoryTest, OlderStateDirectoriesGetFactoryMemoriesAndBadOnesAreRefused) {
  StartBus(kF01);
  const Bytes displayPort = bus_->ReadEdidMemory(1, 0x51);
  nlohmann::json document = BusJson();
  document["cards"][0].erase("edid");
  WriteBusJson(document);
  EXPECT_EQ(OpenBus()->ReadEdidMemory(1, 0x51), displayPort);

  document["cards"][0]["edid"] = {{"0x50", "00 ff"}};
  WriteBusJson(document);
  Status error;
  EXPECT_EQ(SimBench::Open(directory_, clock_, &error), nullptr);
  EXPECT_NE(error.reason().find("256"), std::string::npos) << error.reason();
}

}  // namespace
}  // namespace torvel::sim::testing
