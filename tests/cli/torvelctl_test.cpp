// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl as a technician runs it: a real process against a simulated bus, checked on its exit code,
// its output and what the card received.
#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

TEST_F(TorvelctlTest, ListShowsEveryCardOfTheBus) {
  Init("--model VID_A:PID_A24 --cards 2");
  RunResult text = Run("list");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("1  USB\\VID_2E7A&PID_4570\\TV000001  2e7a:4570  VID_A:PID_A24"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("2  USB\\VID_2E7A&PID_4570\\TV000002"), std::string::npos) << text.out;

  nlohmann::json json = nlohmann::json::parse(Run("--json list").out);
  ASSERT_EQ(json["devices"].size(), 2u);
  EXPECT_EQ(json["devices"][1]["device_id"], "USB\\VID_2E7A&PID_4570\\TV000002");
  EXPECT_EQ(json["devices"][1]["model"], "VID_A:PID_A24");
}

TEST_F(TorvelctlTest, RegisterReadAndWriteReachTheSelectedCard) {
  Init("--cards 2");
  RunResult read = Run("-d 2 i2c read 0x55 02 4");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "1a 0b 14 21\n");
  EXPECT_EQ(Wire(2).at(0), "OUT 09 55 02 04");
  EXPECT_TRUE(Wire(1).empty());

  RunResult write = Run("-d USB\\\\VID_2E7F\\&PID_0F01\\\\TV000001 i2c write 55 07 01");
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(Wire(1).back(), "OUT 0b 55 07 01 01" + Repeat(" 00", 32));
  EXPECT_EQ(Run("-d 1 i2c read 55 07 1").out, "01\n");
}

TEST_F(TorvelctlTest, ExitCodesSayWhatWentWrong) {
  Init();
  struct Case {
    std::string arguments;
    int exitCode;
  } cases[] = {
      {"i2c read 55 02 33", 2},                    // too many bytes for one transfer
      {"i2c write 55 02" + Repeat(" 01", 33), 2},  // 33 data bytes
      {"i2c read 55 zz 1", 2},
      {"i2c read 0x80 00 1", 2},  // not a 7-bit address
      {"nonsense", 2},
      {"-d 2 i2c read 55 02 4", 3},                       // only one card
      {"-d USB\\\\VID_2E7F\\&PID_0F01\\\\NOPE list", 0},  // list ignores -d
      {"i2c read 42 00 1", 1},                            // nothing answers at 0x42
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.err;
    if (c.exitCode == 2 || c.exitCode == 3) {
      EXPECT_FALSE(result.err.empty()) << c.arguments;
    }
  }
  // Nothing refused before the wire reached the card: the only request is the one to 0x42.
  EXPECT_EQ(Wire(1), std::vector<std::string>{"OUT 09 42 00 01"});
}

