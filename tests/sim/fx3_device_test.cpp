// SPDX-License-Identifier: LGPL-2.1-or-later
// Bricked cards and their FX3 control endpoint as a host drives them through the bus: the boot
// loader's RAM download, read-back and execute, the flash programmer's erase, status and page writes,
// what each mode refuses, replugging, and how the flash decides what a card starts after a reset.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

constexpr UsbIds kBootLoaderIds{0x04B4, 0x00F3};
constexpr UsbIds kProgrammerIds{0x04B4, 0x4720};
constexpr UsbIds kReplugIds{0x04B4, ids::PID_CY80};

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 256);
  return bytes;
}

class Fx3DeviceTest : public StateDirectoryTest {
 protected:
  void SetUp() override {
    StateDirectoryTest::SetUp();
    StartBus(kF01, 2);
  }

  int Out(std::uint8_t request, std::uint16_t value, std::uint16_t index, Bytes data, int card = 1) {
    return Transferred(bus_->wire().ControlTransfer(card, ControlSetup{0x40, request, value, index}, data), error_);
  }
  int In(std::uint8_t request, std::uint16_t value, std::uint16_t index, Bytes& buffer, int card = 1) {
    return Transferred(bus_->wire().ControlTransfer(card, ControlSetup{0xC0, request, value, index}, buffer), error_);
  }

  // Boot loader requests: the address rides in value (bits 0-15) and index (bits 16-31).
  int RamWrite(std::uint32_t address, const Bytes& data) {
    return Out(0xA0, static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16), data);
  }
  Bytes RamRead(std::uint32_t address, std::size_t length) {
    Bytes buffer(length, 0xEE);
    int got = In(0xA0, static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address >> 16), buffer);
    return got == static_cast<int>(length) ? buffer : Bytes{};
  }
  int Execute(std::uint32_t address) { return RamWrite(address, {}); }

  // Flash programmer requests.
  int Erase(std::uint16_t sector) { return Out(0xC4, 1, sector, {}); }
  int EraseStatus(std::uint16_t sector = 0) {
    Bytes status{0xEE};
    return In(0xC4, 0, sector, status) == 1 ? status[0] : -1;
  }
  int PageWrite(std::uint16_t page, const Bytes& data) { return Out(0xC2, 0, page, data); }

  // The card's HID flash reports: leave the card's flash holding `sector0` from address 0.
  void WriteSector0ThroughHid(const Bytes& sector0) {
    ASSERT_TRUE(Took(bus_->wire().HidFeature(1, 0, Bytes{0x01, 0x01}), error_)) << error_;
    ASSERT_TRUE(Took(bus_->wire().HidOutput(1, 0, Bytes{0x05, 0x00}), error_)) << error_;
    Bytes status{0x06, 0x00};
    for (int i = 0; i < 10 && Took(bus_->wire().HidInput(1, 0, status), error_) && status[0] == 1; ++i)
      status = {0x06, 0x00};
    ASSERT_TRUE(
        Took(bus_->wire().HidOutput(1, 0, PageReport(0, static_cast<std::uint16_t>(sector0.size()), sector0)), error_))
        << error_;
    ASSERT_TRUE(Took(bus_->wire().HidFeature(1, 0, Bytes{0x01, 0x00}), error_));
  }

  // Loads a few bytes of code and jumps to them; the card is back, running it, after the reset delay.
  void BootFromRam() {
    ASSERT_EQ(RamWrite(0x40000000, Pattern(64, 1)), 64) << error_;
    ASSERT_EQ(Execute(0x40000000), 0) << error_;
    clock_.Advance(std::chrono::milliseconds(500));
    ASSERT_EQ(bus_->CardMode(1), "normal");
  }

  // The card's wire lines after the first `skip`.
  std::vector<std::string> WireFrom(std::size_t skip, int card = 1) const {
    std::vector<std::string> lines = WireLines(card);
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())),
                                    lines.end());
  }

  CardView View(int card = 1) {
    for (const CardView& view : bus_->wire().Cards(true)) {
      if (view.number == card) return view;
    }
    ADD_FAILURE() << "no card " << card;
    return {};
  }
};

