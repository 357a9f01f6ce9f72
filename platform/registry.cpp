// SPDX-License-Identifier: LGPL-2.1-or-later
// The one place that knows both backends: picks the simulator or Linux for the whole process.
#include "platform/registry.h"

#include <cstdlib>

#include "platform/linux/linux_backends.h"
#include "sim/backends/sim_platform.h"
#include "sim/faces/sim_bench.h"

namespace torvel {

std::unique_ptr<Platform> CreatePlatform(const std::string& simulatorDirectory) {
  if (!simulatorDirectory.empty()) return sim::CreateSimulatedPlatform(simulatorDirectory);
  const char* fromEnvironment = std::getenv("TORVEL_SIM");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return sim::CreateSimulatedPlatform(fromEnvironment);
  }
  return CreateLinuxPlatform();
}

std::unique_ptr<Platform> CreatePlatform(const std::string& simulatorDirectory, const RecordingRequest& recording) {
  std::unique_ptr<Platform> platform = CreatePlatform(simulatorDirectory);
  RecordPlatform(*platform, recording);
  return platform;
}

std::unique_ptr<ProcessServices> CreateProcessServices() { return linux_backend::CreateProcessServices(); }

std::string SimulatorProblem(const Platform& platform) {
  return platform.IsSimulated() ? sim::SimBench::Check(platform.simulatorDirectory).reason() : std::string();
}

std::string ReplayDivergence(const Platform& platform) {
  return platform.IsSimulated() ? sim::SimBench::ReplayDivergence(platform.simulatorDirectory) : std::string();
}

Platform& ProcessPlatform() {
  static std::unique_ptr<Platform> platform = CreatePlatform();
  return *platform;
}

}  // namespace torvel
