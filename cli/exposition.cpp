// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/exposition.h"

#include <charconv>
#include <cmath>

namespace torvel::cli {
namespace {

// The shortest text that reads back as the same double; whole numbers without a fraction.
std::string ValueText(double value) {
  // to_chars would write "nan" and "inf", but the format spells them NaN, +Inf and -Inf, so both
  // are handled first.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof(text), value);
  // to_chars writes no terminating zero, so the string is cut at end.
  return error == std::errc() ? std::string(text, end) : "NaN";
}

std::string SampleLine(const MetricFamily& family, const Sample& sample) {
  std::vector<std::string_view> names = LabelNames(family);
  std::string line(family.name);
  if (!names.empty()) {
    line += '{';
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Names and values are paired by index. A missing value is written as an empty one, and
      // surplus values are ignored.
      const std::string& value = i < sample.labelValues.size() ? sample.labelValues[i] : std::string();
      line += (i == 0 ? "" : ",") + std::string(names[i]) + "=\"" + EscapedLabelValue(value) + "\"";
    }
    line += '}';
  }
  return line + " " + ValueText(sample.value) + "\n";
}

}  // namespace

std::string EscapedLabelValue(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // Works one character at a time, so a backslash added for a quote or line feed is not escaped
    // again.
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string ExpositionText(const std::vector<Sample>& samples) {
  std::string text;
  for (const MetricFamily& family : MetricFamilies()) {
    text += "# HELP " + std::string(family.name) + " " + std::string(family.help) + "\n";
    text += "# TYPE " + std::string(family.name) + " gauge\n";
    // Samples may arrive in mixed order. Scanning them once for each family keeps its lines
    // together under one header, in their given order.
    for (const Sample& sample : samples) {
      if (sample.metric == family.metric) text += SampleLine(family, sample);
    }
  }
  // OpenMetrics ends an exposition so; to the Prometheus text format it is a comment.
  return text + "# EOF\n";
}

}  // namespace torvel::cli
