// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/file_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/firmware/scratch_directory.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `start` followed by `fill` up to `length` bytes.
Bytes Padded(Bytes start, std::size_t length, std::uint8_t fill = 0x20) {
  start.resize(length, fill);
  return start;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kCY = {0x43, 0x59};
const Bytes kFF00 = {0xFF, 0x00};
const Bytes kPreamble = {0xFF, 0xFF, 0xFF, 0xBD, 0xB3};

// A whole FX3 boot image: one section of one word at 0x40000000, entry there, checksum.
const Bytes kBootImage = {0x43, 0x59, 0x1C, 0xB0, 1, 0, 0,    0,    0x00, 0x00, 0x00, 0x40, 7, 0,
                          0,    0,    0,    0,    0, 0, 0x00, 0x00, 0x00, 0x40, 7,    0,    0, 0};
// A bitstream: header, comment strings, preamble, configuration data.
const Bytes kBitstream = kFF00 + Bytes{'L', 'a', 't', 't', 'i', 'c', 'e', 0} + kPreamble + Bytes(64, 0x5A);

class FileChecksTest : public ::testing::Test {
 protected:
  // Writes `content` to `name` inside the test's directory (folders in the name are made) and
  // returns the full path.
  std::string Make(const std::string& name, const Bytes& content) {
    const std::filesystem::path path = std::filesystem::path(dir_.path()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path.string();
  }
  std::string PathOf(const std::string& name) const { return (std::filesystem::path(dir_.path()) / name).string(); }

  ScratchDirectory dir_;
};

TEST(FileNames, ExtensionIsTheLastFourCharactersInAnyCase) {
  struct Case {
    const char* path;
    const char* extension;
    bool expected;
  } cases[] = {
      {"fw.img", ".IMG", true},
      {"/a/b/FW.ImG", ".IMG", true},
      {".img", ".IMG", true},
      {"img", ".IMG", false},
      {"", ".IMG", false},
      {"fw.img.bak", ".IMG", false},
      {"fw.imgx", ".IMG", false},
      {"D:\\FW.BIT.IMG", ".IMG", true},
      {"D:\\FW.BIT.IMG", ".BIT", false},
      {"edid.bin", ".BIN", true},
      {"edid.bin ", ".BIN", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
}

TEST(FileNames, BitstreamWhenBitAppearsAnywhereInThePath) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"fpga.bit", true},
      {"D:\\FW.BIT.IMG", true},
      {"C:\\fw.bitfiles\\dev.img", true},
      {"/x.Bitfiles/dev.img", true},
      {"fw.img", false},
      {"fw.bi", false},
      {"bit.img", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBitstreamPath(c.path), c.expected) << c.path;
}

TEST_F(FileChecksTest, ImageFileCheckDemandsTheStartOfItsKind) {
  struct Case {
    const char* name;
    Bytes content;
    bool expected;
  } cases[] = {
      {"fw.img", Padded(kCY, 8), true},
      {"FW.IMG", Padded(kCY, 300), true},
      {"cx.img", Padded({0x43, 0x58}, 8), false},
      {"short.img", Padded(kCY, 7), false},
      {"empty.img", {}, false},
      {"fpga.bit", Padded(kFF00, 8), true},
      {"cy.bit", Padded(kCY, 8), false},
      {"ff01.bit", Padded({0xFF, 0x01}, 8), false},
      // A folder name with ".bit" makes any file in it a bitstream.
      {"x.bitfiles/dev.img", Padded(kCY, 8), false},
      {"y.bitfiles/dev.img", Padded(kFF00, 8), true},
      {"fw.bit.img", Padded(kFF00, 8), true},
      {"fw.bin", Padded(kCY, 8), false},
      {"fw.txt", Padded(kCY, 8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckImageFile(Make(c.name, c.content)), c.expected) << c.name;
}

TEST_F(FileChecksTest, BinFileCheckRefusesOnlyAZeroStart) {
  const Bytes edidStart = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  struct Case {
    const char* name;
    Bytes content;
    bool expected;
  } cases[] = {
      {"edid.bin", Padded(edidStart, 256), true},           {"EDID.BIN", edidStart, true},
      {"zero.bin", Padded({0x00, 0x00}, 256, 0xFF), false}, {"one.bin", Padded({0x01, 0x00}, 8), true},
      {"low.bin", Padded({0x00, 0x01}, 8), true},           {"short.bin", Padded({0x00, 0xFF}, 7), false},
      {"edid.txt", Padded(edidStart, 256), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckBinFile(Make(c.name, c.content)), c.expected) << c.name;
}

TEST_F(FileChecksTest, FilesThatCannotBeOpenedFailTheChecks) {
  std::filesystem::create_directories(PathOf("folder.img"));
  std::filesystem::create_directories(PathOf("folder.bin"));
  for (const char* name : {"missing.img", "missing.bit", "folder.img"})
    EXPECT_FALSE(CheckImageFile(PathOf(name))) << name;
  for (const char* name : {"missing.bin", "folder.bin"}) EXPECT_FALSE(CheckBinFile(PathOf(name))) << name;
}

TEST_F(FileChecksTest, UnreadableFilesFailTheChecks) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string image = Make("locked.img", Padded(kCY, 8));
  const std::string bin = Make("locked.bin", Padded({0x00, 0xFF}, 8));
  for (const std::string& path : {image, bin}) std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_FALSE(CheckImageFile(image));
  EXPECT_FALSE(CheckBinFile(bin));
  EXPECT_EQ(StatFile(image).size, 8u) << "presence needs no read access";
}

TEST_F(FileChecksTest, ImageFileLengthIsComparedIn64Bits) {
  const std::string path = Make("large.img", Padded(kCY, 8));
  std::filesystem::resize_file(path, (std::uint64_t{1} << 32) + 4);  // sparse; 4 in 32 bits
  EXPECT_TRUE(CheckImageFile(path));
  EXPECT_EQ(StatFile(path).size, (std::uint64_t{1} << 32) + 4);
}

TEST_F(FileChecksTest, BitstreamHeaderCheck) {
  const Bytes comment(60, 'c');
  const Bytes data(32, 0x5A);
  const Bytes ten(10, 'c');
  struct Case {
    const char* what;
    Bytes content;
    bool passed;
    bool sizeSet;
  } cases[] = {
      {"comment, preamble, data", kFF00 + comment + kPreamble + data, true, true},
      {"no preamble", Padded(kFF00, 102, 0x00), false, true},
      {"no header", Padded(kCY, 102), true, false},
      {"preamble starts 7 before the end", kFF00 + ten + kPreamble + Bytes{1, 2}, true, true},
      {"preamble starts 6 before the end", kFF00 + ten + kPreamble + Bytes{1}, false, true},
      {"preamble at the very end", kFF00 + ten + kPreamble, false, true},
      {"preamble right after the header", kFF00 + kPreamble + data, true, true},
      {"a longer run of FF before the preamble", kFF00 + Bytes{0xFF} + kPreamble + data, true, true},
      {"preamble broken by one byte", kFF00 + Bytes{0xFF, 0xFF, 0xFF, 0xBD, 0xB2} + data, false, true},
      {"8 bytes with the header", kFF00 + Bytes{0xFF, 0xFF, 0xFF, 0xBD, 0xB3, 0x00}, false, true},
      {"8 bytes without the header", Padded({0xFF, 0x01}, 8), true, false},
      {"7 bytes with the header", kFF00 + Bytes{0xFF, 0xFF, 0xFF, 0xBD, 0xB3}, true, false},
      {"empty", {}, true, false},
  };
  for (const Case& c : cases) {
    const BitstreamHeaderResult result = CheckBitstreamHeader(Make("fpga.bit", c.content));
    EXPECT_EQ(result.passed, c.passed) << c.what;
    EXPECT_EQ(result.sizeSet, c.sizeSet) << c.what;
    EXPECT_EQ(result.size, c.sizeSet ? c.content.size() : 0u) << c.what;
    const BitstreamHeaderResult inMemory = CheckBitstreamHeaderBytes(c.content);
    EXPECT_EQ(inMemory.passed, result.passed) << c.what;
    EXPECT_EQ(inMemory.size, result.size) << c.what;
  }
}

TEST_F(FileChecksTest, BitstreamHeaderCheckPassesAFileItCannotOpenWithoutASize) {
  std::filesystem::create_directories(PathOf("folder.bit"));
  for (const char* name : {"missing.bit", "folder.bit"}) {
    const BitstreamHeaderResult result = CheckBitstreamHeader(PathOf(name));
    EXPECT_TRUE(result.passed) << name;
    EXPECT_FALSE(result.sizeSet) << name;
  }
}

TEST_F(FileChecksTest, BitstreamHeaderCheckReadsNoFurtherThanABitstreamCanBe) {
  const std::uint64_t limit = kBitstreamHeaderReadLimit;
  EXPECT_EQ(limit, 0x100000u - 0x040000u);  // the bitstream's flash area
  auto withPreambleAt = [&](std::uint64_t offset, std::uint64_t length) {
    const std::string path = Make("fpga.bit", kFF00);
    std::filesystem::resize_file(path, length);  // zeros, sparse
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
        .seekp(static_cast<std::streamoff>(offset))
        .write(reinterpret_cast<const char*>(kPreamble.data()), static_cast<std::streamsize>(kPreamble.size()));
    return CheckBitstreamHeader(path);
  };
  struct Case {
    const char* what;
    std::uint64_t preambleAt;
    std::uint64_t length;
    bool passed;
  } cases[] = {
      {"the largest bitstream the area takes, preamble 7 bytes before its end", limit - 7, limit, true},
      {"a preamble after the header of a larger file", 40, limit + 4096, true},
      {"a preamble only past what a bitstream can be", limit + 100, limit + 4096, false},
      {"a preamble far out in a file of 4 GiB", (4ull << 30) - 100, 4ull << 30, false},
  };
  for (const Case& c : cases) {
    const BitstreamHeaderResult result = withPreambleAt(c.preambleAt, c.length);
    EXPECT_EQ(result.passed, c.passed) << c.what;
    EXPECT_TRUE(result.sizeSet) << c.what;
    EXPECT_EQ(result.size, c.length) << c.what << ": the size is always the file's length";
  }
}

TEST_F(FileChecksTest, FileProblemSaysWhatIsWrongWithTheFileItself) {
  const std::string file = Make("fw.img", kBootImage);
  std::filesystem::create_directories(PathOf("folder.img"));
  std::filesystem::create_symlink(file, PathOf("link.img"));
  std::filesystem::create_symlink(PathOf("gone.img"), PathOf("dangling.img"));
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {file, ""},
      {PathOf("link.img"), ""},
      {PathOf("missing.img"), "no such file: " + PathOf("missing.img")},
      {PathOf("dangling.img"), "no such file: " + PathOf("dangling.img")},
      {PathOf("folder.img"), "is a directory: " + PathOf("folder.img")},
      {"/dev/null", "not a regular file: /dev/null"},
      {PathOf(std::string(300, 'n') + ".img"), PathOf(std::string(300, 'n') + ".img") + ": File name too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileProblem(c.path), c.problem) << c.path;
}

// The one judgement `image info` and `flash` share: what it refuses, and why, in the order it asks.
TEST_F(FileChecksTest, FlashFileProblemJudgesNameSizeAndContent) {
  const Bytes noise = Padded({}, 3000, 0x5A);
  std::filesystem::create_directories(PathOf("folder.img"));
  const std::string huge = Make("huge.bit", kBitstream);
  std::filesystem::resize_file(huge, 0x100000 - 0x040000 + 1);
  struct Case {
    std::string path;
    std::string problem;  // a part of the reason; empty: may be flashed
  } cases[] = {
      {Make("fw.img", kBootImage), ""},
      {Make("FPGA.BIT", kBitstream), ""},
      {Make("fw.bit.img", kBitstream), ""},
      {Make("random.img", kCY + noise), "not a valid FX3 boot image"},
      {Make("random.bit", kFF00 + noise), "no preamble FF FF BD B3"},
      {Make("cy.bit", kBootImage), "does not start with FF 00"},
      {Make("x.bitfiles/fw.img", kBootImage), "its path contains \".bit\""},
      {Make("empty.img", {}), "the file is empty"},
      {Make("notes.txt", kBootImage), "neither a device image (.img) nor an FPGA bitstream (.bit)"},
      {huge, "does not fit the flash area 0x040000-0x0FFFFF"},
      {PathOf("missing.img"), "no such file"},
      {PathOf("folder.img"), "is a directory"},
  };
  for (const Case& c : cases) {
    const std::string problem = FlashFileProblem(c.path);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.path;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
    }
  }
}

TEST_F(FileChecksTest, StatFileReportsRegularFilesOnly) {
  const std::string file = Make("fw.img", Bytes(1234, 0xAA));
  const std::string empty = Make("empty.img", {});
  std::filesystem::create_symlink(file, PathOf("link.img"));
  std::filesystem::create_directories(PathOf("folder.img"));
  struct Case {
    std::string path;
    bool exists;
    std::uint64_t size;
  } cases[] = {
      {file, true, 1234},
      {empty, true, 0},
      {PathOf("link.img"), true, 1234},
      {PathOf("folder.img"), false, 0},
      {PathOf("missing.img"), false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const FilePresence presence = StatFile(c.path);
    EXPECT_EQ(presence.exists, c.exists) << c.path;
    EXPECT_EQ(presence.size, c.size) << c.path;
  }
}

}  // namespace
}  // namespace torvel::firmware
