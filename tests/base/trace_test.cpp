// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace torvel {
namespace {

struct CapturedLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTraceSink([this](std::string_view line) {
      std::lock_guard lock(captured_.mutex);
      captured_.lines.emplace_back(line);
    });
  }
  void TearDown() override { SetTraceSink(previous_); }

  CapturedLines captured_;
  TraceSink previous_;
};

TEST_F(TraceTest, PrefixesAndFormatsWithoutAddingALineEnd) {
  Trace("GetFirmwareVer data => %02x %02x", 0x1a, 0x0b);
  ASSERT_EQ(captured_.lines.size(), 1u);
  EXPECT_EQ(captured_.lines[0], "[UVC.TORVEL] GetFirmwareVer data => 1a 0b");
}

TEST_F(TraceTest, LongMessageIsCutAt2047CharactersInAll) {
  std::string message(3000, 'x');
  message[2047 - 13 - 1] = 'L';  // the last character that still fits after the 13-character prefix
  Trace("%s", message.c_str());
  ASSERT_EQ(captured_.lines.size(), 1u);
  const std::string& line = captured_.lines[0];
  EXPECT_EQ(line.size(), 2047u);
  EXPECT_EQ(line.substr(0, 13), "[UVC.TORVEL] ");
  EXPECT_EQ(line.back(), 'L');
}

TEST_F(TraceTest, LinesFromManyThreadsArriveWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Trace("thread %d line %d\n", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(captured_.lines.size(), 800u);
  for (const std::string& line : captured_.lines) {
    EXPECT_TRUE(line.starts_with("[UVC.TORVEL] thread ") && line.ends_with("\n")) << line;
  }
}

TEST(TraceOff, NoSinkMeansNothingHappens) {
  TraceSink previous = SetTraceSink({});
  EXPECT_FALSE(TraceEnabled());
  Trace("dropped %d", 1);  // must simply return
  SetTraceSink(previous);
}

}  // namespace
}  // namespace torvel
