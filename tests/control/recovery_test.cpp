// SPDX-License-Identifier: LGPL-2.1-or-later
// Recovery of a bricked simulated card through its FX3 boot loader or flash programmer: what the card
// received, in order, and what its flash holds at the end. Runs in virtual time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "control/capi/qzuvc.h"
#include "control/capi/qzuvc_handles.h"
#include "firmware/fx3_image.h"
#include "firmware/update_state.h"
#include "sim/backends/sim_platform.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/fx3_samples.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RecoveryImage;
namespace fw = firmware;

// The kind of each request ("CTRL 40 a0", "FEAT 01", "EVENT boot"), runs of one kind folded.
std::vector<std::string> Kinds(const std::vector<std::string>& wire) {
  std::vector<std::string> kinds;
  for (const std::string& line : wire) {
    std::string kind = line.starts_with("EVENT") ? line : line.substr(0, line.starts_with("CTRL") ? 10 : 7);
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
  }
  return kinds;
}

// Virtual time in which someone replugs card 1 once the code under test has slept `after`.
class ReplugAfterClock : public sim::VirtualClock {
 public:
  ReplugAfterClock(std::string directory, std::chrono::milliseconds after)
      : directory_(std::move(directory)), after_(after) {}

  void Sleep(std::chrono::milliseconds duration) override {
    sim::VirtualClock::Sleep(duration);
    if (replugged_ || Slept() < after_) return;
    replugged_ = true;
    Status error;
    std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(directory_, *this, &error);
    ASSERT_TRUE(bus && bus->Replug(1)) << error.reason();
  }

 private:
  std::string directory_;
  std::chrono::milliseconds after_;
  bool replugged_ = false;
};

// Virtual time in which the file at `path` is rewritten with `bytes` once the code under test first
// pauses for `length` (the restart from RAM pauses a second at a time).
class RewriteFileClock : public sim::VirtualClock {
 public:
  RewriteFileClock(std::string path, Bytes bytes, std::chrono::milliseconds length)
      : path_(std::move(path)), bytes_(std::move(bytes)), length_(length) {}

  void Sleep(std::chrono::milliseconds duration) override {
    sim::VirtualClock::Sleep(duration);
    if (rewritten_ || duration != length_) return;
    rewritten_ = true;
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  std::string path_;
  Bytes bytes_;
  std::chrono::milliseconds length_;
  bool rewritten_ = false;
};

class RecoveryTest : public testing::SimFixture {
 protected:
  void SetUp() override {
    StartBus(UsbIds{ids::VID_F, ids::PID_F01});
    qzuvc::UsePlatform(&platform());
    QZUVC_SET_REPLUG_PROMPT(nullptr, nullptr);
    image_ = RecoveryImage();
    UseImage(image_);
  }
  void TearDown() override {
    QZUVC_SET_REPLUG_PROMPT(nullptr, nullptr);
    QZUVC_SET_REPLUG_TIMEOUT(60);
    qzuvc::UsePlatform(nullptr);
  }
  void UseImage(const Bytes& bytes) {
    std::string path = directory() + "/good.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    QZUVC_SET_RECOVERY_IMAGE_PATH(path.c_str());
  }
  QZUVC_RS Recover() { return QZUVC_RECOVER_GOOD_FIRMWARE(ids::VID_F, ids::PID_F01); }
  static fw::RecoveryStep LastStep() { return fw::GlobalUpdateState().recoveryStep; }

  Bytes image_;
};

TEST_F(RecoveryTest, BootLoaderPathLoadsRamRestartsAndWritesTheFlash) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  MarkWire();
  testing::TraceCapture trace;
  auto slept = clock().Slept();
  ASSERT_EQ(Recover(), QZUVC_RS_SUCCESS);

