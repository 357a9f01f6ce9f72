// SPDX-License-Identifier: LGPL-2.1-or-later
// The graph tests run GStreamer in whatever environment the build has: a registry of their own in
// the temporary directory (a clean machine may have no writable cache under $HOME) and no debug
// output, unless the caller set either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/media_devices.h"

int main(int argc, char** argv) {
  std::string registry =
      (std::filesystem::temp_directory_path() / ("torvel-gst-registry-" + std::to_string(getuid()) + ".bin")).string();
  setenv("GST_REGISTRY", registry.c_str(), 0);
  setenv("GST_DEBUG", "0", 0);
  torvel::EnsureMediaEngine();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
