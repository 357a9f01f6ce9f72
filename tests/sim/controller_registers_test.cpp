// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/controller_registers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace torvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

CardState Card(UsbIds ids = {ids::VID_F, ids::PID_F01}) {
  CardState card;
  card.ids = ids;
  return card;
}

struct WriteCase {
  std::uint8_t reg;
  Bytes data;
  bool accepted;
};

// Names each case by its bytes, so test names stay the same from one build to the next.
void PrintTo(const WriteCase& c, std::ostream* out) {
  char reg[8];
  std::snprintf(reg, sizeof(reg), "0x%02X", c.reg);
  *out << reg << " [";
  for (std::uint8_t byte : c.data) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02x", byte);
    *out << hex;
  }
  *out << " ] " << (c.accepted ? "taken" : "refused");
}

class WriteValidation : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteValidation, AcceptsOnlyTheRegistersValues) {
  const WriteCase& c = GetParam();
  CardState card = Card();
  Status written = WriteControllerRegister(card, c.reg, c.data);
  EXPECT_EQ(written.ok(), c.accepted) << written.reason();
  if (c.accepted) {
    EXPECT_EQ(card.registers.at(c.reg), c.data);
  } else {
    EXPECT_TRUE(card.registers.empty()) << "a refused write changed the register file";
    EXPECT_FALSE(written.reason().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    ControllerRegisters, WriteValidation,
    ::testing::Values(WriteCase{0x00, {0}, true}, WriteCase{0x00, {1}, true}, WriteCase{0x00, {2}, false},
                      WriteCase{0x00, {}, false}, WriteCase{0x00, {1, 0}, false},
                      WriteCase{0x02, Text(std::string(30, 'v')), true},
                      WriteCase{0x02, Text(std::string(31, 'v')), false}, WriteCase{0x02, {}, true},
                      WriteCase{0x03, Text("Audio"), true}, WriteCase{0x03, Text(std::string(31, 'a')), false},
                      WriteCase{0x04, {1}, true}, WriteCase{0x04, {0}, false}, WriteCase{0x05, Text("AB12cd34"), true},
                      WriteCase{0x05, {}, true}, WriteCase{0x05, Text("AB12CD3"), false},
                      WriteCase{0x05, Text("AB12CD345"), false}, WriteCase{0x05, Text("AB12CD3!"), false},
                      WriteCase{0x07, {1}, true}, WriteCase{0x07, {2}, false}, WriteCase{0x08, {4}, true},
                      WriteCase{0x08, {5}, false}, WriteCase{0x09, {0x00}, true}, WriteCase{0x09, {0x31}, true},
                      WriteCase{0x09, {0x70}, true}, WriteCase{0x09, {0x04}, false}, WriteCase{0x09, {0x12}, false},
                      WriteCase{0x09, {0x71}, false}, WriteCase{0x0A, {3}, true}, WriteCase{0x0A, {4}, false},
                      WriteCase{0x0B, {2}, true}, WriteCase{0x0B, {3}, false}, WriteCase{0x0C, {1, 2, 3, 4, 5}, true},
                      WriteCase{0x0C, {1, 2, 3, 4}, false}, WriteCase{0x0C, {1, 2, 3, 4, 5, 6}, false},
                      WriteCase{0x0D, {0xA2}, true}, WriteCase{0x0D, {0xA1}, false}, WriteCase{0x0F, {1}, true},
                      WriteCase{0x0F, {0}, false}, WriteCase{0x10, {1}, true}, WriteCase{0x10, {2}, false},
                      WriteCase{0x12, {2}, true}, WriteCase{0x12, {3}, false}, WriteCase{0x01, {0}, false},
                      WriteCase{0x06, {0}, false}, WriteCase{0x0E, {0}, false}, WriteCase{0x11, {0}, false},
                      WriteCase{0xFF, {0}, false}));

TEST(ControllerRegisterReads, SignalStatusFollowsTheSignalAndTransferMode) {
  CardState card = Card();
  card.signal = Signal{3840, 2160, 30, true, true, true, true};
  EXPECT_EQ(ReadControllerRegister(card, 0x00), (Bytes{1, 0x00, 0x0F, 0x70, 0x08, 30, 0x0F}));

  card.signal = Signal{720, 576, 50, false, false, false, false};
  ASSERT_TRUE(WriteControllerRegister(card, 0x00, Bytes{0}).ok());
  EXPECT_EQ(ReadControllerRegister(card, 0x00), (Bytes{0, 0xD0, 0x02, 0x40, 0x02, 50, 0x00}));
}

TEST(ControllerRegisterReads, VersionBlockAndDefaults) {
  CardState card = Card();
  EXPECT_EQ(ReadControllerRegister(card, 0x02), (Bytes{26, 11, 20, 0x21, 0xAA, 0x55, 7, 3}));
  EXPECT_EQ(ReadControllerRegister(card, 0x0C), Bytes(5, 128));
  EXPECT_EQ(ReadControllerRegister(card, 0x0D), Bytes{0x12});
  for (std::uint8_t reg : {0x07, 0x08, 0x0A, 0x0B, 0x12}) EXPECT_EQ(ReadControllerRegister(card, reg), Bytes{0});
}

TEST(ControllerRegisterReads, WrittenValuesReadBack) {
  CardState card = Card();
  const std::pair<std::uint8_t, Bytes> writes[] = {
      {0x07, {1}}, {0x08, {3}}, {0x0A, {2}}, {0x0B, {1}}, {0x0C, {9, 8, 7, 6, 5}}, {0x12, {2}}};
  for (const auto& [reg, value] : writes) ASSERT_TRUE(WriteControllerRegister(card, reg, value).ok());
  for (const auto& [reg, value] : writes) EXPECT_EQ(ReadControllerRegister(card, reg), value) << int(reg);
  // Writing the version and MachXO3 registers starts actions; what they read stays.
  ASSERT_TRUE(WriteControllerRegister(card, 0x02, Text("Cam")).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x0D, Bytes{0xA2}).ok());
  EXPECT_EQ(ReadControllerRegister(card, 0x02)->at(4), 0xAA);
  EXPECT_EQ(ReadControllerRegister(card, 0x0D), Bytes{0x12});
}

TEST(ControllerRegisterReads, WriteOnlyAndUnknownRegistersAreNotReadable) {
  CardState card = Card();
  for (std::uint8_t reg : {0x01, 0x03, 0x04, 0x05, 0x0F, 0x10, 0x13}) {
    EXPECT_FALSE(ReadControllerRegister(card, reg).has_value()) << int(reg);
  }
}

TEST(ControllerRegisterReads, ExtendedStatusOnlyOnModelsThatHaveIt) {
  const std::pair<UsbIds, bool> models[] = {
      {{ids::VID_F, ids::PID_F01}, true},  {{ids::VID_F, ids::PID_A01}, true},  {{ids::VID_A, ids::PID_F03}, true},
      {{ids::VID_G, ids::PID_G01}, false}, {{ids::VID_A, ids::PID_A24}, false},
  };
  for (const auto& [model, has] : models) {
    CardState card = Card(model);
    card.signal = Signal{1280, 720, 59, false, true, true, false};
    std::optional<Bytes> block = ReadControllerRegister(card, 0x09);
    ASSERT_EQ(block.has_value(), has) << ModelName(model);
    if (!has) continue;
    Bytes expected(32, 0);
    expected[16] = 0x00, expected[17] = 0x05, expected[18] = 0xD0, expected[19] = 0x02;
    expected[20] = 0x06, expected[21] = 59;
    EXPECT_EQ(*block, expected);
  }
}

TEST(ControllerRegisterActions, RecordWhatTheCardWasAskedToDo) {
  CardState card = Card();
  ASSERT_TRUE(WriteControllerRegister(card, 0x02, Text("Video A")).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x03, Text("Audio A")).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x04, Bytes{1}).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x02, Bytes{}).ok());  // clearing later leaves flash alone
  EXPECT_EQ(card.flashVideoName, "Video A");
  EXPECT_EQ(card.flashAudioName, "Audio A");

  ASSERT_TRUE(WriteControllerRegister(card, 0x07, Bytes{1}).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x0F, Bytes{1}).ok());
  ASSERT_TRUE(WriteControllerRegister(card, 0x07, Bytes{0}).ok());
  EXPECT_EQ(card.savedRegisters.at(0x07), Bytes{1});

  ASSERT_TRUE(WriteControllerRegister(card, 0x05, Text("NEWSER01")).ok());
  EXPECT_EQ(card.pendingSerial, "NEWSER01");
  EXPECT_EQ(card.serial, "") << "the serial changes only when the card restarts";

  ASSERT_TRUE(WriteControllerRegister(card, 0x0D, Bytes{0xA2}).ok());
  EXPECT_EQ(card.xo3UpdateRequests, 1);
}

}  // namespace
}  // namespace torvel::sim
