// The flat API: the firmware jobs. Each checks the file the way the job will use it and starts the
// job's download thread; the transfer's outcome is read afterwards with QZUVC_GET_FIRMWARE_JOB_RESULT.
#include <string>

#include "base/trace.h"
#include "control/qzuvc.h"
#include "control/qzuvc_handles.h"
#include "firmware/file_checks.h"
#include "firmware/flash_layout.h"
#include "firmware/update_state.h"

using namespace torvel;
using namespace torvel::qzuvc;
namespace fw = torvel::firmware;

namespace {

// A live handle with no job of its own running.
std::shared_ptr<MyUVCControl> IdleDevice(QZUVC_HANDLE handle) {
  std::shared_ptr<MyUVCControl> control = Lookup(handle);
  return control && !control->firmwareJobActive ? control : nullptr;
}

// Presence, size and room in the flash area, in that order.
QZUVC_RS CheckFile(const std::string& path, std::uint32_t area, bool bitstream) {
  fw::FilePresence presence = fw::StatFile(path);
  if (!presence.exists) return QZUVC_RS_INVALID_FILE;
  if (presence.size == 0) return QZUVC_RS_INCORRECT_IMAGE_LENGTH;
  std::string reason;
  if (!fw::FitsFlashArea(area, bitstream, presence.size, &reason)) {
    Trace("%s : %s \n", path.c_str(), reason.c_str());
    return QZUVC_RS_INCORRECT_IMAGE_LENGTH;
  }
  return QZUVC_RS_SUCCESS;
}

// A bitstream must carry its header, which gives the size its size record tells the card.
QZUVC_RS CheckBitstream(const std::string& path) {
  fw::BitstreamHeaderResult header = fw::CheckBitstreamHeader(path);
  if (header.passed && header.sizeSet && header.size != 0) return QZUVC_RS_SUCCESS;
  Trace("Parse FPGA FileHeader fail !");
  return QZUVC_RS_INVALID_FILE;
}

}  // namespace

extern "C" {

QZUVC_RS QZUVC_DOWNLOAD_OUR_FIRMWARE(QZUVC_HANDLE hDevice, const char* pszFileName, double* pProgress) try {
  Trace("QZUVC_DOWNLOAD_OUR_FIRMWARE [%08X] , pszFileName : %s \n", TraceId(hDevice),
        pszFileName != nullptr ? pszFileName : "(null)");
  std::shared_ptr<MyUVCControl> control = IdleDevice(hDevice);
  if (!control || pszFileName == nullptr) return QZUVC_RS_FAILED;
  std::string path = pszFileName;
  if (!fw::HasExtension(path, ".IMG") && !fw::HasExtension(path, ".BIT")) return QZUVC_RS_INVALID_FILE;
  control->bitstreamFile = 0;
  bool bitstream = fw::IsBitstreamPath(path);
  QZUVC_RS fileCheck = CheckFile(path, bitstream ? fw::kBitstreamAreaStart : fw::kImageAreaStart, bitstream);
  if (fileCheck == QZUVC_RS_SUCCESS && bitstream) fileCheck = CheckBitstream(path);
  if (fileCheck != QZUVC_RS_SUCCESS) return fileCheck;
  control->bitstreamFile = bitstream ? 1 : 0;
  control->progressTarget = pProgress;
  fw::StoreProgress(pProgress, 0.0);
  return control->StartFirmwareDownload(path) ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(QZUVC_HANDLE hDevice) try {
  fw::UpdateState& update = fw::GlobalUpdateState();
  std::string path = update.Path(fw::UpdateFile::DisplayPortImage);
  Trace("QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE [%08X] , pszFileName : %s \n", TraceId(hDevice), path.c_str());
  std::shared_ptr<MyUVCControl> control = IdleDevice(hDevice);
  if (!control) return QZUVC_RS_FAILED;
  if (!fw::HasExtension(path, ".BIN")) return QZUVC_RS_INVALID_FILE;
  control->bitstreamFile = 0;
  QZUVC_RS fileCheck = CheckFile(path, fw::kDisplayPortAreaStart, false);
  if (fileCheck != QZUVC_RS_SUCCESS) return fileCheck;
  control->progressTarget = &update.updateProgress;
  fw::StoreProgress(&update.updateProgress, 0.0);
  return control->StartDisplayPortDownload() ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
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
  std::shared_ptr<MyUVCControl> control = IdleDevice(hDevice);
  if (!control) return QZUVC_RS_FAILED;
  fw::UpdateState& update = fw::GlobalUpdateState();
  fw::StoreProgress(&update.updateProgress, 0.0);
  control->progressTarget = &update.updateProgress;
  return control->StartXo3Update() ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_FIRMWARE_JOB_RESULT(QZUVC_HANDLE hDevice, int32_t* pnResult) try {
  std::shared_ptr<MyUVCControl> control = Lookup(hDevice);
  if (!control || pnResult == nullptr) return QZUVC_RS_FAILED;
  static_assert(static_cast<int>(fw::JobOutcome::Failed) == QZUVC_JOB_FAILED);
  *pnResult = static_cast<int32_t>(control->jobOutcome.load());
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

}  // extern "C"
