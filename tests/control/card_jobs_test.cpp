// SPDX-License-Identifier: LGPL-2.1-or-later
// Jobs as objects against simulated cards: what an observer hears (phases in order, one outcome with
// the card's own reason), jobs on two cards at once, cancelling before the card was touched, the
// recovery as a job and through the flat API on a thread of its own. Also run under ThreadSanitizer
// by scripts/test.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/jobs/card_jobs.h"
#include "control/jobs/recovery_job.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"
#include "firmware/flash_download.h"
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

constexpr milliseconds kErasePause{100};

// Everything an observer heard, in order, from the job's thread.
class Recorder : public JobObserver {
 public:
  void OnProgress(const JobProgress& progress) override {
    std::lock_guard lock(mutex_);
    if (phases_.empty() || phases_.back() != progress.phase) phases_.push_back(progress.phase);
    percents_.push_back(progress.percent);
    if (onProgress) onProgress(progress);
  }
  void OnFinished(const Status& outcome) override {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(outcome);
    finishedOn_ = std::this_thread::get_id();
  }
  std::vector<JobPhase> Phases() const {
    std::lock_guard lock(mutex_);
    return phases_;
  }
  std::vector<double> Percents() const {
    std::lock_guard lock(mutex_);
    return percents_;
  }
  std::vector<Status> Outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::thread::id FinishedOn() const {
    std::lock_guard lock(mutex_);
    return finishedOn_;
  }

  std::function<void(const JobProgress&)> onProgress;  // set before the job starts

 private:
  mutable std::mutex mutex_;
  std::vector<JobPhase> phases_;
  std::vector<double> percents_;
  std::vector<Status> outcomes_;
  std::thread::id finishedOn_;
};

class CardJobsTest : public testing::GatedCardFixture {
 protected:
  void SetUp() override { StartBus(1); }

  static std::shared_ptr<Recorder> Watch(DeviceJob& job) {
    auto recorder = std::make_shared<Recorder>();
    job.AddObserver(recorder);
    return recorder;
  }
};

TEST_F(CardJobsTest, AnObserverHearsThePhasesInOrderAndOneOutcomeWithTheCardsReason) {
  using P = JobPhase;
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::vector<JobPhase> phases;
    std::string reason;  // empty: success
  } cases[] = {
      {"success",
       [] {},
       {P::Starting, P::EnteringFlashMode, P::Erasing, P::Writing, P::LeavingFlashMode, P::Resetting, P::Done},
       ""},
      {"refused page",
       [this] { ASSERT_TRUE(bus_->RefusePage(1, 2)); },
       {P::Starting, P::EnteringFlashMode, P::Erasing, P::Writing, P::LeavingFlashMode, P::Done},
       "page write 0x0002: page 0x0002 refused"},
      {"refused flash mode",
       [this] { ASSERT_TRUE(bus_->RefuseFlashMode(1)); },
       {P::Starting, P::EnteringFlashMode, P::Done},
       "entering flash mode: flash writing mode refused"},
  };
  Bytes image = Pattern(5 * fw::kPageSize + 9, 3);
  std::string path = WriteFile("fw.img", image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bus_->ClearFaults(1));
    clock_->Advance(std::chrono::seconds(5));  // back from the last job's reset
    c.fault();
    std::unique_ptr<MyUVCControl> control = Open();
    auto job = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path));
    std::shared_ptr<Recorder> heard = Watch(*job);
    ASSERT_TRUE(job->Start());
    job->Wait();

    EXPECT_EQ(heard->Phases(), c.phases);
    std::vector<Status> outcomes = heard->Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].ok(), c.reason.empty());
    EXPECT_EQ(outcomes[0].reason(), c.reason);
    EXPECT_EQ(job->Outcome().reason(), c.reason);
    EXPECT_EQ(job->Result(), c.reason.empty() ? JobResult::Succeeded : JobResult::Failed);
    EXPECT_NE(heard->FinishedOn(), std::this_thread::get_id());  // on the job's own thread
    std::vector<double> percents = heard->Percents();
    EXPECT_TRUE(std::is_sorted(percents.begin() + 1, percents.end() - 1)) << c.name;
    if (c.reason.empty()) {
      EXPECT_EQ(bus_->ReadFlash(1, 0, image.size()), image);
    }
    EXPECT_FALSE(control->JobRunning());
  }
}