TEST_F(Fx3DeviceTest, BrickedCardIsACypressDeviceWithoutFlashSector0) {
  ASSERT_TRUE(Took(bus_->wire().HidFeature(1, 0, Bytes{0x01, 0x01}), error_));
  ASSERT_TRUE(Took(bus_->wire().HidOutput(1, 0, PageReport(0x0100, 256, Pattern(256, 7))), error_)) << "sector 1";
  ASSERT_TRUE(Took(bus_->wire().HidOutput(1, 0, PageReport(0x0000, 256, Pattern(256, 9))), error_)) << "sector 0";
  std::uint64_t lastEvent = bus_->wire().EventsAfter(0).empty() ? 0 : bus_->wire().EventsAfter(0).back().sequence;

  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  EXPECT_EQ(bus_->ReadFlash(1, 0, 0x10000), Bytes(0x10000, 0xFF)) << "sector 0 erased";
  EXPECT_EQ(bus_->ReadFlash(1, 0x10000, 256), Pattern(256, 7)) << "the rest of the flash kept";
  CardView card = View(1);
  EXPECT_TRUE(card.present);
  EXPECT_EQ(card.mode, "bootloader");
  EXPECT_EQ(card.ids, kF01) << "still the same card underneath";
  EXPECT_EQ(card.busIds, kBootLoaderIds);
  EXPECT_EQ(card.hidInterfaces, 0);
  EXPECT_EQ(card.serial, "");
  EXPECT_EQ(card.instanceId, "USB\\VID_04B4&PID_00F3\\1-1");
  EXPECT_EQ(card.manufacturerString, L"Cypress");
  EXPECT_EQ(View(2).mode, "normal");
  EXPECT_FALSE(Took(bus_->wire().HidOutput(1, 0, ReadRequest(0x55, 0x02, 4)), error_)) << "no HID interface any more";

  std::vector<BusEvent> events = bus_->wire().EventsAfter(lastEvent);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].arrival);
  EXPECT_EQ(events[0].ids, kF01);
  EXPECT_TRUE(events[1].arrival);
  EXPECT_EQ(events[1].ids, kBootLoaderIds);
  EXPECT_EQ(WireFrom(3), (std::vector<std::string>{"EVENT unplug", "EVENT plug"}));

  nlohmann::json card1 = BusJson()["cards"][0];
  EXPECT_EQ(card1["mode"], "bootloader");
  EXPECT_EQ(card1["factory_image"], false);
  EXPECT_EQ(OpenBus()->CardMode(1), "bootloader") << "another bus object sees the mode";
  EXPECT_EQ(bus_->CardMode(3), "");
  EXPECT_FALSE(bus_->Brick(3, BrickMode::BootLoader));
}

TEST_F(Fx3DeviceTest, EachBrickModeHasItsCypressIds) {
  struct Case {
    BrickMode mode;
    const char* name;
    UsbIds ids;
  } cases[] = {
      {BrickMode::BootLoader, "bootloader", kBootLoaderIds},
      {BrickMode::FlashProgrammer, "programmer", kProgrammerIds},
      {BrickMode::NeedsReplug, "replug", kReplugIds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bus_->Brick(0, c.mode));
    for (int card : {1, 2}) {
      EXPECT_EQ(bus_->CardMode(card), c.name);
      EXPECT_EQ(View(card).busIds, c.ids);
    }
  }
}

