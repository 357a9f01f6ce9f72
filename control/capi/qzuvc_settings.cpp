// SPDX-License-Identifier: LGPL-2.1-or-later
// The flat API: device settings. Each function traces its name and handle, checks both, runs one
// operation of the control object and turns its 1/0 into a result code.
#include <limits>
#include <string>

#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "control/settings_catalogue.h"

using namespace torvel;
using namespace torvel::qzuvc;

namespace {

// A getter given no place for its value still writes its trace line.
QZUVC_RS Refuse(const char* name, QZUVC_HANDLE handle, const char* parameter) {
  Trace("%s [%08X]", name, TraceId(handle));
  return RefuseNull(handle, name, parameter);
}

// Trace "<name> [%08X]", check the handle, run the operation.
template <class Operation>
QZUVC_RS Run(const char* name, QZUVC_HANDLE handle, Operation operation) {
  Trace("%s [%08X]", name, TraceId(handle));
  std::shared_ptr<MyUVCControl> control = LookupIdle(handle, name);
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(operation(*control));
}

// Settings with a set of values, the catalogue's range: anything outside it is refused before the
// card hears of it.
template <class Operation>
QZUVC_RS RunWithValue(const char* name, QZUVC_HANDLE handle, std::uint32_t value, ValueRange range,
                      Operation operation) {
  Trace("%s [%08X]", name, TraceId(handle));
  if (!AcceptValue(name, value, range)) return RefuseOn(handle, OutsideText(name, value, range));
  std::shared_ptr<MyUVCControl> control = LookupIdle(handle, name);
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(operation(*control, static_cast<int>(value)));
}

// Getters: the out pointer must be there; it is written only on success.
template <class Value, class Operation>
QZUVC_RS RunGetter(const char* name, QZUVC_HANDLE handle, std::uint32_t* out, Operation operation) {
  if (out == nullptr) return Refuse(name, handle, "the value pointer");
  return Run(name, handle, [&](MyUVCControl& control) {
    Value value{};
    if (!operation(control, value)) return 0;
    *out = static_cast<std::uint32_t>(value);
    return 1;
  });
}

// Operations that first make sure the card is reachable.
int Reachable(MyUVCControl& control) { return control.ReopenHid(); }

QZUVC_RS GetColor(const char* name, QZUVC_HANDLE handle, std::uint32_t* out, ColorAttribute attribute) {
  if (out == nullptr) {
    Trace("%s [%08X] , Value : %d", name, TraceId(handle), 0);
    return RefuseNull(handle, name, "the value pointer");
  }
  std::shared_ptr<MyUVCControl> control = LookupIdle(handle, name);
  std::uint8_t value = 0;
  int ok = control && control->GetColorAttribute(attribute, value);
  Trace("%s [%08X] , Value : %d", name, TraceId(handle), value);
  if (!ok) return QZUVC_RS_FAILED;
  *out = value;
  return QZUVC_RS_SUCCESS;
}

QZUVC_RS SetColor(const char* name, QZUVC_HANDLE handle, std::uint32_t value, ColorAttribute attribute) {
  Trace("%s [%08X], Value : %d", name, TraceId(handle), static_cast<int>(value));
  if (!AcceptValue(name, value, kColorAttributeValues))
    return RefuseOn(handle, OutsideText(name, value, kColorAttributeValues));
  std::shared_ptr<MyUVCControl> control = LookupIdle(handle, name);
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(control->SetColorAttribute(attribute, static_cast<std::uint8_t>(value)));
}

QZUVC_RS SetText(const char* name, const char* traceFormat, QZUVC_HANDLE handle, const char* text,
                 int (MyUVCControl::*operation)(const std::string&)) {
  Trace(traceFormat, TraceId(handle), text != nullptr ? text : "(null)");
  if (text == nullptr) return RefuseNull(handle, name, "the text");
  std::shared_ptr<MyUVCControl> control = LookupIdle(handle, name);
  if (!control) return QZUVC_RS_FAILED;
  return ResultOf(((*control).*operation)(text));
}

}  // namespace

