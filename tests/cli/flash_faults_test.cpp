// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl flash when the card refuses a step, and the progress it shows meanwhile: on a terminal, a
// line per step off one, or one JSON object a line.
#include <pty.h>
#include <unistd.h>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

class FlashFaultsTest : public TorvelctlTest {
 protected:
  std::string WriteFile(const std::string& name, const std::string& start, std::size_t size) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << start;
    for (std::size_t i = start.size(); i < size; ++i) out.put(static_cast<char>(i * 13));
    return path;
  }
  std::string Image(std::size_t size = 3004) {
    std::string path = dir_.path() + "/fw.img";
    torvel::WriteFile(path, DeviceImage(size));
    return path;
  }
  std::string Bitstream() {
    return WriteFile("fpga.bit",
                     std::string("\xFF\x00"
                                 "fw\x00\xFF\xFF\xFF\xBD\xB3",
                                 10),
                     3000);
  }

  nlohmann::json CardFaults() {
    std::ifstream file(dir_.path() + "/bus.json");
    return nlohmann::json::parse(file)["cards"][0]["faults"];
  }

  // Runs torvelctl on a pseudo terminal: what the terminal received, stdout and stderr together.
  std::string RunOnTerminal(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{TORVELCTL_PATH, "--sim", dir_.path()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    EXPECT_GT(child, 0);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof(buffer))) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    terminalExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return received;
  }

  int terminalExit_ = -1;
};

TEST_F(FlashFaultsTest, SimFaultsAreKeptInTheBusAndCleared) {
  Init();
  for (const std::string key : {"refuse_size_record", "refuse_leave_flash_mode", "refuse_reset"}) {
    EXPECT_EQ(CardFaults()[key], false) << key;
  }
  Fault("--card 1 refuse-size-record");
  Fault("refuse-leave-flash-mode");
  Fault("refuse-reset");
  for (const std::string key : {"refuse_size_record", "refuse_leave_flash_mode", "refuse_reset"}) {
    EXPECT_EQ(CardFaults()[key], true) << key;
  }
  Fault("clear");
  for (const std::string key : {"refuse_size_record", "refuse_leave_flash_mode", "refuse_reset"}) {
    EXPECT_EQ(CardFaults()[key], false) << key;
  }
  RunResult unknown = Run("sim fault " + dir_.path() + " refuse-everything", false);
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("refuse-size-record | refuse-reset"), std::string::npos) << unknown.err;
}

// Each refused step fails the flash with exit 1, names the step and what the card answered on a line
// of its own, and shows the progress as far as the card took the file, never "done".
TEST_F(FlashFaultsTest, RefusedStepsFailTheFlashAndSayWhere) {
  Init("--erase-polls 0");
  struct Case {
    std::string fault;
    bool bitstream;
    std::string step;
    bool inFlashMode;      // afterwards
    std::string lastLine;  // of what the card received
  } cases[] = {
      {"refuse-size-record", true, "size record: bitstream size record refused", false, "FEAT 01 00"},
      {"refuse-leave-flash-mode", false, "leaving flash mode: leaving flash writing mode refused", true, "FEAT 01 00"},
      {"refuse-reset", false, "reset: reset refused", false, "OUT 12 00"},
      {"refuse-page 3", false, "page write 0x0003: page 0x0003 refused", false, "FEAT 01 00"},
  };
  for (const Case& c : cases) {
    Fault("clear");
    Fault(c.fault);
    std::string path = c.bitstream ? Bitstream() : Image();
    std::size_t wireBefore = Wire().size();
    RunResult result = Run("flash " + path);
    EXPECT_EQ(result.exitCode, 1) << c.fault;
    EXPECT_EQ(result.err, "torvelctl: the transfer failed at: " + c.step + "\n") << c.fault;
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty()) << c.fault;
    EXPECT_TRUE(lines.back().starts_with("failed ")) << c.fault << ": " << lines.back();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("done");
    })) << result.out;
    EXPECT_TRUE(result.out.ends_with("\n"));

    std::vector<std::string> wire = Wire();
    std::vector<std::string> received(wire.begin() + static_cast<std::ptrdiff_t>(wireBefore), wire.end());
    EXPECT_EQ(received.back(), c.lastLine) << c.fault;
    EXPECT_EQ(std::count(received.begin(), received.end(), "EVENT reset"), 0) << c.fault;
    EXPECT_EQ(Bus()->InFlashMode(1), c.inFlashMode) << c.fault;
    std::uint32_t data = c.bitstream ? 0x040100 : 0;
    EXPECT_EQ(Bus()->ReadFlash(1, data, 2),
              (c.bitstream ? std::vector<std::uint8_t>{0xFF, 0x00} : std::vector<std::uint8_t>{'C', 'Y'}))
        << c.fault;
  }
}

