// SPDX-License-Identifier: LGPL-2.1-or-later
// The flash transfer against a simulated card: the reports it received, in order, and what its flash
// holds afterwards. Pauses run on the virtual clock.
#include "firmware/flash_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>

#include "base/hex.h"
#include "firmware/flash_layout.h"
#include "tests/support/sim_fixture.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Passes every request on, noting the progress value at each report: what a reader would see.
class ProgressWatchingDevice : public HidDevice {
 public:
  // Both arguments are kept as references, so the wrapped device and the progress variable must
  // outlive this object.
  ProgressWatchingDevice(HidDevice& device, const double& progress) : device_(device), progress_(progress) {}
  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    // The value is noted before the report is passed on, so each entry shows the progress as it
    // stood when that report was sent. Input reports add no entry, which keeps status polls out of
    // the list.
    seen.push_back(LoadProgress(&progress_));
    return device_.SetOutputReport(report);
  }
  bool GetInputReport(std::span<std::uint8_t> buffer) override { return device_.GetInputReport(buffer); }
  bool SetFeatureReport(std::span<const std::uint8_t> report) override {
    seen.push_back(LoadProgress(&progress_));
    return device_.SetFeatureReport(report);
  }
  bool GetProductString(std::wstring& text) override { return device_.GetProductString(text); }
  bool GetManufacturerString(std::wstring& text) override { return device_.GetManufacturerString(text); }
  std::string LastError() const override { return device_.LastError(); }

  std::vector<double> seen;

 private:
  HidDevice& device_;
  const double& progress_;
};

// The i / 256 term makes neighbouring pages differ. Since 7 * 256 is a multiple of 256, i * 7
// alone would repeat on every page and a page written to the wrong place would go unnoticed. With
// seed 1, byte 0 is 1 and byte 256 is 2.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
  return bytes;
}

// A bitstream: FF 00, a comment, the preamble, then configuration data.
Bytes Bitstream(std::size_t size) {
  // The 12 header bytes overwrite the start of the pattern, so the result keeps the requested
  // size. A size below 12 would make the copy run past the end of the vector.
  Bytes bytes = Pattern(size, 3);
  Bytes header{0xFF, 0x00, 'd', 'e', 'm', 'o', 0x00, 0xFF, 0xFF, 0xFF, 0xBD, 0xB3};
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

// Keeps the order of the wire, so a test can compare both which reports of one kind were sent and
// their sequence.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// The wire line of a page write: page index, length, then the 256 data bytes of the report.
std::string PageLine(std::uint16_t page, std::uint16_t length, const Bytes& data) {
  Bytes report{0x04, static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page),
               static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  report.insert(report.end(), data.begin(), data.end());
  report.resize(261, 0);
  return "OUT " + HexBytes(report);
}

class FlashDownloadTest : public testing::SimFixture {
 protected:
  void SetUp() override {
    StartBus(UsbIds{ids::VID_F, ids::PID_F01});
    device_ = platform().hid->Open(platform().hid->Enumerate(ids::VID_F, ids::PID_F01).at(0).path);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use device_
    // without checking it.
    ASSERT_TRUE(device_);
  }

  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = directory() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // The file's bytes as a job hands them over (none for a file that is not there).
  bool Download(std::uint32_t start, const std::string& path, bool bitstream = false) {
    MarkWire();
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), {});
    DownloadRequest request{start, bytes_, bitstream, &progress_, &status_};
    watcher_ = std::make_unique<ProgressWatchingDevice>(*device_, progress_);
    return downloadFileToHidDevice(request, *watcher_, clock());
  }

  std::unique_ptr<HidDevice> device_;
  std::unique_ptr<ProgressWatchingDevice> watcher_;
  Bytes bytes_;
  // Starts at a value the tests never expect, so a 0.0 afterwards shows that the transfer itself
  // set it.
  double progress_ = -1;
  DownloadStatus status_;
};