TEST_F(Fx3DeviceTest, BootLoaderTakesRamDownloadsAndReadsThemBack) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  std::size_t before = WireLines().size();
  Bytes query(1, 0xEE);
  EXPECT_EQ(In(0xA0, 0, 0, query), 1) << "the boot-loader-running query: " << error_;
  EXPECT_EQ(query, Bytes{0x00});
  EXPECT_EQ(RamWrite(0x40000000, {0xDE, 0xAD, 0xBE, 0xEF}), 4) << error_;
  EXPECT_EQ(WireFrom(before),
            (std::vector<std::string>{"CTRL c0 a0 0000 0000 1", "CTRL 40 a0 0000 4000 4 de ad be ef"}));

  const Bytes image = Pattern(4096, 3);  // crosses the simulator's internal page boundaries
  ASSERT_EQ(RamWrite(0x40010200, image), 4096) << error_;
  EXPECT_EQ(RamRead(0x40010200, 4096), image);
  EXPECT_EQ(RamRead(0x40000000, 6), (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00})) << "never written: 0";
  ASSERT_EQ(RamWrite(0x00000100, {1, 2, 3}), 3) << "instruction TCM: " << error_;
  EXPECT_EQ(RamRead(0x000000FF, 5), (Bytes{0, 1, 2, 3, 0}));
  EXPECT_EQ(RamWrite(0x40000002, {0x00}), 1);
  EXPECT_EQ(RamRead(0x40000000, 4), (Bytes{0xDE, 0xAD, 0x00, 0xEF})) << "RAM is overwritten, not ANDed";
}

TEST_F(Fx3DeviceTest, BootLoaderRefusesTransfersOutsideItsRamOrTooLong) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  struct Case {
    std::uint32_t address;
    std::size_t length;
    bool taken;
  } cases[] = {
      {0x00003FFF, 1, true},     {0x00003FFF, 2, false},  // end of the instruction TCM
      {0x00004000, 1, false},    {0x10000000, 8, true},   // data TCM
      {0x10001FFF, 2, false},    {0x20000000, 4, false}, {0x3FFFFFFF, 2, false},
      {0x4007F000, 4096, true},                                                      // the last 4 KiB of system RAM
      {0x4007F001, 4096, false}, {0x40080000, 1, false}, {0x40000000, 4097, false},  // longer than one transfer may be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.address << " length " << std::dec << c.length);
    std::size_t before = WireLines().size();
    error_.clear();
    EXPECT_EQ(RamWrite(c.address, Bytes(c.length, 0x5A)), c.taken ? static_cast<int>(c.length) : -1);
    EXPECT_EQ(RamRead(c.address, c.length).size(), c.taken ? c.length : 0u);
    EXPECT_EQ(WireLines().size(), before + 2) << "taken or not, the card received both";
    if (!c.taken) {
      EXPECT_FALSE(error_.empty());
    }
  }
  Bytes empty;
  EXPECT_EQ(In(0xA0, 0, 0x4000, empty), -1) << "a read of nothing";
}

TEST_F(Fx3DeviceTest, ExecuteAtLoadedCodeBootsTheCardAsItsModelAfterTheResetDelay) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  std::uint64_t lastEvent = bus_->wire().EventsAfter(0).back().sequence;
  ASSERT_EQ(RamWrite(0x40000000, Pattern(256, 1)), 256);
  std::size_t before = WireLines().size();

  EXPECT_EQ(Execute(0x40000010), 0) << error_;
  EXPECT_EQ(WireFrom(before), (std::vector<std::string>{"CTRL 40 a0 0010 4000 0", "EVENT boot"}));
  EXPECT_FALSE(View(1).present) << "the card left the bus to start the firmware";
  Bytes query(1);
  EXPECT_EQ(In(0xA0, 0, 0, query), -1);
  EXPECT_EQ(error_, "device not present");
  clock_.Advance(std::chrono::milliseconds(499));
  EXPECT_FALSE(View(1).present);
  clock_.Advance(std::chrono::milliseconds(1));

  CardView card = View(1);
  EXPECT_TRUE(card.present);
  EXPECT_EQ(card.mode, "normal");
  EXPECT_EQ(card.busIds, kF01);
  EXPECT_EQ(card.hidInterfaces, 1);
  EXPECT_EQ(card.serial, "TV000001");
  EXPECT_TRUE(Took(bus_->wire().HidOutput(1, 0, ReadRequest(0x55, 0x02, 4)), error_)) << "HID is back: " << error_;
  std::vector<BusEvent> events = bus_->wire().EventsAfter(lastEvent);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].ids, kBootLoaderIds);
  EXPECT_FALSE(events[0].arrival);
  EXPECT_EQ(events[1].ids, kF01);
  EXPECT_TRUE(events[1].arrival);
  EXPECT_EQ(bus_->ReadFlash(1, 0, 2), (Bytes{0xFF, 0xFF})) << "a RAM boot writes no flash";
}

