// SPDX-License-Identifier: LGPL-2.1-or-later
// State directories the simulator cannot use: every way in (open, check, init, the simulated
// platform) fails with the reason instead of throwing, and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/trace.h"
#include "sim/backends/sim_platform.h"
#include "sim/bus/state_store.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

namespace fs = std::filesystem;

class StateDirectoryProblemsTest : public StateDirectoryTest {
 protected:
  void Write(const std::string& path, const std::string& text) const { std::ofstream(path) << text; }

  // A bus in `path` whose setup `spoil` then damages.
  std::string SpoiledBus(const std::string& name, const std::function<void(const std::string&)>& spoil) {
    std::string path = directory_ + "/" + name;
    Status error;
    EXPECT_TRUE((error = SimBench::Init(path, InitOptions{kF01, 1, 1})).ok()) << error.reason();
    spoil(path);
    return path;
  }
};

TEST_F(StateDirectoryProblemsTest, UnusableDirectoriesFailWithTheirReason) {
  Write(directory_ + "/plain-file", "not a directory");
  fs::create_directories(directory_ + "/empty");
  struct Case {
    std::string path;
    std::string reason;  // a part of it
    StatusKind kind;     // nothing there, a directory or bus.json it cannot use, or the OS refused
  } cases[] = {
      {directory_ + "/missing", "does not exist", StatusKind::NotFound},
      {directory_ + "/plain-file", "is not a directory", StatusKind::InvalidInput},
      {directory_ + "/plain-file/below", "Not a directory", StatusKind::Failed},
      {directory_ + "/" + std::string(300, 'x'), "File name too long", StatusKind::Failed},
      {directory_ + "/empty", "no simulated bus in " + directory_ + "/empty", StatusKind::NotFound},
      {SpoiledBus("corrupt", [&](const std::string& p) { Write(p + "/bus.json", "{\"cards\": ["); }),
       "bus.json: not valid JSON", StatusKind::InvalidInput},
      {SpoiledBus("not-a-bus", [&](const std::string& p) { Write(p + "/bus.json", "{}"); }),
       "bus.json: not a simulated bus", StatusKind::InvalidInput},
      {SpoiledBus("interfaces",
                  [&](const std::string& p) {
                    Write(p + "/bus.json",
                          "{\"cards\": [{\"model\": \"VID_F:PID_F01\", \"hid_interfaces\": 2000000000}]}");
                  }),
       "bad hid_interfaces", StatusKind::InvalidInput},
      {SpoiledBus("json-folder",
                  [&](const std::string& p) {
                    fs::remove(p + "/bus.json");
                    fs::create_directories(p + "/bus.json");
                  }),
       "bus.json is not a regular file", StatusKind::InvalidInput},
      {SpoiledBus("huge", [&](const std::string& p) { fs::resize_file(p + "/bus.json", kMaxBusJsonSize + 1); }),
       "larger than any simulated bus", StatusKind::InvalidInput},
      {SpoiledBus("lock-folder",
                  [&](const std::string& p) {
                    fs::remove(p + "/bus.lock");
                    fs::create_directories(p + "/bus.lock");
                  }),
       "bus.lock: Is a directory", StatusKind::Failed},
  };
  for (const Case& c : cases) {
    Status error;
    EXPECT_FALSE((error = SimBench::Check(c.path)).ok()) << c.path;
    EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.path << ": " << error.reason();
    EXPECT_EQ(error.kind(), c.kind) << c.path;
    error = Status();
    EXPECT_EQ(SimBench::Open(c.path, clock_, &error), nullptr) << c.path;
    EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.path << ": " << error.reason();
    EXPECT_EQ(error.kind(), c.kind) << c.path;
  }
  EXPECT_FALSE(fs::exists(directory_ + "/empty/bus.lock")) << "a directory without a bus is left as it was";
}

TEST_F(StateDirectoryProblemsTest, TheSimulatedPlatformFindsNothingAndTracesWhyOnce) {
  std::vector<std::string> lines;
  TraceSink previous = SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  std::string path = directory_ + "/" + std::string(300, 'x');
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(path, std::make_unique<VirtualClock>());
  EXPECT_TRUE(platform->hid->Enumerate(0, 0).empty());
  EXPECT_TRUE(platform->devices->PresentDevices().empty());
  EXPECT_EQ(platform->hid->Open("sim:card1/hid0"), nullptr);
  EXPECT_NE(platform->hid->LastError().find("File name too long"), std::string::npos) << platform->hid->LastError();
  SetTraceSink(previous);
  long traced = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("simulated bus unusable: ") != std::string::npos &&
           line.find("File name too long") != std::string::npos;
  });
  EXPECT_EQ(traced, 1) << "asked four times, traced once";
}

TEST_F(StateDirectoryProblemsTest, InitRefusesWhatCannotBeAStateDirectory) {
  Write(directory_ + "/plain-file", "");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {directory_ + "/plain-file", "is not a directory"},
      {directory_ + "/" + std::string(300, 'x'), "File name too long"},
  };
  for (const Case& c : cases) {
    Status error;
    EXPECT_FALSE((error = SimBench::Init(c.path, InitOptions{kF01, 1, 1})).ok()) << c.path;
    EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.path << ": " << error.reason();
  }
}

// Another user, or anyone at all, could put links and FIFOs where the bus's files go: such a directory
// is refused by every way in, before anything is made in it.
TEST_F(StateDirectoryProblemsTest, ADirectoryOthersCanWriteIntoIsRefused) {
  struct Case {
    std::string name;
    fs::perms permissions;
    bool otherOwner;
    std::string reason;
  } cases[] = {
      {"group", fs::perms::owner_all | fs::perms::group_all, false, "is writable by other users"},
      {"everyone", fs::perms::all | fs::perms::sticky_bit, false, "is writable by other users"},
      {"nobody", fs::perms::owner_all, true, "belongs to another user"},
  };
  for (const Case& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a directory away
    std::string path = directory_ + "/" + c.name;
    fs::create_directories(path);
    fs::permissions(path, c.permissions);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    std::string expected = "simulator directory " + path + " " + c.reason;
    Status error;
    EXPECT_FALSE((error = SimBench::Init(path, InitOptions{kF01, 1, 1})).ok()) << c.name;
    EXPECT_EQ(error.reason(), expected);
    EXPECT_TRUE(fs::is_empty(path)) << c.name;
    Write(path + "/bus.json", "{}");  // as if a bus were there
    EXPECT_FALSE((error = SimBench::Check(path)).ok()) << c.name;
    EXPECT_EQ(error.reason(), expected);
    EXPECT_EQ(SimBench::Open(path, clock_, &error), nullptr) << c.name;
    EXPECT_EQ(error.reason(), expected);
    EXPECT_EQ(BusPresent(path).reason(), expected);
  }
}

}  // namespace
}  // namespace torvel::sim::testing
