// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl status and recover when the card does not cooperate: reads it stops answering, images the
// recovery cannot use, a card that must be replugged, and failures named by the step that failed.
#include <chrono>
#include <thread>

#include "tests/cli/torvelctl_fixture.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/fx3_samples.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool Has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> Requests(const std::vector<std::string>& wire) {
  std::vector<std::string> requests;
  for (const std::string& line : wire) {
    if (line.starts_with("OUT") || line.starts_with("CTRL")) requests.push_back(line);
  }
  return requests;
}

// An FX3 boot image of one section of `words` words at 0x40000000, entry there, with its checksum.
Bytes BootImage(std::uint32_t words) { return DeviceImage(24 + 4 * std::size_t{words}); }

class StatusRecoverTest : public TorvelctlTest {
 protected:
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

TEST_F(StatusRecoverTest, StatusShowsReadsTheCardDidNotAnswerAsUnknownAndExitsOne) {
  // The reads of a status, in order, on a card of the 4K family: firmware word, version block, XO3
  // version, signal block (transfer mode), extended signal block.
  const std::vector<std::string> reads4k = {"OUT 09 55 02 04", "OUT 09 55 02 08", "OUT 09 55 0d 01", "OUT 09 55 00 07",
                                            "OUT 09 55 09 20"};
  struct Case {
    std::string model;
    int answered;  // reads the card answers before it leaves the bus
    std::vector<std::string> shown;
    std::string failed;
  } cases[] = {
      {"VID_F:PID_F01",
       1,
       {"Firmware Version        : 2026.11.20\n", "FPGA / DP / XO3 Version : 21 / ? / ?\n",
        "Signal Status           : ?\n", "Resolution              : ?\n", "Frame Rate              : ?\n",
        "HDCP Status             : ?\n", "Transfer Mode           : ?\n"},
       "DisplayPort version, XO3 version, transfer mode, signal status"},
      {"VID_F:PID_F01",
       4,
       {"FPGA / DP / XO3 Version : 21 / 007.085.003 / 18\n", "Transfer Mode           : isochronous\n",
        "Resolution              : ?\n"},
       "signal status"},
      {"VID_A:PID_A24",
       2,
       {"FPGA / DP / XO3 Version : 21 / 007.085.003\n", "Transfer Mode           : ?\n"},
       "transfer mode, signal status"},
  };
  for (const Case& c : cases) {
    Init("--model " + c.model);
    ASSERT_EQ(
        Run("sim fault " + dir_.path() + " --card 1 unplug-after " + std::to_string(c.answered * 2), false).exitCode,
        0);
    RunResult status = Run("status");
    EXPECT_EQ(status.exitCode, 1) << c.model << " " << c.answered;
    for (const std::string& line : c.shown) EXPECT_TRUE(Has(status.out, line)) << line << "in\n" << status.out;
    EXPECT_EQ(status.err, "torvelctl: the card did not answer every read (shown as ?): " + c.failed + "\n");
    std::vector<std::string> wire = Wire(1);
    EXPECT_EQ(wire.back(), "EVENT unplug");
    if (c.model == "VID_F:PID_F01") {
      EXPECT_EQ(Requests(wire), std::vector<std::string>(reads4k.begin(), reads4k.begin() + c.answered));
    }
  }

  // JSON: one document, nulls for what is unknown, the failed reads by name.
  Init("--model VID_F:PID_F01");
  ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 unplug-after 8", false).exitCode, 0);
  RunResult json = Run("--json status");
  EXPECT_EQ(json.exitCode, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["failed_reads"], nlohmann::json::array({"signal status"}));
  EXPECT_TRUE(document["width"].is_null());
  EXPECT_TRUE(document["signal_locked"].is_null());
  EXPECT_EQ(document["transfer_mode"], "iso");
  EXPECT_EQ(document["exit"], 1);

  ASSERT_EQ(Run("sim fault " + dir_.path() + " --card 1 clear", false).exitCode, 0);
  json = Run("--json status");
  EXPECT_EQ(json.exitCode, 0) << json.out;
  document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["failed_reads"], nlohmann::json::array());
  EXPECT_EQ(document["width"], 1920);
}

