// SPDX-License-Identifier: LGPL-2.1-or-later
// The recorder writes each line as it happens, so the file read at any moment (as after a kill) is a
// recording; the reader takes the cards the header and the card lines name, and leaves out a last
// line the writer did not finish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/recording/recorder.h"
#include "platform/recording/recording_decorators.h"
#include "platform/recording/recording_format.h"

namespace torvel::recording {
namespace {

// Hotplug that hands every event to every subscription, as the seam promises.
class FannedHotplug : public UsbHotplug {
 public:
  using Queues = std::vector<std::shared_ptr<std::vector<UsbEvent>>>;
  explicit FannedHotplug(std::shared_ptr<Queues> queues) : queues_(std::move(queues)) {}
  std::unique_ptr<UsbHotplugSubscription> Subscribe() override {
    return std::make_unique<Reader>(queues_->emplace_back(std::make_shared<std::vector<UsbEvent>>()));
  }

 private:
  struct Reader : UsbHotplugSubscription {
    explicit Reader(std::shared_ptr<std::vector<UsbEvent>> queue) : queue(std::move(queue)) {}
    int Fd() const override { return -1; }
    std::vector<UsbEvent> ReadEvents() override { return std::exchange(*queue, {}); }
    std::string LastError() const override { return {}; }
    std::shared_ptr<std::vector<UsbEvent>> queue;
  };
  std::shared_ptr<Queues> queues_;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("recorder-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path() const { return (dir_ / "rec.jsonl").string(); }
  std::string Text() const {
    std::ifstream in(Path());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  Recording Read(Status* status = nullptr) const {
    Recording read;
    Status result = ReadRecording(Path(), read);
    if (status != nullptr) *status = result;
    return read;
  }

  static HidInterfaceInfo Card(std::uint16_t productId) {
    HidInterfaceInfo info;
    info.path = "hid0";
    info.vendorId = 0x2e7f;
    info.productId = productId;
    info.serialNumber = L"TV000001";
    info.portPath = "1-1";
    return info;
  }
  static CardExchange Read02() {
    CardExchange exchange;
    exchange.sent = {0x09, 0x55, 0x02, 0x04};
    return exchange;
  }

  std::filesystem::path dir_;
};

TEST_F(RecorderTest, LinesAreInTheFileAsTheyHappenAndWaitOnlyForTheFirstCard) {
  Recorder recorder(Path(), "torvelctl", "1.0", {});
  recorder.Note("present-devices", {{"found", nlohmann::ordered_json::array()}});
  EXPECT_FALSE(std::filesystem::exists(Path()));  // the header names the first card: it waits for it
  recorder.SeeUsbDevice(0x04b4, 0x00f3, "1-1");
  recorder.Exchange(Read02(), "1-1");
  Recording read = Read();
  ASSERT_EQ(read.cards.size(), 1U);
  EXPECT_EQ(read.cards[0].productId, 0x00f3);
  EXPECT_EQ(read.lines, 2);
  ASSERT_EQ(read.exchanges.size(), 1U);
  EXPECT_EQ(read.exchanges[0].number, 2);

  // The same card back on HID with its own ids: one card line, not one per enumeration.
  recorder.SeeHidCard(Card(0x0f01));
  recorder.SeeHidCard(Card(0x0f01));
  read = Read();
  EXPECT_EQ(read.lines, 3);
  ASSERT_EQ(read.cards.size(), 1U);
  EXPECT_EQ(read.cards[0].productId, 0x0f01);
  EXPECT_EQ(read.cards[0].serial, "TV000001");
  EXPECT_EQ(read.cards[0].firstSeenOnUsb, (UsbIds{0x04b4, 0x00f3}));
}

TEST_F(RecorderTest, ARecordingThatNeverSawACardIsWrittenAtItsEnd) {
  {
    Recorder recorder(Path(), "torvelctl", "1.0", {});
    recorder.Note("hid-enumerate", {{"found", nlohmann::ordered_json::array()}});
  }
  Recording read = Read();
  EXPECT_TRUE(read.cards.empty());
  EXPECT_EQ(read.lines, 1);
}

// Two readers take the same removal: it is noted once, where the first of them read it; the readers
// still get every event.
TEST_F(RecorderTest, AHotplugEventIsNotedOnceWhereTheHostFirstHeardOfIt) {
  auto recorder = std::make_shared<Recorder>(Path(), "uvc-torvel", "1.0", Recorder::Report{});
  auto queues = std::make_shared<FannedHotplug::Queues>();
  std::unique_ptr<UsbHotplug> hotplug = RecordingUsbHotplug(std::make_unique<FannedHotplug>(queues), recorder);
  std::unique_ptr<UsbHotplugSubscription> window = hotplug->Subscribe();
  std::unique_ptr<UsbHotplugSubscription> recovery = hotplug->Subscribe();
  auto happen = [&](UsbEventKind kind) {
    for (auto& queue : *queues) queue->push_back(UsbEvent{kind, 0x2e7f, 0x0f01, "1-1"});
  };
  recorder->SeeHidCard(Card(0x0f01));
  happen(UsbEventKind::Removal);
  EXPECT_EQ(window->ReadEvents().size(), 1U);
  recorder->Exchange(Read02(), "hid0");
  EXPECT_EQ(recovery->ReadEvents().size(), 1U);
  happen(UsbEventKind::Arrival);
  EXPECT_EQ(recovery->ReadEvents().size(), 1U);
  recorder->Finish();

  std::vector<std::string> kinds;
  std::istringstream lines(Text());
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    nlohmann::json parsed = nlohmann::json::parse(line);
    kinds.push_back(parsed.value("kind", "") + " " + parsed.value("event", ""));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"hotplug removal", "hid-out ", "hotplug arrival"}));
}

TEST_F(RecorderTest, ALastLineCutShortIsLeftOutAndABadLineBeforeItIsNot) {
  {
    Recorder recorder(Path(), "torvelctl", "1.0", {});
    recorder.SeeHidCard(Card(0x0f01));
    recorder.Exchange(Read02(), "hid0");
  }
  std::string whole = Text();
  std::ofstream(Path(), std::ios::app) << R"({"n":2,"kind":"hid-in","dev)";
  Status status;
  Recording read = Read(&status);
  EXPECT_TRUE(status.ok()) << status.reason();
  EXPECT_EQ(read.exchanges.size(), 1U);

  std::ofstream(Path()) << whole << R"({"n":2,"kind":"hid-in","dev)"
                        << "\n"
                        << whole.substr(whole.find('\n') + 1);
  Read(&status);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.reason().find("line 3: not a recording line"), std::string::npos) << status.reason();
}

}  // namespace
}  // namespace torvel::recording
