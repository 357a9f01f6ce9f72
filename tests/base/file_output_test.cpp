#include "base/file_output.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace torvel