// 65536 bytes fill one sector exactly, yet two are erased, because the count is size / 65536 + 1.
// The pages follow the data alone: 65536 / 256 = 256, with indexes 0x0000 to 0x00FF.
TEST_F(FlashDownloadTest, ImageOfTwoSectorsIsErasedWrittenAndTheCardReset) {
  Bytes image = Pattern(65536, 1);
  image[0] = 'C';
  image[1] = 'Y';
  ASSERT_TRUE(Download(kImageAreaStart, WriteFile("fw.img", image)));

  std::vector<std::string> wire = WireSinceMark();
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.front(), "FEAT 01 01");
  EXPECT_EQ(Matching(wire, "OUT 05"), (std::vector<std::string>{"OUT 05 00", "OUT 05 01"}));  // one sector more
  std::vector<std::string> pages = Matching(wire, "OUT 04");
  ASSERT_EQ(pages.size(), 256u);
  EXPECT_EQ(pages.front(), PageLine(0x0000, 256, Bytes(image.begin(), image.begin() + 256)));
  EXPECT_TRUE(pages.back().starts_with("OUT 04 00 ff 01 00"));
  // The order matters: the card leaves flash writing mode first and is reset last, and the reset
  // event confirms that it obeyed.
  EXPECT_EQ((std::vector<std::string>(wire.end() - 3, wire.end())),
            (std::vector<std::string>{"FEAT 01 00", "OUT 12 00", "EVENT reset"}));
  // Progress also reaches 100 in transfers that fail after entering flash mode, so success has to
  // be read from status_.succeeded.
  EXPECT_EQ(progress_, 100.0);
  EXPECT_EQ(bus().ReadFlash(1, 0, image.size()), image);
  EXPECT_TRUE(status_.succeeded);
}

TEST_F(FlashDownloadTest, BitstreamCarriesItsSizeRecordBeforeTheData) {
  Bytes bitstream = Bitstream(70000);
  ASSERT_TRUE(Download(kBitstreamAreaStart, WriteFile("fpga.bit", bitstream), true));

  std::vector<std::string> wire = WireSinceMark();
  EXPECT_EQ(Matching(wire, "OUT 05"), (std::vector<std::string>{"OUT 05 04", "OUT 05 05"}));
  std::uint32_t size = 70000, complement = ~size;
  Bytes record{static_cast<std::uint8_t>(size),
               static_cast<std::uint8_t>(size >> 8),
               static_cast<std::uint8_t>(size >> 16),
               0,
               static_cast<std::uint8_t>(complement),
               static_cast<std::uint8_t>(complement >> 8),
               static_cast<std::uint8_t>(complement >> 16),
               static_cast<std::uint8_t>(complement >> 24)};
  std::vector<std::string> pages = Matching(wire, "OUT 04");
  EXPECT_EQ(pages.at(0), PageLine(0x0400, 8, record));
  EXPECT_TRUE(pages.at(1).starts_with("OUT 04 04 01 01 00 ff 00"));
  EXPECT_EQ(bus().ReadFlash(1, 0x040000, 8), record);
  EXPECT_EQ(bus().ReadFlash(1, 0x040100, bitstream.size()), bitstream);
}

TEST_F(FlashDownloadTest, BitstreamWithoutItsHeaderIsRefusedBeforeFlashMode) {
  // Has the right first two bytes but no preamble. The pattern cannot hold one by chance:
  // neighbouring bytes differ by 7, or by 8 at a page border, while the preamble has three FF
  // bytes in a row.
  Bytes noPreamble = Pattern(3000, 1);
  noPreamble[0] = 0xFF;
  noPreamble[1] = 0x00;
  Bytes image = Pattern(3000, 1);
  image[0] = 'C';
  image[1] = 'Y';
  for (const Bytes& file : {noPreamble, image, Bytes{0xFF, 0x00, 1, 2, 3, 4, 5, 6}}) {
    // Created before the download so that it catches the message, and anew in each round so that a
    // message from an earlier file cannot satisfy the check.
    testing::TraceCapture trace;
    EXPECT_FALSE(Download(kBitstreamAreaStart, WriteFile("fpga.bit", file), true));
    EXPECT_TRUE(WireSinceMark().empty());
    EXPECT_TRUE(trace.Contains("Parse FPGA FileHeader fail !"));
    EXPECT_STREQ(status_.failedStep.load(), "bitstream header check");
  }
  // The 128 KB from the start of the bitstream area still read as erased flash after all three
  // attempts.
  EXPECT_EQ(bus().ReadFlash(1, 0x040000, 0x20000), Bytes(0x20000, 0xFF));
}