// A card that stops cooperating is reported with the step that failed and the simulator's own
// reason, not a line the front end made up.
TEST_F(TorvelctlTest, FailuresReachTheTechnicianWithTheirReason) {
  struct Case {
    std::string fault;  // applied to card 1 before the command
    std::string command;
    int exitCode;
    std::string err;
  } cases[] = {
      {"unplug", "status", 3, "no such device: 1 (no supported capture card is present)"},
      {"unplug-after 1", "i2c read 55 02 4", 1, "read register 0x02 of 0x55: fetch reply: device not present"},
      {"clear", "i2c write 55 07 05", 1,
       "write register 0x07 of 0x55: send report: register 0x07 refused the value 05"},
      {"unplug-after 1", "set osd on", 0, ""},
      {"unplug-after 1", "get osd", 1, "get osd: read register 0x07 of 0x55: fetch reply: device not present"},
  };
  for (const Case& c : cases) {
    Init();
    ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 " + c.fault, false).exitCode, 0) << c.fault;
    RunResult result = Run(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.command;
    EXPECT_EQ(result.err, c.err.empty() ? "" : "torvelctl: " + c.err + "\n") << c.command;
  }

  // status names each read that went unanswered with its reason, in text and in JSON.
  Init();
  ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 unplug-after 2", false).exitCode, 0);
  RunResult status = Run("--json status");
  EXPECT_EQ(status.exitCode, 1);
  nlohmann::json document = nlohmann::json::parse(status.out);
  EXPECT_EQ(document["failure_reasons"]["DisplayPort version"],
            "read register 0x02 of 0x55: sim:card1/hid0: device not present");
  EXPECT_EQ(document["failure_reasons"]["signal status"],
            "read register 0x09 of 0x55: sim:card1/hid0: device not present");
  Init();
  ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 unplug-after 2", false).exitCode, 0);
  EXPECT_NE(Run("status").out.find("Unanswered reads:\n  DisplayPort version: read register 0x02 of 0x55: "
                                   "sim:card1/hid0: device not present\n"),
            std::string::npos);
}

TEST_F(TorvelctlTest, DumpBuildsAGridFrom32ByteReads) {
  Init();
  RunResult dump = Run("i2c dump 55 00-0f");
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_NE(dump.out.find("00: 01 80 07 38 04 3c 04"), std::string::npos) << dump.out;
  EXPECT_EQ(Wire(1).at(0), "OUT 09 55 00 10");

  nlohmann::json json = nlohmann::json::parse(Run("--json i2c dump 55 02-02").out);
  EXPECT_EQ(json["registers"]["0x02"], 0x1a);
}

TEST_F(TorvelctlTest, UnpluggedCardIsNoLongerListedUntilTheFaultIsCleared) {
  Init();
  ASSERT_EQ(Run("sim fault " + dir_.path() + " unplug", false).exitCode, 0);
  EXPECT_EQ(Run("i2c read 55 02 4").exitCode, 3);
  ASSERT_EQ(Run("sim fault " + dir_.path() + " clear", false).exitCode, 0);
  EXPECT_EQ(Run("i2c read 55 02 4").exitCode, 0);

  ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 unplug-after 2", false).exitCode, 0);
  EXPECT_EQ(Run("i2c read 55 02 4").exitCode, 0);  // request and reply: the second transfer unplugs
  EXPECT_EQ(Run("i2c read 55 02 4").exitCode, 3);
  std::vector<std::string> wire = Wire(1);
  EXPECT_EQ(wire.back(), "EVENT unplug");
}

TEST_F(TorvelctlTest, StatusFollowsTheSignalTheCardSees) {
  struct Case {
    std::string model;
    std::string signal;
    std::string resolution, frameRate, lock, hdcp, versions;
  } cases[] = {
      {"VID_F:PID_F01", "3840x2160@30", "3840 x 2160 p", "30 fps", "Signal Lock", "No", "21 / 007.085.003 / 18"},
      {"VID_F:PID_F02", "1920x1080i@60 --fractional --hdcp", "1920 x 1080 i", "60 fps (59.940)", "Signal Lock", "Yes",
       "21 / 007.085.003\n"},
      {"VID_A:PID_A24", "720x576i@25 --unlocked", "720 x 576 i", "25 fps", "No Signal", "No", "21 / 007.085.003\n"},
  };
  for (const Case& c : cases) {
    Init("--model " + c.model);
    ASSERT_EQ(Run("sim signal " + dir_.path() + " " + c.signal, false).exitCode, 0) << c.signal;
    RunResult status = Run("status");
    ASSERT_EQ(status.exitCode, 0) << status.err;
    for (const std::string& expected : {": " + c.resolution, ": " + c.frameRate, "Signal Status           : " + c.lock,
                                        "HDCP Status             : " + c.hdcp, ": " + c.versions}) {
      EXPECT_NE(status.out.find(expected), std::string::npos) << c.model << " lacks '" << expected << "' in\n"
                                                              << status.out;
    }
  }
  // The 4K family is polled through its extended block, the others through the basic one.
  EXPECT_NE(std::find(Wire(1).begin(), Wire(1).end(), "OUT 09 55 00 07"), Wire(1).end());
  Init("--model VID_F:PID_F01");
  nlohmann::json json = nlohmann::json::parse(Run("--json status").out);
  EXPECT_EQ(json["firmware_date"], "2026-11-20");
  EXPECT_EQ(json["transfer_mode"], "iso");
  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 09 55 09 20"), wire.end());
}

TEST_F(TorvelctlTest, EverySettingIsWrittenToTheCardAndReadBack) {
  Init();
  struct Case {
    std::string setting, value, readBack;
  } cases[] = {
      {"audio-input", "hdmi+mic", "hdmi+mic (4)\n"},
      {"audio-input", "1", "line-in (1)\n"},
      {"transfer-mode", "bulk", "bulk (0)\n"},
      {"osd", "on", "on (1)\n"},
      {"tone-mapping", "on", "on (1)\n"},
      {"color-range", "shrink", "shrink (2)\n"},
      {"brightness", "10", "10\n"},
      {"contrast", "20", "20\n"},
      {"hue", "30", "30\n"},
      {"saturation", "40", "40\n"},
      {"sharpness", "255", "255\n"},
      {"edid-mode", "merged", "merged (2)\n"},
      {"video-input", "sdi2", ""},
      {"pixel-format", "2si", ""},
      {"deinterlace", "3", ""},
  };
  for (const Case& c : cases) {
    RunResult set = Run("set " + c.setting + " " + c.value);
    ASSERT_EQ(set.exitCode, 0) << c.setting << " " << c.value << ": " << set.err;
    if (c.readBack.empty()) continue;  // write-only
    EXPECT_EQ(Run("get " + c.setting).out, c.readBack) << c.setting;
  }
  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  EXPECT_EQ(bus->ReadRegister(1, 0x0C, 5), (std::vector<std::uint8_t>{10, 20, 30, 40, 255}));
  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 0b 55 09 01 41" + Repeat(" 00", 32)), wire.end());  // SDI 2
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 0b 55 00 01 00" + Repeat(" 00", 32)), wire.end());  // bulk
}

TEST_F(TorvelctlTest, BadValuesAreRefusedBeforeAnythingIsSent) {
  Init();
  for (const std::string& arguments : std::vector<std::string>{
           "set audio-input 5", "set hue 256", "set osd maybe", "set colour-range even", "get video-input",
           "get pixel-format", "serial set ABC1234", "serial set AB-12345",
           "filter-name video set " + std::string(31, 'n'), "filter-name speaker set x", "tonemap sideways"}) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_FALSE(result.err.empty()) << arguments;
  }
  EXPECT_TRUE(Wire(1).empty());
}

