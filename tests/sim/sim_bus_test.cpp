// SPDX-License-Identifier: LGPL-2.1-or-later
// The bus as a whole: the state directory it creates, state shared by bus objects and processes,
// faults and the hotplug journal.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

namespace fs = std::filesystem;

class SimBenchTest : public StateDirectoryTest {};

TEST_F(SimBenchTest, InitCreatesCardsWithTheirFiles) {
  InitBus(kF01, 3, 2);
  std::unique_ptr<SimBench> bus = OpenBus();
  std::vector<CardView> cards = bus->wire().Cards();
  ASSERT_EQ(cards.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const CardView& card = cards[static_cast<std::size_t>(n - 1)];
    std::string serial = "TV00000" + std::to_string(n);
    EXPECT_EQ(card.number, n);
    EXPECT_EQ(card.ids, kF01);
    EXPECT_EQ(card.serial, serial);
    EXPECT_EQ(card.instanceId, "USB\\VID_2E7F&PID_0F01\\" + serial);
    EXPECT_EQ(card.productString, L"Torvel 4K60 Capture");
    EXPECT_EQ(card.manufacturerString, L"Torvel Devices");
    EXPECT_EQ(card.hidInterfaces, 2);
    EXPECT_TRUE(card.present);
    EXPECT_TRUE(fs::exists(WireLogPath(directory_, n)));
    EXPECT_EQ(fs::file_size(WireLogPath(directory_, n)), 0u);
    EXPECT_EQ(fs::file_size(directory_ + "/card" + std::to_string(n) + "/flash.bin"), 16u << 20);
  }
  std::ifstream flash(directory_ + "/card2/flash.bin", std::ios::binary);
  std::vector<char> content((std::istreambuf_iterator<char>(flash)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::all_of(content.begin(), content.end(), [](char c) { return c == '\xFF'; })) << "erased flash";

  nlohmann::json document = BusJson();
  EXPECT_EQ(document["reset_delay_ms"], 500);
  EXPECT_EQ(document["cards"][0]["model"], "VID_F:PID_F01");
  EXPECT_EQ(document["cards"][2]["serial"], "TV000003");
}

TEST_F(SimBenchTest, InitReplacesThePreviousBus) {
  InitBus(kF01, 3);
  std::unique_ptr<SimBench> bus = OpenBus();
  ASSERT_TRUE(bus->wire().HidOutput(1, 0, WriteReport(0x55, 0x07, {1})).ok());
  ASSERT_TRUE(bus->Unplug(3));
  std::uint64_t lastSequence = bus->wire().EventsAfter(0).back().sequence;

  InitBus(kG01, 1);
  EXPECT_FALSE(fs::exists(directory_ + "/card2"));
  EXPECT_FALSE(fs::exists(directory_ + "/card3"));
  EXPECT_EQ(WireLines(), std::vector<std::string>{});
  ASSERT_EQ(bus->wire().Cards().size(), 1u) << "an open bus object sees the new bus";
  EXPECT_EQ(bus->wire().Cards()[0].ids, kG01);
  EXPECT_EQ(bus->ReadRegister(1, 0x07, 1), Bytes{0});
  EXPECT_TRUE(bus->wire().EventsAfter(0).empty());

  ASSERT_TRUE(bus->Unplug(1));
  ASSERT_EQ(bus->wire().EventsAfter(0).size(), 1u);
  EXPECT_GT(bus->wire().EventsAfter(0)[0].sequence, lastSequence) << "a hotplug watcher of the old bus misses nothing";
}

TEST_F(SimBenchTest, RefusesBadOptionsAndMissingBuses) {
  Status error;
  EXPECT_FALSE((error = SimBench::Init(directory_, InitOptions{kF01, -1, 1})).ok());
  EXPECT_FALSE((error = SimBench::Init(directory_, InitOptions{kF01, 1, 0})).ok());
  EXPECT_FALSE(error.reason().empty());

  error = Status();
  EXPECT_EQ(SimBench::Open(directory_, clock_, &error), nullptr);
  EXPECT_NE(error.reason().find(directory_), std::string::npos) << error.reason();
  EXPECT_EQ(SimBench::Open(directory_ + "/missing", clock_, &error), nullptr);

  WriteBusJson(nlohmann::json{{"cards", "not a list"}});
  EXPECT_EQ(SimBench::Open(directory_, clock_, &error), nullptr);
}

TEST_F(SimBenchTest, StatePersistsAcrossBusObjects) {
  InitBus(kF01);
  std::unique_ptr<SimBench> first = OpenBus();
  std::unique_ptr<SimBench> second = OpenBus();

  ASSERT_TRUE(first->wire().HidOutput(1, 0, WriteReport(0x55, 0x07, {1})).ok());
  EXPECT_EQ(second->ReadRegister(1, 0x07, 1), Bytes{1});
  ASSERT_TRUE(second->wire().HidOutput(1, 0, WriteReport(0x55, 0x0C, {1, 2, 3, 4, 5})).ok());
  ASSERT_TRUE(second->SetSignal(1, Signal{3840, 2160, 30}));
  EXPECT_EQ(first->ReadRegister(1, 0x0C, 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(first->ReadRegister(1, 0x00, 5), (Bytes{1, 0x00, 0x0F, 0x70, 0x08}));

  std::vector<std::string> lines = WireLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("OUT 0b 55 07 01 01"));
  EXPECT_TRUE(lines[1].starts_with("OUT 0b 55 0c 05 01 02 03 04 05"));
}

TEST_F(SimBenchTest, ReadsLeaveBusJsonAlone) {
  InitBus(kF01);
  std::unique_ptr<SimBench> bus = OpenBus();
  struct stat before = FileStat("bus.json");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(bus->wire().HidOutput(1, 0, ReadRequest(0x55, 0x00, 7)).ok());
    Bytes reply = ReplyBuffer();
    ASSERT_TRUE(bus->wire().HidInput(1, 0, reply).ok());
  }
  bus->wire().Cards();
  bus->wire().EventsAfter(0);
  struct stat after = FileStat("bus.json");
  EXPECT_EQ(after.st_ino, before.st_ino) << "bus.json was rewritten";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(SimBenchTest, EditsOfBusJsonByOthersAreSeen) {
  InitBus(kF01);
  std::unique_ptr<SimBench> bus = OpenBus();
  ASSERT_EQ(bus->wire().Cards().size(), 1u);  // the bus now holds the file's contents in its cache
  nlohmann::json document = BusJson();
  document["reset_delay_ms"] = 50;
  WriteBusJson(document);

  ASSERT_TRUE(bus->wire().HidOutput(1, 0, Bytes{0x12, 0x00}).ok());
  clock_.Advance(std::chrono::milliseconds(49));
  EXPECT_TRUE(bus->wire().Cards().empty());
  clock_.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(bus->wire().Cards().size(), 1u);
}

TEST_F(SimBenchTest, TwoBusObjectsInTwoThreadsLoseNoUpdate) {
  InitBus(kF01);
  constexpr int kEach = 150;
  // Every request counts toward the fault in bus.json; a lost update leaves the card on the bus.
  ASSERT_TRUE(OpenBus()->UnplugAfterTransfers(1, 2 * kEach));
  auto writer = [this](std::uint8_t reg, std::uint8_t value, int* accepted) {
    std::unique_ptr<SimBench> bus = OpenBus();
    for (int i = 0; i < kEach; ++i) {
      if (bus->wire().HidOutput(1, 0, WriteReport(0x55, reg, {value})).ok()) ++*accepted;
    }
  };
  int acceptedA = 0;
  int acceptedB = 0;
  std::thread a(writer, 0x07, 1, &acceptedA);
  std::thread b(writer, 0x08, 3, &acceptedB);
  a.join();
  b.join();

  EXPECT_EQ(acceptedA + acceptedB, 2 * kEach);
  std::unique_ptr<SimBench> bus = OpenBus();
  EXPECT_TRUE(bus->wire().Cards().empty()) << "the last request unplugged the card";
  EXPECT_EQ(bus->ReadRegister(1, 0x07, 1), Bytes{1});
  EXPECT_EQ(bus->ReadRegister(1, 0x08, 1), Bytes{3});
  std::vector<std::string> lines = WireLines();
  ASSERT_EQ(lines.size(), 2u * kEach + 1);
  EXPECT_EQ(lines.back(), "EVENT unplug");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].starts_with("OUT 0b 55 07 01 01 00") || lines[i].starts_with("OUT 0b 55 08 01 03 00"))
        << lines[i];
    ASSERT_EQ(lines[i].size(), std::string("OUT ").size() + 37 * 3 - 1);
  }
  EXPECT_NO_THROW(BusJson());
}

