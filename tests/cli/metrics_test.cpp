// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl metrics on simulated cards: the values each card holds, by its labels; a card that does
// not answer, one in its boot loader, and that a scrape never writes to a card.
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

// The samples of an exposition by series ("name{labels}"), and the families its TYPE lines declare.
struct Scrape {
  // The key is the series text exactly as printed, so a lookup must give the labels in the same
  // order. A series printed twice keeps its later value.
  std::map<std::string, std::string> samples;
  // The text after "# TYPE ", such as "uvc_torvel_card_up gauge".
  std::vector<std::string> types;
};

Scrape Parse(const std::string& text) {
  Scrape scrape;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("# TYPE ", 0) == 0) scrape.types.push_back(line.substr(7));
    if (line.empty() || line[0] == '#') continue;
    // Split at the last space, because label values may hold spaces themselves, as action="flash
    // device image" does. This relies on the value being the last thing on the line, with no
    // timestamp after it.
    std::size_t space = line.rfind(' ');
    scrape.samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return scrape;
}

// For card 2 this gives name{serial="TV000002",port_path="1-2",model="VID_F:PID_F01"}. Further
// labels go last, so extra must begin with its own comma. The fixed zeros make it fit card numbers
// of one digit.
std::string CardSeries(const std::string& name, int card, const std::string& extra = "") {
  return name + "{serial=\"TV00000" + std::to_string(card) + "\",port_path=\"1-" + std::to_string(card) +
         "\",model=\"VID_F:PID_F01\"" + extra + "}";
}

// Fixture with two simulated cards and a state directory of its own, below which one test places a
// service history. Metrics is for scrapes expected to succeed; tests that look at the error output
// or the exit code use Run and Parse directly.
class MetricsTest : public TorvelctlTest {
 protected:
  void SetUp() override {
    UseOwnStateDirectory();
    Init("--cards 2");
  }

  Scrape Metrics(const std::string& options = "") {
    RunResult result = Run("metrics " + options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return Parse(result.out);
  }

  // The value of one series; "absent" when the exposition has none.
  static std::string Value(const Scrape& scrape, const std::string& series) {
    // A missing series becomes a word no sample uses, so a test can tell "not reported" from a
    // reported 0.
    auto found = scrape.samples.find(series);
    return found == scrape.samples.end() ? "absent" : found->second;
  }
};

TEST_F(MetricsTest, EveryCardByItsLabelsAndNothingWritten) {
  Scrape scrape = Metrics();
  for (int card : {1, 2}) {
    SCOPED_TRACE(card);
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_present", card)), "1");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_up", card)), "1");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_locked", card)), "1");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_width_pixels", card)), "1920");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_height_pixels", card)), "1080");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_frame_rate_hertz", card)), "60");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_transfer_isochronous", card)), "1");
    EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_firmware_info", card,
                                       ",firmware_date=\"2026-11-20\",fpga_version=\"21\","
                                       "displayport_version=\"007.085.003\",xo3_version=\"18\"")),
              "1");
    // A scrape only reads: every request is a bridge read of the controller, each with its reply.
    std::vector<std::string> wire = Wire(card);
    // Without this, an empty log would pass the loop below without having checked a line.
    ASSERT_FALSE(wire.empty());
    for (const std::string& line : wire) {
      // A bridge write would appear as "OUT 0b" and a reset as "OUT 12", and both fail here.
      EXPECT_TRUE(line.rfind("OUT 09 55 ", 0) == 0 || line.rfind("IN 0a ", 0) == 0) << line;
    }
  }
  EXPECT_EQ(Value(scrape, "uvc_torvel_cards_waiting_for_recovery"), "0");
  // The declared type follows the family name, so the end of the text is enough to check it.
  for (const std::string& type : scrape.types) EXPECT_TRUE(type.ends_with(" gauge")) << type;
}

TEST_F(MetricsTest, SignalChangedOnOneCardShowsOnThatCardOnly) {
  // The options set several properties at once: interlaced, unlocked, protected, and a fractional
  // rate. The height must still be reported as the full 1080 lines, not the 540 of one field.
  ASSERT_EQ(Run("sim signal " + dir_.path() + " --card 2 1920x1080i@30 --fractional --unlocked --hdcp", false).exitCode,
            0);
  Scrape scrape = Metrics();
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_locked", 2)), "0");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_interlaced", 2)), "1");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_hdcp", 2)), "1");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_height_pixels", 2)), "1080");
  // 30 fractional is 30000 / 1001, about 29.97003. The tolerance of 1e-9 means the sample must be
  // printed with nearly full precision; a rounded 29.97 would be off by 0.00003 and fail.
  EXPECT_NEAR(std::stod(Value(scrape, CardSeries("uvc_torvel_signal_frame_rate_hertz", 2))), 30000.0 / 1001, 1e-9);
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_locked", 1)), "1");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_interlaced", 1)), "0");
}

