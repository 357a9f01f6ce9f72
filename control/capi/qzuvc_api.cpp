// SPDX-License-Identifier: LGPL-2.1-or-later
// The flat API: enumeration, open, close and raw register access.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/cards/discovery.h"
#include "control/cards/instance_id.h"

using namespace torvel;
using namespace torvel::qzuvc;

namespace {

constexpr ValueRange kTransferCounts{0, 32};

// An enumeration pass: records handed out one per call. Each calling thread has its own, so two
// threads walking the list at once each see every card, and a fresh enumeration never frees
// records another thread is still reading.
struct EnumerationPass {
  std::vector<QZUVC_DEVICE_INFO> records;
  std::size_t cursor = 0;
};

EnumerationPass& Pass() {
  thread_local EnumerationPass pass;
  return pass;
}

// The end of both opens: the tag of the product, and whether the HID interface answers now.
QZUVC_RS FinishOpen(MyUVCControl& control, std::uint32_t productId, int32_t* pbHidReady, const char* failureTrace) {
  if (control.SelectHidTag(static_cast<int>(productId)) == 0) {
    if (failureTrace != nullptr) Trace("%s", failureTrace);
    return QZUVC_RS_DEVICE_CREATE_FAILED;
  }
  *pbHidReady = 0;
  if (control.ReopenHid()) *pbHidReady = 1;
  return QZUVC_RS_SUCCESS;
}

}  // namespace

