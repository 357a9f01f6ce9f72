// SPDX-License-Identifier: LGPL-2.1-or-later
// The recorder writes each line as it happens, so the file read at any moment (as after a kill) is a
// recording; the reader takes the cards the header and the card lines name, and leaves out a last
// line the writer did not finish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/recording/recorder.h"
#include "platform/recording/recording_format.h"

namespace torvel::recording {
namespace {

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