TEST_F(SimBenchTest, UnplugAndClearFaultsOfEveryCard) {
  InitBus(kF01, 2);
  std::unique_ptr<SimBench> bus = OpenBus();
  EXPECT_FALSE(bus->Unplug(3));
  ASSERT_TRUE(bus->Unplug(0));
  EXPECT_TRUE(bus->wire().Cards().empty());
  EXPECT_EQ(bus->wire().Cards(true).size(), 2u);
  ASSERT_TRUE(bus->Unplug(1)) << "unplugging an unplugged card changes nothing";
  ASSERT_TRUE(bus->ClearFaults(0));
  EXPECT_EQ(bus->wire().Cards().size(), 2u);
  for (int card : {1, 2}) {
    EXPECT_EQ(WireLines(card), (std::vector<std::string>{"EVENT unplug", "EVENT plug"}));
  }
  std::vector<BusEvent> events = bus->wire().EventsAfter(0);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ((std::vector<bool>{events[0].arrival, events[1].arrival, events[2].arrival, events[3].arrival}),
            (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(events[1].card, 2);
}

TEST_F(SimBenchTest, JournalKeepsTheNewestEvents) {
  InitBus(kF01);
  std::unique_ptr<SimBench> bus = OpenBus();
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(bus->Unplug(1));
    ASSERT_TRUE(bus->ClearFaults(1));
  }
  std::vector<BusEvent> events = bus->wire().EventsAfter(0);
  ASSERT_EQ(events.size(), 64u);
  EXPECT_EQ(events.front().sequence, 17u);
  EXPECT_EQ(events.back().sequence, 80u);
  EXPECT_EQ(bus->wire().EventsAfter(78).size(), 2u);
}

TEST_F(SimBenchTest, InstanceIdSetByATestOutlivesSerialChanges) {
  InitBus(kF01);
  std::unique_ptr<SimBench> bus = OpenBus();
  const std::string odd = "USB\\VID_2E7F&PID_0F01\\6&1A2B3C&0&2";
  ASSERT_TRUE(bus->SetInstanceId(1, odd));
  ASSERT_TRUE(bus->wire().HidOutput(1, 0, WriteReport(0x55, 0x05, {'A', 'B', 'C', 'D', '1', '2', '3', '4'})).ok());
  ASSERT_TRUE(bus->wire().HidOutput(1, 0, Bytes{0x12, 0x00}).ok());
  clock_.Advance(std::chrono::milliseconds(500));
  ASSERT_EQ(bus->wire().Cards().size(), 1u);
  EXPECT_EQ(bus->wire().Cards()[0].serial, "ABCD1234");
  EXPECT_EQ(bus->wire().Cards()[0].instanceId, odd);
}

}  // namespace
}  // namespace torvel::sim::testing
