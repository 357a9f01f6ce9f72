// Recovery of a bricked simulated card through its FX3 boot loader or flash programmer: what the card
// received, in order, and what its flash holds at the end. Runs in virtual time.
#include <gtest/gtest.h>

#include <fstream>

#include "control/qzuvc.h"
#include "control/qzuvc_handles.h"
#include "firmware/fx3_image.h"
#include "firmware/update_state.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fw = firmware;

// A boot image of one section in system RAM, large enough for the recovery checks.
Bytes RecoveryImage(std::size_t words = 25700) {
  fw::Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = 0xB0;
  fw::Fx3Section section;
  section.loadAddress = 0x40000000;
  for (std::size_t i = 0; i < words; ++i) section.words.push_back(static_cast<std::uint32_t>(i * 2654435761u));
  image.sections.push_back(section);
  image.entryAddress = 0x40000000;
  image.storedChecksum = image.ComputedChecksum();
  return image.Write();
}

// The kind of each request ("CTRL 40 a0", "FEAT 01", "EVENT boot"), runs of one kind folded.
std::vector<std::string> Kinds(const std::vector<std::string>& wire) {
  std::vector<std::string> kinds;
  for (const std::string& line : wire) {
    std::string kind = line.starts_with("EVENT") ? line : line.substr(0, line.starts_with("CTRL") ? 10 : 7);
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
  }
  return kinds;
}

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
    qzuvc::UsePlatform(nullptr);
  }
  void UseImage(const Bytes& bytes) {
    std::string path = directory() + "/good.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    QZUVC_SET_RECOVERY_IMAGE_PATH(path.c_str());
  }
  QZUVC_RS Recover() { return QZUVC_RECOVER_GOOD_FIRMWARE(ids::VID_F, ids::PID_F01); }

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
      {[](void* bus) { static_cast<sim::SimBus*>(bus)->Replug(1); }, QZUVC_RS_SUCCESS},
      {[](void* bus) { static_cast<sim::SimBus*>(bus)->Unplug(1); }, QZUVC_RS_FAILED},  // gone after the prompt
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

TEST_F(RecoveryTest, CorruptImagesAreRefusedBeforeAnythingBoots) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  Bytes badSignature = image_;
  badSignature[1] = 'X';
  Bytes pastTheEnd(image_.begin(), image_.end() - 12);  // the section runs past the end
  struct Case {
    Bytes bytes;
    int code;
  } cases[] = {{badSignature, 3}, {pastTheEnd, 5}};
  for (const Case& c : cases) {
    UseImage(c.bytes);
    MarkWire();
    testing::TraceCapture trace;
    EXPECT_EQ(Recover(), QZUVC_RS_FAILED);
    EXPECT_TRUE(trace.Contains("Error: Firmware download failed unexpectedly with error code: " + std::to_string(c.code)));
    EXPECT_EQ(WireSinceMark(), std::vector<std::string>{"CTRL c0 a0 0000 0000 1"});  // only the query
    EXPECT_EQ(bus().CardMode(1), "bootloader");
  }
}

TEST_F(RecoveryTest, RestartedCardThatRefusesFlashModeFailsTheRecovery) {
  ASSERT_TRUE(bus().Brick(1, sim::BrickMode::BootLoader));
  ASSERT_TRUE(bus().RefuseFlashMode(1));
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);  // the flash job started, but never wrote the flash
}

TEST_F(RecoveryTest, NothingToRecoverFromFailsCleanly) {
  testing::TraceCapture trace;
  EXPECT_EQ(Recover(), QZUVC_RS_FAILED);  // the card runs normally: no Cypress device
  EXPECT_TRUE(trace.Contains("Error: Cannot found Cypress USB Device !\n"));
  EXPECT_EQ(QZUVC_RECOVER_GOOD_FIRMWARE(0, ids::PID_F01), QZUVC_RS_FAILED);
  QZUVC_SET_RECOVERY_IMAGE_PATH((directory() + "/missing.img").c_str());
  EXPECT_EQ(Recover(), QZUVC_RS_INVALID_FILE);
}

}  // namespace
}  // namespace torvel