// A refused size record fails the transfer like any refused page; the data still goes to the pages
// after it, where the card's firmware reads it.
TEST_F(FlashDownloadTest, RefusedSizeRecordFailsTheTransfer) {
  ASSERT_TRUE(bus().RefuseSizeRecord(1));
  Bytes bitstream = Bitstream(70000);
  EXPECT_FALSE(Download(kBitstreamAreaStart, WriteFile("fpga.bit", bitstream), true));

  std::vector<std::string> wire = WireSinceMark();
  std::vector<std::string> pages = Matching(wire, "OUT 04");
  // One record page plus the data pages rounded up: (70000 + 255) / 256 = 274, so 275 in all. The
  // refusal does not cut the transfer short.
  ASSERT_EQ(pages.size(), 1u + (70000 + 255) / 256);
  EXPECT_TRUE(pages[0].starts_with("OUT 04 04 00 00 08 70 11 01 00 8f ee fe ff"));  // the refused record
  EXPECT_TRUE(pages[1].starts_with("OUT 04 04 01 01 00 ff 00"));
  // After a failed page the card is taken out of flash mode but not reset.
  EXPECT_TRUE(Matching(wire, "OUT 12").empty());
  EXPECT_EQ(wire.back(), "FEAT 01 00");
  EXPECT_EQ(bus().ReadFlash(1, 0x040000, 8), Bytes(8, 0xFF));
  EXPECT_EQ(bus().ReadFlash(1, 0x040100, bitstream.size()), bitstream);
  EXPECT_STREQ(status_.failedStep.load(), "size record");
  EXPECT_EQ(progress_, 100.0);
}

// The card took every page, then refused to leave flash writing mode or to reset.
TEST_F(FlashDownloadTest, RefusedLeaveOrResetFailsTheTransfer) {
  struct Case {
    bool (sim::SimBench::*fault)(int);
    std::vector<std::string> end;  // the last lines the card received
    bool inFlashMode;
    const char* step;
  } cases[] = {
      {&sim::SimBench::RefuseLeaveFlashMode, {"OUT 04 00 03 00 e8", "FEAT 01 00"}, true, "leaving flash mode"},
      {&sim::SimBench::RefuseReset, {"FEAT 01 00", "OUT 12 00"}, false, "reset"},
  };
  Bytes image = Pattern(1000, 6);
  image[0] = 'C';
  image[1] = 'Y';
  std::string path = WriteFile("fw.img", image);
  for (const Case& c : cases) {
    ASSERT_TRUE(bus().ClearFaults(1));
    ASSERT_TRUE(((bus()).*c.fault)(1));
    EXPECT_FALSE(Download(kImageAreaStart, path)) << c.step;
    std::vector<std::string> wire = WireSinceMark();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_TRUE(wire[wire.size() - 2].starts_with(c.end[0])) << c.step;
    EXPECT_EQ(wire.back(), c.end[1]) << c.step;
    EXPECT_EQ(bus().InFlashMode(1), c.inFlashMode) << c.step;
    EXPECT_EQ(bus().wire().Cards().size(), 1u) << "the card did not reset";
    EXPECT_EQ(bus().ReadFlash(1, 0, image.size()), image) << c.step;
    EXPECT_STREQ(status_.failedStep.load(), c.step);
    EXPECT_EQ(progress_, 100.0);
  }
}

