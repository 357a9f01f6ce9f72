// SPDX-License-Identifier: LGPL-2.1-or-later
// Firmware jobs end to end: the flat entry points, the download thread and the progress and result a
// C caller polls, against a simulated card. Also run under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/jobs/device_job.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "firmware/update_state.h"
#include "sim/backends/sim_platform.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/fx3_samples.h"
#include "tests/support/gated_clock.h"
#include "tests/support/sim_fixture.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::GatedClock;

class FirmwareJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::InitOptions options;
    options.model = {ids::VID_F, ids::PID_F01};
    Status error;
    ASSERT_TRUE((error = sim::SimBench::Init(dir_.path(), options)).ok()) << error.reason();
    auto clock = std::make_unique<GatedClock>();
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(dir_.path(), std::move(clock));
    platform_->mediaDevices.reset();  // no capture graphs: their sources would sleep on the gated clock
    bus_ = sim::SimBench::Open(dir_.path(), *clock_, &error);
    qzuvc::UsePlatform(platform_.get());
    int32_t hidReady = 0;
    ASSERT_EQ(QZUVC_OPEN_DEVICE(ids::VID_F, ids::PID_F01, &hidReady, &handle_), QZUVC_RS_SUCCESS);
  }
  void TearDown() override {
    clock_->Release();
    QZUVC_CLOSE_DEVICE(handle_);
    qzuvc::UsePlatform(nullptr);
  }

  std::string WriteFile(const std::string& name, std::size_t size, std::uint8_t first = 'C',
                        std::uint8_t second = 'Y') {
    Bytes bytes(size, 0x5A);
    if (size >= 2) {
      bytes[0] = first;
      bytes[1] = second;
    }
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    return path;
  }
  // A loadable boot image of `size` bytes (a multiple of 4).
  std::string WriteImage(const std::string& name, std::size_t size) {
    return WriteBytes(name, testing::RecoveryImage((size - 24) / 4));
  }
  std::string WriteBytes(const std::string& name, const Bytes& bytes) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A bitstream with its header: FF 00, a comment, FF FF FF BD B3, then configuration data.
  std::string WriteBitstream(const std::string& name, std::size_t size) {
    std::string path = WriteFile(name, size, 0xFF, 0x00);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(2);
    file.write("fw\0\xFF\xFF\xFF\xBD\xB3", 8);
    return path;
  }
  void WaitForJob() { qzuvc::Lookup(handle_)->WaitForJob(); }
  // The handle's last error text.
  std::string LastError(QZUVC_HANDLE handle = nullptr) {
    char text[400] = {};
    EXPECT_EQ(QZUVC_GET_LAST_ERROR_TEXT(handle != nullptr ? handle : handle_, text, sizeof(text)), QZUVC_RS_SUCCESS);
    return text;
  }
  // Waits (up to a generous limit) until a page write of the job waits at the card's held page.
  bool WaitsAtHold() {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bus_->WaitsAtHeldPage(1)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  }
  int32_t JobResult() {
    int32_t result = -1;
    EXPECT_EQ(QZUVC_GET_FIRMWARE_JOB_RESULT(handle_, &result), QZUVC_RS_SUCCESS);
    return result;
  }
  // Polls the job's result as a C caller does, reading the process-wide progress meanwhile (the job
  // runs on its own thread), until the job has let go of the card; returns how it ended.
  int32_t PollUntilEnded() {
    int32_t result = QZUVC_JOB_RUNNING;
    while ((result = JobResult()) == QZUVC_JOB_RUNNING) {
      EXPECT_LE(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
      std::this_thread::yield();
    }
    return result;
  }
  std::vector<std::string> Wire() {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(dir_.path(), 1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::TempDirectory dir_;
  GatedClock* clock_ = nullptr;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<sim::SimBench> bus_;
  QZUVC_HANDLE handle_ = nullptr;
};

TEST_F(FirmwareJobsTest, EntryPointChecksTheFileBeforeStartingAnything) {
  struct Case {
    std::string path;
    QZUVC_RS code;
  } cases[] = {
      {WriteFile("notes.txt", 100), QZUVC_RS_INVALID_FILE},
      {dir_.path() + "/missing.img", QZUVC_RS_INVALID_FILE},
      {WriteFile("empty.img", 0, 0, 0), QZUVC_RS_INCORRECT_IMAGE_LENGTH},
      {WriteFile("huge.img", 4 * 65536), QZUVC_RS_INCORRECT_IMAGE_LENGTH},  // would erase into the bitstream
  };
  for (const Case& c : cases) {
    double progress = -1;
    EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, c.path.c_str(), &progress), c.code) << c.path;
  }
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(JobResult(), QZUVC_JOB_NONE);
}

