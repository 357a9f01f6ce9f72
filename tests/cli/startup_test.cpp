// SPDX-License-Identifier: LGPL-2.1-or-later
// What a torvelctl process loads: commands that only talk to a card's registers never load the media
// engine (GStreamer, GLib) or the media module, and the commands that capture or check the media
// elements load them on demand. Read from the dynamic loader's own account (LD_DEBUG=files).
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

struct Loaded {
  bool mediaModule = false;
  bool gstreamer = false;
  bool glib = false;
};

// The loader reports each object it maps as "file=NAME [..];  needed by …" or "… dynamically loaded by …".
Loaded LoadedBy(const RunResult& result) {
  auto mapped = [&](const std::string& name) {
    return result.err.find("file=" + name) != std::string::npos || result.err.find("/" + name) != std::string::npos;
  };
  return {mapped("libtorvel-media.so"), mapped("libgstreamer-1.0.so"), mapped("libglib-2.0.so")};
}

TEST_F(TorvelctlTest, RegisterCommandsLoadNoMediaStack) {
  Init();
  struct Case {
    std::string arguments;
    bool withSim;
  };
  const Case cases[] = {
      {"status", true},
      {"--json status", true},
      {"get brightness", true},
      {"set brightness 140", true},
      {"i2c read 0x55 0x02 4", true},
      {"list", true},
      {"metrics", true},  // the timer runs it every 15 s
      {"list", false},    // the Linux backends, on a machine without a card
      {"--version", false},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments, c.withSim, "LD_DEBUG=files");
    EXPECT_EQ(result.exitCode, 0) << c.arguments << ": " << result.err.substr(0, 400);
    Loaded loaded = LoadedBy(result);
    EXPECT_FALSE(loaded.mediaModule) << c.arguments;
    EXPECT_FALSE(loaded.gstreamer) << c.arguments;
    EXPECT_FALSE(loaded.glib) << c.arguments;
  }
  // The register write reached the card all the same.
  EXPECT_EQ(Bus()->ReadRegister(1, 0x0C, 1), std::vector<std::uint8_t>{140});
}

TEST_F(TorvelctlTest, CaptureAndMediaChecksLoadTheMediaModuleOnDemand) {
  Init();
  for (const std::string& arguments : {"snapshot " + dir_.path() + "/frame.png", std::string("doctor")}) {
    RunResult result = Run(arguments, true, "LD_DEBUG=files");
    Loaded loaded = LoadedBy(result);
    EXPECT_TRUE(loaded.mediaModule) << arguments;
    EXPECT_TRUE(loaded.gstreamer) << arguments;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/frame.png"));
}

// An installed torvelctl finds the module in its own tree (bin/ beside LIBDIR/uvc-torvel/), wherever the
// tree was unpacked; without it, a capture ends with the reason and a register command still works.
TEST_F(TorvelctlTest, InstalledTorvelctlFindsTheModuleInItsOwnTree) {
  namespace fs = std::filesystem;
  Init();
  const fs::path tree = dir_.path() + "/unpacked";
  const fs::path program = tree / "bin/torvelctl";
  const fs::path module = tree / TORVEL_INSTALL_LIBDIR / "uvc-torvel/libtorvel-media.so";
  fs::create_directories(program.parent_path());
  fs::copy_file(TORVELCTL_PATH, program);
  const std::string sim = " --sim " + dir_.path() + " ";
  auto run = [&](const std::string& arguments) {
    RunResult result;
    FILE* pipe = popen((program.string() + sim + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  };
  const std::string snapshot = "snapshot " + dir_.path() + "/frame.png";

  EXPECT_EQ(run("get brightness").exitCode, 0);
  RunResult missing = run(snapshot);
  EXPECT_EQ(missing.exitCode, 127);
  EXPECT_NE(missing.out.find("media module: cannot load " + module.string()), std::string::npos) << missing.out;

  fs::create_directories(module.parent_path());
  fs::copy_file(TORVEL_MEDIA_MODULE, module);
  RunResult found = run(snapshot);
  EXPECT_EQ(found.exitCode, 0) << found.out;
  EXPECT_TRUE(fs::exists(dir_.path() + "/frame.png"));
}

}  // namespace
}  // namespace torvel