TEST_F(MetricsTest, CardThatDoesNotAnswerIsListedAsNotUpWithTheReasonOnStderr) {
  Fault("--card 2 bridge-silent");
  // A silent card does not fail the scrape: the exit code stays 0 and the card is present but not
  // up. Run is used here because the reason has to be read from standard error, which must not
  // mention the healthy card.
  RunResult result = Run("metrics");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  Scrape scrape = Parse(result.out);
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_present", 2)), "1");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_up", 2)), "0");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_signal_locked", 2)), "absent");  // no zero it never sent
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_up", 1)), "1");
  EXPECT_NE(result.err.find("card TV000002 (1-2, VID_F:PID_F01): signal status: "), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("TV000001"), std::string::npos) << result.err;
}

TEST_F(MetricsTest, CardInItsBootLoaderCountsAsWaitingForRecovery) {
  ASSERT_EQ(Run("sim brick " + dir_.path() + " --card 2", false).exitCode, 0);
  Scrape scrape = Metrics();
  // A card in its boot loader is counted in this series without labels. It gets no series under
  // its serial, not even a "present" one, which the loop below checks over the whole scrape.
  EXPECT_EQ(Value(scrape, "uvc_torvel_cards_waiting_for_recovery"), "1");
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_card_present", 1)), "1");
  for (const auto& [series, value] : scrape.samples) EXPECT_EQ(series.find("TV000002"), std::string::npos) << series;
}

TEST_F(MetricsTest, LastServiceActionIsTheNewestLineOfTheCardsSerial) {
  std::filesystem::create_directories(dir_.path() + "/state/uvc-torvel");
  // The file's last line belongs to another serial, and card 1 has two lines. Taking the last line
  // of the file, or the first line of the card, would therefore give a wrong answer; the right one
  // is the failed flash in the middle.
  std::ofstream(dir_.path() + "/state/uvc-torvel/history.jsonl")
      << R"({"time":"2026-12-01T10:00:00Z","action":"edid write","card":{"serial":"TV000001"},"outcome":"succeeded"})"
         "\n"
      << R"({"time":"2027-01-02T03:04:05Z","action":"flash device image","card":{"serial":"TV000001"},)"
         R"("outcome":"failed","reason":"page 3 refused"})"
         "\n"
      << R"({"time":"2027-01-03T00:00:00Z","action":"set serial number","card":{"serial":"OTHER001"},)"
         R"("outcome":"succeeded"})"
         "\n";
  Scrape scrape = Metrics();
  EXPECT_EQ(Value(scrape, CardSeries("uvc_torvel_last_service_action_succeeded", 1,
                                     ",action=\"flash device image\",outcome=\"failed\"")),
            "0");
  // The time as Unix seconds: 1798761600 for the start of 2027, plus 86400 for one day, plus 11045
  // for 03:04:05.
  EXPECT_EQ(Value(scrape,
                  CardSeries("uvc_torvel_last_service_action_timestamp_seconds", 1, ",action=\"flash device image\"")),
            "1798859045");  // date -u -d 2027-01-02T03:04:05Z +%s
  // Card 2 has no line in the history, so it must have no service action series at all.
  for (const auto& [series, value] : scrape.samples) {
    if (series.find("last_service_action") != std::string::npos) {
      EXPECT_EQ(series.find("TV000002"), std::string::npos) << series;
    }
  }
}

TEST_F(MetricsTest, TextfileIsReplacedWholeAndLeavesNoTemporaryFile) {
  std::string folder = dir_.path() + "/textfile";
  std::filesystem::create_directory(folder);
  // An older file is already in place, so the command has to replace an existing target and not
  // just create one.
  std::ofstream(folder + "/uvc_torvel.prom") << "stale\n";
  RunResult result = Run("metrics --textfile " + folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  std::ifstream in(folder + "/uvc_torvel.prom");
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(Value(Parse(written), CardSeries("uvc_torvel_card_up", 2)), "1");
  // Counts the entries in the folder. A temporary file left beside the target would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Exit code 1 is for a run that could not write its result, 2 for arguments that are not
// understood. The first row also shows that a missing folder is not created.
TEST_F(MetricsTest, RefusesWhatItCannotDo) {
  struct Case {
    std::string arguments;
    int exitCode;
    std::string says;
  } cases[] = {
      {"metrics --textfile " + dir_.path() + "/missing", 1, "cannot write the metrics: "},
      {"metrics --textfile", 2, "usage: torvelctl [OPTIONS] metrics"},
      {"metrics --json-ish", 2, "usage: torvelctl [OPTIONS] metrics"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.arguments << ": " << result.err;
  }
}

TEST_F(MetricsTest, AudioSampleRateIsReadOnlyWhenAskedFor) {
  // The plain scrape must leave the series out altogether; the same card then reports 48000 once
  // --audio is given.
  EXPECT_EQ(Value(Metrics(), CardSeries("uvc_torvel_audio_sample_rate_hertz", 1)), "absent");
  EXPECT_EQ(Value(Metrics("--audio"), CardSeries("uvc_torvel_audio_sample_rate_hertz", 1)), "48000");
}

}  // namespace
}  // namespace torvel