TEST_F(Fx3DeviceTest, ExecuteIsRefusedWhereNoCodeWasLoaded) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  ASSERT_EQ(RamWrite(0x40000000, Pattern(16, 1)), 16);
  for (std::uint32_t entry : {0x40000010u, 0x40001000u, 0x00000000u, 0x20000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    error_.clear();
    EXPECT_EQ(Execute(entry), -1);
    EXPECT_FALSE(error_.empty());
  }
  EXPECT_EQ(bus_->CardMode(1), "bootloader");
  EXPECT_TRUE(View(1).present);

  ASSERT_TRUE(bus_->Replug(1));
  EXPECT_EQ(Execute(0x40000000), -1) << "RAM does not survive leaving the bus";
  EXPECT_EQ(RamRead(0x40000000, 4), Bytes(4, 0));
}

// A reset (the HID reset report) starts the card as at power-on: its firmware from flash when sector 0
// holds an image, else the boot loader.
TEST_F(Fx3DeviceTest, ResetStartsFromFlashOnlyWhenSector0HoldsAnImage) {
  struct Case {
    const char* name;
    bool brick;
    std::optional<Bytes> sector0;  // written through the HID flash reports after the RAM boot
    const char* after;
  } cases[] = {
      {"new card, flash never touched", false, std::nullopt, "normal"},
      {"RAM firmware, flash still erased", true, std::nullopt, "bootloader"},
      {"RAM firmware wrote an image", true, Bytes{'C', 'Y', 0x1C, 0xB0}, "normal"},
      {"RAM firmware wrote something else", true, Bytes{'C', 'X', 0x1C, 0xB0}, "bootloader"},
      {"new card, sector 0 rewritten", false, Bytes{0x00, 0x01}, "bootloader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitBus(kF01, 1);
    if (c.brick) {
      ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
      BootFromRam();
    }
    if (c.sector0) WriteSector0ThroughHid(*c.sector0);
    ASSERT_TRUE(Took(bus_->wire().HidOutput(1, 0, Bytes{0x12, 0x00}), error_)) << error_;
    clock_.Advance(std::chrono::milliseconds(500));
    EXPECT_EQ(bus_->CardMode(1), c.after);
    EXPECT_EQ(WireLines().back(), "EVENT plug");
  }
}

TEST_F(Fx3DeviceTest, FlashProgrammerErasesPollsAndWritesPages) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::FlashProgrammer));
  const Bytes data = Pattern(600, 5);  // two whole pages and a part
  ASSERT_EQ(PageWrite(0x0100, data), 600) << error_;
  EXPECT_EQ(bus_->ReadFlash(1, 0x10000, 600), data);
  ASSERT_EQ(PageWrite(0x0100, Bytes(4, 0xF0)), 4);
  EXPECT_EQ(bus_->ReadFlash(1, 0x10000, 4)[0], data[0] & 0xF0) << "programming without erasing ANDs";

  std::size_t before = WireLines().size();
  ASSERT_EQ(Erase(1), 0) << error_;
  EXPECT_EQ(bus_->ReadFlash(1, 0x10000, 0x10000), Bytes(0x10000, 0xFF));
  EXPECT_EQ(Erase(2), -1) << "one erase at a time";
  EXPECT_EQ(PageWrite(0x0200, {1}), -1) << "no page writes while an erase runs";
  EXPECT_EQ(EraseStatus(1), 1);
  EXPECT_EQ(EraseStatus(1), 1);
  EXPECT_EQ(EraseStatus(1), 0);
  EXPECT_EQ(EraseStatus(1), 0);
  EXPECT_EQ(WireFrom(before),
            (std::vector<std::string>{"CTRL 40 c4 0001 0001 0", "CTRL 40 c4 0001 0002 0", "CTRL 40 c2 0000 0200 1 01",
                                      "CTRL c0 c4 0000 0001 1", "CTRL c0 c4 0000 0001 1", "CTRL c0 c4 0000 0001 1",
                                      "CTRL c0 c4 0000 0001 1"}));
  ASSERT_EQ(PageWrite(0xFFF8, Pattern(2048, 9)), 2048) << "the last 2 KiB of the flash: " << error_;
  EXPECT_EQ(bus_->ReadFlash(1, 0xFFF800, 2048), Pattern(2048, 9));
}

