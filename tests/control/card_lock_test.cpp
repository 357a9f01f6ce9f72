// SPDX-License-Identifier: LGPL-2.1-or-later
// The card lock: a firmware job, an EDID write or a recovery holds its card for its whole length; any
// other writer (another handle here, or another process) is refused at once, naming the holder's pid,
// and sends nothing. Jobs are held mid-way on a gated clock; the card's wire.log shows what it got.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/jobs/card_jobs.h"
#include "control/my_uvc_control.h"
#include "firmware/flash_layout.h"
#include "firmware/fx3_image.h"
#include "firmware/update_state.h"
#include "sim/backends/sim_platform.h"
#include "tests/support/file_at.h"
#include "tests/support/gated_card_fixture.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::RecoveryImage;
namespace fw = firmware;
using std::chrono::milliseconds;

constexpr milliseconds kErasePause{100};     // between erase-status polls of a flash transfer
constexpr milliseconds kEdidChunkPause{10};  // after each EDID chunk
constexpr milliseconds kXo3Step{1000};

std::string BusyHere() { return "card busy (pid " + std::to_string(getpid()) + ")"; }

// 1 when the job started, as a writer's attempt counts.
int Started(const std::shared_ptr<CardJob>& job) { return job->Start() ? 1 : 0; }

// A loadable boot image of three pages and a short fourth, as every front end demands.
Bytes ImageBytes() { return testing::RecoveryImage((3 * fw::kPageSize + 20 - 24) / 4); }

struct Writer {
  const char* name;
  std::function<int(MyUVCControl&)> attempt;  // 1 when the write (or the job's start) went through
};

// Everything that writes a card, as another handle would try it.
std::vector<Writer> Writers(const std::string& image) {
  return {
      {"flash",
       [image](MyUVCControl& c) {
         return Started(FlashJob::Create(c, FlashTarget::DeviceImage, testing::FileAt(image)));
       }},
      {"XO3 update", [](MyUVCControl& c) { return Started(Xo3Job::Create(c)); }},
      {"register write",
       [](MyUVCControl& c) {
         std::uint8_t v = 3;
         return c.WriteI2cData(&v, 1, 0x55, 0x08);
       }},
      {"vendor command", [](MyUVCControl& c) { return c.EnableOsd(); }},
      {"EDID write",
       [](MyUVCControl& c) {
         Bytes edid(256, 0x11);
         return c.WriteEdid(edid.data(), 0);
       }},
      {"reset",
       [](MyUVCControl& c) {
         c.ResetDevice();
         return c.BusyReason().empty() ? 1 : 0;
       }},
  };
}

class CardLockTest : public testing::GatedCardFixture {
 protected:
  void SetUp() override {
    StartBus(1);
    image_ = WriteFile("fw.img", ImageBytes());
  }

  // Every writer on `other` is refused naming this process, and the card receives nothing from it;
  // a register read still reaches the card.
  void ExpectEveryWriterRefused(MyUVCControl& other) {
    std::vector<std::string> before = Wire();
    for (const Writer& writer : Writers(image_)) {
      SCOPED_TRACE(writer.name);
      testing::TraceCapture trace;
      EXPECT_EQ(writer.attempt(other), 0);
      EXPECT_EQ(other.BusyReason(), BusyHere());
      EXPECT_TRUE(trace.Contains(BusyHere()));
    }
    EXPECT_FALSE(other.JobRunning());
    EXPECT_EQ(Wire(), before);

    std::uint8_t version[4] = {};
    EXPECT_EQ(other.ReadI2cData(version, 0x55, 0x02, 4), 1);
    std::vector<std::string> after = Wire();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[before.size()], "OUT 09 55 02 04");
  }

  // After a job: the card is back from its reset and takes another handle's write again.
  void ExpectCardFreeFor(MyUVCControl& other) {
    clock_->Advance(std::chrono::seconds(5));
    std::uint8_t input = 3;
    EXPECT_EQ(other.WriteI2cData(&input, 1, 0x55, 0x08), 1);
    EXPECT_EQ(other.BusyReason(), "");
    EXPECT_TRUE(Wire().back().starts_with("OUT 0b 55 08 01 03 ")) << Wire().back();
  }

  std::string image_;
};