// One image rule for every front end: a device image the boot loader could not load and start is an
// invalid file here too, refused before the card hears of it, with its reason on the handle.
TEST_F(FirmwareJobsTest, ImagesTheBootLoaderCannotLoadAreInvalidFiles) {
  const Fx3Image real = *Fx3Image::Parse(testing::RealFx3ImageBytes());
  std::vector<testing::Fx3Variant> variants = testing::RefusedFx3Variants(real);
  Bytes noSignature = real.Write();
  noSignature[0] = 'X';
  variants.push_back({"no-signature", noSignature, "no \"CY\" signature"});
  const Bytes whole = real.Write();
  variants.push_back({"cut-short", Bytes(whole.begin(), whole.end() - 16), "runs past the end of the image"});
  for (const testing::Fx3Variant& variant : variants) {
    std::string path = WriteBytes(variant.name + ".img", variant.bytes);
    double progress = -1;
    EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_INVALID_FILE) << variant.name;
    char text[300] = {};
    ASSERT_EQ(QZUVC_GET_LAST_ERROR_TEXT(handle_, text, sizeof(text)), QZUVC_RS_SUCCESS);
    EXPECT_NE(std::string(text).find(variant.problem), std::string::npos) << variant.name << ": " << text;
  }
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(JobResult(), QZUVC_JOB_NONE);

  std::string realPath = WriteBytes("real.img", whole);
  double progress = -1;
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, realPath.c_str(), &progress), QZUVC_RS_SUCCESS);
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  EXPECT_EQ(bus_->ReadFlash(1, 0, whole.size()), whole);
}

// The job writes the bytes that were checked: a file rewritten while the card erases (after the
// check, after flash mode) changes nothing in what reaches the flash.
TEST_F(FirmwareJobsTest, TheJobWritesTheBytesThatWereCheckedNotWhatTheFileBecame) {
  const Bytes real = testing::RealFx3ImageBytes();
  std::string path = WriteBytes("fw.img", real);
  clock_->Hold(std::chrono::milliseconds(100));
  double progress = -1;
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  ASSERT_TRUE(clock_->WaitForSleeper());  // the first erase pause: the card is in flash mode
  Bytes swapped = real;
  for (std::size_t i = 4; i < swapped.size(); ++i) swapped[i] ^= 0xA5;  // same length, still "CY"
  WriteBytes("fw.img", swapped);
  clock_->Release();
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  EXPECT_EQ(bus_->ReadFlash(1, 0, real.size()), real);
}