  std::vector<std::string> kinds = Kinds(WireSinceMark());
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], "CTRL c0 a0");  // the boot-loader query, then the pieces and their read-backs
  auto boot = std::find(kinds.begin(), kinds.end(), "EVENT boot");
  ASSERT_NE(boot, kinds.end());
  auto flashMode = std::find(boot, kinds.end(), "FEAT 01");
  ASSERT_NE(flashMode, kinds.end());  // the restarted card's own flash job comes after the boot
  EXPECT_EQ(kinds.back(), "EVENT reset");
  EXPECT_EQ(bus().ReadFlash(1, 0, image_.size()), image_);
  EXPECT_GE(clock().Slept() - slept, std::chrono::seconds(9));  // waiting for the restart from RAM
  EXPECT_TRUE(trace.Contains("Info : Programming to RAM completed\n"));
  EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
  EXPECT_EQ(LastStep(), fw::RecoveryStep::Done);

  clock().Advance(std::chrono::seconds(5));  // after its reset the card starts from its flash
  EXPECT_EQ(bus().CardMode(1), "normal");
}

TEST_F(RecoveryTest, FlashProgrammerPathWritesTheSpiFlashDirectly) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::FlashProgrammer));
  MarkWire();
  ASSERT_EQ(Recover(), QZUVC_RS_SUCCESS);
  std::vector<std::string> wire = WireSinceMark();
  for (const std::string& line : wire) {
    EXPECT_TRUE(line.starts_with("CTRL 40 c") || line.starts_with("CTRL c0 c4")) << line;  // no boot loader
  }
  EXPECT_EQ(bus().ReadFlash(1, 0, image_.size()), image_);
  EXPECT_EQ(QZUVC_GET_UPDATE_PROGRESS(), 100.0);
}

TEST_F(RecoveryTest, CardThatMustBeReplugged) {
  struct Case {
    void (*prompt)(void*);
    QZUVC_RS result;
  } cases[] = {
      {[](void* bus) { static_cast<sim::SimBench*>(bus)->Replug(1); }, QZUVC_RS_SUCCESS},
      {[](void* bus) { static_cast<sim::SimBench*>(bus)->Unplug(1); }, QZUVC_RS_FAILED},  // gone after the prompt
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(bus().ClearFaults(1));
    ASSERT_TRUE(bus().Brick(1, sim::BrickMode::NeedsReplug));
    QZUVC_SET_REPLUG_PROMPT(c.prompt, &bus());
    testing::TraceCapture trace;
    EXPECT_EQ(Recover(), c.result);
    if (c.result == QZUVC_RS_FAILED) {
      EXPECT_TRUE(trace.Contains("Error: Cannot found Cypress USB Device !\n"));
    }
    clock().Advance(std::chrono::seconds(5));
  }
}

// The main window reads its own hotplug subscription while the prompt is up: the replug it sees is
// still there for the recovery.
TEST_F(RecoveryTest, AnotherHotplugReaderLeavesTheReplugToTheRecovery) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::NeedsReplug));
  struct Window {
    sim::SimBench* bus;
    std::unique_ptr<UsbHotplugSubscription> hotplug;
    std::size_t seen = 0;
  } window{&bus(), platform().hotplug->Subscribe()};
  QZUVC_SET_REPLUG_PROMPT(
      [](void* context) {
        auto& reader = *static_cast<Window*>(context);
        reader.bus->Replug(1);
        reader.seen = reader.hotplug->ReadEvents().size();
      },
      &window);
  EXPECT_EQ(Recover(), QZUVC_RS_SUCCESS);
  EXPECT_EQ(window.seen, 2u);  // the removal and the arrival
  EXPECT_EQ(bus().ReadFlash(1, 0, image_.size()), image_);
}

