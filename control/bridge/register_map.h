// SPDX-License-Identifier: LGPL-2.1-or-later
// The controller's register map at I2C address 0x55, and the data tables the commands use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvel {

inline constexpr std::uint8_t kControllerAddress = 0x55;
inline constexpr std::uint8_t kToneMapAddress = 0x5D;

namespace reg {
inline constexpr std::uint8_t kSignalStatus = 0x00;  // R 7 bytes; W transfer mode
inline constexpr std::uint8_t kTransferMode = 0x00;
inline constexpr std::uint8_t kVersion = 0x02;  // R version block; W video capture filter name
inline constexpr std::uint8_t kVideoFilterName = 0x02;
inline constexpr std::uint8_t kAudioFilterName = 0x03;
inline constexpr std::uint8_t kStoreNames = 0x04;
inline constexpr std::uint8_t kSerialNumber = 0x05;
inline constexpr std::uint8_t kOsd = 0x07;
inline constexpr std::uint8_t kAudioInput = 0x08;
inline constexpr std::uint8_t kVideoInput = 0x09;  // W input code; R extended status block
inline constexpr std::uint8_t kExtendedStatus = 0x09;
inline constexpr std::uint8_t kToneMapping = 0x0A;  // also the deinterlace mode
inline constexpr std::uint8_t kColorRange = 0x0B;
inline constexpr std::uint8_t kColorBlock = 0x0C;
inline constexpr std::uint8_t kXo3Version = 0x0D;
inline constexpr std::uint8_t kSaveSettings = 0x0F;
inline constexpr std::uint8_t kNativePixelFormat = 0x10;
inline constexpr std::uint8_t kEdidMode = 0x12;
}  // namespace reg

inline constexpr int kSignalStatusLength = 7;
inline constexpr int kExtendedStatusLength = 32;
inline constexpr int kColorBlockLength = 5;
inline constexpr int kSerialNumberLength = 8;
inline constexpr int kMaxFilterNameLength = 30;

// Flag bits of the status blocks.
namespace status_flag {
inline constexpr std::uint8_t kInterlaced = 0x01;
inline constexpr std::uint8_t kFractionalRate = 0x02;
inline constexpr std::uint8_t kLocked = 0x04;
inline constexpr std::uint8_t kHdcp = 0x08;
inline constexpr std::uint8_t kFurther = 0x10;
}  // namespace status_flag

// One row of the video input table: index → register code, its name and its failure trace.
struct VideoInputRow {
  std::uint8_t code;
  std::string_view name;  // as torvelctl names it
  std::string_view failureTrace;
};

inline constexpr int kVideoInputCount = 17;
extern const VideoInputRow kVideoInputs[kVideoInputCount];

// One audio input value with its flat-API name and the trace of the change.
struct AudioInputRow {
  std::string_view apiName;  // "QZUVC_HDMI_ONLY", …
  std::string_view name;     // as torvelctl names it
  std::string_view trace;
};

inline constexpr int kAudioInputCount = 5;
extern const AudioInputRow kAudioInputs[kAudioInputCount];

// The values a setting takes; anything else is refused before it reaches the card.
struct ValueRange {
  int low;
  int high;
  constexpr bool Contains(std::int64_t value) const { return value >= low && value <= high; }
};

// The ranges of the card's settings are in control/settings_catalogue.h, with the settings.
inline constexpr ValueRange kEdidPortTypes{0, 3};  // 0 HDMI, 1 VGA, 2 DVI, 3 DisplayPort

// The EDID ports by name, as torvelctl and the kept EDIDs' files name them: "hdmi", "vga", "dvi",
// "dp" for port types 0 … 3; "port<N>" for any other type.
std::string EdidPortName(int portType);
// A port's name or its type as a digit ("dvi", "2"); nullopt for anything else.
std::optional<int> ParseEdidPort(std::string_view text);

// True when `value` lies in `range`; otherwise traces "<who> : <value> is outside <low>-<high>".
bool AcceptValue(const char* who, std::int64_t value, ValueRange range);

// Name and traces of each colour block byte.
struct ColorAttributeRow {
  std::string_view name;      // "brightness", …
  std::string_view setTrace;  // "Set Brightness : 0x55, 0x0C, %d "
  std::string_view getTrace;
};
extern const ColorAttributeRow kColorAttributes[kColorBlockLength];

}  // namespace torvel
