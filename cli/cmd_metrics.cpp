// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl metrics: every card's status in the Prometheus text format, on stdout or (--textfile DIR)
// as DIR/uvc_torvel.prom for node_exporter's textfile collector. Reads only: a card that does not
// answer is still listed, as not up, with the reason on stderr, and the command still succeeds, since
// the metrics said what there is to say. The audio sample rate needs the card's audio capture (the
// media engine and the capture device, which a capturing program may hold), so only --audio reads it.
#include <iostream>
#include <string_view>

#include "base/file_output.h"
#include "base/product_ids.h"
#include "base/text.h"
#include "cli/card_metrics.h"
#include "cli/commands.h"
#include "cli/recovery_hint.h"
#include "control/cards/card_catalogue.h"
#include "control/jobs/service_history.h"
#include "platform/registry.h"

namespace torvel::cli {
namespace {

constexpr std::string_view kTextfileName = "uvc_torvel.prom";

struct MetricsOptions {
  std::string textfileDirectory;  // empty: stdout
  bool audio = false;
};

std::optional<MetricsOptions> ParseOptions(Args args) {
  MetricsOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--audio") {
      options.audio = true;
    } else if (args[i] == "--textfile" && i + 1 < args.size() && !args[i + 1].empty()) {
      options.textfileDirectory = args[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void Warn(const CardReading& card, const std::string& reason) {
  std::cerr << "torvelctl: card " << (card.serial.empty() ? "?" : card.serial) << " ("
            << (card.portPath.empty() ? "?" : card.portPath) << ", " << card.model << "): " << reason << "\n";
}

// Serial and port path as the card's HID interface gives them (the catalogue paired it), so that a
// card that cannot be opened is labelled as well as one that can.
CardReading Identify(const ListedCard& listed) {
  CardReading card;
  card.model = ModelName(
      UsbIds{static_cast<std::uint16_t>(listed.info.VendorID), static_cast<std::uint16_t>(listed.info.ProductID)});
  card.serial = listed.serial;
  card.portPath = listed.port;
  return card;
}

std::optional<std::uint32_t> ReadAudioSampleRate(MyUVCControl& control, std::string& failure) {
  if (std::uint32_t rate = control.AudioSampleRate(); rate > 0) return rate;
  failure = "audio sample rate: the card's audio capture device was not found or gave no format";
  return std::nullopt;
}

CardReading ReadCard(Platform& platform, const ListedCard& listed, bool audio) {
  CardReading card = Identify(listed);
  OpenOptions options;
  options.instance = listed.instance;  // a clone of another card's DeviceID is still this card
  options.startCapture = audio;
  options.silentAudio = audio;  // asking for it makes a capture, which loads the media module
  MyUVCControl control(platform);
  if (!control.OpenByDeviceId(listed.info.DeviceID, options) || !control.ReopenHid()) {
    Warn(card, "cannot open " + std::string(listed.info.DeviceID) + ": " + control.LastError());
    return card;
  }
  card.status = ReadDeviceStatus(control);
  for (const FailedRead& read : card.status->failedReads) Warn(card, read.name + ": " + read.reason);
  if (audio) {
    std::string failure;
    card.audioSampleRate = ReadAudioSampleRate(control, failure);
    if (!failure.empty()) Warn(card, failure);
  }
  return card;
}

std::string Exposition(Platform& platform, const MetricsOptions& options) {
  std::vector<nlohmann::json> history = ReadHistory();
  std::vector<Sample> samples;
  for (const ListedCard& listed : ListCards(platform)) {
    std::vector<Sample> card = CardSamples(ReadCard(platform, listed, options.audio), history);
    samples.insert(samples.end(), card.begin(), card.end());
  }
  samples.push_back(
      {Metric::CardsWaitingForRecovery, {}, static_cast<double>(CardsWaitingForRecovery(platform).size())});
  return ExpositionText(samples);
}

}  // namespace

int RunMetrics(Context& context, Args args) {
  std::optional<MetricsOptions> options = ParseOptions(args);
  if (!options) return context.Usage("metrics");
  // An unusable simulator directory is no empty bus: metrics saying "no cards" would be wrong.
  if (std::string problem = SimulatorProblem(context.platform()); !problem.empty()) {
    return context.Fail(kExitNoDevice, problem);
  }
  std::string text = Exposition(context.platform(), *options);
  if (options->textfileDirectory.empty()) {
    std::cout << text << std::flush;
    return kExitOk;
  }
  // Beside the final file and renamed over it, so the collector never reads a part; a lost file is
  // rewritten at the next run, so no flush to the disk.
  std::string path = options->textfileDirectory + "/" + std::string(kTextfileName);
  std::string reason;
  if (!WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), &reason, Durability::System,
                      FileRole::State)) {
    return context.Fail(kExitDeviceFailed, "cannot write the metrics: " + reason);
  }
  return kExitOk;
}

}  // namespace torvel::cli
