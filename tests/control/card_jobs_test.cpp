// Jobs as objects against simulated cards: what an observer hears (phases in order, one outcome with
// the card's own reason), jobs on two cards at once, cancelling before the card was touched, the
// recovery as a job, and the update dialog's completion step off the caller's thread. Also run under
// ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "control/jobs/card_jobs.h"
#include "control/my_uvc_control.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/jobs/recovery_job.h"
#include "control/jobs/update_workers.h"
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
      {"success", [] {}, {P::Starting, P::EnteringFlashMode, P::Erasing, P::Writing, P::LeavingFlashMode, P::Resetting, P::Done}, ""},
      {"refused page", [this] { ASSERT_TRUE(bus_->RefusePage(1, 2)); },
       {P::Starting, P::EnteringFlashMode, P::Erasing, P::Writing, P::LeavingFlashMode, P::Done},
       "page write 0x0002: page 0x0002 refused"},
      {"refused flash mode", [this] { ASSERT_TRUE(bus_->RefuseFlashMode(1)); },
       {P::Starting, P::EnteringFlashMode, P::Done}, "entering flash mode: flash writing mode refused"},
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
    std::size_t pages = static_cast<std::size_t>(std::count_if(wire.begin(), wire.end(), [](const std::string& line) {
      return line.starts_with("OUT 04 ");
    }));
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

TEST_F(CardJobsTest, ASecondJobOnTheSameObjectIsRefusedWithItsReason) {
  std::unique_ptr<MyUVCControl> control = Open();
  clock_->Hold(kErasePause);
  auto running = FlashJob::Create(*control, FlashTarget::DeviceImage, testing::FileAt(WriteFile("fw.img", Pattern(700, 1))));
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
  std::vector<JobPhase> steps{JobPhase::CheckingImage, JobPhase::FindingDevice, JobPhase::LoadingRam,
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

// The update dialog's timer: at the end of the progress the completion's 300 ms pause runs off the
// caller's thread (it is held at the gate here while the timer goes on ticking), and only then is the
// job reported complete, with the progress back at 0.
TEST_F(CardJobsTest, TheCompletionPauseDoesNotBlockTheTimer) {
  fw::UpdateState& update = fw::GlobalUpdateState();
  QZUVC_HANDLE handle = nullptr;
  int32_t hidReady = 0;
  ASSERT_EQ(QZUVC_OPEN_DEVICE(kModel.vendorId, kModel.productId, &hidReady, &handle), QZUVC_RS_SUCCESS);
  update.SetPath(fw::UpdateFile::FpgaImage, WriteFile("fw.img", RecoveryImage((2000 - 24) / 4)));
  {
    UpdateWorkers workers(update, *clock_);
    ASSERT_TRUE(workers.LaunchFpgaJob(handle, false));
    while (fw::LoadProgress(&update.updateProgress) < 100.0) std::this_thread::yield();
    clock_->Hold(milliseconds(300));
    testing::TraceCapture trace;
    ProgressTick atTheEnd = workers.OnTimer();  // returns although the pause is held
    EXPECT_EQ(atTheEnd.end, JobEnd::Running);
    EXPECT_EQ(update.updateBusy, 0);
    ASSERT_TRUE(clock_->WaitForSleeper());
    EXPECT_EQ(workers.OnTimer().end, JobEnd::Running);  // still pausing: no second completion
    EXPECT_FALSE(trace.Contains("Burning successfully"));
    clock_->Release();
    ProgressTick done;
    for (int i = 0; i < 1000000 && done.end == JobEnd::Running; ++i) done = workers.OnTimer();
    EXPECT_EQ(done.end, JobEnd::Completed);
    EXPECT_TRUE(done.succeeded);
    EXPECT_EQ(done.barText, "Complete Percentage : 100.0%");
    EXPECT_TRUE(trace.Contains("Burning successfully"));
    EXPECT_EQ(fw::LoadProgress(&update.updateProgress), 0.0);
  }
  qzuvc::Lookup(handle)->WaitForJob();
  QZUVC_CLOSE_DEVICE(handle);
}

TEST_F(CardJobsTest, TheRecoveryWorkerRunsTheRecoveryAndSaysHowItEnded) {
  fw::UpdateState& update = fw::GlobalUpdateState();
  update.SetPath(fw::UpdateFile::RecoveryImage, WriteFile("good.img", RecoveryImage()));
  struct Case {
    bool brick;
    JobEnd end;
    const char* trace;
  } cases[] = {{true, JobEnd::Completed, "Success to recover FPGA firmware !"},
               {false, JobEnd::Failed, "Fail to recover FPGA firmware !"}};  // no Cypress device
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    clock_->Advance(std::chrono::seconds(5));
    ASSERT_TRUE(bus_->ClearFaults(1));
    if (c.brick) {
      ASSERT_TRUE(bus_->Brick(1, sim::BrickMode::BootLoader));
    }
    testing::TraceCapture trace;
    UpdateWorkers workers(update, *clock_);
    ASSERT_TRUE(workers.LaunchRecoveryJob(kModel.vendorId, kModel.productId));
    ProgressTick ended;
    for (int i = 0; i < 10000000 && ended.end == JobEnd::Running; ++i) {
      ended = workers.OnTimer();
      std::this_thread::yield();
    }
    EXPECT_EQ(ended.end, c.end);
    EXPECT_EQ(ended.succeeded, c.brick);
    EXPECT_TRUE(trace.Contains(c.trace));
    EXPECT_EQ(update.updateBusy, 0);
  }
}

}  // namespace
}  // namespace torvel
