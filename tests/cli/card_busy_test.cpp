// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl beside a job of another process on the same simulated card: every command that writes
// the card is refused at once, naming the holder's pid, and sends nothing; reads go on.
#include <unistd.h>

#include <chrono>

#include "control/jobs/card_jobs.h"
#include "control/my_uvc_control.h"
#include "sim/backends/sim_platform.h"
#include "tests/cli/torvelctl_fixture.h"
#include "tests/support/file_at.h"
#include "tests/support/gated_clock.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFileBytes(const std::string& path, std::size_t length) {
  Bytes bytes(length);
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  return bytes;
}

std::string WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

class CardBusyTest : public TorvelctlTest {};

TEST_F(CardBusyTest, WritersAreRefusedWithTheHolderWhileThisProcessFlashesTheCard) {
  Init("--model VID_F:PID_F01");
  Bytes image = DeviceImage(3 * 256 + 20);
  std::string imagePath = WriteFileBytes(dir_.path() + "/fw.img", image);
  std::string edidPath = WriteFileBytes(dir_.path() + "/edid.bin", Bytes(256, 0x33));

  // This process runs a flash job on card 1 and holds it between two erase polls. Its clock runs a
  // minute behind the wall clock torvelctl goes by, so the card's reset at the job's end is long
  // over when torvelctl looks again.
  auto wallClock = std::chrono::system_clock::now().time_since_epoch();
  auto clock = std::make_unique<testing::GatedClock>(
      std::chrono::duration_cast<std::chrono::milliseconds>(wallClock - std::chrono::minutes(1)).count());
  testing::GatedClock& gate = *clock;
  std::unique_ptr<Platform> platform = sim::CreateSimulatedPlatform(dir_.path(), std::move(clock));
  platform->mediaDevices.reset();
  MyUVCControl holder(*platform);
  ASSERT_EQ(holder.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  gate.Hold(std::chrono::milliseconds(100));
  ASSERT_TRUE(FlashJob::Create(holder, FlashTarget::DeviceImage, testing::FileAt(imagePath))->Start());
  ASSERT_TRUE(gate.WaitForSleeper());

  const std::string busy = "card busy (pid " + std::to_string(getpid()) + ")";
  std::vector<std::string> before = Wire();
  for (const std::string& command :
       {"flash " + imagePath, std::string("flash --xo3"), std::string("i2c write 55 07 01"), std::string("set osd on"),
        "edid write hdmi " + edidPath + " --force", std::string("reset")}) {
    RunResult result = Run(command);
    EXPECT_EQ(result.exitCode, 1) << command << ": " << result.err;
    EXPECT_NE(result.err.find(busy + "; nothing was sent to the card"), std::string::npos)
        << command << ": " << result.err;
  }
  EXPECT_EQ(Wire(), before);
  RunResult json = Run("--json i2c write 55 07 01");
  EXPECT_EQ(nlohmann::json::parse(json.out.empty() ? json.err : json.out).value("exit", 0), 1) << json.out << json.err;

  RunResult read = Run("i2c read 55 02 4");  // status reads go on beside the job
  EXPECT_EQ(read.exitCode, 0) << read.err;

  gate.Release();
  holder.WaitForJob();
  EXPECT_EQ(holder.LastJob()->Result(), JobResult::Succeeded);
  EXPECT_EQ(ReadFileBytes(dir_.path() + "/card1/flash.bin", image.size()), image);

  RunResult after = Run("i2c write 55 07 01");
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(Wire().back().starts_with("OUT 0b 55 07 01 01 ")) << Wire().back();
}

}  // namespace
}  // namespace torvel