TEST_F(TorvelctlTest, StoredTextsAndToneMapReachTheCard) {
  Init();
  ASSERT_EQ(Run("serial set AB12CD34").exitCode, 0);
  ASSERT_EQ(Run("filter-name video set 'Bench Camera'").exitCode, 0);
  ASSERT_EQ(Run("filter-name audio clear").exitCode, 0);
  ASSERT_EQ(Run("tonemap inverted").exitCode, 0);
  ASSERT_EQ(Run("save").exitCode, 0);
  std::vector<std::string> wire = Wire(1);
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 0b 55 05 08 41 42 31 32 43 44 33 34" + Repeat(" 00", 25)),
            wire.end());
  EXPECT_NE(std::find(wire.begin(), wire.end(), "OUT 0b 55 03 00" + Repeat(" 00", 33)), wire.end());
  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  std::vector<std::int16_t> table = bus->ToneMapTable(1);
  ASSERT_EQ(table.size(), 1024u);
  EXPECT_EQ(table.front(), 1023);
  EXPECT_EQ(table.back(), 0);

  ASSERT_EQ(Run("filter-name commit").exitCode, 0);  // stores the names, resets the card, waits for it
  wire = Wire(1);
  EXPECT_EQ(wire.back(), "EVENT plug");
  EXPECT_EQ(wire.end()[-2], "EVENT reset");
  EXPECT_EQ(Run("get osd").exitCode, 0);
}