// Nobody at hand to answer the prompt (a script, or no prompt set): the flow waits for the card to
// come back instead of failing at once.
TEST_F(RecoveryTest, CardThatMustBeRepluggedIsWaitedFor) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::NeedsReplug));
  auto replugClock = std::make_unique<ReplugAfterClock>(directory(), std::chrono::seconds(5));
  ReplugAfterClock& time = *replugClock;
  std::unique_ptr<Platform> platform = sim::CreateSimulatedPlatform(directory(), std::move(replugClock));
  platform->mediaDevices.reset();
  qzuvc::UsePlatform(platform.get());
  MarkWire();
  EXPECT_EQ(Recover(), QZUVC_RS_SUCCESS);
  qzuvc::UsePlatform(&this->platform());

  std::vector<std::string> kinds = Kinds(WireSinceMark());
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[0], "EVENT unplug");  // the replug comes before any request
  EXPECT_EQ(kinds[1], "EVENT plug");
  EXPECT_EQ(kinds[2], "CTRL c0 a0");
  EXPECT_EQ(bus().ReadFlash(1, 0, image_.size()), image_);
  EXPECT_GE(time.Slept(), std::chrono::seconds(5 + 9));  // the replug wait, then the restart
}

TEST_F(RecoveryTest, CardNotPluggedInAgainFailsAtTheTimeLimitWithNothingSent) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::NeedsReplug));
  QZUVC_SET_REPLUG_TIMEOUT(30);
  MarkWire();
  testing::TraceCapture trace;
  auto slept = clock().Slept();
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);
  EXPECT_EQ(clock().Slept() - slept, std::chrono::seconds(30));
  EXPECT_TRUE(trace.Contains("Error: Cypress USB Device was not plugged in again within 30 s !\n"));
  EXPECT_EQ(LastStep(), fw::RecoveryStep::WaitingForReplug);
  EXPECT_TRUE(WireSinceMark().empty());
  EXPECT_EQ(bus().CardMode(1), "replug");
}

TEST_F(RecoveryTest, ImagesTheFlowCannotUseAreRefusedBeforeTheFirstRequest) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  Bytes badSignature = image_;
  badSignature[1] = 'X';
  Bytes sectionPastTheEnd(image_.begin(), image_.end() - 16);  // the last data word is missing
  Bytes noChecksum(image_.begin(), image_.end() - 4);
  struct Case {
    const char* name;
    Bytes bytes;
    QZUVC_RS code;
  } cases[] = {
      {"bad signature", badSignature, QZUVC_RS_INVALID_FILE},
      {"section past the end", sectionPastTheEnd, QZUVC_RS_INVALID_FILE},
      {"no checksum", noChecksum, QZUVC_RS_INVALID_FILE},
      // 262,144 bytes: a valid image, but the flash job would refuse it for the 256 KiB image area
      // (erased with one sector to spare) only after the RAM load.
      {"too large for the image area", RecoveryImage(65530), QZUVC_RS_INCORRECT_IMAGE_LENGTH},
      {"empty", Bytes{}, QZUVC_RS_INCORRECT_IMAGE_LENGTH},
  };
  for (const Case& c : cases) {
    UseImage(c.bytes);
    MarkWire();
    EXPECT_EQ(Recover(), c.code) << c.name;
    EXPECT_TRUE(WireSinceMark().empty()) << c.name;  // not even the boot-loader query
    EXPECT_EQ(LastStep(), fw::RecoveryStep::CheckingImage) << c.name;
    EXPECT_EQ(bus().CardMode(1), "bootloader") << c.name;
  }

  // What the boot loader or its tools refuse is never loaded, run or written into the flash.
  const fw::Fx3Image real = *fw::Fx3Image::Parse(testing::RealFx3ImageBytes());
  for (const testing::Fx3Variant& variant : testing::RefusedFx3Variants(real)) {
    UseImage(variant.bytes);
    MarkWire();
    testing::TraceCapture trace;
    EXPECT_EQ(Recover(), QZUVC_RS_INVALID_FILE) << variant.name;
    EXPECT_TRUE(WireSinceMark().empty()) << variant.name;
    EXPECT_TRUE(trace.Contains(variant.problem)) << variant.name;
    EXPECT_EQ(bus().CardMode(1), "bootloader") << variant.name;
  }

  // The largest image the area takes still goes through.
  Bytes largest = RecoveryImage(65529);
  ASSERT_EQ(largest.size(), 262140u);
  UseImage(largest);
  ASSERT_EQ(Recover(), QZUVC_RS_SUCCESS);
  EXPECT_EQ(bus().ReadFlash(1, 0, largest.size()), largest);
}

