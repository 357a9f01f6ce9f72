// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl and the files around it: files it writes (checked to the end), files it reads (named
// faults first, bounded reads, one judgement of validity), and simulator directories it cannot use.
#include <sys/stat.h>

#include <filesystem>

#include "sim/bus/bus_directory.h"
#include "sim/card/flash_memory.h"
#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kBitstream =
    Bytes{0xFF, 0x00, 'L', 'a', 't', 't', 'i', 'c', 'e', 0, 0xFF, 0xFF, 0xFF, 0xBD, 0xB3} + Bytes(500, 0x5A);

class FilesTest : public TorvelctlTest {
 protected:
  std::string Make(const std::string& name, const Bytes& bytes) {
    std::string path = dir_.path() + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
    return path;
  }

  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.path().string().find(".tmp") != std::string::npos) names.push_back(entry.path().string());
    }
    return names;
  }
};

TEST_F(FilesTest, EdidReadSavesTheWholeFileOrFailsWithTheReason) {
  Init();
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/full", "No space left on device"},
      {dir_.path() + "/no/such/folder/edid.bin", "No such file or directory"},
      {dir_.path(), "Is a directory"},
  };
  for (const Case& c : cases) {
    RunResult result = Run("edid read hdmi -o " + c.path);
    EXPECT_EQ(result.exitCode, 1) << c.path;
    EXPECT_NE(result.err.find("the EDID was not saved: " + c.path + ": " + c.reason), std::string::npos) << result.err;
  }
  std::string saved = dir_.path() + "/edid.bin";
  ASSERT_EQ(Run("edid read hdmi -o " + saved).exitCode, 0);
  std::ifstream in(saved, std::ios::binary);
  sim::VirtualClock clock;
  Status error;
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}),
            sim::SimBench::Open(dir_.path(), clock, &error)->ReadEdidMemory(1, 0x50));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FilesTest, AnUnusableSimulatorDirectorySaysWhyWithExitThree) {
  Init();
  std::string base = dir_.path() + "/other";
  fs::create_directories(base + "/empty");
  fs::create_directories(base + "/corrupt");
  WriteFile(base + "/corrupt/bus.json", {'{'});
  WriteFile(base + "/plain-file", {});
  fs::create_directories(base + "/locked");
  fs::copy_file(dir_.path() + "/bus.json", base + "/locked/bus.json");
  fs::create_directories(base + "/locked/bus.lock");
  struct Case {
    std::string directory;
    std::string reason;
  } cases[] = {
      {base + "/missing", "simulator directory " + base + "/missing does not exist"},
      {base + "/plain-file", "simulator directory " + base + "/plain-file is not a directory"},
      {base + "/empty", "no simulated bus in " + base + "/empty"},
      {base + "/corrupt", base + "/corrupt/bus.json: not valid JSON"},
      {base + "/locked", base + "/locked/bus.lock: Is a directory"},
      {base + "/" + std::string(300, 'x'), "File name too long"},
  };
  for (const Case& c : cases) {
    const std::string commands[] = {"--sim " + c.directory + " list",
                                    "--sim " + c.directory + " i2c read 55 02 4",
                                    "--sim " + c.directory + " status",
                                    "sim fault " + c.directory + " unplug",
                                    "sim signal " + c.directory + " 1280x720@50",
                                    "sim media " + c.directory + " --no-audio"};
    for (const std::string& command : commands) {
      RunResult result = Run(command, false);
      EXPECT_EQ(result.exitCode, 3) << command << " in " << c.directory << "\n" << result.err;
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << command << ": " << result.err;
    }
    RunResult json = Run("--json --sim " + c.directory + " list", false);
    EXPECT_EQ(nlohmann::json::parse(json.out)["exit"], 3) << json.out;
  }
  EXPECT_FALSE(fs::exists(base + "/empty/bus.lock")) << "nothing is made in a directory without a bus";
}

