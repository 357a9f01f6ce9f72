// SPDX-License-Identifier: LGPL-2.1-or-later
// A bus that replays a recording: the recorded removal and arrival are played where the host heard of
// them, and what the host asked while the card was away is answered as recorded, so the requests
// after the card's return still line up with the recording.
#include <gtest/gtest.h>

#include <fstream>

#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

// The boot loader's one-byte read (request 0xA0 at address 0), made three times: answered, then the
// card is unplugged, one refused while it is away, then it is back and answers again.
constexpr const char* kRecording[] = {
    R"({"recording":1,"tool":"torvelctl","version":"0","cards":[]})",
    R"({"n":1,"kind":"usb-control","device":"1-1","type":"c0","request":"a0","value":"0000","index":"0000","length":1,"answer":"00","transferred":1})",
    R"({"n":2,"kind":"hotplug","event":"removal","vid":"04b4","pid":"00f3","path":"sim:card1"})",
    R"({"n":3,"kind":"usb-control","device":"1-1","type":"c0","request":"a0","value":"0000","index":"0000","length":1,"transferred":-1,"error":"device not present"})",
    R"({"n":4,"kind":"hotplug","event":"arrival","vid":"04b4","pid":"00f3","path":"sim:card1"})",
    R"({"n":5,"kind":"usb-control","device":"1-1","type":"c0","request":"a0","value":"0000","index":"0000","length":1,"answer":"00","transferred":1})",
};

class ReplayGateTest : public StateDirectoryTest {
 protected:
  int ReadByte() {
    Bytes buffer(1);
    return Transferred(bus_->wire().ControlTransfer(1, ControlSetup{0xC0, 0xA0, 0, 0}, buffer), error_);
  }
  bool Present() { return !bus_->wire().Cards().empty(); }
};

TEST_F(ReplayGateTest, ARecordedUnplugIsPlayedAndWhatWasAskedMeanwhileAnsweredAsRecorded) {
  StartBus(kF01);
  ASSERT_TRUE(bus_->Brick(1, BrickMode::BootLoader));
  std::string path = directory_ + "/recording.jsonl";
  std::ofstream file(path);
  for (const char* line : kRecording) file << line << "\n";
  file.close();
  ASSERT_TRUE(bus_->ReplayRecording(path));
  std::uint64_t bricked = bus_->wire().NewestEventSequence();  // the brick's own removal and arrival

  EXPECT_EQ(ReadByte(), 1) << error_;
  EXPECT_FALSE(Present());  // the removal came before the next request
  EXPECT_EQ(ReadByte(), -1);
  EXPECT_EQ(error_, "device not present");
  EXPECT_TRUE(Present());  // and the arrival before the one after it
  EXPECT_EQ(ReadByte(), 1) << error_;
  EXPECT_EQ(SimBench::ReplayDivergence(directory_), "");
  std::vector<std::string> events;
  for (const BusEvent& event : bus_->wire().EventsAfter(bricked))
    events.push_back(event.arrival ? "arrival" : "removal");
  EXPECT_EQ(events, (std::vector<std::string>{"removal", "arrival"}));
}

}  // namespace
}  // namespace torvel::sim::testing
