// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/file_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/regular_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace torvel {
namespace {

namespace fs = std::filesystem;

class FileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("file-output-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path directory_;
};

const std::uint8_t kBytes[] = {'n', 'e', 'w'};

TEST_F(FileOutputTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
  fs::path path = directory_ / "out.bin";
  std::ofstream(path) << "old content that is longer";
  std::string reason;
  ASSERT_TRUE(WriteWholeFile(path, kBytes, &reason)) << reason;
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(FileOutputTest, FailuresNameThePathAndTheReasonAndKeepTheOldFile) {
  fs::path kept = directory_ / "kept.bin";
  std::ofstream(kept) << "old";
  fs::permissions(directory_, fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/full", "/dev/full: No space left on device"},
      {directory_.string(), directory_.string() + ": Is a directory"},
      {(directory_ / "missing" / "out.bin").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(WriteWholeFile(c.path, kBytes, &reason)) << c.path;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  if (::geteuid() != 0) {  // root writes into a read-only folder all the same
    std::string reason;
    EXPECT_FALSE(WriteWholeFile(kept, kBytes, &reason));
    EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
  }
  fs::permissions(directory_, fs::perms::owner_all);
  EXPECT_EQ(Read(kept), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(FileOutputTest, DevicesAreWrittenInPlace) {
  std::string reason;
  EXPECT_TRUE(WriteWholeFile("/dev/null", kBytes, &reason)) << reason;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// As a shell redirection would: a link's target is written and the link stays; the file keeps its
// permissions; another hard link of the old file keeps the old content.
TEST_F(FileOutputTest, AnOutputKeepsItsPermissionsAndIsWrittenThroughALink) {
  fs::path secret = directory_ / "secret.bin";
  std::ofstream(secret) << "old";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(secret, directory_ / "other-name.bin");
  fs::create_symlink("secret.bin", directory_ / "link.bin");
  fs::create_symlink(directory_ / "new-target.bin", directory_ / "dangling.bin");
  fs::create_symlink("/dev/null", directory_ / "null.bin");  // as /dev/stdout leads to a pipe
  for (const char* link : {"link.bin", "dangling.bin", "null.bin"}) {
    std::string reason;
    ASSERT_TRUE(WriteWholeFile(directory_ / link, kBytes, &reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(directory_ / link)) << link;
  }
  EXPECT_EQ(Read(secret), "new");
  EXPECT_EQ(Read(directory_ / "new-target.bin"), "new");
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Read(directory_ / "other-name.bin"), "old");
}

// A file the program keeps is replaced only when it is a regular file: a link, a FIFO or a device in
// its place is refused at once, named, and left as it was.
TEST_F(FileOutputTest, AStateFileThatIsNotARegularFileIsRefusedAndLeftAlone) {
  fs::path victim = directory_ / "victim.txt";
  std::ofstream(victim) << "victim";
  fs::create_symlink(victim, directory_ / "link");
  ASSERT_EQ(::mkfifo((directory_ / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {(directory_ / "link").string(), (directory_ / "link").string() + " is a symbolic link"},
      {(directory_ / "fifo").string(), (directory_ / "fifo").string() + " is not a regular file"},
      {"/dev/null", "/dev/null is not a regular file"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(WriteWholeFile(c.path, kBytes, &reason, Durability::System, FileRole::State)) << c.path;
    EXPECT_EQ(reason, c.reason);
    int fd = OpenRegularFile(c.path, O_WRONLY | O_APPEND | O_CREAT, &reason);
    EXPECT_EQ(fd, -1) << c.path;
    EXPECT_EQ(reason, c.reason);
    fd = OpenRegularFile(c.path, O_RDONLY, &reason);
    EXPECT_EQ(fd, -1) << c.path;
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_TRUE(fs::is_symlink(directory_ / "link"));
  EXPECT_TRUE(fs::is_fifo(directory_ / "fifo"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace torvel