TEST_F(FilesTest, FileFaultsAreNamedBeforeAnyJudgementOfKind) {
  Init();
  std::string missing = dir_.path() + "/missing";
  std::string folder = dir_.path() + "/folder";
  for (const std::string extension : {".img", ".bit", ".bin"}) fs::create_directories(folder + extension);
  struct Case {
    std::string arguments;
    std::string reason;
  } cases[] = {
      {"flash " + missing + ".img", "no such file: " + missing + ".img"},
      {"flash " + folder + ".bit", "is a directory: " + folder + ".bit"},
      {"flash --displayport " + missing + ".bin", "no such file: " + missing + ".bin"},
      {"flash --displayport " + folder + ".bin", "is a directory: " + folder + ".bin"},
      {"image info " + missing + ".img", "no such file: " + missing + ".img"},
      {"image info " + folder + ".img", "is a directory: " + folder + ".img"},
      {"edid write hdmi " + missing + ".bin", "no such file: " + missing + ".bin"},
      {"edid write hdmi " + folder + ".bin", "is a directory: " + folder + ".bin"},
      {"recover " + missing + ".img --vid VID_F --pid PID_F01", "no such file: " + missing + ".img"},
      {"recover " + folder + ".img --vid VID_F --pid PID_F01", "is a directory: " + folder + ".img"},
      {"flash /dev/null", "not a regular file: /dev/null"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments;
    EXPECT_EQ(result.err, "torvelctl: " + c.reason + "\n") << c.arguments;
  }
  EXPECT_TRUE(Wire(1).empty());
}

// `image info` calls valid exactly what `flash` takes; what it calls invalid never reaches the card.
TEST_F(FilesTest, ImageInfoAndFlashAgreeOnWhatIsValid) {
  Init("--erase-polls 0");
  const Bytes noise(3000, 0x5A);
  struct Case {
    std::string path;
    bool valid;
  } cases[] = {
      {Make("good.img", DeviceImage(600)), true},
      {Make("good.bit", kBitstream), true},
      {Make("noise.img", Bytes{'C', 'Y'} + noise), false},
      {Make("noise.bit", Bytes{0xFF, 0x00} + noise), false},
      {Make("fw.bitfiles/good.img", DeviceImage(600)), false},  // a bitstream by its path, without FF 00
      {Make("notes.txt", DeviceImage(600)), false},
  };
  for (const Case& c : cases) {
    RunResult info = Run("--json image info " + c.path, false);
    nlohmann::json document = nlohmann::json::parse(info.out);
    EXPECT_EQ(document["valid"], c.valid) << c.path << ": " << info.out;
    EXPECT_EQ(info.exitCode, c.valid ? 0 : 1) << c.path;
    if (!c.valid) {
      EXPECT_FALSE(document["reason"].get<std::string>().empty()) << c.path;
    }

    std::size_t sent = Wire(1).size();
    RunResult flash = Run("flash " + c.path);
    EXPECT_EQ(flash.exitCode, c.valid ? 0 : 2) << c.path << "\n" << flash.err;
    if (!c.valid) {
      EXPECT_EQ(Wire(1).size(), sent) << c.path << " reached the card";
      EXPECT_EQ("torvelctl: " + document["reason"].get<std::string>() + "\n", flash.err) << "one judgement, one reason";
    }
  }
}

// A file far larger than any firmware is judged from its first bytes and its size; it is never read whole.
TEST_F(FilesTest, ImageInfoOnAHugeFileReadsOnlyWhatItsKindCanBe) {
  std::string bitstream = Make("huge.bit", kBitstream);
  std::string image = Make("huge.img", DeviceImage(600));
  for (const std::string& path : {bitstream, image}) fs::resize_file(path, std::uintmax_t{1} << 40);  // sparse
  RunResult info = Run("--json image info " + bitstream, false);
  ASSERT_EQ(info.exitCode, 1) << info.err;
  nlohmann::json document = nlohmann::json::parse(info.out);
  EXPECT_EQ(document["bitstream_header"], true);
  EXPECT_NE(document["reason"].get<std::string>().find("does not fit the flash area 0x040000-0x0FFFFF"),
            std::string::npos);
  info = Run("--json image info " + image, false);
  ASSERT_EQ(info.exitCode, 1) << info.err;
  EXPECT_NE(nlohmann::json::parse(info.out)["reason"].get<std::string>().find(
                "does not fit the flash area 0x000000-0x03FFFF"),
            std::string::npos);
}

TEST_F(FilesTest, I2cWriteWithoutBytesIsRefusedUnlessAnEmptyWriteIsAskedFor) {
  Init();
  for (const std::string arguments : {"i2c write 55 03", "i2c write 55 03 --empty 01", "i2c write 55 03 01 --empty"}) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_FALSE(result.err.empty()) << arguments;
  }
  EXPECT_TRUE(Wire(1).empty());
  RunResult empty = Run("i2c write 55 03 --empty");  // clears the stored video capture name
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(Wire(1), std::vector<std::string>{"OUT 0b 55 03 00" + Repeat(" 00", 33)});
}

