// SPDX-License-Identifier: LGPL-2.1-or-later
// The Prometheus text exposition format (which OpenMetrics parsers read too) of a set of samples:
// each family of the metric set with its HELP and TYPE lines, then its samples in the order given.
#pragma once

#include <string>
#include <vector>

#include "cli/metric_set.h"

namespace torvel::cli {

struct Sample {
  Metric metric;
  std::vector<std::string> labelValues;  // one for each of LabelNames(FamilyOf(metric)), in order
  double value = 0;
};

// The exposition of `samples`: every family of the metric set, those without samples with their
// HELP and TYPE lines only, then "# EOF". Label values are escaped (backslash, double quote, line feed).
std::string ExpositionText(const std::vector<Sample>& samples);

// A label value as the format writes it between the quotes.
std::string EscapedLabelValue(const std::string& value);

}  // namespace torvel::cli