// Two cards, two jobs, both mid-way at once: each has its own course of progress and its own outcome,
// and each card's flash holds its own file byte for byte.
TEST_F(CardJobsTest, JobsOnTwoCardsRunAtOnceEachWithItsOwnProgress) {
  StartBus(2);
  Bytes first = Pattern(7 * fw::kPageSize + 100, 11), second = Pattern(3 * fw::kPageSize + 5, 77);
  std::unique_ptr<MyUVCControl> card1 = Open(1), card2 = Open(2);
  auto job1 = FlashJob::Create(*card1, FlashTarget::DeviceImage, testing::FileAt(WriteFile("one.img", first)));
  auto job2 = FlashJob::Create(*card2, FlashTarget::DeviceImage, testing::FileAt(WriteFile("two.img", second)));
  std::shared_ptr<Recorder> heard1 = Watch(*job1), heard2 = Watch(*job2);

  clock_->Hold(kErasePause);
  ASSERT_TRUE(job1->Start());
  ASSERT_TRUE(job2->Start());
  ASSERT_TRUE(clock_->WaitForSleeper(2));  // both jobs between two erase polls
  EXPECT_EQ(job1->Progress().phase, JobPhase::Erasing);
  EXPECT_EQ(job2->Progress().phase, JobPhase::Erasing);
  EXPECT_EQ(job1->Result(), JobResult::Running);
  EXPECT_EQ(job2->Result(), JobResult::Running);
  clock_->Release();
  job1->Wait();
  job2->Wait();

  for (const auto& [job, heard, bytes, card] :
       {std::tuple{job1, heard1, first, 1}, std::tuple{job2, heard2, second, 2}}) {
    SCOPED_TRACE(card);
    EXPECT_TRUE(job->Outcome().ok()) << job->Outcome().reason();
    EXPECT_EQ(job->Progress().bytesDone, bytes.size());
    EXPECT_EQ(job->Progress().bytesTotal, bytes.size());
    std::vector<double> percents = heard->Percents();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100.0);
    EXPECT_EQ(heard->Outcomes().size(), 1u);
    EXPECT_EQ(bus_->ReadFlash(card, 0, bytes.size()), bytes);
    std::vector<std::string> wire = Wire(card);
    std::size_t pages = static_cast<std::size_t>(
        std::count_if(wire.begin(), wire.end(), [](const std::string& line) { return line.starts_with("OUT 04 "); }));
    EXPECT_EQ(pages, (bytes.size() + fw::kPageSize - 1) / fw::kPageSize);  // its own pages only
  }
  // Their courses differ: the shorter file passed through fewer steps.
  EXPECT_NE(heard1->Percents().size(), heard2->Percents().size());
}

TEST_F(CardJobsTest, CancellingBeforeFlashModeSendsNothingAndLaterIsRefused) {
  std::string path = WriteFile("fw.img", Pattern(3 * fw::kPageSize, 5));
  std::unique_ptr<MyUVCControl> control = Open();
  std::size_t wireBefore = Wire().size();

  auto cancelled = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path));
  std::shared_ptr<Recorder> heard = Watch(*cancelled);
  bool cancelTaken = false;
  heard->onProgress = [&](const JobProgress& progress) {
    if (progress.phase == JobPhase::Starting) cancelTaken = cancelled->Cancel();
  };
  ASSERT_TRUE(cancelled->Start());
  cancelled->Wait();
  EXPECT_TRUE(cancelTaken);
  EXPECT_EQ(cancelled->Outcome().kind(), StatusKind::Cancelled);
  EXPECT_EQ(heard->Outcomes().size(), 1u);
  EXPECT_EQ(Wire().size(), wireBefore);
  EXPECT_FALSE(control->JobRunning());

  auto late = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path));
  std::shared_ptr<Recorder> lateHeard = Watch(*late);
  bool lateCancel = true;
  lateHeard->onProgress = [&](const JobProgress& progress) {
    if (progress.phase == JobPhase::Erasing) lateCancel = late->Cancel();
  };
  ASSERT_TRUE(late->Start());
  late->Wait();
  EXPECT_FALSE(lateCancel);
  EXPECT_TRUE(late->Outcome().ok()) << late->Outcome().reason();
  EXPECT_EQ(bus_->ReadFlash(1, 0, 3 * fw::kPageSize), Pattern(3 * fw::kPageSize, 5));
}

