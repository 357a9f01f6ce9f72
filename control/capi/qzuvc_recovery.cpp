// SPDX-License-Identifier: LGPL-2.1-or-later
// The flat API: recovery of a card whose firmware is broken, a thin wrapper over RecoveryJob that
// runs it to its end and feeds the process-wide update state.
#include <atomic>
#include <chrono>
#include <mutex>

#include "base/trace.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/capi/qzuvc_update_feed.h"
#include "control/jobs/recovery_job.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/fx3_image.h"
#include "firmware/update_state.h"

using namespace torvel;
using namespace torvel::qzuvc;
namespace fw = torvel::firmware;

namespace {

constexpr std::uint32_t kDefaultReplugSeconds = 60;

struct ReplugPrompt {
  std::mutex mutex;
  QZUVC_REPLUG_PROMPT prompt = nullptr;
  void* context = nullptr;
  std::atomic<std::uint32_t> waitSeconds{kDefaultReplugSeconds};

  void Ask() {
    std::unique_lock lock(mutex);
    QZUVC_REPLUG_PROMPT ask = prompt;
    void* askContext = context;
    lock.unlock();
    if (ask != nullptr) ask(askContext);
  }
};

ReplugPrompt& Prompt() {
  static ReplugPrompt prompt;
  return prompt;
}

}  // namespace

extern "C" {

QZUVC_RS QZUVC_RECOVER_GOOD_FIRMWARE(uint32_t VendorID, uint32_t ProductID) try {
  Trace("QZUVC_RECOVER_GOOD_FIRMWARE VendorID : [%08X], ProductID : [%08X] \n", VendorID, ProductID);
  if (VendorID == 0 || ProductID == 0) return QZUVC_RS_FAILED;

  fw::UpdateState& update = fw::GlobalUpdateState();
  update.SetRecoveryRefusal({});
  update.recoveryStep = fw::RecoveryStep::CheckingImage;
  std::string path = update.Path(fw::UpdateFile::RecoveryImage);
  // Nothing reaches the card before the image passes; the recovery then sends the bytes checked here.
  RecoveryRequest request;
  fw::RecoveryImageFault fault = fw::RecoveryImageFault::None;
  if (Status image = fw::ReadRecoveryImage(path, request.image, {}, &fault); !image.ok()) {
    if (fault != fw::RecoveryImageFault::NotImg && !request.image.bytes.empty()) {
      Trace("%s : %s \n", path.c_str(), image.reason().c_str());
    }
    return fault == fw::RecoveryImageFault::Length ? QZUVC_RS_INCORRECT_IMAGE_LENGTH : QZUVC_RS_INVALID_FILE;
  }
  update.recoveryStep = fw::RecoveryStep::FindingDevice;
  fw::StoreProgress(&update.updateProgress, 0.0);
  update.recoveryProgressTarget = &update.updateProgress;

  request.vendorId = VendorID;
  request.productId = ProductID;
  request.replugPrompt = [] {
    Prompt().Ask();
    return true;
  };
  request.replugWait = std::chrono::seconds(Prompt().waitSeconds.load());
  auto job = RecoveryJob::Create(CurrentPlatform(), std::move(request));
  job->AddObserver(std::make_shared<RecoveryFeed>());
  if (job->Start()) job->Wait();
  Status outcome = job->Outcome();
  if (outcome.kind() == StatusKind::Busy) update.SetRecoveryRefusal(outcome.reason());
  if (!outcome.ok()) return QZUVC_RS_FAILED;
  update.recoveryStep = fw::RecoveryStep::Done;  // a failure stays at the step that failed
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_RECOVERY_IMAGE_PATH(const char* pszFileName) try {
  if (pszFileName == nullptr) return QZUVC_RS_FAILED;
  fw::GlobalUpdateState().SetPath(fw::UpdateFile::RecoveryImage, pszFileName);
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_REPLUG_TIMEOUT(uint32_t nSeconds) try {
  Prompt().waitSeconds = nSeconds;
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_REPLUG_PROMPT(QZUVC_REPLUG_PROMPT pfnPrompt, void* pContext) try {
  ReplugPrompt& prompt = Prompt();
  std::lock_guard lock(prompt.mutex);
  prompt.prompt = pfnPrompt;
  prompt.context = pContext;
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

double QZUVC_GET_UPDATE_PROGRESS(void) try {
  return fw::LoadProgress(&fw::GlobalUpdateState().updateProgress);
} catch (...) {
  EscapedException(__func__);
  return 0.0;
}

}  // extern "C"