TEST_F(TorvelctlTest, TraceIsOffUnlessTheEnvironmentSwitchesItOn) {
  Init();
  std::string traceFile = dir_.path() + "/trace.txt";
  RunResult quiet = Run("i2c read 55 02 2");
  EXPECT_EQ(quiet.err, "");
  ASSERT_EQ(Run("i2c read 55 02 2", true, "TORVEL_TRACE=" + traceFile).exitCode, 0);
  std::ifstream in(traceFile);
  std::string trace((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(trace.starts_with("[UVC.TORVEL] ")) << trace;
  EXPECT_NE(trace.find("[UVC.TORVEL] ReadI2cData : hid_report_read ok ! [UVC.TORVEL] ReadI2cData :  0x1A  0x0B  "),
            std::string::npos)
      << trace;
  RunResult toStderr = Run("i2c read 55 02 1", true, "TORVEL_TRACE=stderr");
  EXPECT_NE(toStderr.err.find("[UVC.TORVEL] ReadI2cData :  0x1A  "), std::string::npos);
}

TEST_F(TorvelctlTest, FlashProgramsTheCardAndReportsProgress) {
  Init("--erase-polls 0");
  std::string image = dir_.path() + "/fw.img";
  WriteFile(image, DeviceImage(3004));
  RunResult json = Run("--json flash " + image);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::istringstream lines(json.out);
  nlohmann::json last;
  for (std::string line; std::getline(lines, line);) last = nlohmann::json::parse(line);  // every line one object
  EXPECT_EQ(last["result"], "ok");
  EXPECT_EQ(last["bytes"], 3004);

  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  std::ifstream in(image, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bus->ReadFlash(1, 0, file.size()), file);

  RunResult lineByLine = Run("flash " + image);  // not a terminal: a line per step of 10 %
  ASSERT_EQ(lineByLine.exitCode, 0) << lineByLine.err;
  EXPECT_NE(lineByLine.out.find("done                     100.0%  3004/3004 bytes"), std::string::npos)
      << lineByLine.out;
  EXPECT_EQ(lineByLine.out.find('\r'), std::string::npos);
}

TEST_F(TorvelctlTest, FlashRefusesBadFilesBeforeTheCardHearsOfThem) {
  Init();
  auto write = [&](const std::string& name, const std::string& start, std::size_t size) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << start << std::string(size - start.size(), 'x');
    return path;
  };
  for (const std::string& arguments :
       std::vector<std::string>{"flash " + dir_.path() + "/missing.img", "flash " + write("notes.txt", "CY", 100),
                                "flash " + write("wrong.img", "CX", 100), "flash " + write("huge.img", "CY", 4 * 65536),
                                "flash --displayport " + write("dp.img", "CY", 100), "flash", "flash --xo3 extra"}) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_FALSE(result.err.empty()) << arguments;
  }
  EXPECT_TRUE(Wire(1).empty());
}

TEST_F(TorvelctlTest, FlashFaultsEndWithExitOneAndTheFailedStep) {
  Init("--erase-polls 0");
  std::string image = dir_.path() + "/fw.img";
  WriteFile(image, DeviceImage(2004));
  struct Case {
    std::string fault, step;
  } cases[] = {{"refuse-flash-mode", "entering flash mode"}, {"refuse-page 3", "page write"}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run("sim fault " + dir_.path() + " " + c.fault, false).exitCode, 0);
    RunResult result = Run("flash " + image);
    EXPECT_EQ(result.exitCode, 1) << c.fault;
    EXPECT_NE(result.err.find(c.step), std::string::npos) << result.err;
    ASSERT_EQ(Run("sim fault " + dir_.path() + " clear", false).exitCode, 0);
  }
  std::vector<std::string> wire = Wire(1);
  EXPECT_EQ(std::count(wire.begin(), wire.end(), "OUT 12 00"), 0);  // no failed transfer reset the card
}

