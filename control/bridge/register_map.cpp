// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/bridge/register_map.h"

#include "base/trace.h"

namespace torvel {

const VideoInputRow kVideoInputs[kVideoInputCount] = {
    {0x00, "auto", "SetVideoInput FAIL : AUTO Detect"}, {0x01, "vga", "SetVideoInput FAIL : VGA"},
    {0x02, "hdmi", "SetVideoInput FAIL : HDMI"},        {0x03, "displayport", "SetVideoInput FAIL => DisplayPort"},
    {0x10, "hdmi1", "SetVideoInput FAIL => HDMI 1"},    {0x11, "hdmi2", "SetVideoInput FAIL => HDMI 2"},
    {0x20, "rgb1", "SetVideoInput FAIL => RGB 1"},      {0x21, "rgb2", "SetVideoInput FAIL => RGB 2"},
    {0x30, "ycbcr1", "SetVideoInput FAIL => YCbCr 1"},  {0x31, "ycbcr2", "SetVideoInput FAIL => YCbCr 2"},
    {0x40, "sdi1", "SetVideoInput FAIL => SDI 1"},      {0x41, "sdi2", "SetVideoInput FAIL => SDI 2"},
    {0x50, "av1", "SetVideoInput FAIL => AV 1"},        {0x51, "av2", "SetVideoInput FAIL => AV 2"},
    {0x60, "svhs1", "SetVideoInput FAIL => SVHS 1"},    {0x61, "svhs2", "SetVideoInput FAIL => SVHS 2"},
    {0x70, "end", "SetVideoInput FAIL => END"},
};

const AudioInputRow kAudioInputs[kAudioInputCount] = {
    {"QZUVC_HDMI_ONLY", "hdmi", "SetAudioInput => QZUVC_HDMI_ONLY : 0x55, 0x08, 0x00 "},
    {"QZUVC_LINE_IN_ONLY", "line-in", "SetAudioInput => QZUVC_LINE_IN_ONLY : 0x55, 0x08, 0x01 "},
    {"QZUVC_MIC_IN_ONLY", "mic", "SetAudioInput => QZUVC_MIC_IN_ONLY : 0x55, 0x08, 0x02 "},
    {"QZUVC_I2S_LINE_IN_MIX", "hdmi+line-in", "SetAudioInput => QZUVC_I2S_LINE_IN_MIX : 0x55, 0x08, 0x03 "},
    {"QZUVC_I2S_MIC_IN_MIX", "hdmi+mic", "SetAudioInput => QZUVC_I2S_MIC_IN_MIX : 0x55, 0x08, 0x04 "},
};

const ColorAttributeRow kColorAttributes[kColorBlockLength] = {
    {"brightness", "Set Brightness : 0x55, 0x0C, %d ", "Get Brightness : 0x55, 0x0C, %d "},
    {"contrast", "Set Contrast : 0x55, 0x0C, %d ", "Get Contrast : 0x55, 0x0C, %d "},
    {"hue", "Set Hue : 0x55, 0x0C, %d ", "Get Hue : 0x55, 0x0C, %d "},
    {"saturation", "Set Saturation : 0x55, 0x0C, %d ", "Get Saturation : 0x55, 0x0C, %d "},
    {"sharpness", "Set Sharpness : 0x55, 0x0C, %d ", "Get Sharpness : 0x55, 0x0C, %d "},
};

bool AcceptValue(const char* who, std::int64_t value, ValueRange range) {
  if (range.Contains(value)) return true;
  Trace("%s : %lld is outside %d-%d", who, static_cast<long long>(value), range.low, range.high);
  return false;
}

namespace {
constexpr std::string_view kEdidPortNames[] = {"hdmi", "vga", "dvi", "dp"};
}  // namespace

std::string EdidPortName(int portType) {
  if (kEdidPortTypes.Contains(portType)) return std::string(kEdidPortNames[portType]);
  return "port" + std::to_string(portType);
}

std::optional<int> ParseEdidPort(std::string_view text) {
  for (int type = kEdidPortTypes.low; type <= kEdidPortTypes.high; ++type) {
    if (text == kEdidPortNames[type] || text == std::to_string(type)) return type;
  }
  return std::nullopt;
}

}  // namespace torvel
