// SPDX-License-Identifier: LGPL-2.1-or-later
// The recordings kept in tests/recordings/, replayed: a bus made with `sim init --from-recording`
// answers each command as the recorded card did, the command prints what it printed then, and the
// card receives the recorded requests in order. A recording edited to differ fails at the exchange
// it names. With TORVEL_MAKE_RECORDINGS=<dir> the recordings are made afresh from the simulator into
// <dir> (see tests/recordings/README.md).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/cli/torvelctl_fixture.h"
#include "tests/support/fx3_samples.h"

namespace torvel {
namespace {

struct RecordedCommand {
  const char* name;     // <name>.jsonl and <name>.out in tests/recordings/
  const char* brick;    // "sim brick" first when set
  const char* command;  // run in the directory that holds the input files
};

const RecordedCommand kRecorded[] = {
    {"status", nullptr, "status"},
    {"flash", nullptr, "flash fpga.bit"},
    {"edid-write", nullptr, "edid write hdmi edid.bin"},
    {"recover", "brick", "recover boot_fw.img --vid VID_F --pid PID_F01"},
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The wire.log lines of the HID requests a recording holds, in order.
std::vector<std::string> RecordedHidRequests(const std::string& path) {
  std::vector<std::string> requests;
  for (const std::string& line : Lines(Read(path))) {
    nlohmann::json exchange = nlohmann::json::parse(line);
    std::string kind = exchange.value("kind", "");
    if (kind == "hid-out") requests.push_back("OUT " + exchange["sent"].get<std::string>());
    if (kind == "hid-feature") requests.push_back("FEAT " + exchange["sent"].get<std::string>());
  }
  return requests;
}

// The output less what the clock decides: its progress lines ("writing  10.0%  300/3000 bytes"), paced
// by time, not by the card's answers, and the time in a kept EDID's name ("hdmi-20270104T105431.162Z.bin").
std::vector<std::string> WithoutProgress(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  std::erase_if(lines, [](const std::string& line) { return line.find('%') != std::string::npos; });
  static const std::regex kBackupTime("[0-9]{8}T[0-9]{6}\\.[0-9]{3}Z");
  for (std::string& line : lines) line = std::regex_replace(line, kBackupTime, "<time>");
  return lines;
}

class RecordingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Input("fpga.bit"), Bitstream());
    std::vector<std::uint8_t> edid;
    for (std::istringstream hex(Read(TORVEL_EDID_SAMPLES "/dvi-1080p.hex")); hex;) {
      unsigned byte = 0;
      if (hex >> std::hex >> byte) edid.push_back(static_cast<std::uint8_t>(byte));
    }
    WriteFile(Input("edid.bin"), edid);
    WriteFile(Input("boot_fw.img"), testing::RealFx3ImageBytes());
  }

  static std::vector<std::uint8_t> Bitstream() {
    std::vector<std::uint8_t> bytes = {0xFF, 0x00, 'f', 'w', 0x00, 0xFF, 0xFF, 0xFF, 0xBD, 0xB3};
    for (std::size_t i = bytes.size(); i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13));
    return bytes;
  }

  std::string Input(const std::string& name) const { return dir_.path() + "/" + name; }

  // torvelctl in the input directory (so file names, not paths, reach its output).
  RunResult Torvelctl(const std::string& arguments) {
    std::string command = "cd " + dir_.path() + " && " + TORVELCTL_PATH + " " + arguments + " 2>stderr.txt";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = Read(Input("stderr.txt"));
    return result;
  }

  static std::string Stored(const std::string& name) { return TORVEL_RECORDINGS "/" + name; }

  testing::TempDirectory dir_;
};

TEST_F(RecordingsTest, EachRecordingReplaysWithTheRecordedOutputAndRequests) {
  for (const RecordedCommand& recorded : kRecorded) {
    SCOPED_TRACE(recorded.name);
    std::string recording = Stored(std::string(recorded.name) + ".jsonl");
    ASSERT_EQ(Torvelctl("sim init bus --force --from-recording " + recording).exitCode, 0);
    RunResult replayed = Torvelctl("--sim bus " + std::string(recorded.command));
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(WithoutProgress(replayed.out), WithoutProgress(Read(Stored(std::string(recorded.name) + ".out"))));
    std::vector<std::string> received;
    for (const std::string& line : Lines(Read(Input("bus/card1/wire.log")))) {
      if (line.starts_with("OUT ") || line.starts_with("FEAT ")) received.push_back(line);
    }
    EXPECT_EQ(received, RecordedHidRequests(recording));
  }
}