extern "C" {

QZUVC_RS QZUVC_ENUM_ALL_UVC(const QZUVC_DEVICE_ID_PAIR* pDeviceTable, uint32_t* pnCount) try {
  Trace("QZUVC_ENUM_ALL_UVC : pDeviceTable : [%08X], nDeviceTableSize : %d \n", TraceId(pDeviceTable),
        QZUVC_DEVICE_TABLE_SIZE);
  if (pDeviceTable == nullptr || pnCount == nullptr) return QZUVC_RS_FAILED;
  std::vector<QZUVC_DEVICE_INFO> devices;
  int count = EnumerateUsbDevices(
      CurrentPlatform(), devices,
      std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE>(pDeviceTable, QZUVC_DEVICE_TABLE_SIZE));
  *pnCount = static_cast<uint32_t>(count);
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_ENUM_AVAILABLE_DEVICE_INFO(QZUVC_DEVICE_INFO** ppDeviceInfo) try {
  Trace("QZUVC_ENUM_AVAILABLE_DEVICE_INFO()\n");
  if (ppDeviceInfo == nullptr) return QZUVC_RS_FAILED;
  EnumerationPass& pass = Pass();
  if (pass.cursor == 0) {
    pass.records.clear();
    if (EnumerateCaptureDevices(CurrentPlatform(), pass.records) == 0) return QZUVC_RS_FAILED;
  }
  ++pass.cursor;
  if (pass.cursor > pass.records.size()) {
    pass.cursor = 0;
    *ppDeviceInfo = nullptr;
    return QZUVC_RS_FAILED;
  }
  *ppDeviceInfo = &pass.records[pass.cursor - 1];
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_OPEN_DEVICE(uint32_t VendorID, uint32_t ProductID, int32_t* pbHidReady, QZUVC_HANDLE* phDevice) try {
  Trace("QZUVC_OPEN_DEVICE VendorID : [%08X], ProductID : [%08X] \n", VendorID, ProductID);
  if (VendorID == 0 || ProductID == 0 || pbHidReady == nullptr || phDevice == nullptr) return QZUVC_RS_FAILED;
  *phDevice = CreateHandle();
  std::shared_ptr<MyUVCControl> control = Lookup(*phDevice);
  if (!control->OpenByIds(static_cast<int>(VendorID), static_cast<int>(ProductID))) {
    Trace("QZUVC_RS_DEVICE_CREATE_FAILED 1");
    return QZUVC_RS_DEVICE_CREATE_FAILED;
  }
  return FinishOpen(*control, ProductID, pbHidReady, "QZUVC_RS_DEVICE_CREATE_FAILED 2");
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_OPEN_DEVICE_EX(const char* DeviceID, int32_t* pbHidReady, QZUVC_HANDLE* phDevice, void* hPreviewWindow,
                              SampleCallback pVideoCallback, void* pVideoContext, SampleCallback pAudioCallback,
                              void* pAudioContext, uint32_t* pVendorID, uint32_t* pProductID) try {
  Trace("QZUVC_OPEN_DEVICE_EX : DeviceID : %s \n", DeviceID != nullptr ? DeviceID : "(null)");
  if (DeviceID == nullptr || pbHidReady == nullptr || phDevice == nullptr) return QZUVC_RS_FAILED;
  *phDevice = CreateHandle();
  std::shared_ptr<MyUVCControl> control = Lookup(*phDevice);
  OpenOptions options;
  options.preview = static_cast<PreviewSurface*>(hPreviewWindow);
  options.videoCallback = pVideoCallback;
  options.videoContext = pVideoContext;
  options.audioCallback = pAudioCallback;
  options.audioContext = pAudioContext;
  if (!control->OpenByDeviceId(DeviceID, options)) return QZUVC_RS_DEVICE_CREATE_FAILED;
  std::optional<UsbIds> ids = ParseInstanceIds(DeviceID);  // the open stored the same ids in the object
  if (!ids) return QZUVC_RS_DEVICE_CREATE_FAILED;
  if (pVendorID != nullptr) *pVendorID = ids->vendorId;
  if (pProductID != nullptr) *pProductID = ids->productId;
  return FinishOpen(*control, ids->productId, pbHidReady, nullptr);
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_CLOSE_DEVICE(QZUVC_HANDLE hDevice) try {
  Trace("QZUVC_CLOSE_DEVICE [%08X] \n", TraceId(hDevice));
  // Taken out of the table first: no other call finds the handle while it closes, and of two threads
  // closing it only one closes the object. The object goes when the last in-flight call on it returns.
  std::shared_ptr<MyUVCControl> control = Take(hDevice);
  if (!control) return QZUVC_RS_FAILED;
  control->Close();
  return QZUVC_RS_SUCCESS;
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_READ_I2C_DATA(QZUVC_HANDLE hDevice, uint8_t nAddress, uint8_t nRegister, uint32_t nCount,
                             uint8_t* pBuffer) try {
  Trace("QZUVC_READ_I2C_DATA [%08X]", TraceId(hDevice));
  if (!AcceptValue("QZUVC_READ_I2C_DATA", nCount, kTransferCounts)) {
    return RefuseOn(hDevice, OutsideText("QZUVC_READ_I2C_DATA", nCount, kTransferCounts));
  }
  if (pBuffer == nullptr) return RefuseNull(hDevice, "QZUVC_READ_I2C_DATA", "pBuffer");
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_READ_I2C_DATA");
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(control->ReadI2cData(pBuffer, nAddress, nRegister, static_cast<int>(nCount)));
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_WRITE_I2C_DATA(QZUVC_HANDLE hDevice, const uint8_t* pData, uint32_t nCount, uint8_t nAddress,
                              uint8_t nRegister) try {
  Trace("QZUVC_WRITE_I2C_DATA [%08X]", TraceId(hDevice));
  if (!AcceptValue("QZUVC_WRITE_I2C_DATA", nCount, kTransferCounts)) {
    return RefuseOn(hDevice, OutsideText("QZUVC_WRITE_I2C_DATA", nCount, kTransferCounts));
  }
  if (pData == nullptr) return RefuseNull(hDevice, "QZUVC_WRITE_I2C_DATA", "pData");
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_WRITE_I2C_DATA");
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(control->WriteI2cData(pData, static_cast<int>(nCount), nAddress, nRegister));
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_UPDATE_EDID_DATA(QZUVC_HANDLE hDevice, const uint8_t* pEdid, uint32_t nPortType) try {
  Trace("QZUVC_UPDATE_EDID_DATA [%08X]", TraceId(hDevice));
  // Another port type would reach the default memory, the HDMI input's on most models.
  if (!AcceptValue("QZUVC_UPDATE_EDID_DATA", nPortType, kEdidPortTypes)) {
    return RefuseOn(hDevice, OutsideText("QZUVC_UPDATE_EDID_DATA", nPortType, kEdidPortTypes));
  }
  if (pEdid == nullptr) return RefuseNull(hDevice, "QZUVC_UPDATE_EDID_DATA", "pEdid");
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_UPDATE_EDID_DATA");
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(control->WriteEdid(pEdid, static_cast<int>(nPortType)));
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_READ_EDID_DATA(QZUVC_HANDLE hDevice, uint8_t* pEdid, uint32_t nPortType) try {
  if (!AcceptValue("QZUVC_READ_EDID_DATA", nPortType, kEdidPortTypes)) {
    return RefuseOn(hDevice, OutsideText("QZUVC_READ_EDID_DATA", nPortType, kEdidPortTypes));
  }
  if (pEdid == nullptr) return RefuseNull(hDevice, "QZUVC_READ_EDID_DATA", "pEdid");
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_READ_EDID_DATA");
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(control->ReadEdid(pEdid, static_cast<int>(nPortType)));
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_LAST_ERROR_TEXT(QZUVC_HANDLE hDevice, char* pszText, int32_t nLength) try {
  Trace("QZUVC_GET_LAST_ERROR_TEXT [%08X]", TraceId(hDevice));
  if (pszText == nullptr || nLength <= 0) return QZUVC_RS_FAILED;
  std::shared_ptr<MyUVCControl> control = Lookup(hDevice);
  if (!control) return QZUVC_RS_FAILED;
  std::string reason = control->LastError();
  std::size_t room = static_cast<std::size_t>(nLength) - 1;
  std::size_t copied = std::min(reason.size(), room);
  std::memcpy(pszText, reason.data(), copied);
  pszText[copied] = '\0';
  return copied == reason.size() ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED;
} catch (...) {
  return EscapedException(__func__);
}

}  // extern "C"