TEST_F(Fx3DeviceTest, FlashProgrammerRefusesMalformedRequests) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::FlashProgrammer));
  Bytes one(1), two(2);
  struct Case {
    const char* name;
    ControlSetup setup;
    Bytes data;
  } cases[] = {
      {"erase with value 0", {0x40, 0xC4, 0, 1}, {}},
      {"erase with data", {0x40, 0xC4, 1, 1}, {0}},
      {"erase beyond the flash", {0x40, 0xC4, 1, 256}, {}},
      {"status of 2 bytes", {0xC0, 0xC4, 0, 1}, two},
      {"status with value 1", {0xC0, 0xC4, 1, 1}, one},
      {"page write of nothing", {0x40, 0xC2, 0, 0}, {}},
      {"page write over 2048 bytes", {0x40, 0xC2, 0, 0}, Bytes(2049, 0)},
      {"page write past the end", {0x40, 0xC2, 0, 0xFFFF}, Bytes(257, 0)},
      {"page write with value 1", {0x40, 0xC2, 1, 0}, one},
      {"page read", {0xC0, 0xC2, 0, 0}, one},
      {"unknown request", {0x40, 0xC3, 0, 0}, {}},
      {"class request type", {0x21, 0xC4, 1, 0}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = WireLines().size();
    error_.clear();
    EXPECT_EQ(Transferred(bus_->wire().ControlTransfer(1, c.setup, c.data), error_), -1);
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(WireLines().size(), before + 1) << "logged as received";
  }
  EXPECT_EQ(bus_->ReadFlash(1, 0, 0x10000), Bytes(0x10000, 0xFF)) << "nothing was written";
}

TEST_F(Fx3DeviceTest, FlashFaultsReachTheProgrammer) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::FlashProgrammer));
  ASSERT_TRUE(bus_->RefusePage(1, 0x0103));
  EXPECT_EQ(PageWrite(0x0100, Bytes(1024, 0)), -1) << "covers the refused page";
  EXPECT_EQ(PageWrite(0x0100, Bytes(768, 0)), 768) << "stops before it";
  ASSERT_TRUE(bus_->EraseNeverFinishes(1));
  EXPECT_EQ(Erase(1), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EraseStatus(1), 1);
  EXPECT_EQ(bus_->ReadFlash(1, 0x10000, 4), Bytes(4, 0)) << "a hung erase erases nothing";
  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(EraseStatus(1), 0);
}

TEST_F(Fx3DeviceTest, EachModeRefusesTheOthersRequests) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  ASSERT_TRUE(bus_->Brick(2, BrickMode::FlashProgrammer));
  Bytes query(1);
  EXPECT_EQ(Out(0xC4, 1, 0, {}, 1), -1) << "the boot loader erases no flash";
  EXPECT_EQ(Out(0xC2, 0, 0, {1}, 1), -1) << "the boot loader writes no flash";
  EXPECT_EQ(Out(0xB0, 0, 0, {}, 1), -1);
  EXPECT_EQ(In(0xA0, 0, 0, query, 2), -1) << "the flash programmer has no boot loader";
  EXPECT_EQ(Out(0xA0, 0, 0x4000, {1}, 2), -1);
  EXPECT_EQ(bus_->ReadFlash(1, 0, 4), Bytes(4, 0xFF));

  InitBus(kF01, 1);
  EXPECT_EQ(In(0xA0, 0, 0, query), -1) << "a card running its firmware takes none of them";
  EXPECT_NE(error_.find("firmware"), std::string::npos) << error_;
  EXPECT_EQ(Erase(0), -1);
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"CTRL c0 a0 0000 0000 1", "CTRL 40 c4 0001 0000 0"}));
}