TEST_F(FilesTest, SimInitKeepsAnExistingBusUnlessForced) {
  Init("--cards 2");
  RunResult refused = Run("sim init " + dir_.path() + " --cards 1", false);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "torvelctl: " + dir_.path() + " already holds a simulated bus (--force replaces it)\n");
  EXPECT_EQ(nlohmann::json::parse(Run("--json list").out)["devices"].size(), 2u);

  ASSERT_EQ(Run("sim init " + dir_.path() + " --cards 1 --force", false).exitCode, 0);
  EXPECT_EQ(nlohmann::json::parse(Run("--json list").out)["devices"].size(), 1u);
  fs::create_directories(dir_.path() + "/empty");
  for (const std::string& fresh : {dir_.path() + "/empty", dir_.path() + "/new"}) {
    EXPECT_EQ(Run("sim init " + fresh, false).exitCode, 0) << fresh;
  }
}

// Each --model names the next card; cards beyond them are of the last model named.
TEST_F(FilesTest, SimInitBuildsABusOfDifferentModels) {
  RunResult init = Run("sim init " + dir_.path() + " --model VID_F:PID_F01 --model VID_A:PID_A21 --cards 3", false);
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_EQ(init.out, "simulated bus in " + dir_.path() + ": VID_F:PID_F01, VID_A:PID_A21, VID_A:PID_A21\n");
  nlohmann::json devices = nlohmann::json::parse(Run("--json list").out)["devices"];
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0]["model"], "VID_F:PID_F01");
  EXPECT_EQ(devices[1]["model"], "VID_A:PID_A21");
  EXPECT_EQ(devices[2]["device_id"], "USB\\VID_2E7A&PID_2570\\TV000003");

  ASSERT_EQ(Run("sim init --force " + dir_.path() + " --model VID_F:PID_F01 --model VID_A:PID_A21", false).exitCode, 0);
  EXPECT_EQ(nlohmann::json::parse(Run("--json list").out)["devices"].size(), 2u);  // one card a model
  RunResult tooFew =
      Run("sim init --force " + dir_.path() + " --model VID_F:PID_F01 --model VID_A:PID_A21 --cards 1", false);
  EXPECT_EQ(tooFew.exitCode, 2);
  EXPECT_EQ(tooFew.err, "torvelctl: 2 models for 1 cards (--cards)\n");
}

TEST_F(FilesTest, HidInterfaceCountIsCheckedOnceAgainstTheSimulatorsLimit) {
  RunResult refused = Run("sim init " + dir_.path() + " --hid-interfaces 9", false);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "torvelctl: --hid-interfaces must be 1 to 8\n");
  EXPECT_EQ(Run("sim init " + dir_.path() + " --hid-interfaces 8", false).exitCode, 0);
}

TEST_F(FilesTest, JsonDocumentsAndErrorsAreOneLineEach) {
  Init();
  for (const std::string arguments :
       {"--json i2c read 55 zz 1", "--json -d 5 status", "--json list", "--json i2c read 55 02 4"}) {
    RunResult result = Run(arguments);
    ASSERT_FALSE(result.out.empty()) << arguments;
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << arguments << ":\n" << result.out;
    nlohmann::json document = nlohmann::json::parse(result.out);
    if (result.exitCode != 0) {
      EXPECT_EQ(document["exit"], result.exitCode) << arguments;
    }
  }
}

// A disk that fills while `sim init --force` writes the cards' flash leaves the previous bus as it was,
// never an old one over half-made cards, and nothing beside it.
TEST_F(FilesTest, AFailedSimInitLeavesThePreviousBus) {
  Init("--cards 2");
  RunResult init = Run("sim init --force " + dir_.path(), false, "trap '' XFSZ; ulimit -f 2048;");  // 1 MiB files
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("flash.bin: File too large"), std::string::npos) << init.err;
  EXPECT_TRUE(Leftovers().empty());
  RunResult list = Run("--json list");
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(nlohmann::json::parse(list.out)["devices"].size(), 2u);
}