// A bitstream the card could not start from is refused before the card hears of it: without its
// header it would have no size record, and its data would go over flash that was never erased.
TEST_F(FirmwareJobsTest, BitstreamWithoutItsHeaderIsRefusedAsAnInvalidFile) {
  for (const std::string& path : {WriteFile("no-preamble.bit", 3000, 0xFF, 0x00), WriteFile("image.bit", 3000),
                                  WriteFile("short.bit", 8, 0xFF, 0x00)}) {
    testing::TraceCapture trace;
    double progress = -1;
    EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_INVALID_FILE) << path;
    EXPECT_TRUE(trace.Contains("Parse FPGA FileHeader fail !")) << path;
  }
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(JobResult(), QZUVC_JOB_NONE);
  EXPECT_EQ(bus_->ReadFlash(1, 0x040000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(FirmwareJobsTest, ImageJobWritesTheFlashAndReportsItsOutcome) {
  double progress = -1;
  std::string path = WriteImage("fw.img", 3000);
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  EXPECT_EQ(progress, 100.0);
  EXPECT_EQ(bus_->ReadFlash(1, 0, 2), (Bytes{'C', 'Y'}));
  auto texts = dynamic_cast<sim::CapturedDebugOutput&>(*platform_->debugOutput).Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(
      texts.back().starts_with("EXIT THREAD : DOWNLOAD FIRMWARE TO HID THREAD , FILENAME : " + path + " , TIME : "));
  EXPECT_TRUE(texts.back().ends_with(" \n"));
}

// A job that fails leaves its reason on the handle, where a C caller reads it.
TEST_F(FirmwareJobsTest, FailedJobLeavesItsReasonOnTheHandle) {
  ASSERT_TRUE(bus_->RefusePage(1, 2));
  double progress = -1;
  std::string path = WriteImage("fw.img", 3000);
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_FAILED);
  char text[200] = {};
  ASSERT_EQ(QZUVC_GET_LAST_ERROR_TEXT(handle_, text, sizeof(text)), QZUVC_RS_SUCCESS);
  EXPECT_EQ(std::string(text), "page write 0x0002: page 0x0002 refused");
}

TEST_F(FirmwareJobsTest, BitstreamPathGoesToTheBitstreamArea) {
  double progress = 0;
  std::string path = WriteBitstream("fpga.bit", 3000);
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  std::vector<std::string> wire = Wire();
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 05 04"), wire.end());
  EXPECT_EQ(bus_->ReadFlash(1, 0x040100, 2), (Bytes{0xFF, 0x00}));
}

TEST_F(FirmwareJobsTest, SecondJobIsRefusedWhileOneRunsAndCloseWaitsForIt) {
  clock_->Hold(std::chrono::milliseconds(100));
  double progress = 0;
  std::string path = WriteImage("fw.img", 3000);
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  clock_->WaitForSleeper();  // the job is in its first erase pause
  EXPECT_EQ(JobResult(), QZUVC_JOB_RUNNING);
  EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(handle_), QZUVC_RS_FAILED);

  std::thread closer([this] { EXPECT_EQ(QZUVC_CLOSE_DEVICE(handle_), QZUVC_RS_SUCCESS); });
  clock_->Release();
  closer.join();  // returned only after the download thread ended
  EXPECT_EQ(bus_->ReadFlash(1, 0, 2), (Bytes{'C', 'Y'}));
  handle_ = nullptr;
}

TEST_F(FirmwareJobsTest, Xo3JobSendsTheCommandThenCountsTenSeconds) {
  UpdateState& update = GlobalUpdateState();
  auto before = clock_->Slept();
  clock_->Hold(std::chrono::seconds(1));
  ASSERT_EQ(QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(handle_), QZUVC_RS_SUCCESS);
  clock_->WaitForSleeper();  // in its first second
  std::shared_ptr<DeviceJob> job = qzuvc::Lookup(handle_)->LastJob();
  EXPECT_EQ(job->Progress().phase, JobPhase::Xo3Update);
  clock_->Release();
  WaitForJob();
  EXPECT_EQ(job->Progress().phase, JobPhase::Done);
  EXPECT_TRUE(job->Progress().succeeded);
  std::vector<std::string> wire = Wire();
  ASSERT_EQ(wire.size(), 1u);
  EXPECT_TRUE(wire[0].starts_with("OUT 0b 55 0d 01 a2 00"));
  EXPECT_EQ(LoadProgress(&update.updateProgress), 100.0);
  EXPECT_EQ(clock_->Slept() - before, std::chrono::seconds(10));
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
}

// The progress a C caller passes may end at 100 after a transfer that failed as well: the job's
// result says whether the card took the update. A card that is gone refuses the start, nothing sent.
TEST_F(FirmwareJobsTest, TheResultSaysWhetherTheCardTookTheUpdate) {
  UpdateState& update = GlobalUpdateState();
  const Bytes image = testing::RecoveryImage((5000 - 24) / 4);
  std::string path = WriteBytes("fw.img", image);
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &update.updateProgress), QZUVC_RS_SUCCESS);
  EXPECT_EQ(PollUntilEnded(), QZUVC_JOB_SUCCEEDED);
  EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
  EXPECT_EQ(bus_->ReadFlash(1, 0, image.size()), image);
  clock_->Advance(std::chrono::seconds(5));  // the card is back from its reset

  struct Case {
    const char* name;
    bool (sim::SimBench::*fault)(int);
    double progress;  // where the progress ends
  } cases[] = {
      {"erase never finishes", &sim::SimBench::EraseNeverFinishes, 100.0},
      {"flash mode refused", &sim::SimBench::RefuseFlashMode, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(((*bus_).*c.fault)(1));
    ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &update.updateProgress), QZUVC_RS_SUCCESS);
    EXPECT_EQ(PollUntilEnded(), QZUVC_JOB_FAILED);
    EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), c.progress);
    ASSERT_TRUE(bus_->ClearFaults(1));
  }

  ASSERT_TRUE(bus_->Unplug(1));
  std::size_t wireBefore = Wire().size();
  EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &update.updateProgress), QZUVC_RS_FAILED);
  EXPECT_NE(LastError(), "");
  EXPECT_EQ(Wire().size(), wireBefore);
  EXPECT_EQ(JobResult(), QZUVC_JOB_FAILED);  // still the last job that started
}