// Off a terminal: a line for every 10 % of the file, also when the card took several between two
// looks at it, then the end.
TEST_F(FlashFaultsTest, ProgressOffATerminalHasALinePerTenPercent) {
  Init("--erase-polls 0");
  RunResult result = Run("flash " + Image());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> expected;
  for (int tenth = 1; tenth <= 9; ++tenth) {
    char line[100];
    std::snprintf(line, sizeof(line), "%-24s %5.1f%%  %d/3004 bytes", "writing", tenth * 10.0, 3004 * tenth / 10);
    expected.push_back(line);
  }
  std::vector<std::string> lines = Lines(result.out);
  std::vector<std::string> steps;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(steps), [&](const std::string& line) {
    return std::find(expected.begin(), expected.end(), line) != expected.end();
  });
  EXPECT_EQ(steps, expected) << result.out;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "done                     100.0%  3004/3004 bytes");
  EXPECT_EQ(lines.back(), "firmware written; the card was reset");
}

// A card whose erase never finishes: a line every ten busy polls (about a second) instead of minutes
// of silence, then the failure.
TEST_F(FlashFaultsTest, NeverFinishingEraseIsReportedWhileItIsPolled) {
  Init();
  Fault("erase-never-finishes");
  RunResult result = Run("flash " + Image());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "torvelctl: the transfer failed at: sector erase 0x00: still busy after 50 status polls\n");
  std::vector<int> polls;
  for (const std::string& line : Lines(result.out)) {
    std::size_t busy = line.find("busy for ");
    if (line.starts_with("erasing sector 1 of 1") && busy != std::string::npos) {
      polls.push_back(std::stoi(line.substr(busy + 9)));
    }
  }
  ASSERT_GE(polls.size(), 4u) << result.out;
  EXPECT_TRUE(std::is_sorted(polls.begin(), polls.end()));
  EXPECT_LE(polls.back(), 50);
  char failed[100];
  std::snprintf(failed, sizeof(failed), "%-24s %5.1f%%  0/3004 bytes", "failed", 0.0);
  EXPECT_EQ(Lines(result.out).back(), failed) << result.out;
  std::vector<std::string> wire = Wire();
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "IN 06 2 -> 01 00"), 50);
}

// With --json: one object a line for every step, a failed end, then the result; nothing says done.
TEST_F(FlashFaultsTest, JsonProgressOfAFailedFlashIsOneObjectALine) {
  Init("--erase-polls 0");
  Fault("refuse-page 3");
  RunResult result = Run("--json flash " + Image());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err.empty()) << result.err;
  std::vector<nlohmann::json> objects;
  for (const std::string& line : Lines(result.out)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_GE(objects.size(), 2u);
  for (const nlohmann::json& object : objects) EXPECT_NE(object.value("phase", ""), "done") << object;
  const nlohmann::json& end = objects[objects.size() - 2];
  EXPECT_EQ(end["phase"], "failed");
  EXPECT_EQ(end["bytes_written"], 3004 - 256);
  EXPECT_LT(end["percent"].get<double>(), 100.0);
  EXPECT_EQ(objects.back(), (nlohmann::json{{"result", "failed"},
                                            {"error", "the transfer failed at: page write 0x0003: page 0x0003 refused"},
                                            {"exit", 1}}));
}

// On a terminal: one line that updates, with the write rate and the time left while the card takes
// pages; a failure ends that line before its message, which ends with a line break of its own.
TEST_F(FlashFaultsTest, TerminalShowsRateAndTimeLeftAndEndsEveryLine) {
  Init("--erase-polls 0");
  std::string large = WriteFile("dp.bin", "\x5A", 2 << 20);  // long enough to be seen writing
  std::string shown = RunOnTerminal({"flash", "--displayport", large});
  EXPECT_EQ(terminalExit_, 0) << shown;
  EXPECT_NE(shown.find("\rwriting"), std::string::npos) << shown;
  std::size_t rate = shown.find(" KiB/s  ");
  ASSERT_NE(rate, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.find(" left", rate) + 5, 3), "\033[K");
  EXPECT_TRUE(shown.ends_with("\r\nfirmware written; the card was reset\r\n")) << shown;

  Fault("refuse-page 3");
  std::string failed = RunOnTerminal({"flash", Image()});
  EXPECT_EQ(terminalExit_, 1);
  EXPECT_TRUE(
      failed.ends_with("\033[K\r\ntorvelctl: the transfer failed at: page write 0x0003: page 0x0003 refused\r\n"))
      << failed;
  std::string lastUpdate = failed.substr(failed.rfind('\r', failed.rfind("\033[K")));
  EXPECT_TRUE(lastUpdate.starts_with("\rfailed ")) << lastUpdate;
  EXPECT_EQ(failed.find("\rdone"), std::string::npos);
}

}  // namespace
}  // namespace torvel