TEST_F(StatusRecoverTest, RecoverRefusesImagesItCannotUseBeforeTheCardHearsOfThem) {
  Init();
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  Bytes good = BootImage(25700);
  Bytes badSignature = good;
  badSignature[1] = 'X';
  struct Case {
    std::string name;
    Bytes bytes;
    std::string reason;  // follows the file's path in the message
  } cases[] = {
      {"bad-signature.img", badSignature, ": not an FX3 boot image: no \"CY\" signature"},
      {"section-past-end.img", Bytes(good.begin(), good.end() - 16),
       ": the section at offset 4 (25700 words) runs past the end of the image"},
      {"no-checksum.img", Bytes(good.begin(), good.end() - 4), ": the image ends before the checksum"},
      // A valid image of 262,144 bytes: the card's image area ends at 0x03FFFF.
      {"too-large.img", BootImage(65530),
       ": the image of 262144 bytes needs 327680 bytes of flash erased (whole 64 KiB sectors, one more than it fills), "
       "more than the card's image area 0x000000-0x03FFFF holds (262144 bytes)"},
      {"cy-only.img", Bytes{'C', 'Y'}, ": not an FX3 boot image: 2 bytes, shorter than its 4-byte header"},
  };
  std::size_t wireBefore = Wire(1).size();
  for (const Case& c : cases) {
    RunResult result = Run("recover " + WriteFile(c.name, c.bytes) + " --vid VID_F --pid PID_F01 --yes");
    EXPECT_EQ(result.exitCode, 2) << c.name;
    EXPECT_TRUE(Has(result.err, c.name + c.reason)) << result.err;
  }
  EXPECT_EQ(Wire(1).size(), wireBefore);
  EXPECT_EQ(Bus()->CardMode(1), "bootloader");
}

TEST_F(StatusRecoverTest, RecoverWaitsForACardThatMustBeRepluggedEvenWithoutATerminal) {
  Init();
  ASSERT_EQ(Run("sim brick " + dir_.path() + " --replug", false).exitCode, 0);
  std::string image = WriteFile("good.img", BootImage(25700));
  std::string errPath = dir_.path() + "/recover-stderr.txt";
  FILE* recover = popen((std::string(TORVELCTL_PATH) + " --sim " + dir_.path() + " recover " + image +
                         " --vid VID_F --pid PID_F01 --yes 2>" + errPath + " </dev/null")
                            .c_str(),
                        "r");
  ASSERT_NE(recover, nullptr);

  // The user reads the message, then replugs the card.
  std::string err;
  for (int i = 0; i < 400 && !Has(err, "Waiting up to"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(errPath);
    err.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(Has(err,
                  "The card must be unplugged and plugged in again: unplug it now and plug it back in. "
                  "Waiting up to 60 s for it to come back."))
      << err;
  ASSERT_TRUE(Bus()->Replug(1));

  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), recover)) > 0;) out.append(buffer, n);
  int status = pclose(recover);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_TRUE(Has(out, "the card is back: its flash holds " + image + "\n")) << out;
  EXPECT_EQ(Bus()->ReadFlash(1, 0, 4), (Bytes{'C', 'Y', 0x1c, 0xb0}));
}

TEST_F(StatusRecoverTest, RecoverFailureNamesTheStepThatFailed) {
  Init();
  std::string image = WriteFile("good.img", BootImage(25700));
  RunResult normalCard = Run("recover " + image + " --vid VID_F --pid PID_F01");
  EXPECT_EQ(normalCard.exitCode, 1);
  EXPECT_TRUE(Has(normalCard.err, "recovery failed while finding the card's Cypress FX3 device")) << normalCard.err;

  // Nobody replugs the card: the wait ends at its limit and nothing reaches the card.
  ASSERT_EQ(Run("sim brick " + dir_.path() + " --replug", false).exitCode, 0);
  std::size_t wireBefore = Wire(1).size();
  RunResult notReplugged = Run("recover " + image + " --vid VID_F --pid PID_F01 --yes --replug-wait 1");
  EXPECT_EQ(notReplugged.exitCode, 1);
  EXPECT_TRUE(Has(notReplugged.err, "Waiting up to 1 s for it to come back.")) << notReplugged.err;
  EXPECT_TRUE(Has(notReplugged.err,
                  "recovery failed while waiting for the card to be unplugged and plugged in again "
                  "(it did not come back within 1 s)"))
      << notReplugged.err;
  EXPECT_FALSE(Has(notReplugged.err, "finishing"));
  EXPECT_EQ(Wire(1).size(), wireBefore);
  EXPECT_EQ(Bus()->CardMode(1), "replug");
  EXPECT_EQ(Run("recover " + image + " --vid VID_F --pid PID_F01 --replug-wait soon").exitCode, 2);
}