// A host that ended in the middle of an erase left it running; the next transfer goes through.
TEST_F(FlashDownloadTest, EraseLeftRunningByAnEndedHostDoesNotStopTheNextTransfer) {
  ASSERT_TRUE(bus().wire().HidFeature(1, 0, Bytes{0x01, 0x01}).ok());
  ASSERT_TRUE(bus().wire().HidOutput(1, 0, Bytes{0x05, 0x00}).ok());
  Bytes image = Pattern(1000, 8);
  image[0] = 'C';
  image[1] = 'Y';
  ASSERT_TRUE(Download(kImageAreaStart, WriteFile("fw.img", image)));
  std::vector<std::string> wire = WireSinceMark();
  EXPECT_EQ((std::vector<std::string>(wire.begin(), wire.begin() + 5)),
            (std::vector<std::string>{"FEAT 01 01", "OUT 05 00", "IN 06 2 -> 01 00", "IN 06 2 -> 01 00",
                                      "IN 06 2 -> 00 00"}));
  EXPECT_EQ(bus().ReadFlash(1, 0, image.size()), image);
}

TEST_F(FlashDownloadTest, ShortDisplayPortFileEndsWithTheMarker) {
  Bytes firmware = Pattern(300, 9);
  ASSERT_TRUE(Download(kDisplayPortAreaStart, WriteFile("dp.bin", firmware)));

  std::vector<std::string> wire = WireSinceMark();
  EXPECT_EQ(Matching(wire, "OUT 05"), std::vector<std::string>{"OUT 05 10"});
  // The short last page: 44 valid bytes, the rest of the report still holds the first page's bytes.
  Bytes secondReport(firmware.begin() + 256, firmware.end());
  // The report buffer is not cleared between pages. Page two overwrites its first 44 bytes, so
  // bytes 44 to 255 of page one are still behind them.
  secondReport.insert(secondReport.end(), firmware.begin() + 44, firmware.begin() + 256);
  std::vector<std::string> pages = Matching(wire, "OUT 04");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1], PageLine(0x1001, 0x002C, secondReport));
  // The marker names the first page of the area with length 0 and carries no data bytes.
  EXPECT_EQ(pages[2], "OUT 04 10 00 00 00");
  EXPECT_EQ((std::vector<std::string>(wire.end() - 3, wire.end())),
            (std::vector<std::string>{"FEAT 01 00", "OUT 12 00", "EVENT reset"}));
  EXPECT_EQ(bus().DisplayPortEndMarkers(1), 1);
  Bytes flash = bus().ReadFlash(1, 0x100000, 512);
  EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 300), firmware);
  // Byte 300 is byte 44 of the second page, where the report held 0x3D from the first page.
  // Reading 0xFF shows that the card programmed just the 44 bytes the length field announced.
  EXPECT_EQ(flash[300], 0xFF);  // the stale bytes were not programmed
}

TEST_F(FlashDownloadTest, RefusedFlashModeSendsNothingElse) {
  ASSERT_TRUE(bus().RefuseFlashMode(1));
  EXPECT_FALSE(Download(kImageAreaStart, WriteFile("fw.img", Pattern(1000, 0))));
  // Flash mode was never entered, so there is no request to leave it either.
  EXPECT_EQ(WireSinceMark(), std::vector<std::string>{"FEAT 01 01"});
  EXPECT_EQ(progress_, 0.0);
  EXPECT_STREQ(status_.failedStep.load(), "entering flash mode");
}

TEST_F(FlashDownloadTest, EraseThatNeverFinishesWritesNoPageAndSkipsTheReset) {
  ASSERT_TRUE(bus().EraseNeverFinishes(1));
  // Only the difference is compared, so sleeps from before the transfer do not count. The clock is
  // virtual, and the 10.2 seconds cost no real time.
  auto before = clock().Slept();
  EXPECT_FALSE(Download(kImageAreaStart, WriteFile("fw.img", Pattern(70000, 0))));

  std::vector<std::string> wire = WireSinceMark();
  EXPECT_EQ(Matching(wire, "OUT 05").size(), 2u);  // every sector is still visited
  EXPECT_TRUE(Matching(wire, "OUT 04").empty());
  EXPECT_TRUE(Matching(wire, "OUT 12").empty());
  EXPECT_EQ(wire.back(), "FEAT 01 00");
  EXPECT_EQ(Matching(wire, "IN 06").size(), 100u);  // 50 busy polls a sector
  // Counts from one: 70000 bytes need sectors 0 and 1, and the second was the last visited.
  EXPECT_EQ(status_.sector, 2);
  // The poll count starts again with each sector, which is why it is 50 here although 100 polls
  // were sent.
  EXPECT_EQ(status_.eraseBusyPolls, 50);  // what a progress display shows of it
  EXPECT_EQ(clock().Slept() - before, std::chrono::milliseconds(2 * 5100));
  EXPECT_EQ(progress_, 100.0);
  EXPECT_FALSE(bus().InFlashMode(1));
}