TEST_F(RecordingsTest, AnEditedRecordingNamesTheExchangeWhereTheCommandDiffers) {
  ASSERT_EQ(Torvelctl("sim init bus --from-recording " + Stored("status-edited.jsonl")).exitCode, 0);
  RunResult replayed = Torvelctl("--sim bus status");
  EXPECT_EQ(replayed.exitCode, 1);
  EXPECT_NE(
      replayed.out.find("differs from the recording at exchange 12: sent OUT 09 55 02 04 expected OUT 09 55 7f 04"),
      std::string::npos)
      << replayed.out;
}

// A read the command tolerates (the flash's firmware version once the card is back, status's last
// register) that differs still fails the command, with the divergence, however it went on.
TEST_F(RecordingsTest, ATolerantReadThatDiffersStillFailsTheCommand) {
  struct Edited {
    const char* name;
    const char* command;
    const char* sent;  // the last request of the recording with these bytes is edited to ask for 0x7f
    int exchange;      // its "n"
  };
  const Edited kEdited[] = {
      {"flash", "flash fpga.bit", "09 55 02 04", 75},
      {"status", "status", "09 55 09 20", 25},
  };
  for (const Edited& edited : kEdited) {
    SCOPED_TRACE(edited.name);
    std::string recording = Read(Stored(std::string(edited.name) + ".jsonl"));
    std::string sent = std::string("\"sent\":\"") + edited.sent + "\"";
    std::size_t at = recording.rfind(sent);
    ASSERT_NE(at, std::string::npos);
    std::string asked = sent;
    asked.replace(asked.size() - 6, 2, "7f");
    Write(Input("edited.jsonl"), recording.replace(at, sent.size(), asked));
    ASSERT_EQ(Torvelctl("sim init bus --force --from-recording " + Input("edited.jsonl")).exitCode, 0);
    RunResult replayed = Torvelctl("--sim bus " + std::string(edited.command));
    EXPECT_EQ(replayed.exitCode, 1);
    std::string divergence = "differs from the recording at exchange " + std::to_string(edited.exchange) +
                             ": sent OUT " + edited.sent + " expected OUT " + asked.substr(8, asked.size() - 9);
    ASSERT_FALSE(Lines(replayed.err).empty());
    EXPECT_TRUE(Lines(replayed.err).back().ends_with(divergence)) << replayed.out << replayed.err;
  }
}

TEST_F(RecordingsTest, ARecordingIsUsedUpAndARequestPastItsEndFails) {
  ASSERT_EQ(Torvelctl("sim init bus --from-recording " + Stored("status.jsonl")).exitCode, 0);
  ASSERT_EQ(Torvelctl("--sim bus status").exitCode, 0);
  RunResult again = Torvelctl("--sim bus status");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.out.find("differs from the recording at exchange 27: sent OUT 09 55 02 04 expected the end of the "
                           "recording"),
            std::string::npos)
      << again.out;
}

TEST_F(RecordingsTest, ARecordingThatCannotBeWrittenIsReportedAndTheCommandGoesOn) {
  ASSERT_EQ(Torvelctl("sim init bus").exitCode, 0);
  RunResult plain = Torvelctl("--sim bus status");
  RunResult recorded = Torvelctl("--sim bus --record missing/status.jsonl status");
  EXPECT_EQ(recorded.exitCode, 0);
  EXPECT_EQ(recorded.out, plain.out);
  EXPECT_EQ(recorded.err,
            "torvelctl: --record missing/status.jsonl: the recording was not written: missing/status.jsonl: No such "
            "file or directory\n");
}

TEST_F(RecordingsTest, ARecordingHoldsNoFileOfThePerson) {
  ASSERT_EQ(Torvelctl("sim init bus").exitCode, 0);
  ASSERT_EQ(Torvelctl("--sim bus --record flash.jsonl flash fpga.bit").exitCode, 0);
  std::string recording = Read(Input("flash.jsonl"));
  EXPECT_EQ(recording.find("fpga.bit"), std::string::npos);
  EXPECT_EQ(recording.find(dir_.path()), std::string::npos);
  nlohmann::json header = nlohmann::json::parse(Lines(recording).at(0));
  EXPECT_EQ(header["tool"], "torvelctl");
  EXPECT_EQ(header["version"], TORVEL_PROJECT_VERSION);
  EXPECT_EQ(header["cards"][0]["serial"], "TV000001");
}