// The real boot image kept with the tests: `image info` reads it as its independent reading does
// (SOURCES.md beside it), and `recover` puts it on the card byte for byte.
TEST_F(StatusRecoverTest, TheRealImageReadsAsItsIndependentReadingSaysAndRecoversTheCard) {
  Init();
  const std::string real = testing::RealFx3ImagePath();
  RunResult info = Run("image info " + real, false);
  EXPECT_EQ(info.exitCode, 0) << info.out;
  for (const std::string line :
       {"kind:      device image\n", "size:      21684 bytes\n",
        "control:   0x1C: executable, I2C EEPROM 64 KB at 400 kHz or SPI at 20 MHz\n",
        "type:      0xB0: normal image with checksum\n", "sections:  2\n", "           21084 bytes at 0x40078000\n",
        "           568 bytes at 0x4007F000\n", "entry:     0x40078000\n", "checksum:  0x5CF3AE53 (matches)\n",
        "valid:     yes, it can be flashed\n", "loadable:  yes, the boot loader loads and starts it\n"}) {
    EXPECT_TRUE(Has(info.out, line)) << line << "in\n" << info.out;
  }

  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  RunResult recovered = Run("recover " + real + " --vid VID_F --pid PID_F01");
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  const Bytes expected = testing::RealFx3ImageBytes();
  ASSERT_EQ(expected.size(), 21684u);
  EXPECT_EQ(Bus()->ReadFlash(1, 0, expected.size()), expected);
  EXPECT_EQ(Bus()->ReadFlash(1, expected.size(), 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // nothing after it
}

// What the boot loader would refuse, one thing wrong in the real image each: `image info` names the
// problem (exit 1), and `flash` and `recover` refuse the file with the same reason before the card
// hears of it.
TEST_F(StatusRecoverTest, ImageInfoFlashAndRecoverNameWhatTheBootLoaderWouldRefuse) {
  Init();
  const firmware::Fx3Image real = *firmware::Fx3Image::Parse(testing::RealFx3ImageBytes());
  std::vector<testing::Fx3Variant> variants = testing::RefusedFx3Variants(real);
  const Bytes bytes = real.Write();
  variants.push_back({"cut-short", Bytes(bytes.begin(), bytes.end() - 16), "runs past the end of the image"});
  variants.push_back({"no-signature", Bytes{'X', 'Y'} + Bytes(bytes.begin() + 2, bytes.end()), "no \"CY\" signature"});
  std::size_t wireBefore = Wire(1).size();
  for (const testing::Fx3Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    std::string path = WriteFile(variant.name + ".img", variant.bytes);
    RunResult json = Run("--json image info " + path, false);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["loadable"], false);
    EXPECT_EQ(document["valid"], false);
    EXPECT_TRUE(Has(document["reason"].get<std::string>(), variant.problem)) << json.out;

    RunResult flash = Run("flash " + path);
    EXPECT_EQ(flash.exitCode, 2) << flash.out;
    EXPECT_TRUE(Has(flash.err, "not a valid FX3 boot image: " + path + ": ")) << flash.err;
    EXPECT_TRUE(Has(flash.err, variant.problem)) << flash.err;
  }
  EXPECT_EQ(Wire(1).size(), wireBefore);

  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  wireBefore = Wire(1).size();
  for (const testing::Fx3Variant& variant : variants) {
    std::string path = dir_.path() + "/" + variant.name + ".img";
    RunResult recover = Run("recover " + path + " --vid VID_F --pid PID_F01");
    EXPECT_EQ(recover.exitCode, 2) << variant.name;
    EXPECT_TRUE(Has(recover.err, "not a usable recovery image: " + path + ": ")) << recover.err;
    EXPECT_TRUE(Has(recover.err, variant.problem)) << variant.name << ": " << recover.err;
  }
  EXPECT_EQ(Wire(1).size(), wireBefore);
  EXPECT_EQ(Bus()->CardMode(1), "bootloader");

  // A type 0xB2 image is shown for what it is, and trailing bytes are counted.
  nlohmann::json newIds = nlohmann::json::parse(Run("--json image info " + dir_.path() + "/new-ids.img", false).out);
  EXPECT_EQ(newIds["type"], 0xB2);
  EXPECT_EQ(newIds["new_vendor_id"], 0x1497);  // the first section's length in words
  EXPECT_FALSE(newIds.contains("sections"));
  RunResult trailing = Run("image info " + dir_.path() + "/trailing.img", false);
  EXPECT_TRUE(Has(trailing.out, "trailing:  4 bytes after the image's end\n")) << trailing.out;
  EXPECT_TRUE(Has(trailing.out, "valid:     no: not a valid FX3 boot image: ")) << trailing.out;
}

}  // namespace
}  // namespace torvel