TEST_F(Fx3DeviceTest, CardThatNeedsReplugAnswersNothingUntilReplugged) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::NeedsReplug));
  Bytes query(1);
  EXPECT_EQ(In(0xA0, 0, 0, query), kControlNoAnswer);
  EXPECT_EQ(Erase(0), kControlNoAnswer);
  EXPECT_EQ(WireFrom(2), (std::vector<std::string>{"CTRL c0 a0 0000 0000 1", "CTRL 40 c4 0001 0000 0"}));

  ASSERT_TRUE(bus_->Replug(1));
  EXPECT_EQ(bus_->CardMode(1), "bootloader");
  EXPECT_EQ(View(1).busIds, kBootLoaderIds);
  EXPECT_EQ(In(0xA0, 0, 0, query), 1) << error_;
  EXPECT_EQ(WireFrom(4), (std::vector<std::string>{"EVENT unplug", "EVENT plug", "CTRL c0 a0 0000 0000 1"}));
}

// Replugging is a power-on: whatever Cypress code ran is gone, and the card starts from its flash.
TEST_F(Fx3DeviceTest, ReplugStartsTheCardAsAtPowerOn) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::FlashProgrammer));
  ASSERT_TRUE(bus_->Replug(1));
  EXPECT_EQ(bus_->CardMode(1), "bootloader") << "the flash programmer ran from RAM";

  ASSERT_TRUE(bus_->Brick(1, BrickMode::FlashProgrammer));
  ASSERT_EQ(Erase(0), 0);
  while (EraseStatus() == 1) {
  }
  ASSERT_EQ(PageWrite(0, {'C', 'Y', 0x1C, 0xB0}), 4) << error_;
  ASSERT_TRUE(bus_->Replug(1));
  EXPECT_EQ(bus_->CardMode(1), "normal") << "the programmer wrote an image";

  ASSERT_TRUE(bus_->Replug(2));
  EXPECT_EQ(bus_->CardMode(2), "normal") << "a new card keeps its factory firmware";
  ASSERT_TRUE(bus_->Unplug(1));
  ASSERT_TRUE(bus_->Brick(1, BrickMode::NeedsReplug));
  EXPECT_TRUE(View(1).present) << "bricking plugs an unplugged card in";
  EXPECT_EQ(bus_->CardMode(1), "replug");
}

TEST_F(Fx3DeviceTest, SilentBootLoaderTakesRequestsAndAnswersNone) {
  ASSERT_TRUE(bus_->Brick(0, BrickMode::BootLoader));
  ASSERT_TRUE(bus_->BootLoaderSilent(1));
  Bytes query(1);
  EXPECT_EQ(In(0xA0, 0, 0, query), kControlNoAnswer);
  EXPECT_EQ(RamWrite(0x40000000, {1}), kControlNoAnswer);
  EXPECT_EQ(WireFrom(2).size(), 2u) << "received all the same";
  EXPECT_EQ(In(0xA0, 0, 0, query, 2), 1) << "the other card answers";
  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(In(0xA0, 0, 0, query), 1) << error_;
}

TEST_F(Fx3DeviceTest, ControlRequestsCountTowardUnplugAfter) {
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  ASSERT_TRUE(bus_->UnplugAfterTransfers(1, 2));
  Bytes query(1);
  EXPECT_EQ(In(0xA0, 0, 0, query), 1);
  EXPECT_EQ(Out(0xC4, 1, 0, {}), -1) << "refused, yet counted";
  EXPECT_EQ(In(0xA0, 0, 0, query), -1);
  EXPECT_EQ(error_, "device not present");
  EXPECT_EQ(WireFrom(2),
            (std::vector<std::string>{"CTRL c0 a0 0000 0000 1", "CTRL 40 c4 0001 0000 0", "EVENT unplug"}));
}

}  // namespace
}  // namespace torvel::sim::testing
