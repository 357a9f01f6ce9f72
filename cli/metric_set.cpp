// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/metric_set.h"

#include <algorithm>

namespace torvel::cli {
namespace {

// Holds the metric families in one table, which the functions below hand out whole, search by
// Metric or turn into label names. Row order is the order callers see, while lookup goes by the
// enum value, so rows need not follow the enum. A row that stops after its help text takes the
// defaults: card labels and no extra ones. Rows with extra labels spell out `true` because perCard
// comes before them.
const std::vector<MetricFamily> kFamilies = {
    {Metric::CardPresent, "uvc_torvel_card_present", "1 for every supported card on the bus."},
    {Metric::CardUp, "uvc_torvel_card_up",
     "1 when the card answered every status read, 0 when it did not (the reason is on torvelctl's stderr)."},
    {Metric::SignalLocked, "uvc_torvel_signal_locked", "1 when the card has locked to its input signal."},
    {Metric::SignalWidth, "uvc_torvel_signal_width_pixels", "Width of the input signal."},
    {Metric::SignalHeight, "uvc_torvel_signal_height_pixels", "Frame lines of the input signal."},
    {Metric::FrameRate, "uvc_torvel_signal_frame_rate_hertz",
     "Frame rate of the input signal (x1000/1001 rates exact)."},
    {Metric::Interlaced, "uvc_torvel_signal_interlaced", "1 when the input signal is interlaced."},
    {Metric::Hdcp, "uvc_torvel_signal_hdcp", "1 when the input signal is HDCP protected."},
    {Metric::AudioSampleRate, "uvc_torvel_audio_sample_rate_hertz",
     "Sample rate of the card's audio capture (read with metrics --audio only)."},
    {Metric::FirmwareInfo,
     "uvc_torvel_firmware_info",
     "The card's firmware versions; always 1.",
     true,
     {"firmware_date", "fpga_version", "displayport_version", "xo3_version"}},
    {Metric::TransferIsochronous, "uvc_torvel_transfer_isochronous", "USB transfer mode: 1 isochronous, 0 bulk."},
    {Metric::LastServiceActionSucceeded,
     "uvc_torvel_last_service_action_succeeded",
     "1 when the last service action on the card (from this machine's history) succeeded, else 0.",
     true,
     {"action", "outcome"}},
    {Metric::LastServiceActionTime,
     "uvc_torvel_last_service_action_timestamp_seconds",
     "When the last service action on the card was recorded, in seconds since the epoch.",
     true,
     {"action"}},
    {Metric::CardsWaitingForRecovery, "uvc_torvel_cards_waiting_for_recovery",
     "Cards without working firmware, waiting in the FX3 boot loader or flash programmer.", false},
};

}  // namespace

// The span refers to the table itself and stays valid while the program runs. It must not be used
// from another file's static initialisers, which may run before the table is built.
std::span<const MetricFamily> MetricFamilies() { return kFamilies; }

const MetricFamily& FamilyOf(Metric metric) {
  // The result is not compared with the end, so each Metric needs a row; add the row together with
  // a new enum value.
  return *std::find_if(kFamilies.begin(), kFamilies.end(),
                       [metric](const MetricFamily& family) { return family.metric == metric; });
}

// Samples give their values in this order. LastServiceActionTime yields serial, port_path, model,
// action; CardsWaitingForRecovery, with neither kind of label, yields an empty list.
std::vector<std::string_view> LabelNames(const MetricFamily& family) {
  std::vector<std::string_view> names;
  if (family.perCard) names.assign(std::begin(kCardLabels), std::end(kCardLabels));
  names.insert(names.end(), family.extraLabels.begin(), family.extraLabels.end());
  return names;
}

}  // namespace torvel::cli
