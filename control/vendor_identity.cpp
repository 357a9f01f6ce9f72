// SPDX-License-Identifier: LGPL-2.1-or-later
// The names and serial number a card stores: capture filter names and the USB serial number.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/trace.h"
#include "control/bridge/register_map.h"
#include "control/capture/filter_name.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// " 0x%02X " for each character, then a line end: how stored texts are traced.
std::string TraceCharacters(const std::string& text) {
  std::string traced;
  char item[8];
  for (unsigned char c : text) {
    std::snprintf(item, sizeof(item), " 0x%02X ", c);
    traced += item;
  }
  return traced + "\n";
}

bool IsSerialNumber(const std::string& text) {
  return text.size() == kSerialNumberLength &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

int MyUVCControl::Recorded(const char* action, int result, const std::string& value) {
  HistoryEntry entry;
  entry.action = action;
  entry.card = HistoryCardOf(*this);
  entry.outcome = result == 1 ? Status::Ok() : LastStatus();
  if (result != 1 && entry.outcome.ok()) entry.outcome = Status::Failure("the card refused it");
  if (!value.empty()) entry.details["value"] = value;
  RecordHistory(entry);
  return result;
}

// Stored names and the serial need an open card with known ids, and a reachable interface.
int MyUVCControl::WriteStoredText(std::uint8_t reg, const std::string& text, const char* traceFormat) {
  if (!RequireOpenCard() || !RequireOpenHid()) return 0;
  auto data = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!WriteRegister(reg, data, static_cast<int>(text.size()))) return 0;
  if (traceFormat != nullptr) Trace(traceFormat, TraceCharacters(text).c_str());
  return 1;
}

int MyUVCControl::SetSerialNumber(const std::string& serial) {
  if (!IsSerialNumber(serial)) return Fail(StatusKind::InvalidInput, "a serial number is exactly 8 letters or digits");
  return Recorded("set serial number", WriteStoredText(reg::kSerialNumber, serial, "Set Serial Number : %s"), serial);
}

int MyUVCControl::ClearSerialNumber() {
  if (!RequireOpenCard() || !RequireOpenHid()) return 0;
  Trace("Clear Serial Number : 0x55, 0x05, 0x00");
  return Recorded("clear serial number", WriteRegister(reg::kSerialNumber, nullptr, 0));
}

int MyUVCControl::SetVideoCaptureFilterName(const std::string& name) {
  if (std::string problem = FilterNameProblem(name); !problem.empty()) return Fail(StatusKind::InvalidInput, problem);
  return Recorded("set video filter name",
                  WriteStoredText(reg::kVideoFilterName, name, "Video Capture Filter Name : %s"), name);
}

int MyUVCControl::SetAudioCaptureFilterName(const std::string& name) {
  if (std::string problem = FilterNameProblem(name); !problem.empty()) return Fail(StatusKind::InvalidInput, problem);
  return Recorded("set audio filter name",
                  WriteStoredText(reg::kAudioFilterName, name, "Set Audio Capture Filter Name : %s"), name);
}

int MyUVCControl::ClearVideoCaptureFilterName() {
  if (!RequireOpenCard() || !RequireOpenHid()) return 0;
  Trace("Clear VideoCapture Filter Name : 0x55, 0x02, 0x00");
  return Recorded("clear video filter name", WriteRegister(reg::kVideoFilterName, nullptr, 0));
}

int MyUVCControl::ClearAudioCaptureFilterName() {
  if (!RequireOpenCard() || !RequireOpenHid()) return 0;
  Trace("Clear Audio Capture Filter Name : 0x55, 0x03, 0x00");
  return Recorded("clear audio filter name", WriteRegister(reg::kAudioFilterName, nullptr, 0));
}

int MyUVCControl::UpdateCaptureFilterNameToFlash() {
  if (!RequireOpenCard() || !RequireOpenHid()) return 0;
  Trace("Update Capture Filter Name To Flash : 0x55, 0x04, 0x01");
  if (!WriteRegisterByte(reg::kStoreNames, 1)) return Recorded("store filter names", 0);
  ResetDevice();
  return Recorded("store filter names", 1);
}

}  // namespace torvel
