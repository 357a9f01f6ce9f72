// SPDX-License-Identifier: LGPL-2.1-or-later
// A card lost while torvelctl watches it: the watch ends at once with the reason its capture gave,
// instead of counting seconds without frames.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

TEST_F(TorvelctlTest, WatchEndsWithTheReasonWhenTheCardIsLostWhileStreaming) {
  Init();  // one card of the 4K family, whose signal poll reads the extended block
  std::future<RunResult> watch = std::async(std::launch::async, [&] { return Run("watch --seconds 30"); });
  // Streaming once watch polls the signal for its first second.
  auto polled = [&] {
    std::vector<std::string> wire = Wire();
    return std::any_of(wire.begin(), wire.end(),
                       [](const std::string& line) { return line.starts_with("OUT 09 55 09 20"); });
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!polled() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(polled());
  sim::VirtualClock clock;
  Status error;
  std::unique_ptr<sim::SimBench> bus = sim::SimBench::Open(dir_.path(), clock, &error);
  ASSERT_NE(bus, nullptr) << error.reason();
  ASSERT_TRUE(bus->Unplug(1));  // in this process: the watch owns the output files of Run

  ASSERT_EQ(watch.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "watch went on without the card";
  RunResult result = watch.get();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("torvelctl: capture stopped: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(": Could not read from resource. (the card left the USB bus)"), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace torvel
