// SPDX-License-Identifier: LGPL-2.1-or-later
// The exposition text itself: label values a card could carry, and the history's times.
#include <gtest/gtest.h>

#include "cli/card_metrics.h"
#include "cli/exposition.h"

namespace torvel::cli {
namespace {

// Checks the text built from card metrics and the reading of history times by calling the
// functions directly, without a card or a command. Expected strings are literal, so quoting,
// spacing and digits count.
TEST(ExpositionTest, LabelValuesAreEscapedAsTheFormatSays) {
  // Raw strings show the result as written: the line break in the value becomes a backslash and an
  // n, two characters.
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"TV000001", "TV000001"},
      {R"(a"b)", R"(a\"b)"},
      {R"(C:\x)", R"(C:\\x)"},
      {"two\nlines", R"(two\nlines)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapedLabelValue(c.value), c.written) << c.value;
}

TEST(ExpositionTest, EveryFamilyHasHelpAndTypeAndSamplesFollowTheirFamily) {
  // The waiting-cards sample comes first here but last in the text, so the output does not follow
  // the order of the input. 60000/1001 gives 59.94005994005994.
  std::string text = ExpositionText({{Metric::CardsWaitingForRecovery, {}, 2},
                                     {Metric::CardUp, {"S\"1", "1-1", "M"}, 0},
                                     {Metric::FrameRate, {"S", "1-1", "M"}, 60000.0 / 1001}});
  EXPECT_NE(text.find("# TYPE uvc_torvel_card_up gauge\n"
                      "uvc_torvel_card_up{serial=\"S\\\"1\",port_path=\"1-1\",model=\"M\"} 0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("uvc_torvel_signal_frame_rate_hertz{serial=\"S\",port_path=\"1-1\",model=\"M\"} "
                      "59.94005994005994\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("\nuvc_torvel_cards_waiting_for_recovery 2\n# EOF\n")) << text;
  // Families without a sample here need their HELP line too.
  for (const MetricFamily& family : MetricFamilies()) {
    EXPECT_NE(text.find("# HELP " + std::string(family.name) + " "), std::string::npos) << family.name;
  }
}

TEST(ExpositionTest, HistoryTimes) {
  EXPECT_EQ(HistoryTimeSeconds("1970-01-01T00:00:00Z"), 0.0);
  EXPECT_EQ(HistoryTimeSeconds("2027-01-02T03:04:05Z"), 1798859045.0);
  EXPECT_EQ(HistoryTimeSeconds("2027-01-02 03:04:05"), std::nullopt);
  // The whole string must match, so text after the Z is refused.
  EXPECT_EQ(HistoryTimeSeconds("2027-01-02T03:04:05Zjunk"), std::nullopt);
  EXPECT_EQ(HistoryTimeSeconds(""), std::nullopt);
}

}  // namespace
}  // namespace torvel::cli
