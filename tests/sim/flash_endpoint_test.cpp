// SPDX-License-Identifier: LGPL-2.1-or-later
// The card's flash programming reports as the host sends them through the bus: flash writing mode,
// sector erase and its status, page writes and the DisplayPort end marker, the flash faults, and
// what the card's flash (flash.bin) and wire log hold afterwards.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <future>
#include <ostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

constexpr std::size_t kPage = 256;

Bytes Filled(std::uint8_t value, std::size_t count = kPage) { return Bytes(count, value); }

const Bytes kEndMarker = {0x04, 0x10, 0x00, 0x00, 0x00};

class FlashEndpointTest : public StateDirectoryTest {
 protected:
  void SetUp() override {
    StateDirectoryTest::SetUp();
    StartBus(kF01, 2);
  }

  bool Mode(std::uint8_t m, int card = 1) { return Took(bus_->wire().HidFeature(card, 0, Bytes{0x01, m}), error_); }
  bool Out(const Bytes& report) { return Took(bus_->wire().HidOutput(1, 0, report), error_); }
  bool Erase(std::uint8_t sector) { return Out({0x05, sector}); }
  bool Write(std::uint16_t page, const Bytes& data) {
    return Out(PageReport(page, static_cast<std::uint16_t>(data.size()), data));
  }

  // The status byte of input report 6; -1 when the card refuses the request.
  int Status() {
    Bytes buffer{0x06, 0x00};
    if (!Took(bus_->wire().HidInput(1, 0, buffer), error_)) return -1;
    EXPECT_EQ(buffer[1], 0);
    return buffer[0];
  }

  // Polls until the erase is over; the number of busy answers.
  int BusyPolls() {
    int busy = 0;
    while (Status() == 1 && busy < 1000) ++busy;
    return busy;
  }

  Bytes Page(std::uint32_t page, int card = 1) { return bus_->ReadFlash(card, page * kPage, kPage); }
};

TEST_F(FlashEndpointTest, EntersAndLeavesFlashWritingMode) {
  EXPECT_TRUE(Mode(0)) << "leaving outside flash writing mode is taken and changes nothing";
  EXPECT_FALSE(bus_->InFlashMode(1));
  EXPECT_TRUE(Mode(1)) << error_;
  EXPECT_TRUE(bus_->InFlashMode(1));
  EXPECT_FALSE(bus_->InFlashMode(2)) << "each card has its own mode";
  EXPECT_TRUE(Mode(1));
  EXPECT_TRUE(Mode(0));
  EXPECT_FALSE(bus_->InFlashMode(1));
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"FEAT 01 00", "FEAT 01 01", "FEAT 01 01", "FEAT 01 00"}));
}

TEST_F(FlashEndpointTest, EraseClearsOneSectorAndIsBusyForTheConfiguredPolls) {
  ASSERT_TRUE(Mode(1));
  for (std::uint16_t page : {0x00FF, 0x0100, 0x01FF, 0x0200}) ASSERT_TRUE(Write(page, Filled(0x00))) << error_;

  ASSERT_TRUE(Erase(0x01)) << error_;
  Bytes sector = bus_->ReadFlash(1, 0x10000, 0x10000);
  EXPECT_EQ(sector, Filled(0xFF, 0x10000));
  EXPECT_EQ(Page(0x00FF), Filled(0x00)) << "the sector before is untouched";
  EXPECT_EQ(Page(0x0200), Filled(0x00)) << "the sector after is untouched";

  EXPECT_FALSE(Erase(0x02)) << "a second erase while the first runs";
  EXPECT_FALSE(Write(0x0300, Filled(0x00))) << "a page write while an erase runs";
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Status(), 0);
  std::vector<std::string> lines = WireLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            (std::vector<std::string>{"OUT 05 01", "OUT 05 02", "OUT " + HexBytes(PageReport(0x0300, 256, Filled(0))),
                                      "IN 06 2 -> 01 00", "IN 06 2 -> 01 00", "IN 06 2 -> 00 00", "IN 06 2 -> 00 00"}));
  EXPECT_TRUE(Erase(0x02)) << error_;
  EXPECT_EQ(Page(0x0200), Filled(0xFF));
}