// The recording is written as the exchanges happen: a flash killed while the card holds one of its
// pages leaves a recording that a bus replays up to its last exchange, and the next request (the held
// page) is the first the recording does not hold.
TEST_F(RecordingsTest, AFlashKilledMidWayLeavesARecordingThatReplaysToItsLastExchange) {
  ASSERT_EQ(Torvelctl("sim init bus").exitCode, 0);
  ASSERT_EQ(Torvelctl("sim fault bus hold-page 1029").exitCode, 0);  // 0x0405: the sixth page of the bitstream
  pid_t flash = fork();
  ASSERT_GE(flash, 0);
  if (flash == 0) {
    if (chdir(dir_.path().c_str()) == 0 && freopen("/dev/null", "w", stdout) != nullptr) {
      execl(TORVELCTL_PATH, TORVELCTL_PATH, "--sim", "bus", "--record", "killed.jsonl", "flash", "fpga.bit", nullptr);
    }
    _exit(127);
  }
  sim::VirtualClock clock;
  Status error;
  std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(Input("bus"), clock, &error);
  ASSERT_NE(bus, nullptr) << error.reason();
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!bus->WaitsAtHeldPage(1) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(bus->WaitsAtHeldPage(1));
  kill(flash, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(flash, &status, 0), flash);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::string recording = Input("killed.jsonl");
  std::vector<std::string> lines = Lines(Read(recording));
  ASSERT_GT(lines.size(), 1U);
  ASSERT_EQ(Torvelctl("sim init replay --from-recording " + recording).exitCode, 0);
  RunResult replayed = Torvelctl("--sim replay flash fpga.bit");
  EXPECT_EQ(replayed.exitCode, 1);
  std::string past = "page write 0x0405: differs from the recording at exchange " + std::to_string(lines.size()) +
                     ": sent OUT 04 04 05 ";
  EXPECT_NE(replayed.err.find(past), std::string::npos) << replayed.err;
  EXPECT_NE(replayed.err.find("expected the end of the recording"), std::string::npos) << replayed.err;
  std::vector<std::string> received;
  for (const std::string& line : Lines(Read(Input("replay/card1/wire.log")))) {
    if (line.starts_with("OUT ") || line.starts_with("FEAT ")) received.push_back(line);
  }
  EXPECT_EQ(received, RecordedHidRequests(recording));
  EXPECT_GT(received.size(), 5U);
}

// A card that must be replugged before its recovery: the recording holds the removal and the arrival
// the person made while torvelctl waited, and a replay plays them where the host heard of them, so the
// same command runs through with nobody at the card, and the card gets the same requests.
TEST_F(RecordingsTest, ARecordedReplugIsPlayedWhereTheHostHeardOfIt) {
  ASSERT_EQ(Torvelctl("sim init bus").exitCode, 0);
  ASSERT_EQ(Torvelctl("sim brick bus --replug").exitCode, 0);
  const std::string recover = "recover boot_fw.img --vid VID_F --pid PID_F01 --replug-wait 30";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string command = "cd " + dir_.path() + " && exec " + TORVELCTL_PATH + " --sim bus --record replug.jsonl " +
                          recover + " >recorded.out 2>recorded.err";
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Read(Input("recorded.err")).find("unplug it now") == std::string::npos &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: no clock seam to share
  }
  ASSERT_EQ(Torvelctl("sim replug bus").exitCode, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(Input("recorded.err"));
  std::string recording = Input("replug.jsonl");
  std::size_t notes = 0;
  for (const std::string& line : Lines(Read(recording)))
    notes += line.find("\"kind\":\"hotplug\"") != std::string::npos;
  ASSERT_GE(notes, 2U) << Read(recording);

  ASSERT_EQ(Torvelctl("sim init replay --from-recording " + recording).exitCode, 0);
  RunResult replayed = Torvelctl("--sim replay " + recover);
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(WithoutProgress(replayed.out), WithoutProgress(Read(Input("recorded.out"))));
  std::vector<std::string> received;
  for (const std::string& line : Lines(Read(Input("replay/card1/wire.log")))) {
    if (line.starts_with("OUT ") || line.starts_with("FEAT ")) received.push_back(line);
  }
  EXPECT_EQ(received, RecordedHidRequests(recording));
}

// Not a check: makes the recordings kept in tests/recordings/ (README.md there says how).
TEST_F(RecordingsTest, MakeRecordings) {
  const char* out = std::getenv("TORVEL_MAKE_RECORDINGS");
  if (out == nullptr) GTEST_SKIP() << "set TORVEL_MAKE_RECORDINGS=<dir> to make the recordings";
  for (const RecordedCommand& recorded : kRecorded) {
    std::string base = std::string(out) + "/" + recorded.name;
    ASSERT_EQ(Torvelctl("sim init bus --force").exitCode, 0);
    if (recorded.brick) {
      ASSERT_EQ(Torvelctl("sim brick bus").exitCode, 0);
    }
    RunResult result = Torvelctl("--sim bus --record " + base + ".jsonl " + recorded.command);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Write(base + ".out", result.out);
  }
  // The edited one: the first read of register 0x02 asks for register 0x7f instead.
  std::string status = Read(std::string(out) + "/status.jsonl");
  std::size_t at = status.find("\"sent\":\"09 55 02 04\"");
  ASSERT_NE(at, std::string::npos);
  Write(std::string(out) + "/status-edited.jsonl", status.replace(at, 20, "\"sent\":\"09 55 7f 04\""));
}

}  // namespace
}  // namespace torvel