TEST_F(CardLockTest, EachJobHoldsTheCardAgainstAnotherHandleAndEndsAsIfAlone) {
  Bytes converter = Pattern(2 * fw::kPageSize + 40, 99);
  std::string converterPath = WriteFile("dp.bin", converter);
  struct Job {
    const char* name;
    milliseconds held;  // a pause the job makes mid-way
    std::function<int(MyUVCControl&)> start;
    std::uint32_t flashAddress;
    Bytes written;  // what the flash holds afterwards; empty for the XO3 update
  } jobs[] = {
      {"flash", kErasePause,
       [this](MyUVCControl& c) {
         return Started(FlashJob::Create(c, FlashTarget::DeviceImage, testing::FileAt(image_)));
       },
       fw::kImageAreaStart, ImageBytes()},
      {"DisplayPort", kErasePause,
       [&](MyUVCControl& c) {
         return Started(FlashJob::Create(c, FlashTarget::DisplayPort, testing::FileAt(converterPath)));
       },
       fw::kDisplayPortAreaStart, converter},
      {"XO3", kXo3Step, [](MyUVCControl& c) { return Started(Xo3Job::Create(c)); }, 0, {}},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    std::unique_ptr<MyUVCControl> first = Open();
    std::unique_ptr<MyUVCControl> other = Open();
    clock_->Hold(job.held);
    ASSERT_EQ(job.start(*first), 1);
    ASSERT_TRUE(clock_->WaitForSleeper());

    ExpectEveryWriterRefused(*other);

    clock_->Release();
    first->WaitForJob();
    EXPECT_EQ(first->LastJob()->Result(), JobResult::Succeeded);
    if (!job.written.empty()) {
      EXPECT_EQ(bus_->ReadFlash(1, job.flashAddress, job.written.size()), job.written);
    } else {  // the job's own register write went through its own object
      std::vector<std::string> wire = Wire();
      EXPECT_NE(std::find_if(wire.begin(), wire.end(),
                             [](const std::string& line) { return line.starts_with("OUT 0b 55 0d 01 a2 "); }),
                wire.end());
    }
    ExpectCardFreeFor(*other);
  }
}

TEST_F(CardLockTest, AnEdidWriteHoldsTheCardForAllItsChunks) {
  std::unique_ptr<MyUVCControl> first = Open();
  std::unique_ptr<MyUVCControl> other = Open();
  Bytes edid = Pattern(256, 0x40);
  clock_->Hold(kEdidChunkPause);
  int written = -1;
  std::thread writer([&] { written = first->WriteEdid(edid.data(), 0); });
  ASSERT_TRUE(clock_->WaitForSleeper());  // after the first chunk

  ExpectEveryWriterRefused(*other);

  clock_->Release();
  writer.join();
  EXPECT_EQ(written, 1);
  EXPECT_EQ(bus_->ReadEdidMemory(1, first->EdidAddress(0)), edid);
  ExpectCardFreeFor(*other);
}

