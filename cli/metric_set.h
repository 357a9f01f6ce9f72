// SPDX-License-Identifier: LGPL-2.1-or-later
// The metrics `torvelctl metrics` reports, as data: each family's name, help and labels. The
// exposition writer, the command and the tests read this one table; a sample names its family and
// gives the values of the family's labels in the table's order.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace torvel::cli {

enum class Metric {
  CardPresent,
  CardUp,
  SignalLocked,
  SignalWidth,
  SignalHeight,
  FrameRate,
  Interlaced,
  Hdcp,
  AudioSampleRate,
  FirmwareInfo,
  TransferIsochronous,
  LastServiceActionSucceeded,
  LastServiceActionTime,
  CardsWaitingForRecovery,
};

// Every card metric carries these first, in this order.
inline constexpr std::string_view kCardLabels[] = {"serial", "port_path", "model"};

struct MetricFamily {
  Metric metric;
  std::string_view name;  // uvc_torvel_…, with its unit
  std::string_view help;
  bool perCard = true;                             // labelled with kCardLabels
  std::vector<std::string_view> extraLabels = {};  // after the card labels
};

// Every family, in the order the exposition lists them. All are gauges.
std::span<const MetricFamily> MetricFamilies();
const MetricFamily& FamilyOf(Metric metric);

// The family's label names: the card labels (when it has them), then its own.
std::vector<std::string_view> LabelNames(const MetricFamily& family);

}  // namespace torvel::cli