// A flash whose front end waits for the card's return holds its history line until told how the
// return went; the line is written once, also when nobody tells (the job's end), and a failed flash's
// line at once. Cancelled before flash mode, such a flash has read nothing either.
TEST_F(CardJobsTest, AFlashLineHeldForTheReturnIsWrittenOnce) {
  std::string path = WriteFile("fw.img", Pattern(3 * fw::kPageSize, 5));
  FlashOptions held;
  held.readSettingsBefore = [](MyUVCControl&) { return nlohmann::json{{"osd", "on"}}; };
  held.historyAfterReturn = true;
  const std::size_t earlier = ReadHistory().size();  // of other tests in this process
  auto lines = [earlier] {
    std::vector<nlohmann::json> all = ReadHistory();
    return std::vector<nlohmann::json>(all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end());
  };
  std::unique_ptr<MyUVCControl> control = Open();

  auto cancelled = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path), held);
  std::size_t wireBefore = Wire().size();
  std::shared_ptr<Recorder> heard = Watch(*cancelled);
  heard->onProgress = [&](const JobProgress& progress) {
    if (progress.phase == JobPhase::Starting) cancelled->Cancel();
  };
  ASSERT_TRUE(cancelled->Start());
  cancelled->Wait();
  EXPECT_EQ(cancelled->Outcome().kind(), StatusKind::Cancelled);
  EXPECT_EQ(Wire().size(), wireBefore);
  ASSERT_EQ(lines().size(), 1u);  // a flash that did not succeed is not held

  auto returned = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path), held);
  ASSERT_TRUE(returned->Start());
  returned->Wait();
  ASSERT_TRUE(returned->Outcome().ok()) << returned->Outcome().reason();
  EXPECT_EQ(lines().size(), 1u);
  returned->RecordReturn(false);
  returned->RecordReturn(true);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[1]["details"]["after_reset"], "card did not return");
  EXPECT_EQ(lines()[1]["details"]["settings_before"], (nlohmann::json{{"osd", "on"}}));
  EXPECT_EQ(lines()[1]["card"]["firmware_before"], "0x21140b1a");
  EXPECT_FALSE(lines()[1]["card"].contains("firmware_after"));

  clock_->Advance(std::chrono::seconds(5));  // back from the reset
  auto untold = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(path), held);
  ASSERT_TRUE(untold->Start());
  untold->Wait();
  untold.reset();
  control.reset();  // it keeps its last job until it goes
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(lines()[2]["outcome"], "succeeded");
  EXPECT_FALSE(lines()[2]["details"].contains("after_reset"));
}

TEST_F(CardJobsTest, ASecondJobOnTheSameObjectIsRefusedWithItsReason) {
  std::unique_ptr<MyUVCControl> control = Open();
  clock_->Hold(kErasePause);
  auto running =
      FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(WriteFile("fw.img", Pattern(700, 1))));
  ASSERT_TRUE(running->Start());
  ASSERT_TRUE(clock_->WaitForSleeper());
  auto second = Xo3Job::Create(*control);
  std::shared_ptr<Recorder> heard = Watch(*second);
  EXPECT_FALSE(second->Start());
  EXPECT_EQ(second->Outcome().kind(), StatusKind::Busy);
  EXPECT_EQ(control->LastJob(), running);
  clock_->Release();
  running->Wait();
  EXPECT_TRUE(heard->Outcomes().empty());  // a job that never started tells no observer
}

TEST_F(CardJobsTest, AnEdidWriteJobReportsEachChunkAndTheChunkTheMemoryRefused) {
  std::unique_ptr<MyUVCControl> control = Open();
  EdidWriteJob::Edid edid{};
  for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<std::uint8_t>(i);
  auto job = EdidWriteJob::Create(*control, 0, edid);
  std::shared_ptr<Recorder> heard = Watch(*job);
  ASSERT_TRUE(job->Start());
  job->Wait();
  EXPECT_TRUE(job->Outcome().ok()) << job->Outcome().reason();
  EXPECT_EQ(bus_->ReadEdidMemory(1, control->EdidAddress(0)), Bytes(edid.begin(), edid.end()));
  EXPECT_EQ(heard->Percents().back(), 100.0);

  std::uint8_t address = control->EdidAddress(0);
  ASSERT_TRUE(bus_->RefuseEdidChunk(1, address, 0x10));
  auto refused = EdidWriteJob::Create(*control, 0, edid);
  ASSERT_TRUE(refused->Start());
  refused->Wait();
  char expected[64];
  std::snprintf(expected, sizeof(expected), "EDID memory 0x%02X: chunk at 0x10 was refused", address);
  EXPECT_EQ(refused->Outcome().reason(), expected);
}

