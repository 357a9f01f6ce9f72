// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/card_metrics.h"

#include <cstdio>
#include <ctime>

namespace torvel::cli {
namespace {

double Flag(bool on) { return on ? 1 : 0; }

// A missing key and a value that is not a string both come back as an empty string, so callers
// cannot tell the two apart.
std::string Text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The newest history line about the card with this serial; null when there is none (or no serial).
const nlohmann::json* LastActionOn(const std::string& serial, const std::vector<nlohmann::json>& history) {
  // Text gives an empty string for a line without a card serial, so without this check a card that
  // has no serial would match such a line and be given its action.
  if (serial.empty()) return nullptr;
  // Walking from the back finds the newest line only while the history is kept oldest first.
  for (auto line = history.rbegin(); line != history.rend(); ++line) {
    // A line without "card" is searched as an empty object and passed over. Each line must itself
    // be a JSON object, since `value` throws on other types.
    if (Text(line->value("card", nlohmann::json::object()), "serial") == serial) return &*line;
  }
  return nullptr;
}

std::string FirmwareDate(const FirmwareVersion& firmware) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", firmware.year, firmware.month, firmware.day);
  return text;
}

// Collects the samples of one card, starting each with the same three labels: serial, port path,
// model. Labels carry no names here, so their order alone tells them apart, and `extra` must
// follow the order its metric expects.
class CardSampler {
 public:
  explicit CardSampler(const CardReading& card) : labels_{card.serial, card.portPath, card.model} {}

  void Add(Metric metric, double value, std::vector<std::string> extra = {}) {
    std::vector<std::string> values = labels_;
    values.insert(values.end(), extra.begin(), extra.end());
    samples_.push_back({metric, std::move(values), value});
  }
  std::vector<Sample> Take() { return std::move(samples_); }

 private:
  std::vector<std::string> labels_;
  std::vector<Sample> samples_;
};

void AddStatus(const DeviceStatus& status, CardSampler& sampler) {
  if (status.signal) {
    const SignalStatus& signal = *status.signal;
    sampler.Add(Metric::SignalLocked, Flag(signal.locked));
    sampler.Add(Metric::SignalWidth, signal.width);
    sampler.Add(Metric::SignalHeight, signal.height);
    sampler.Add(Metric::FrameRate, signal.exactFrameRate());
    sampler.Add(Metric::Interlaced, Flag(signal.interlaced));
    sampler.Add(Metric::Hdcp, Flag(signal.hdcp));
  }
  if (status.firmware) {
    std::string xo3 = status.xo3Version ? std::to_string(*status.xo3Version) : std::string();
    // The value is a constant 1 and the labels carry the information. An absent DisplayPort or XO3
    // version becomes an empty label, so this sample has seven labels whatever the card answered.
    sampler.Add(Metric::FirmwareInfo, 1,
                {FirmwareDate(*status.firmware), status.firmware->fpga, status.displayPortVersion.value_or(""), xo3});
  }
  if (status.isochronous) sampler.Add(Metric::TransferIsochronous, Flag(*status.isochronous));
}

void AddLastAction(const nlohmann::json& line, CardSampler& sampler) {
  std::string action = Text(line, "action");
  std::string outcome = Text(line, "outcome");
  // An outcome other than exactly "succeeded", a missing one included, counts as 0; the outcome
  // label keeps the text itself.
  sampler.Add(Metric::LastServiceActionSucceeded, Flag(outcome == "succeeded"), {action, outcome});
  if (std::optional<double> time = HistoryTimeSeconds(Text(line, "time"))) {
    sampler.Add(Metric::LastServiceActionTime, *time, {action});
  }
}

}  // namespace

std::optional<double> HistoryTimeSeconds(const std::string& time) {
  std::tm utc{};
  char rest = 0;
  // The final %c converts only when something follows the Z: "2024-05-01T10:00:00Zx" gives seven
  // conversions instead of six and is refused.
  if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%c", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                  &utc.tm_min, &utc.tm_sec, &rest) != 6) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so 2024-05 is stored as 124 and 4. timegm
  // then reads the fields as UTC, whatever the local time zone.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return static_cast<double>(timegm(&utc));
}

std::vector<Sample> CardSamples(const CardReading& card, const std::vector<nlohmann::json>& history) {
  CardSampler sampler(card);
  sampler.Add(Metric::CardPresent, 1);
  // One failed read is enough to make this 0, yet AddStatus still reports the values that did
  // arrive.
  sampler.Add(Metric::CardUp, Flag(card.status && card.status->failedReads.empty()));
  if (card.status) AddStatus(*card.status, sampler);
  if (card.audioSampleRate) sampler.Add(Metric::AudioSampleRate, *card.audioSampleRate);
  if (const nlohmann::json* line = LastActionOn(card.serial, history)) AddLastAction(*line, sampler);
  return sampler.Take();
}

}  // namespace torvel::cli