TEST_F(FlashEndpointTest, BusyPollsAreASettingOfTheBus) {
  for (int polls : {0, 1, 5}) {
    torvel::Status error;
    InitOptions options{kF01, 1, 1};
    options.eraseBusyPolls = polls;
    ASSERT_TRUE((error = SimBench::Init(directory_, options)).ok()) << error.reason();
    EXPECT_EQ(BusJson()["erase_busy_polls"], polls);
    ASSERT_TRUE(Mode(1));
    ASSERT_TRUE(Erase(0x00));
    EXPECT_EQ(BusyPolls(), polls);
  }
  InitOptions negative{kF01, 1, 1};
  negative.eraseBusyPolls = -1;
  torvel::Status error;
  EXPECT_FALSE((error = SimBench::Init(directory_, negative)).ok());
  EXPECT_FALSE(error.reason().empty());
}

TEST_F(FlashEndpointTest, PageWritesOnlyClearBitsUntilTheSectorIsErased) {
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Write(0x0007, Filled(0x0F)));
  EXPECT_EQ(Page(0x0007), Filled(0x0F));
  ASSERT_TRUE(Write(0x0007, Filled(0xF0))) << "the card takes it: writing without erasing corrupts";
  EXPECT_EQ(Page(0x0007), Filled(0x00));
  ASSERT_TRUE(Erase(0x00));
  BusyPolls();
  EXPECT_EQ(Page(0x0007), Filled(0xFF));
  ASSERT_TRUE(Write(0x0007, Filled(0xA5)));
  EXPECT_EQ(Page(0x0007), Filled(0xA5));
}

TEST_F(FlashEndpointTest, LengthFieldSaysHowManyBytesAreProgrammed) {
  ASSERT_TRUE(Mode(1));
  Bytes report = PageReport(0x1001, 44, Filled(0x00));  // data bytes 44-255 hold stale zeros
  ASSERT_TRUE(Out(report)) << error_;
  Bytes expected = Filled(0xFF);
  std::fill_n(expected.begin(), 44, 0x00);
  EXPECT_EQ(Page(0x1001), expected);
  EXPECT_EQ(Page(0x1000), Filled(0xFF));
  EXPECT_EQ(Page(0x1002), Filled(0xFF));
  EXPECT_EQ(WireLines().back(), "OUT " + HexBytes(report)) << "logged as sent, all 261 bytes";

  EXPECT_TRUE(Out(PageReport(0x1002, 0, Filled(0x00)))) << "length 0 is a page write of nothing";
  EXPECT_EQ(Page(0x1002), Filled(0xFF));

  ASSERT_TRUE(Write(0xFFFF, Filled(0x3C))) << "the last page of the 16 MiB";
  EXPECT_EQ(bus_->ReadFlash(1, 0xFFFF00, 256), Filled(0x3C));
  EXPECT_EQ(bus_->ReadFlash(1, 0xFFFFFC, 4), Filled(0x3C, 4));
  EXPECT_TRUE(bus_->ReadFlash(1, 0xFFFFFC, 5).empty()) << "beyond the flash";
  EXPECT_TRUE(bus_->ReadFlash(3, 0, 4).empty()) << "no such card";
}

TEST_F(FlashEndpointTest, EndMarkerIsCountedAndWritesNothing) {
  ASSERT_TRUE(Mode(1));
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 0);
  ASSERT_TRUE(Out(kEndMarker)) << error_;
  EXPECT_EQ(WireLines().back(), "OUT 04 10 00 00 00");
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 1);
  EXPECT_EQ(bus_->DisplayPortEndMarkers(2), 0);
  EXPECT_EQ(bus_->ReadFlash(1, 0x100000, 0x10000), Filled(0xFF, 0x10000));
}

// Requests the card refuses, with or without flash writing mode. Before each, pages 0x0000 and
// 0x1000 hold 0xF0, so a refused erase or page write that got through would show in the flash.
enum class Kind { Output, Input, Feature };

struct RefusedCase {
  const char* what;
  bool flashMode;
  Kind kind;
  Bytes report;
  std::string line;  // empty: "OUT"/"FEAT" followed by the report's bytes
};

