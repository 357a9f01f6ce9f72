// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/jobs/carried_firmware.h"

#include <limits>

#include "control/jobs/service_history.h"

namespace torvel {

namespace {

bool WroteArea(const nlohmann::json& line, FlashTarget target) {
  std::string action = line.value("action", "");
  return action == FlashAction(target) || (target == FlashTarget::DeviceImage && action == "recovery");
}

}  // namespace

CarriedFirmware FirmwareCarried(const std::string& serial, FlashTarget target, const std::string& sha256) {
  CarriedFirmware answer;
  if (serial.empty()) {
    answer.reason = "the card has no serial, so its history cannot say what it carries";
    return answer;
  }
  for (const nlohmann::json& line : ReadCardHistory(serial, std::numeric_limits<std::size_t>::max())) {
    if (!WroteArea(line, target)) continue;
    answer.lastSha256 = line.value("sha256", "");
    answer.since = line.value("time", "");
    std::string outcome = line.value("outcome", "");
    answer.carried = outcome == "succeeded" && answer.lastSha256 == sha256;
    answer.reason = answer.carried ? "the card carries this file since " + answer.since
                    : outcome != "succeeded"
                        ? "the card's last " + line.value("action", "") + " (" + answer.since + ") " + outcome
                        : "the card carries another file since " + answer.since;
    return answer;
  }
  answer.reason = "the card's history shows no " + std::string(FlashAction(target)) + " on this machine";
  return answer;
}

}  // namespace torvel