// The image is read once: what the boot loader loads and what the restarted card's flash receives
// are the bytes that were checked, even when the file changes while the card restarts.
TEST_F(RecoveryTest, TheFlashGetsTheCheckedBytesWhenTheFileChangesDuringTheRestart) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  const Bytes real = testing::RealFx3ImageBytes();
  UseImage(real);
  Bytes swapped = real;
  for (std::size_t i = 4; i < swapped.size(); ++i) swapped[i] ^= 0x5A;  // same length, still "CY"
  auto rewriting = std::make_unique<RewriteFileClock>(directory() + "/good.img", swapped, std::chrono::seconds(1));
  std::unique_ptr<Platform> platform = sim::CreateSimulatedPlatform(directory(), std::move(rewriting));
  platform->mediaDevices.reset();
  qzuvc::UsePlatform(platform.get());
  EXPECT_EQ(Recover(), QZUVC_RS_SUCCESS);
  qzuvc::UsePlatform(&this->platform());
  std::ifstream file(directory() + "/good.img", std::ios::binary);
  ASSERT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), swapped);  // the file did change
  EXPECT_EQ(bus().ReadFlash(1, 0, real.size()), real);
}

TEST_F(RecoveryTest, RestartedCardThatRefusesFlashModeFailsTheRecovery) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  ASSERT_TRUE(bus().RefuseFlashMode(1));
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);  // the flash job started, but never wrote the flash
  EXPECT_EQ(LastStep(), fw::RecoveryStep::WritingFlash);
}

TEST_F(RecoveryTest, NothingToRecoverFromFailsCleanly) {
  testing::TraceCapture trace;
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);  // the card runs normally: no Cypress device
  EXPECT_TRUE(trace.Contains("Error: Cannot found Cypress USB Device !\n"));
  EXPECT_EQ(LastStep(), fw::RecoveryStep::FindingDevice);
  EXPECT_EQ(QZUVC_RECOVER_GOOD_FIRMWARE(0, ids::PID_F01), QZUVC_RS_FAILED);
  QZUVC_SET_RECOVERY_IMAGE_PATH((directory() + "/missing.img").c_str());
  EXPECT_EQ(Recover(), QZUVC_RS_INVALID_FILE);
}

TEST_F(RecoveryTest, AnImageOfSeveralSectionsRecoversIntoTheFlashByteForByte) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  const Bytes image = testing::FirmwareShapedImage().Write();
  UseImage(image);
  MarkWire();
  ASSERT_EQ(Recover(), QZUVC_RS_SUCCESS);
  std::vector<std::string> wire = WireSinceMark();
  // Vectors into instruction TCM first, then system RAM, and the start at the entry.
  EXPECT_NE(std::find(wire.begin(), wire.end(), "CTRL c0 a0 0000 0000 256"), wire.end());
  EXPECT_NE(std::find(wire.begin(), wire.end(), "CTRL 40 a0 3000 4000 0"), wire.end());
  EXPECT_EQ(bus().ReadFlash(1, 0, image.size()), image);

  // The real image: its two sections at the top of system RAM, started at 0x40078000.
  clock().Advance(std::chrono::seconds(5));
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  const Bytes real = testing::RealFx3ImageBytes();
  UseImage(real);
  MarkWire();
  ASSERT_EQ(Recover(), QZUVC_RS_SUCCESS);
  wire = WireSinceMark();
  EXPECT_NE(std::find(wire.begin(), wire.end(), "CTRL 40 a0 8000 4007 0"), wire.end());
  EXPECT_EQ(bus().ReadFlash(1, 0, real.size()), real);
}

}  // namespace
}  // namespace torvel
