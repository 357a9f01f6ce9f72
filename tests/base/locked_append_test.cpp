// SPDX-License-Identifier: LGPL-2.1-or-later
// The service history's file helpers: SHA-256 against published digests, whole lines from two
// processes appending at once, and rotation at the bound.
#include "base/locked_append.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/sha256.h"

namespace torvel {
namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LockedAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-append-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  RotatingLog Log(std::uint64_t rotateAt = 1024 * 1024, const std::string& folder = "state") {
    return {dir_ + "/" + folder + "/history.jsonl", dir_ + "/" + folder + "/history.1.jsonl", rotateAt};
  }
  std::string dir_;
};

TEST(Sha256Test, MatchesThePublishedDigests) {
  auto digest = [](const std::string& text) {
    return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(digest(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Two processes append 400 lines each at once: every line arrives whole, none is lost.
TEST_F(LockedAppendTest, TwoProcessesAppendingAtOnceLoseNoLineAndTearNone) {
  constexpr int kLines = 400;
  std::string padding(300, 'x');  // lines longer than a small buffer, so a torn write would show
  std::vector<pid_t> children;
  for (char writer : {'a', 'b'}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool all = true;
      for (int i = 0; i < kLines; ++i) {
        std::string line = std::string(1, writer) + std::to_string(i) + " " + padding + "\n";
        all = AppendLogLine(Log(), line, nullptr) && all;
      }
      _exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> lines = ReadLines(Log().path);
  ASSERT_EQ(lines.size(), 2u * kLines);
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.ends_with(" " + padding)) << line;
    seen.insert(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(seen.size(), 2u * kLines);
}

// The line that would take the log past its bound starts a new one; the old goes to the rotated
// name, replacing the part rotated before.
TEST_F(LockedAppendTest, RotatesAtTheBoundKeepingOnePreviousPart) {
  std::string line(100, 'y');
  line += "\n";  // 101 bytes
  RotatingLog log = Log(1024);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(AppendLogLine(log, line, nullptr));  // 1010 bytes
  EXPECT_FALSE(std::filesystem::exists(log.rotatedPath));
  ASSERT_TRUE(AppendLogLine(log, "z\n", nullptr));  // 1012: still within
  ASSERT_TRUE(AppendLogLine(log, line, nullptr));   // 1113 would pass 1024
  EXPECT_EQ(std::filesystem::file_size(log.rotatedPath), 1012u);
  EXPECT_EQ(ReadLines(log.path), std::vector<std::string>{line.substr(0, 100)});

  RotatingLog mib = Log(1024 * 1024, "mib");
  std::string big(4095, 'q');
  big += "\n";
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(AppendLogLine(mib, big, nullptr));  // exactly 1 MiB
  ASSERT_TRUE(AppendLogLine(mib, "last\n", nullptr));
  EXPECT_EQ(std::filesystem::file_size(mib.rotatedPath), 1024u * 1024u);
  EXPECT_EQ(ReadLines(mib.path), std::vector<std::string>{"last"});
}

TEST_F(LockedAppendTest, ALinkInPlaceOfTheLogIsRefusedWithTheReason) {
  std::filesystem::create_directories(dir_ + "/state");
  std::filesystem::create_symlink(dir_ + "/elsewhere", Log().path);
  std::string reason;
  EXPECT_FALSE(AppendLogLine(Log(), "x\n", &reason));
  EXPECT_EQ(reason, Log().path + " is a symbolic link");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/elsewhere"));
}

}  // namespace
}  // namespace torvel