// Killed while it writes 16 MiB a card, `sim init --force` leaves the previous bus working; the next
// init clears what the killed one left.
TEST_F(FilesTest, AKilledSimInitLeavesThePreviousBus) {
  Init("--cards 2");
  RunResult killed =
      Run("sim init --force " + dir_.path() + " --cards 3", false, "ulimit -f 2048;");  // SIGXFSZ at 1 MiB
  EXPECT_NE(killed.exitCode, 0);
  EXPECT_FALSE(Leftovers().empty()) << "killed before it could clean up";
  RunResult list = Run("--json list");
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(nlohmann::json::parse(list.out)["devices"].size(), 2u);
  EXPECT_EQ(fs::file_size(sim::FlashPath(dir_.path(), 1)), sim::kFlashSize);

  Init("--cards 3");
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(nlohmann::json::parse(Run("--json list").out)["devices"].size(), 3u);
}

// Files of the state directory that are links or FIFOs: a link is never followed (its target stays as
// it was), a FIFO never waited on (the guard would end a command that hangs), and what was refused is
// named. A wire log is only ever warned about; the cards go on working without it.
TEST_F(FilesTest, LinksAndFifosInTheSimulatorDirectoryAreRefusedAtOnce) {
  std::string victim = Make("victim.txt", {'v'});
  std::string bitstream = Make("fpga.bit", kBitstream);
  std::string unborn = dir_.path() + "/made-through-a-link";
  struct Case {
    std::string file;   // in the state directory
    std::string plant;  // a link to this, or a FIFO when empty
    std::string command;
    int exitCode;
    std::string reason;
  } cases[] = {
      {"card1/wire.log", victim, "status", 0, "card1/wire.log is a symbolic link"},
      {"card1/wire.log", "", "status", 0, "card1/wire.log is not a regular file"},
      {"card1/flash.bin", victim, "flash " + bitstream, 1, "card1/flash.bin is a symbolic link"},
      {"card1/flash.bin", "", "flash " + bitstream, 1, "card1/flash.bin is not a regular file"},
      {"bus.lock", unborn, "status", 3, "bus.lock is a symbolic link"},
      {"bus.json", victim, "status", 3, "bus.json is a symbolic link"},
  };
  for (const Case& c : cases) {
    Init("--erase-polls 0");
    std::string path = dir_.path() + "/" + c.file;
    fs::remove(path);
    if (c.plant.empty()) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_symlink(c.plant, path);
    }
    RunResult result = Run(c.command, true, "timeout 20");
    EXPECT_EQ(result.exitCode, c.exitCode) << c.file << " " << c.plant << "\n" << result.err;
    EXPECT_NE(result.err.find(dir_.path() + "/" + c.reason), std::string::npos) << result.err;
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "v") << c.file;
    EXPECT_FALSE(fs::exists(unborn)) << c.file;
    EXPECT_EQ(fs::is_symlink(path), !c.plant.empty()) << c.file;
    fs::remove(path);
  }
}

// `-o FILE` as a shell redirection takes it: a private file stays private, a link's target is written.
TEST_F(FilesTest, EdidReadKeepsTheFilesPermissionsAndWritesThroughALink) {
  Init();
  std::string secret = Make("secret.bin", {'o', 'l', 'd'});
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  std::string link = dir_.path() + "/link.bin";
  fs::create_symlink("secret.bin", link);
  for (const std::string& path : {secret, link}) {
    RunResult result = Run("edid read hdmi -o " + path);
    ASSERT_EQ(result.exitCode, 0) << path << "\n" << result.err;
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write) << path;
    EXPECT_EQ(fs::file_size(secret), 256u) << path;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FilesTest, AWireLogThatCannotBeWrittenIsToldOnce) {
  Init();
  fs::remove(sim::WireLogPath(dir_.path(), 1));
  fs::create_directories(sim::WireLogPath(dir_.path(), 1));
  RunResult dump = Run("i2c dump 55 00-7f");  // four reads, each logged
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.err, "warning: the simulated cards' wire log cannot be written (" + sim::WireLogPath(dir_.path(), 1) +
                          ": Is a directory); further failures are not reported\n");
}

}  // namespace
}  // namespace torvel
