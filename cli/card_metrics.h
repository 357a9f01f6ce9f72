// SPDX-License-Identifier: LGPL-2.1-or-later
// The samples of one card: what its status read gave (or that it did not answer) and the last service
// action the history holds for it, labelled as the metric set says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exposition.h"
#include "control/device_status.h"

namespace torvel::cli {

struct CardReading {
  std::string serial;    // empty when the card has none
  std::string portPath;  // empty when unknown
  std::string model;
  std::optional<DeviceStatus> status;            // nullopt: the card could not be opened
  std::optional<std::uint32_t> audioSampleRate;  // nullopt: not read, or not answered
};

// Present, up and every value the card gave; a value it did not give has no sample.
std::vector<Sample> CardSamples(const CardReading& card, const std::vector<nlohmann::json>& history);

// Seconds since the epoch of a history time ("2024-05-01T10:00:00Z"); nullopt for other text.
std::optional<double> HistoryTimeSeconds(const std::string& time);

}  // namespace torvel::cli