TEST_F(FirmwareJobsTest, DisplayPortJobsRunOneAfterAnother) {
  UpdateState& update = GlobalUpdateState();
  for (std::uint8_t first : {0x11, 0x33}) {
    update.SetPath(UpdateFile::DisplayPortImage, WriteFile("dp.bin", 700, first, 0x22));
    ASSERT_EQ(QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(handle_), QZUVC_RS_SUCCESS) << "job " << int(first);
    EXPECT_EQ(PollUntilEnded(), QZUVC_JOB_SUCCEEDED);
    EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
    clock_->Advance(std::chrono::seconds(5));  // the card is back from its reset
  }
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 2);
  EXPECT_EQ(bus_->ReadFlash(1, 0x100000, 2), (Bytes{0x33, 0x22}));
  std::vector<std::string> wire = Wire();
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "OUT 12 00"), 2);
}

TEST_F(FirmwareJobsTest, DisplayPortJobTakesTheChosenFile) {
  UpdateState& update = GlobalUpdateState();
  update.SetPath(UpdateFile::DisplayPortImage, WriteFile("dp.bin", 700, 0x11, 0x22));
  ASSERT_EQ(QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(handle_), QZUVC_RS_SUCCESS);
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  EXPECT_EQ(bus_->ReadFlash(1, 0x100000, 2), (Bytes{0x11, 0x22}));
  EXPECT_EQ(bus_->DisplayPortEndMarkers(1), 1);
  update.SetPath(UpdateFile::DisplayPortImage, dir_.path() + "/dp.txt");
  EXPECT_EQ(QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(handle_), QZUVC_RS_INVALID_FILE);
}