extern "C" {

QZUVC_RS QZUVC_SET_TRANSFER_MODE(QZUVC_HANDLE hDevice, uint32_t nMode) try {
  return RunWithValue("QZUVC_SET_TRANSFER_MODE", hDevice, nMode, kTransferModes,
                      [](MyUVCControl& c, int mode) { return c.SetTransferMode(mode); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_VIDEO_INPUT(QZUVC_HANDLE hDevice, uint32_t nInput) try {
  // Any index outside the input table is a no-op, as the control object defines it.
  int index = nInput > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(nInput);
  return Run("QZUVC_SET_VIDEO_INPUT", hDevice, [&](MyUVCControl& c) { return c.SetVideoInput(index); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_AUDIO_INPUT(QZUVC_HANDLE hDevice, uint32_t* pnInput) try {
  // The control object leaves the value alone when the card answers outside 0-4, so start from the
  // caller's own value.
  if (pnInput == nullptr) return Refuse("QZUVC_GET_AUDIO_INPUT", hDevice, "the value pointer");
  return Run("QZUVC_GET_AUDIO_INPUT", hDevice, [&](MyUVCControl& c) {
    int value = static_cast<int>(*pnInput);
    if (!c.GetAudioInput(value)) return 0;
    *pnInput = static_cast<std::uint32_t>(value);
    return 1;
  });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_AUDIO_INPUT(QZUVC_HANDLE hDevice, uint32_t nInput) try {
  return RunWithValue("QZUVC_SET_AUDIO_INPUT", hDevice, nInput, kAudioInputValues,
                      [](MyUVCControl& c, int value) { return c.SetAudioInput(value); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_OSD(QZUVC_HANDLE hDevice, uint32_t* pnState) try {
  if (pnState == nullptr) return Refuse("QZUVC_GET_OSD", hDevice, "the value pointer");
  return Run("QZUVC_GET_OSD", hDevice, [&](MyUVCControl& c) {
    int state = static_cast<int>(*pnState);
    if (!c.GetOsdState(state)) return 0;
    *pnState = static_cast<std::uint32_t>(state);
    return 1;
  });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_ENABLE_OSD(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_ENABLE_OSD", hDevice, [](MyUVCControl& c) { return c.EnableOsd(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_DISABLE_OSD(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_DISABLE_OSD", hDevice, [](MyUVCControl& c) { return c.DisableOsd(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SAVE_SETTING(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_SAVE_SETTING", hDevice, [](MyUVCControl& c) { return c.SaveSetting(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_VIDEO_DEINTERLACE_MODE(QZUVC_HANDLE hDevice, uint32_t nMode) try {
  return RunWithValue("QZUVC_SET_VIDEO_DEINTERLACE_MODE", hDevice, nMode, kDeinterlaceModes,
                      [](MyUVCControl& c, int mode) { return c.SetDeinterlaceMode(mode); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_ENABLE_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_ENABLE_HDR_TO_SDR_TONE_MAPPING", hDevice,
             [](MyUVCControl& c) { return Reachable(c) && c.SetHdrToSdrToneMapping(true); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_DISABLE_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_DISABLE_HDR_TO_SDR_TONE_MAPPING", hDevice,
             [](MyUVCControl& c) { return Reachable(c) && c.SetHdrToSdrToneMapping(false); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice, uint32_t* pnValue) try {
  return RunGetter<std::uint8_t>("QZUVC_GET_HDR_TO_SDR_TONE_MAPPING", hDevice, pnValue,
                                 [](MyUVCControl& c, std::uint8_t& v) { return c.GetHdrToSdrToneMapping(v); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_COLOR_RANGE(QZUVC_HANDLE hDevice, uint32_t nRange) try {
  Trace("QZUVC_SET_COLOR_RANGE [%08X] : %d", TraceId(hDevice), static_cast<int>(nRange));
  if (!AcceptValue("QZUVC_SET_COLOR_RANGE", nRange, kColorRanges)) {
    return RefuseOn(hDevice, OutsideText("QZUVC_SET_COLOR_RANGE", nRange, kColorRanges));
  }
  std::shared_ptr<MyUVCControl> control = LookupIdle(hDevice, "QZUVC_SET_COLOR_RANGE");
  if (!control || !control->ReopenHid()) return QZUVC_RS_FAILED;
  return ResultOf(control->SetColorRange(static_cast<int>(nRange)));
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_COLOR_RANGE(QZUVC_HANDLE hDevice, uint32_t* pnRange) try {
  return RunGetter<std::uint8_t>("QZUVC_GET_COLOR_RANGE", hDevice, pnRange,
                                 [](MyUVCControl& c, std::uint8_t& v) { return c.GetColorRange(v); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_VIDEO_BRIGHTNESS(QZUVC_HANDLE h, uint32_t* p) try {
  return GetColor("QZUVC_GET_VIDEO_BRIGHTNESS", h, p, ColorAttribute::Brightness);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_GET_VIDEO_CONTRAST(QZUVC_HANDLE h, uint32_t* p) try {
  return GetColor("QZUVC_GET_VIDEO_CONTRAST", h, p, ColorAttribute::Contrast);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_GET_VIDEO_HUE(QZUVC_HANDLE h, uint32_t* p) try {
  return GetColor("QZUVC_GET_VIDEO_HUE", h, p, ColorAttribute::Hue);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_GET_VIDEO_SATURATION(QZUVC_HANDLE h, uint32_t* p) try {
  return GetColor("QZUVC_GET_VIDEO_SATURATION", h, p, ColorAttribute::Saturation);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_GET_VIDEO_SHARPNESS(QZUVC_HANDLE h, uint32_t* p) try {
  return GetColor("QZUVC_GET_VIDEO_SHARPNESS", h, p, ColorAttribute::Sharpness);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_SET_VIDEO_BRIGHTNESS(QZUVC_HANDLE h, uint32_t v) try {
  return SetColor("QZUVC_SET_VIDEO_BRIGHTNESS", h, v, ColorAttribute::Brightness);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_SET_VIDEO_CONTRAST(QZUVC_HANDLE h, uint32_t v) try {
  return SetColor("QZUVC_SET_VIDEO_CONTRAST", h, v, ColorAttribute::Contrast);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_SET_VIDEO_HUE(QZUVC_HANDLE h, uint32_t v) try {
  return SetColor("QZUVC_SET_VIDEO_HUE", h, v, ColorAttribute::Hue);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_SET_VIDEO_SATURATION(QZUVC_HANDLE h, uint32_t v) try {
  return SetColor("QZUVC_SET_VIDEO_SATURATION", h, v, ColorAttribute::Saturation);
} catch (...) {
  return EscapedException(__func__);
}
QZUVC_RS QZUVC_SET_VIDEO_SHARPNESS(QZUVC_HANDLE h, uint32_t v) try {
  return SetColor("QZUVC_SET_VIDEO_SHARPNESS", h, v, ColorAttribute::Sharpness);
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_VIDEO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice, const char* pszCaptureFilterName) try {
  return SetText("QZUVC_SET_VIDEO_CAPTURE_FILTER_NAME",
                 "QZUVC_SET_VIDEO_CAPTURE_FILTER_NAME [%08X], pszCaptureFilterName : %s", hDevice, pszCaptureFilterName,
                 &MyUVCControl::SetVideoCaptureFilterName);
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_CLEAR_VIDEO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_CLEAR_VIDEO_CAPTURE_FILTER_NAME", hDevice,
             [](MyUVCControl& c) { return c.ClearVideoCaptureFilterName(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_AUDIO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice, const char* pszCaptureFilterName) try {
  return SetText("QZUVC_SET_AUDIO_CAPTURE_FILTER_NAME",
                 "QZUVC_SET_AUDIO_CAPTURE_FILTER_NAME [%08X], pszCaptureFilterName : %s", hDevice, pszCaptureFilterName,
                 &MyUVCControl::SetAudioCaptureFilterName);
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_CLEAR_AUDIO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_CLEAR_AUDIO_CAPTURE_FILTER_NAME", hDevice,
             [](MyUVCControl& c) { return c.ClearAudioCaptureFilterName(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_UPDATE_CAPTURE_FILTER_NAME_TO_FLASH(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_UPDATE_CAPTURE_FILTER_NAME_TO_FLASH", hDevice,
             [](MyUVCControl& c) { return c.UpdateCaptureFilterNameToFlash(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_SERIAL_NUMBER(QZUVC_HANDLE hDevice, const char* pszSerialNumer) try {
  return SetText("QZUVC_SET_SERIAL_NUMBER", "QZUVC_SET_SERIAL_NUMBER [%08X], pszSerialNumer : %s", hDevice,
                 pszSerialNumer, &MyUVCControl::SetSerialNumber);
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_CLEAR_SERIAL_NUMBER(QZUVC_HANDLE hDevice) try {
  return Run("QZUVC_CLEAR_SERIAL_NUMBER", hDevice, [](MyUVCControl& c) { return c.ClearSerialNumber(); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_SET_EDID_MODE(QZUVC_HANDLE hDevice, uint32_t nMode) try {
  return RunWithValue("QZUVC_SET_EDID_MODE", hDevice, nMode, kEdidModes,
                      [](MyUVCControl& c, int mode) { return Reachable(c) && c.SetEdidMode(mode); });
} catch (...) {
  return EscapedException(__func__);
}

QZUVC_RS QZUVC_GET_EDID_MODE(QZUVC_HANDLE hDevice, uint32_t* pnMode) try {
  return RunGetter<std::uint8_t>("QZUVC_GET_EDID_MODE", hDevice, pnMode,
                                 [](MyUVCControl& c, std::uint8_t& v) { return c.GetEdidMode(v); });
} catch (...) {
  return EscapedException(__func__);
}

}  // extern "C"