// Page 2 covers bytes 512 to 767. Its refusal must not shift what follows: page 3 keeps its index
// and lands at byte 768.
TEST_F(FlashDownloadTest, RefusedPageKeepsLaterPagesInPlaceAndFailsTheTransfer) {
  ASSERT_TRUE(bus().RefusePage(1, 2));
  Bytes image = Pattern(1024, 5);
  EXPECT_FALSE(Download(kImageAreaStart, WriteFile("fw.img", image)));
  std::vector<std::string> pages = Matching(WireSinceMark(), "OUT 04");
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_TRUE(pages[3].starts_with("OUT 04 00 03 01 00"));
  Bytes flash = bus().ReadFlash(1, 0, 1024);
  EXPECT_EQ(Bytes(flash.begin() + 768, flash.end()), Bytes(image.begin() + 768, image.end()));
  EXPECT_EQ(flash[512], 0xFF);  // the refused page stayed erased
  EXPECT_TRUE(Matching(WireSinceMark(), "OUT 12").empty());
  EXPECT_EQ(progress_, 100.0);
}

TEST_F(FlashDownloadTest, ProgressStaysAtMost99UntilTheEnd) {
  ASSERT_TRUE(Download(kImageAreaStart, WriteFile("fw.img", Pattern(20000, 2))));
  ASSERT_FALSE(watcher_->seen.empty());
  for (double seen : watcher_->seen) EXPECT_LE(seen, 99.0);
  // The last recorded value belongs to the reset report, so 100 is set only after that report has
  // been handed over.
  EXPECT_EQ(watcher_->seen.back(), 99.0);  // before the reset report
  EXPECT_EQ(progress_, 100.0);
}

TEST_F(FlashDownloadTest, FilesThatWouldReachIntoAnotherAreaAreRefusedBeforeFlashMode) {
  struct Case {
    std::uint32_t start;
    std::size_t size;
    bool bitstream;
    bool fits;
  } cases[] = {
      {kImageAreaStart, 4 * 65536 - 1, false, true},  // four sectors: 0-3
      {kImageAreaStart, 4 * 65536, false, false},     // the extra sector would be 4
      {kBitstreamAreaStart, 12 * 65536 - 257, true, true}, {kBitstreamAreaStart, 12 * 65536 - 256, true, false},
      {kDisplayPortAreaStart, 0xF00000 - 1, false, true},  // up to the last sector, 0xFF
      {kDisplayPortAreaStart, 0xF00000, false, false},     // sector index would wrap onto 0
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(FitsFlashArea(c.start, c.bitstream, c.size, &reason), c.fits) << std::hex << c.start << " " << c.size;
  }
  EXPECT_FALSE(Download(kImageAreaStart, WriteFile("big.img", Pattern(4 * 65536, 0))));
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_EQ(bus().ReadFlash(1, 0x040000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Nothing to write is no transfer: the card is not even put into flash mode, let alone erased.
TEST_F(FlashDownloadTest, NoBytesAreRefusedBeforeFlashMode) {
  // No file of this name was written, so Download hands over an empty byte list.
  EXPECT_FALSE(Download(kImageAreaStart, directory() + "/gone.img"));
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_FALSE(status_.succeeded);
}

}  // namespace
}  // namespace torvel::firmware