// While a job holds the card (here for as long as the card holds page 3 back), every other call on
// its handle is refused at once with its own reason, nothing sent; afterwards they work again.
TEST_F(FirmwareJobsTest, CallsOnTheHandleOfARunningJobAreRefusedAtOnceWithTheirReason) {
  std::uint8_t bytes[256] = {};
  std::uint32_t value = 0;
  double progress = 0;
  std::string path = WriteImage("fw.img", 3000);
  struct Call {
    std::string name;
    std::function<QZUVC_RS()> call;
  } calls[] = {
      {"QZUVC_READ_I2C_DATA", [&] { return QZUVC_READ_I2C_DATA(handle_, 0x55, 0x02, 4, bytes); }},
      {"QZUVC_WRITE_I2C_DATA", [&] { return QZUVC_WRITE_I2C_DATA(handle_, bytes, 1, 0x55, 0x20); }},
      {"QZUVC_READ_EDID_DATA", [&] { return QZUVC_READ_EDID_DATA(handle_, bytes, 0); }},
      {"QZUVC_UPDATE_EDID_DATA", [&] { return QZUVC_UPDATE_EDID_DATA(handle_, bytes, 0); }},
      {"QZUVC_GET_VIDEO_BRIGHTNESS", [&] { return QZUVC_GET_VIDEO_BRIGHTNESS(handle_, &value); }},
      {"QZUVC_SET_VIDEO_BRIGHTNESS", [&] { return QZUVC_SET_VIDEO_BRIGHTNESS(handle_, 10); }},
      {"QZUVC_GET_EDID_MODE", [&] { return QZUVC_GET_EDID_MODE(handle_, &value); }},
      {"QZUVC_ENABLE_OSD", [&] { return QZUVC_ENABLE_OSD(handle_); }},
      {"QZUVC_SET_COLOR_RANGE", [&] { return QZUVC_SET_COLOR_RANGE(handle_, 1); }},
      {"QZUVC_SET_SERIAL_NUMBER", [&] { return QZUVC_SET_SERIAL_NUMBER(handle_, "AB12CD34"); }},
      {"QZUVC_DOWNLOAD_OUR_FIRMWARE", [&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress); }},
      {"QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE", [&] { return QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(handle_); }},
  };
  ASSERT_TRUE(bus_->HoldPage(1, 3));
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  ASSERT_TRUE(WaitsAtHold());
  std::size_t wireBefore = Wire().size();
  for (const Call& c : calls) {
    std::future<QZUVC_RS> result = std::async(std::launch::async, c.call);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << " waits for the job";
      bus_->ClearFaults(1);  // lets the job, and the call after it, end
      break;
    }
    EXPECT_EQ(result.get(), QZUVC_RS_FAILED) << c.name;
    EXPECT_EQ(LastError(), c.name + ": refused while a firmware job runs on this handle");
  }
  EXPECT_EQ(Wire().size(), wireBefore);
  EXPECT_EQ(JobResult(), QZUVC_JOB_RUNNING);

  ASSERT_TRUE(bus_->ClearFaults(1));
  WaitForJob();
  EXPECT_EQ(JobResult(), QZUVC_JOB_SUCCEEDED);
  clock_->Advance(std::chrono::seconds(5));  // the card is back from its reset
  EXPECT_EQ(QZUVC_GET_VIDEO_BRIGHTNESS(handle_, &value), QZUVC_RS_SUCCESS);
}

// A debug output whose writes wait while it is held: the job's exit line comes after its outcome is
// known and before it lets go of the card, so holding it stops the job in between.
class HeldOutput : public DebugOutput {
 public:
  void Write(std::string_view) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    --waiting_;
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  bool WaitForWriter() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int waiting_ = 0;
};

// The result says a job ended only once the card is free: a new job started right then, on the same
// handle or another on the same card, is not refused.
TEST_F(FirmwareJobsTest, JobResultEndsOnlyOnceTheCardIsFree) {
  auto output = std::make_unique<HeldOutput>();
  HeldOutput& held = *output;
  platform_->debugOutput = std::move(output);
  QZUVC_HANDLE other = nullptr;
  int32_t hidReady = 0;
  ASSERT_EQ(QZUVC_OPEN_DEVICE(ids::VID_F, ids::PID_F01, &hidReady, &other), QZUVC_RS_SUCCESS);
  ASSERT_TRUE(bus_->RefusePage(1, 2));
  std::string path = WriteImage("fw.img", 3000);
  double progress = 0;

  held.Hold();
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, path.c_str(), &progress), QZUVC_RS_SUCCESS);
  ASSERT_TRUE(held.WaitForWriter());  // the transfer failed; the card is still held
  EXPECT_EQ(JobResult(), QZUVC_JOB_RUNNING);
  held.Release();
  while (JobResult() == QZUVC_JOB_RUNNING) std::this_thread::yield();
  EXPECT_EQ(JobResult(), QZUVC_JOB_FAILED);
  EXPECT_EQ(LastError(), "page write 0x0002: page 0x0002 refused");

  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(other, path.c_str(), &progress), QZUVC_RS_SUCCESS) << LastError(other);
  qzuvc::Lookup(other)->WaitForJob();
  clock_->Advance(std::chrono::seconds(5));  // the card is back from its reset
  EXPECT_EQ(QZUVC_CLOSE_DEVICE(other), QZUVC_RS_SUCCESS);
}