TEST_F(CardLockTest, TheFlatApiRefusesAnotherHandleWithTheHolderInTheTrace) {
  QZUVC_HANDLE holder = nullptr, other = nullptr;
  int32_t hidReady = 0;
  ASSERT_EQ(QZUVC_OPEN_DEVICE(kModel.vendorId, kModel.productId, &hidReady, &holder), QZUVC_RS_SUCCESS);
  ASSERT_EQ(QZUVC_OPEN_DEVICE(kModel.vendorId, kModel.productId, &hidReady, &other), QZUVC_RS_SUCCESS);
  clock_->Hold(kErasePause);
  double progress = 0, otherProgress = 0;
  ASSERT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(holder, image_.c_str(), &progress), QZUVC_RS_SUCCESS);
  ASSERT_TRUE(clock_->WaitForSleeper());
  std::vector<std::string> before = Wire();

  testing::TraceCapture trace;
  EXPECT_EQ(QZUVC_DOWNLOAD_OUR_FIRMWARE(other, image_.c_str(), &otherProgress), QZUVC_RS_FAILED);
  EXPECT_TRUE(trace.Contains(BusyHere()));
  Bytes edid(256, 0x22);
  std::uint8_t byte = 1;
  EXPECT_EQ(QZUVC_UPDATE_EDID_DATA(other, edid.data(), 0), QZUVC_RS_FAILED);
  EXPECT_EQ(QZUVC_WRITE_I2C_DATA(other, &byte, 1, 0x55, 0x07), QZUVC_RS_FAILED);
  EXPECT_EQ(Wire(), before);
  std::uint8_t version[4] = {};
  EXPECT_EQ(QZUVC_READ_I2C_DATA(other, 0x55, 0x02, 4, version), QZUVC_RS_SUCCESS);

  clock_->Release();
  qzuvc::Lookup(holder)->WaitForJob();
  int32_t result = 0;
  ASSERT_EQ(QZUVC_GET_FIRMWARE_JOB_RESULT(holder, &result), QZUVC_RS_SUCCESS);
  EXPECT_EQ(result, QZUVC_JOB_SUCCEEDED);
  ASSERT_EQ(QZUVC_GET_FIRMWARE_JOB_RESULT(other, &result), QZUVC_RS_SUCCESS);
  EXPECT_EQ(result, QZUVC_JOB_NONE);
  EXPECT_EQ(bus_->ReadFlash(1, 0, ImageBytes().size()), ImageBytes());
  QZUVC_CLOSE_DEVICE(other);
  QZUVC_CLOSE_DEVICE(holder);
}

class RecoveryLockTest : public CardLockTest {
 protected:
  void SetUp() override {
    CardLockTest::SetUp();
    recoveryImage_ = RecoveryImage();
    QZUVC_SET_RECOVERY_IMAGE_PATH(WriteFile("good.img", recoveryImage_).c_str());
    ASSERT_TRUE(bus_->Brick(1, sim::BrickMode::BootLoader));
  }
  QZUVC_RS Recover() { return QZUVC_RECOVER_GOOD_FIRMWARE(kModel.vendorId, kModel.productId); }

  Bytes recoveryImage_;
};

TEST_F(RecoveryLockTest, TheCardStaysHeldThroughTheFlashStepOfTheRestartedCard) {
  clock_->Hold(kErasePause);  // the restart wait goes on; the flash step's erase is held
  QZUVC_RS result = QZUVC_RS_FAILED;
  std::thread recovery([&] { result = Recover(); });
  ASSERT_TRUE(clock_->WaitForSleeper());
  std::unique_ptr<MyUVCControl> other = Open();  // the card is back with its own ids

  ExpectEveryWriterRefused(*other);

  clock_->Release();
  recovery.join();
  EXPECT_EQ(result, QZUVC_RS_SUCCESS);
  EXPECT_EQ(bus_->ReadFlash(1, 0, recoveryImage_.size()), recoveryImage_);
  EXPECT_EQ(fw::GlobalUpdateState().RecoveryRefusal(), "");
}

TEST_F(RecoveryLockTest, ARecoveryIsRefusedBeforeTheBootLoaderHearsAnythingWhileTheCardIsHeld) {
  CardLockRefusal refusal;
  // The port of card 1, as another process's recovery of it would hold it.
  std::unique_ptr<CardLockHold> held = platform_->cardLocks->TryLock({"1-1", {}}, CardLockMode::Job, &refusal);
  ASSERT_TRUE(held) << refusal.text;
  std::vector<std::string> before = Wire();
  testing::TraceCapture trace;
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);
  EXPECT_TRUE(trace.Contains("QZUVC_RECOVER_GOOD_FIRMWARE : " + BusyHere()));
  EXPECT_EQ(fw::GlobalUpdateState().RecoveryRefusal(), BusyHere());
  EXPECT_EQ(Wire(), before);
  EXPECT_EQ(bus_->CardMode(1), "bootloader");

  held.reset();
  EXPECT_EQ(Recover(), QZUVC_RS_SUCCESS);
  EXPECT_EQ(fw::GlobalUpdateState().RecoveryRefusal(), "");
}

}  // namespace
}  // namespace torvel
