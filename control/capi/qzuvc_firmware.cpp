// SPDX-License-Identifier: LGPL-2.1-or-later
// The flat API: the firmware jobs. Each reads and checks the file once and starts a job object with
// those bytes on the handle's control object, fed into the process-wide update state; the transfer's
// outcome is read afterwards with QZUVC_GET_FIRMWARE_JOB_RESULT.
#include <string>

#include "base/trace.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/capi/qzuvc_update_feed.h"
#include "control/jobs/card_jobs.h"
#include "firmware/file_checks.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_layout.h"
#include "firmware/update_state.h"

using namespace torvel;
using namespace torvel::qzuvc;
namespace fw = torvel::firmware;

namespace {

// A file refused with `code`: the reason becomes the handle's last error.
QZUVC_RS RefuseFile(MyUVCControl& control, QZUVC_RS code, std::string reason) {
  control.NoteFailure(Status::Failure(StatusKind::InvalidInput, std::move(reason)));
  return code;
}

// Starts `job` with its progress going to `target`. A refused start leaves its reason on the handle.
bool StartFed(const std::shared_ptr<CardJob>& job, double* target) {
  job->AddObserver(std::make_shared<DownloadFeed>(target));
  if (job->Start()) return true;
  job->control().NoteFailure(job->Outcome());
  return false;
}

// Reads the file once and judges those bytes, as every front end does: the job then writes what was
// judged. A file that cannot be read is code 6, one empty or too large for its area 5, one whose
// content its kind refuses (a device image the boot loader could not load, a bitstream without its
// header) 6; the reason is traced and becomes the handle's last error.
QZUVC_RS ReadChecked(MyUVCControl& control, const std::string& path, fw::FirmwareKind kind, fw::FirmwareFile& file) {
  fw::FileFault fault = fw::FileFault::None;
  Status checked = fw::ReadFirmwareFile(path, kind, file, &fault);
  if (checked.ok()) return QZUVC_RS_SUCCESS;
  Trace("%s : %s \n", path.c_str(), checked.reason().c_str());
  if (kind == fw::FirmwareKind::Bitstream && fault == fw::FileFault::Content) Trace("Parse FPGA FileHeader fail !");
  control.NoteFailure(checked);
  return fault == fw::FileFault::Length ? QZUVC_RS_INCORRECT_IMAGE_LENGTH : QZUVC_RS_INVALID_FILE;
}

}  // namespace

extern "C" {

QZUVC_RS QZUVC_DOWNLOAD_OUR_FIRMWARE(QZUVC_HANDLE hDevice, const char* pszFileName, double* pProgress) try {
  Trace("QZUVC_DOWNLOAD_OUR_FIRMWARE [%08X] , pszFileName : %s \n", TraceId(hDevice),
        pszFileName != nullptr ? pszFileName : "(null)");
  if (pszFileName == nullptr) return RefuseNull(hDevice, "QZUVC_DOWNLOAD_OUR_FIRMWARE", "pszFileName");
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_DOWNLOAD_OUR_FIRMWARE");
  if (!control) return QZUVC_RS_FAILED;
  std::string path = pszFileName;
  if (!fw::HasExtension(path, ".IMG") && !fw::HasExtension(path, ".BIT")) {
    return RefuseFile(*control, QZUVC_RS_INVALID_FILE, path + ": neither a .img device image nor a .bit bitstream");
  }
  bool bitstream = fw::IsBitstreamPath(path);
  fw::FirmwareFile file;
  QZUVC_RS fileCheck = ReadChecked(*control, path, fw::FlashKindOfPath(path), file);
  if (fileCheck != QZUVC_RS_SUCCESS) return fileCheck;
  fw::StoreProgress(pProgress, 0.0);
  auto job = FlashJob::Create(*control, bitstream ? FlashTarget::Bitstream : FlashTarget::DeviceImage, std::move(file));
  return StartFed(job, pProgress) ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(QZUVC_HANDLE hDevice) try {
  fw::UpdateState& update = fw::GlobalUpdateState();
  std::string path = update.Path(fw::UpdateFile::DisplayPortImage);
  Trace("QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE [%08X] , pszFileName : %s \n", TraceId(hDevice), path.c_str());
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE");
  if (!control) return QZUVC_RS_FAILED;
  if (path.empty()) return RefuseFile(*control, QZUVC_RS_INVALID_FILE, "no DisplayPort firmware path is set");
  if (!fw::HasExtension(path, ".BIN")) return RefuseFile(*control, QZUVC_RS_INVALID_FILE, path + ": not a .bin file");
  fw::FirmwareFile file;
  QZUVC_RS fileCheck = ReadChecked(*control, path, fw::FirmwareKind::DisplayPort, file);
  if (fileCheck != QZUVC_RS_SUCCESS) return fileCheck;
  fw::StoreProgress(&update.updateProgress, 0.0);
  auto job = FlashJob::Create(*control, FlashTarget::DisplayPort, std::move(file));
  return StartFed(job, &update.updateProgress) ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_DISPLAYPORT_FIRMWARE_PATH(const char* pszFileName) try {
  if (pszFileName == nullptr) return QZUVC_RS_FAILED;
  fw::GlobalUpdateState().SetPath(fw::UpdateFile::DisplayPortImage, pszFileName);
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(QZUVC_HANDLE hDevice) try {
  Trace("QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE [%08X] \n", TraceId(hDevice));
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE");
  if (!control) return QZUVC_RS_FAILED;
  fw::UpdateState& update = fw::GlobalUpdateState();
  fw::StoreProgress(&update.updateProgress, 0.0);
  return StartFed(Xo3Job::Create(*control), &update.updateProgress) ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_FIRMWARE_JOB_RESULT(QZUVC_HANDLE hDevice, int32_t* pnResult) try {
  std::shared_ptr<MyUVCControl> control = Lookup(hDevice);
  if (pnResult == nullptr) return RefuseNull(hDevice, "QZUVC_GET_FIRMWARE_JOB_RESULT", "pnResult");
  if (!control) return QZUVC_RS_FAILED;
  static_assert(static_cast<int>(JobResult::Running) == QZUVC_JOB_RUNNING);
  static_assert(static_cast<int>(JobResult::Succeeded) == QZUVC_JOB_SUCCEEDED);
  static_assert(static_cast<int>(JobResult::Failed) == QZUVC_JOB_FAILED);
  std::shared_ptr<DeviceJob> job = control->LastJob();
  JobResult result = job ? job->Result() : JobResult::NotStarted;
  // A job between its registration and its thread's start is already running for the caller.
  if (job && result == JobResult::NotStarted) result = JobResult::Running;
  *pnResult = static_cast<int32_t>(result);
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

}  // extern "C"