TEST_F(TorvelctlTest, EdidWriteChecksTheFileAndTheCardHoldsItAfterwards) {
  Init();
  auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  std::vector<std::uint8_t> half{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  half.resize(128, 0x20);
  half[126] = 0;  // no extension block: the card's other 128 bytes are not part of it
  std::uint8_t sum = 0;
  for (int i = 0; i < 127; ++i) sum = static_cast<std::uint8_t>(sum + half[static_cast<std::size_t>(i)]);
  half[127] = static_cast<std::uint8_t>(0x100 - sum);
  std::vector<std::uint8_t> badSum = half;
  badSum[127] ^= 1;

  for (const std::string& arguments : std::vector<std::string>{
           "edid write hdmi " + write("bad.bin", badSum),
           "edid write hdmi " + write("zero.bin", {0, 0, 1, 2, 3, 4, 5, 6, 7}),
           "edid write hdmi " + write("edid.txt", half), "edid write speaker " + write("ok.bin", half)}) {
    RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
  }
  EXPECT_TRUE(Wire(1).empty());

  ASSERT_EQ(Run("edid write hdmi " + write("half.bin", half)).exitCode, 0);
  ASSERT_EQ(Run("edid write dp " + write("fixed.bin", badSum) + " --fix-checksums").exitCode, 0);
  std::vector<std::uint8_t> large(300, 0x42);
  large[0] = 0x00;
  ASSERT_EQ(Run("edid write vga " + write("large.bin", large) + " --force").exitCode, 0);

  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  std::vector<std::uint8_t> expected = half;
  expected.resize(256, 0);  // a 128-byte file, then zeros
  EXPECT_EQ(bus->ReadEdidMemory(1, 0x50), expected);
  EXPECT_EQ(bus->ReadEdidMemory(1, 0x51), expected);  // repaired on the way
  EXPECT_EQ(bus->ReadEdidMemory(1, 0x54), std::vector<std::uint8_t>(large.begin(), large.begin() + 256));

  RunResult read = Run("edid read 0 -o " + dir_.path() + "/back.bin");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_TRUE(read.out.starts_with(" 00  FF  FF  FF  FF  FF  FF  00  20 "));
  std::ifstream back(dir_.path() + "/back.bin", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(back)), {}), expected);

  ASSERT_TRUE(bus->EdidMemoryAbsent(1, 0x50));
  RunResult missing = Run("edid read hdmi");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.out.starts_with(" 00  00  00 "));  // the zeroed buffer is still shown
}

TEST_F(TorvelctlTest, RecoverChecksItsInputsThenBringsABrickedCardBack) {
  Init();
  std::string image = dir_.path() + "/good.img";
  {
    // One section of 25,700 words at 0x40000000, entry there: a little over 100 KiB.
    std::ofstream out(image, std::ios::binary);
    auto word = [&](std::uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>(value >> shift));
    };
    out << "CY" << '\x1c' << '\xb0';
    word(25700);
    word(0x40000000);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < 25700; ++i) {
      word(i * 7);
      sum += i * 7;
    }
    word(0);
    word(0x40000000);
    word(sum);
  }
  std::string small = dir_.path() + "/small.img";
  std::ofstream(small, std::ios::binary) << "CY" << std::string(102399 - 2, 'x');
  for (const std::string& arguments : std::vector<std::string>{
           "recover " + small + " --vid VID_F --pid PID_F01", "recover " + image + " --vid 0 --pid PID_F01",
           "recover " + image + " --vid VID_F", "recover " + image + " --vid ffffffff --pid 0f01",
           "recover " + image + " --vid 12e7f --pid 0f01"}) {
    EXPECT_EQ(Run(arguments).exitCode, 2) << arguments;
  }
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  EXPECT_NE(Run("list").out.find("04b4:00f3  card without working firmware"), std::string::npos);

  RunResult recover = Run("recover " + image + " --vid VID_F --pid PID_F01 --yes");
  ASSERT_EQ(recover.exitCode, 0) << recover.err;
  EXPECT_NE(Run("list").out.find("VID_F:PID_F01"), std::string::npos);
  Status error;
  sim::VirtualClock clock;
  auto bus = sim::SimBench::Open(dir_.path(), clock, &error);
  EXPECT_EQ(bus->CardMode(1), "normal");
  EXPECT_EQ(bus->ReadFlash(1, 0, 4), (std::vector<std::uint8_t>{'C', 'Y', 0x1c, 0xb0}));
}