// Each case by its description, so test names stay the same from one build to the next.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class RefusedFlashRequests : public FlashEndpointTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFlashRequests, ChangeNothing) {
  const RefusedCase& c = GetParam();
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Write(0x0000, Filled(0xF0)));
  ASSERT_TRUE(Write(0x1000, Filled(0xF0)));
  if (!c.flashMode) {
    ASSERT_TRUE(Mode(0));
  }

  Bytes report = c.report;
  error_.clear();
  bool accepted = false;
  switch (c.kind) {
    case Kind::Output: accepted = Took(bus_->wire().HidOutput(1, 0, report), error_); break;
    case Kind::Input: accepted = Took(bus_->wire().HidInput(1, 0, report), error_); break;
    case Kind::Feature: accepted = Took(bus_->wire().HidFeature(1, 0, report), error_); break;
  }
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(error_.empty());
  std::string expected = c.line.empty() ? (c.kind == Kind::Feature ? "FEAT " : "OUT ") + HexBytes(report) : c.line;
  EXPECT_EQ(WireLines().back(), expected);
  EXPECT_EQ(bus_->InFlashMode(1), c.flashMode);
  EXPECT_EQ(Page(0x0000), Filled(0xF0));
  EXPECT_EQ(Page(0x1000), Filled(0xF0));
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 0);
  if (c.flashMode) {
    EXPECT_EQ(Status(), 0) << "no erase started";
  }
}

Bytes Resized(Bytes report, std::size_t size) {
  report.resize(size, 0);
  return report;
}

INSTANTIATE_TEST_SUITE_P(
    FlashEndpoint, RefusedFlashRequests,
    ::testing::Values(
        RefusedCase{"erase outside flash mode", false, Kind::Output, {0x05, 0x00}, ""},
        RefusedCase{"status outside flash mode", false, Kind::Input, {0x06, 0x00}, "IN 06 2 ->"},
        RefusedCase{"page write outside flash mode", false, Kind::Output, PageReport(0, 256, Filled(0x0F)), ""},
        RefusedCase{"end marker outside flash mode", false, Kind::Output, kEndMarker, ""},
        RefusedCase{"enter with a third byte", false, Kind::Feature, {0x01, 0x01, 0x00}, ""},
        RefusedCase{"mode report without its mode", false, Kind::Feature, {0x01}, ""},
        RefusedCase{"mode 2", true, Kind::Feature, {0x01, 0x02}, ""},
        RefusedCase{"leave with a third byte", true, Kind::Feature, {0x01, 0x00, 0x00}, ""},
        RefusedCase{"erase without its sector", true, Kind::Output, {0x05}, ""},
        RefusedCase{"erase of 3 bytes", true, Kind::Output, {0x05, 0x10, 0x00}, ""},
        RefusedCase{"status with a 3-byte buffer", true, Kind::Input, {0x06, 0x00, 0x00}, "IN 06 3 ->"},
        RefusedCase{"status with a 1-byte buffer", true, Kind::Input, {0x06}, "IN 06 1 ->"},
        RefusedCase{"page write of 257 bytes", true, Kind::Output, PageReport(0, 257, Filled(0x0F)), ""},
        RefusedCase{"page write report of 260 bytes", true, Kind::Output, Resized(PageReport(0, 4, Filled(0x0F)), 260),
                    ""},
        RefusedCase{"page write report of 262 bytes", true, Kind::Output, Resized(PageReport(0, 4, Filled(0x0F)), 262),
                    ""},
        RefusedCase{"5 bytes of another page", true, Kind::Output, {0x04, 0x00, 0x00, 0x00, 0x00}, ""},
        RefusedCase{"5 bytes with a length", true, Kind::Output, {0x04, 0x10, 0x00, 0x00, 0x01}, ""},
        RefusedCase{"end marker of 4 bytes", true, Kind::Output, {0x04, 0x10, 0x00, 0x00}, ""},
        RefusedCase{"end marker of 6 bytes", true, Kind::Output, {0x04, 0x10, 0x00, 0x00, 0x00, 0x00}, ""}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) {  // not "info": the macro's own parameter
      std::string name = test.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(FlashEndpointTest, RefuseFlashModeFault) {
  ASSERT_TRUE(bus_->RefuseFlashMode(0));
  for (int card : {1, 2}) {
    EXPECT_FALSE(Mode(1, card)) << "card " << card;
    EXPECT_FALSE(error_.empty());
    EXPECT_FALSE(bus_->InFlashMode(card));
    EXPECT_TRUE(Mode(0, card)) << "leaving is still taken";
  }
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"FEAT 01 01", "FEAT 01 00"}));
  EXPECT_FALSE(OpenBus()->wire().HidFeature(1, 0, Bytes{0x01, 0x01}).ok()) << "the fault is kept in the directory";

  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_TRUE(Mode(1, 1)) << error_;
  EXPECT_FALSE(Mode(1, 2));
}