TEST_F(CardJobsTest, RecoveryAsAJobGoesThroughItsStepsAndAReplugPromptMayGiveUp) {
  Bytes image = RecoveryImage();
  RecoveryRequest request;
  request.image = testing::FileAt(WriteFile("good.img", image));
  request.vendorId = kModel.vendorId;
  request.productId = kModel.productId;

  ASSERT_TRUE(bus_->Brick(1, sim::BrickMode::BootLoader));
  auto recovery = RecoveryJob::Create(*platform_, request);
  std::shared_ptr<Recorder> heard = Watch(*recovery);
  ASSERT_TRUE(recovery->Start());
  recovery->Wait();
  EXPECT_TRUE(recovery->Outcome().ok()) << recovery->Outcome().reason();
  std::vector<JobPhase> phases = heard->Phases();
  std::vector<JobPhase> steps{JobPhase::CheckingImage,     JobPhase::FindingDevice,        JobPhase::LoadingRam,
                              JobPhase::WaitingForRestart, JobPhase::OpeningRestartedCard, JobPhase::EnteringFlashMode};
  ASSERT_GE(phases.size(), steps.size());
  EXPECT_EQ(std::vector<JobPhase>(phases.begin(), phases.begin() + static_cast<std::ptrdiff_t>(steps.size())), steps);
  EXPECT_EQ(phases.back(), JobPhase::Done);
  EXPECT_EQ(recovery->Progress().percent, 100.0);
  EXPECT_EQ(bus_->ReadFlash(1, 0, image.size()), image);

  clock_->Advance(std::chrono::seconds(5));
  ASSERT_TRUE(bus_->ClearFaults(1));
  ASSERT_TRUE(bus_->Brick(1, sim::BrickMode::NeedsReplug));
  std::size_t wireBefore = Wire().size();
  bool asked = false;
  request.replugPrompt = [&asked] {
    asked = true;
    return false;  // the user gives up
  };
  auto givenUp = RecoveryJob::Create(*platform_, request);
  ASSERT_TRUE(givenUp->Start());
  givenUp->Wait();
  EXPECT_TRUE(asked);
  EXPECT_EQ(givenUp->Outcome().kind(), StatusKind::Cancelled);
  EXPECT_EQ(Wire().size(), wireBefore);
  EXPECT_EQ(bus_->CardMode(1), "replug");
}

// The flat recovery blocks its caller: on a thread of its own it feeds the process-wide progress and
// step, read meanwhile as a C caller would, and ends Done only when the card's flash took the image.
TEST_F(CardJobsTest, TheFlatRecoveryOnAThreadOfItsOwnFeedsTheUpdateState) {
  fw::UpdateState& update = fw::GlobalUpdateState();
  Bytes image = RecoveryImage();
  ASSERT_EQ(QZUVC_SET_RECOVERY_IMAGE_PATH(WriteFile("good.img", image).c_str()), QZUVC_RS_SUCCESS);
  struct Case {
    const char* name;
    bool brick;
    QZUVC_RS code;
    fw::RecoveryStep step;
  } cases[] = {{"boot loader", true, QZUVC_RS_SUCCESS, fw::RecoveryStep::Done},
               {"no Cypress device", false, QZUVC_RS_FAILED, fw::RecoveryStep::FindingDevice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->Advance(std::chrono::seconds(5));
    ASSERT_TRUE(bus_->ClearFaults(1));
    if (c.brick) {
      ASSERT_TRUE(bus_->Brick(1, sim::BrickMode::BootLoader));
    }
    std::atomic<bool> ended{false};
    QZUVC_RS code = QZUVC_RS_FAILED;
    std::thread recovery([&] {
      code = QZUVC_RECOVER_GOOD_FIRMWARE(kModel.vendorId, kModel.productId);
      ended = true;
    });
    while (!ended) {
      EXPECT_LE(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
      std::this_thread::yield();
    }
    recovery.join();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(update.recoveryStep.load(), c.step);
    if (c.brick) {
      EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
      EXPECT_EQ(bus_->ReadFlash(1, 0, image.size()), image);
    }
  }
}

}  // namespace
}  // namespace torvel