TEST_F(TorvelctlTest, ImageInfoShowsSectionsEntryAndChecksum) {
  auto image = [&](const std::string& name, std::uint32_t checksum, bool truncate) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    auto word = [&](std::uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>(value >> shift));
    };
    out << "CY" << '\x1c' << '\xb0';
    word(2);
    word(0x40001000);
    word(5);
    word(7);
    if (truncate) return path;
    word(0);
    word(0x40001000);
    word(checksum);
    return path;
  };
  RunResult good = Run("--json image info " + image("good.img", 12, false), false);
  ASSERT_EQ(good.exitCode, 0) << good.err;
  nlohmann::json json = nlohmann::json::parse(good.out);
  EXPECT_EQ(json["sections"][0]["load_address"], 0x40001000);
  EXPECT_EQ(json["sections"][0]["bytes"], 8);
  EXPECT_EQ(json["entry"], 0x40001000);
  EXPECT_EQ(json["checksum_matches"], true);
  EXPECT_NE(Run("image info " + image("sum.img", 13, false), false).out.find("DOES NOT MATCH"), std::string::npos);
  EXPECT_EQ(Run("image info " + image("short.img", 0, true), false).exitCode, 1);
}

TEST_F(TorvelctlTest, WatchShowsDeliveredFramesAndAudioLevels) {
  Init();
  RunResult watch = Run("--json watch --seconds 1");
  ASSERT_EQ(watch.exitCode, 0) << watch.err;
  nlohmann::json second = nlohmann::json::parse(watch.out);
  EXPECT_EQ(second["signal_locked"], true);
  EXPECT_GT(second["delivered_fps"].get<int>(), 0);
  EXPECT_NEAR(second["audio_left_db"].get<double>(), -15.96, 0.5);  // the card's quarter-scale tone
  EXPECT_NEAR(second["audio_right_db"].get<double>(), -15.96, 0.5);

  ASSERT_EQ(Run("sim fault " + dir_.path() + " unplug", false).exitCode, 0);
  EXPECT_EQ(Run("watch --seconds 1").exitCode, 3);
}

// `sim media` changes what the card announces; watch sees the louder tone, the missing audio device,
// or the video device under another name.
TEST_F(TorvelctlTest, SimMediaChangesWhatWatchFinds) {
  Init();
  std::string media = "sim media " + dir_.path() + " ";
  ASSERT_EQ(Run(media + "--tone-amplitude 0.5", false).exitCode, 0);
  nlohmann::json second = nlohmann::json::parse(Run("--json watch --seconds 1").out);
  EXPECT_NEAR(second["audio_left_db"].get<double>(), -9.94, 0.5);  // 20 × log10(0.5 × 2/π)

  ASSERT_EQ(Run(media + "--no-audio", false).exitCode, 0);
  RunResult watch = Run("--json watch --seconds 1");
  ASSERT_EQ(watch.exitCode, 0) << watch.err;
  second = nlohmann::json::parse(watch.out);
  EXPECT_GT(second["delivered_fps"].get<int>(), 0);
  EXPECT_TRUE(second["audio_left_db"].is_null());
  EXPECT_NE(Run("watch --seconds 1").out.find("no audio capture device"), std::string::npos);

  // Under a name no rule knows, the card's video device is still its own (on its USB device).
  ASSERT_EQ(Run(media + "--own-names --video-name \"Somebody Else's Camera\"", false).exitCode, 0);
  watch = Run("--json watch --seconds 1");
  ASSERT_EQ(watch.exitCode, 0) << watch.err;
  EXPECT_GT(nlohmann::json::parse(watch.out)["delivered_fps"].get<int>(), 0);

  EXPECT_EQ(Run(media + "--no-video --video-name X", false).exitCode, 2);
  EXPECT_EQ(Run(media + "--tone-amplitude loud", false).exitCode, 2);
  EXPECT_EQ(Run(media + "--card 2 --no-audio", false).exitCode, 3);
}

TEST_F(TorvelctlTest, SnapshotSavesADeliveredFrameAsPng) {
  Init();
  std::string picture = dir_.path() + "/shot.png";
  RunResult snapshot = Run("--json snapshot " + picture);
  ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
  nlohmann::json json = nlohmann::json::parse(snapshot.out);
  std::ifstream in(picture, std::ios::binary);
  std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  int width = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];  // IHDR
  EXPECT_EQ(width, json["width"].get<int>());
  EXPECT_GT(width, 0);
}

TEST_F(TorvelctlTest, RealBackendsFailCleanlyWithoutACard) {
  RunResult list = Run("list", false);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(Run("-d 99 i2c read 55 02 4", false).exitCode, 3);
}

}  // namespace
}  // namespace torvel