TEST_F(FlashEndpointTest, EraseNeverFinishesFault) {
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Write(0x0100, Filled(0x00)));
  ASSERT_TRUE(Write(0x0200, Filled(0x00)));
  ASSERT_TRUE(bus_->EraseNeverFinishes(1));

  ASSERT_TRUE(Erase(0x01)) << error_;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(Status(), 1) << "poll " << i;
  EXPECT_TRUE(Erase(0x02)) << "the hung card takes the next sector's erase as well";
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Page(0x0100), Filled(0x00)) << "nothing was erased";
  EXPECT_EQ(Page(0x0200), Filled(0x00));
  EXPECT_FALSE(Write(0x0300, Filled(0x00)));

  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(Status(), 0) << "clearing the fault ends the hung erase";
  ASSERT_TRUE(Erase(0x01));
  EXPECT_EQ(BusyPolls(), 2);
  EXPECT_EQ(Page(0x0100), Filled(0xFF));
}

// The faults that refuse one step of the transfer's end: each refuses exactly its request, is kept in
// bus.json and goes with "clear".
TEST_F(FlashEndpointTest, SizeRecordLeaveAndResetFaults) {
  struct Case {
    bool (SimBench::*apply)(int);
    const char* key;
    Kind kind;
    Bytes refused;
    Bytes stillTaken;  // the nearest request that is not refused
  } cases[] = {
      {&SimBench::RefuseSizeRecord, "refuse_size_record", Kind::Output, PageReport(0x0400, 8, Filled(0xF0)),
       PageReport(0x0400, 256, Filled(0xF0))},
      {&SimBench::RefuseLeaveFlashMode, "refuse_leave_flash_mode", Kind::Feature, {0x01, 0x00}, {0x01, 0x01}},
      {&SimBench::RefuseReset, "refuse_reset", Kind::Output, {0x12, 0x00}, {0x05, 0x20}},
  };
  auto send = [&](Kind kind, const Bytes& report) {
    return kind == Kind::Feature ? Took(bus_->wire().HidFeature(1, 0, report), error_)
                                 : Took(bus_->wire().HidOutput(1, 0, report), error_);
  };
  auto fault = [&](const char* key) { return BusJson()["cards"][0]["faults"][key]; };
  for (const Case& c : cases) {
    ASSERT_TRUE(Mode(1));
    ASSERT_TRUE(((*bus_).*c.apply)(1));
    EXPECT_EQ(fault(c.key), true);
    error_.clear();
    Bytes page = Page(0x0400);
    EXPECT_FALSE(send(c.kind, c.refused)) << c.key;
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(WireLines().back(), (c.kind == Kind::Feature ? "FEAT " : "OUT ") + HexBytes(c.refused));
    EXPECT_EQ(Page(0x0400), page) << c.key;
    EXPECT_TRUE(bus_->InFlashMode(1)) << c.key;
    EXPECT_EQ(bus_->wire().Cards().size(), 2u) << c.key;
    EXPECT_TRUE(send(c.kind, c.stillTaken)) << c.key << ": " << error_;

    ASSERT_TRUE(bus_->ClearFaults(1));
    EXPECT_EQ(fault(c.key), false);
    ASSERT_TRUE(Mode(1));
    EXPECT_TRUE(send(c.kind, c.refused)) << c.key << ": " << error_;
  }
  EXPECT_EQ(Page(0x0400), Filled(0xF0)) << "the data write and, after clear, the size record were taken";
  EXPECT_EQ(WireLines().back(), "EVENT reset");
}