// Every refusal leaves its own reason, never the one of an earlier, unrelated failure.
TEST_F(FirmwareJobsTest, EveryRefusalLeavesItsOwnReason) {
  double progress = 0;
  std::string huge = WriteFile("huge.img", 4 * 65536), empty = WriteFile("empty.img", 0, 0, 0),
              notes = WriteFile("notes.txt", 100), headless = WriteFile("plain.bit", 3000),
              missing = dir_.path() + "/missing.img";
  std::string tooLarge;
  ASSERT_FALSE(FitsFlashArea(kImageAreaStart, false, 4 * 65536, &tooLarge));
  UpdateState& update = GlobalUpdateState();
  struct Case {
    std::function<QZUVC_RS()> call;
    QZUVC_RS code;
    std::string reason;
  } cases[] = {
      {[&] { return QZUVC_READ_I2C_DATA(handle_, 0x55, 0x02, 4, nullptr); }, QZUVC_RS_FAILED,
       "QZUVC_READ_I2C_DATA: pBuffer is null"},
      {[&] { return QZUVC_WRITE_I2C_DATA(handle_, nullptr, 1, 0x55, 0x20); }, QZUVC_RS_FAILED,
       "QZUVC_WRITE_I2C_DATA: pData is null"},
      {[&] { return QZUVC_READ_EDID_DATA(handle_, nullptr, 0); }, QZUVC_RS_FAILED,
       "QZUVC_READ_EDID_DATA: pEdid is null"},
      {[&] { return QZUVC_UPDATE_EDID_DATA(handle_, nullptr, 0); }, QZUVC_RS_FAILED,
       "QZUVC_UPDATE_EDID_DATA: pEdid is null"},
      {[&] { return QZUVC_GET_OSD(handle_, nullptr); }, QZUVC_RS_FAILED, "QZUVC_GET_OSD: the value pointer is null"},
      {[&] { return QZUVC_GET_VIDEO_HUE(handle_, nullptr); }, QZUVC_RS_FAILED,
       "QZUVC_GET_VIDEO_HUE: the value pointer is null"},
      {[&] { return QZUVC_GET_EDID_MODE(handle_, nullptr); }, QZUVC_RS_FAILED,
       "QZUVC_GET_EDID_MODE: the value pointer is null"},
      {[&] { return QZUVC_SET_SERIAL_NUMBER(handle_, nullptr); }, QZUVC_RS_FAILED,
       "QZUVC_SET_SERIAL_NUMBER: the text is null"},
      {[&] { return QZUVC_GET_FIRMWARE_JOB_RESULT(handle_, nullptr); }, QZUVC_RS_FAILED,
       "QZUVC_GET_FIRMWARE_JOB_RESULT: pnResult is null"},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, nullptr, &progress); }, QZUVC_RS_FAILED,
       "QZUVC_DOWNLOAD_OUR_FIRMWARE: pszFileName is null"},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, notes.c_str(), &progress); }, QZUVC_RS_INVALID_FILE,
       notes + ": neither a .img device image nor a .bit bitstream"},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, missing.c_str(), &progress); }, QZUVC_RS_INVALID_FILE,
       "no such file: " + missing},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, headless.c_str(), &progress); }, QZUVC_RS_INVALID_FILE,
       "not an FPGA bitstream: it does not start with FF 00: " + headless},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, empty.c_str(), &progress); }, QZUVC_RS_INCORRECT_IMAGE_LENGTH,
       "the file is empty: " + empty},
      {[&] { return QZUVC_DOWNLOAD_OUR_FIRMWARE(handle_, huge.c_str(), &progress); }, QZUVC_RS_INCORRECT_IMAGE_LENGTH,
       huge + ": " + tooLarge},
      {[&] {
         update.SetPath(UpdateFile::DisplayPortImage, "");
         return QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(handle_);
       },
       QZUVC_RS_INVALID_FILE, "no DisplayPort firmware path is set"},
      {[&] {
         update.SetPath(UpdateFile::DisplayPortImage, notes);
         return QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(handle_);
       },
       QZUVC_RS_INVALID_FILE, notes + ": not a .bin file"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QZUVC_SET_VIDEO_BRIGHTNESS(handle_, 300), QZUVC_RS_FAILED);  // an unrelated reason first
    ASSERT_EQ(LastError(), "QZUVC_SET_VIDEO_BRIGHTNESS: 300 is outside 0-255");
    EXPECT_EQ(c.call(), c.code) << c.reason;
    EXPECT_EQ(LastError(), c.reason);
  }
  update.SetPath(UpdateFile::DisplayPortImage, "");
  EXPECT_TRUE(Wire().empty());
}

}  // namespace
}  // namespace torvel::firmware