// A real card finishes an erase whether or not anyone asks: a host that ended in the middle of one
// does not leave the card erasing for good.
TEST_F(FlashEndpointTest, EraseEndsByItselfWhenItsTimeIsUp) {
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Write(0x0100, Filled(0x00)));
  ASSERT_TRUE(Erase(0x01));
  bus_ = OpenBus();                                // the host that started it is gone
  clock_.Advance(std::chrono::milliseconds(299));  // two busy polls' worth: 3 × 100 ms
  EXPECT_FALSE(Write(0x0100, Filled(0x0F))) << "still erasing";
  clock_.Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(Write(0x0100, Filled(0x0F))) << error_;
  EXPECT_EQ(Page(0x0100), Filled(0x0F));
  EXPECT_EQ(Status(), 0);
  EXPECT_TRUE(bus_->InFlashMode(1));

  ASSERT_TRUE(Erase(0x02));
  EXPECT_TRUE(Mode(1));
  EXPECT_EQ(Status(), 0) << "entering flash writing mode ends a running erase";
  ASSERT_TRUE(Erase(0x03));
  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(Status(), 0) << "clear ends a running erase";

  ASSERT_TRUE(bus_->EraseNeverFinishes(1));
  ASSERT_TRUE(Erase(0x04));
  clock_.Advance(std::chrono::hours(1));
  EXPECT_TRUE(Mode(1));
  EXPECT_EQ(Status(), 1) << "a hung erase stays hung until its fault is cleared";
  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(Status(), 0);
}

TEST_F(FlashEndpointTest, RefusePageFault) {
  EXPECT_FALSE(bus_->RefusePage(1, -1));
  EXPECT_FALSE(bus_->RefusePage(1, 0x10000));
  ASSERT_TRUE(bus_->RefusePage(1, 0x1001));
  ASSERT_TRUE(Mode(1));
  EXPECT_TRUE(Write(0x1000, Filled(0x11)));
  EXPECT_FALSE(Write(0x1001, Filled(0x22)));
  EXPECT_TRUE(Write(0x1002, Filled(0x33)));
  EXPECT_EQ(Page(0x1000), Filled(0x11));
  EXPECT_EQ(Page(0x1001), Filled(0xFF));
  EXPECT_EQ(Page(0x1002), Filled(0x33));
  EXPECT_TRUE(Out(kEndMarker));

  ASSERT_TRUE(bus_->RefusePage(1, 0x1000)) << "a second page adds to the first";
  EXPECT_FALSE(Out(kEndMarker)) << "the end marker is a page write to page 0x1000";
  EXPECT_FALSE(Write(0x1001, Filled(0x22)));
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 1);

  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_TRUE(Write(0x1001, Filled(0x22)));
  EXPECT_EQ(Page(0x1001), Filled(0x22));
}

// Waits (up to a generous limit) until the bus says a write waits at the held page.
bool WaitsAtHold(SimBench& bus, bool expected) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bus.WaitsAtHeldPage(1) != expected) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// A held page write waits, not taken, until the fault is cleared (then it is taken), or until the card
// leaves the bus (then it is refused); another user of the bus sees it waiting.
TEST_F(FlashEndpointTest, HeldPageWriteWaitsUntilReleased) {
  EXPECT_FALSE(bus_->HoldPage(1, 0x10000));
  ASSERT_TRUE(Mode(1));
  std::unique_ptr<SimBench> writer = OpenBus();
  for (bool unplug : {false, true}) {
    std::uint16_t held = unplug ? 6 : 3;
    ASSERT_TRUE(bus_->HoldPage(1, held));
    std::string writeError;
    std::future<bool> taken = std::async(std::launch::async, [&] {
      return Took(writer->wire().HidOutput(1, 0, PageReport(held - 1, kPage, Filled(0x33))), writeError) &&
             Took(writer->wire().HidOutput(1, 0, PageReport(held, kPage, Filled(0x33))), writeError);
    });
    ASSERT_TRUE(WaitsAtHold(*bus_, true));
    EXPECT_EQ(Page(held - 1), Filled(0x33));
    EXPECT_EQ(Page(held), Filled(0xFF)) << "not taken while held";
    if (unplug) {
      ASSERT_TRUE(bus_->Unplug(1));
      EXPECT_FALSE(taken.get());
      EXPECT_EQ(writeError, "device not present");
    } else {
      ASSERT_TRUE(bus_->ClearFaults(1));
      EXPECT_TRUE(taken.get()) << writeError;
      EXPECT_EQ(Page(held), Filled(0x33));
      EXPECT_FALSE(bus_->WaitsAtHeldPage(1));
    }
  }
}

TEST_F(FlashEndpointTest, UnplugAfterCountsFlashRequestsAndKeepsTheOtherFaults) {
  ASSERT_TRUE(bus_->RefusePage(1, 3));
  ASSERT_TRUE(bus_->UnplugAfterTransfers(1, 5));
  ASSERT_TRUE(Mode(1));
  EXPECT_FALSE(Write(3, Filled(0x00))) << "arming the unplug keeps the page fault";
  ASSERT_TRUE(Erase(0x00));
  EXPECT_EQ(Status(), 1);
  EXPECT_EQ(Status(), 1) << "the fifth request is answered, then the card leaves";
  std::vector<CardView> present = bus_->wire().Cards();
  ASSERT_EQ(present.size(), 1u);
  EXPECT_EQ(present[0].number, 2);
  EXPECT_EQ(WireLines().back(), "EVENT unplug");
  EXPECT_FALSE(bus_->InFlashMode(1)) << "pulling the plug ends flash writing mode";
}

TEST_F(FlashEndpointTest, ResetRestartsTheCardOutsideFlashMode) {
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Erase(0x01));  // sector 0 stays: the card still has an image to start from
  ASSERT_TRUE(Out({0x12, 0x00}));
  EXPECT_FALSE(bus_->InFlashMode(1));
  clock_.Advance(std::chrono::milliseconds(500));
  ASSERT_EQ(bus_->wire().Cards().size(), 2u);
  EXPECT_EQ(Status(), -1) << "not in flash writing mode after the restart";
  ASSERT_TRUE(Mode(1));
  EXPECT_EQ(Status(), 0) << "the restart ended the busy period";
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"FEAT 01 01", "OUT 05 01", "OUT 12 00", "EVENT reset", "EVENT plug",
                                                   "IN 06 2 ->", "FEAT 01 01", "IN 06 2 -> 00 00"}));
}

TEST_F(FlashEndpointTest, FlashStateOutlivesTheBusObject) {
  ASSERT_TRUE(Mode(1));
  ASSERT_TRUE(Write(0x0040, Filled(0x5A)));
  ASSERT_TRUE(Out(kEndMarker));
  ASSERT_TRUE(Erase(0x10));
  EXPECT_EQ(Status(), 1);
  ASSERT_TRUE(bus_->RefusePage(1, 0x0041));
  bus_.reset();  // the host that drove the card is gone

  bus_ = OpenBus();
  EXPECT_TRUE(bus_->InFlashMode(1));
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 1);
  EXPECT_EQ(Page(0x0040), Filled(0x5A));
  EXPECT_EQ(Status(), 1) << "one busy poll was left";
  EXPECT_EQ(Status(), 0);
  EXPECT_FALSE(Write(0x0041, Filled(0x00)));
}

TEST_F(FlashEndpointTest, PageWritesLeaveBusJsonAndTheImageFileInPlace) {
  ASSERT_TRUE(Mode(1));
  // The first write into sector 0 ends the factory image, which bus.json records once.
  ASSERT_TRUE(Write(0, Filled(0xFF)));
  struct stat busBefore = FileStat("bus.json");
  struct stat flashBefore = FileStat("card1/flash.bin");
  for (std::uint16_t page = 0; page < 20; ++page) ASSERT_TRUE(Write(page, Filled(0x00)));
  ASSERT_TRUE(Out(PageReport(20, 0, {})));
  struct stat busAfter = FileStat("bus.json");
  struct stat flashAfter = FileStat("card1/flash.bin");
  EXPECT_EQ(busAfter.st_ino, busBefore.st_ino) << "bus.json was rewritten";
  EXPECT_EQ(busAfter.st_mtim.tv_sec, busBefore.st_mtim.tv_sec);
  EXPECT_EQ(busAfter.st_mtim.tv_nsec, busBefore.st_mtim.tv_nsec);
  EXPECT_EQ(flashAfter.st_ino, flashBefore.st_ino) << "flash.bin was replaced";
  EXPECT_EQ(flashAfter.st_size, 16 << 20);
}

}  // namespace
}  // namespace torvel::sim::testing
