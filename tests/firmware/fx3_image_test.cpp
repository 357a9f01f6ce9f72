#include "firmware/fx3_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/firmware/scratch_directory.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

void AppendLe32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes Words(std::initializer_list<std::uint32_t> words, Bytes start = {}) {
  for (std::uint32_t word : words) AppendLe32(start, word);
  return start;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kHeader = {0x43, 0x59, 0x1C, 0xB0};

Fx3Image TwoSectionImage() {
  Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = 0xB0;
  image.sections = {{0x40000000, {0x11111111, 0x22222222, 0x33333333}}, {0x40003000, {0xFFFFFFFF, 0x00000005}}};
  image.entryAddress = 0x40000100;
  image.storedChecksum = image.ComputedChecksum();
  return image;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Fx3Image, WritesTheBootImageLayout) {
  Fx3Image image;
  image.controlByte = 0x1C;
  image.imageType = 0xB0;
  image.sections = {{0x40000000, {0x04030201, 0x08070605}}};
  image.entryAddress = 0x40000010;
  image.storedChecksum = 0xDEADBEEF;
  image.trailing = {0xAA};
  const Bytes expected = {0x43, 0x59, 0x1C, 0xB0,  // "CY", control, type
                          0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 2 words at 0x40000000
                          0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // data
                          0x00, 0x00, 0x00, 0x00,                          // end of the list
                          0x10, 0x00, 0x00, 0x40,                          // entry
                          0xEF, 0xBE, 0xAD, 0xDE,                          // checksum
                          0xAA};
  EXPECT_EQ(image.Write(), expected);
}

TEST(Fx3Image, RoundTripsThroughWriteAndParse) {
  Fx3Image image = TwoSectionImage();
  image.trailing = {0x01, 0x02, 0x03};
  std::string error;
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(image.Write(), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*parsed, image);
  EXPECT_TRUE(parsed->ChecksumMatches());
  EXPECT_EQ(parsed->Write(), image.Write());
}

TEST(Fx3Image, ChecksumIsAWrappingSumOfTheDataWords) {
  Fx3Image image = TwoSectionImage();
  EXPECT_EQ(image.ComputedChecksum(), 0x11111111u + 0x22222222u + 0x33333333u + 4u);
  image.storedChecksum += 1;
  EXPECT_FALSE(image.ChecksumMatches());
  // A stored checksum that does not match is read, not refused.
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(image.Write());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->storedChecksum, image.storedChecksum);
}

TEST(Fx3Image, AnImageWithoutSectionsParses) {
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(Words({0, 0x40000000, 0}, kHeader));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->sections.empty());
  EXPECT_EQ(parsed->entryAddress, 0x40000000u);
}

TEST(Fx3Image, WriteLeavesOutSectionsWithoutWords) {
  Fx3Image image = TwoSectionImage();
  image.sections.insert(image.sections.begin() + 1, Fx3Section{0x50000000, {}});
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(image.Write());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, TwoSectionImage());
}

TEST(Fx3Image, EveryPrefixOfAnImageIsRefused) {
  const Bytes bytes = TwoSectionImage().Write();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::string error;
    EXPECT_FALSE(Fx3Image::Parse(std::span(bytes).first(length), &error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}

TEST(Fx3Image, RefusesCorruptImagesWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"wrong signature", Words({0, 0, 0}, {0x43, 0x58, 0, 0}), "signature"},
      {"lower-case signature", Words({0, 0, 0}, {0x63, 0x79, 0, 0}), "signature"},
      {"header only", kHeader, "terminating"},
      {"length past the end", Words({3, 0x40000000, 1, 2}, kHeader), "runs past the end"},
      {"length whose byte count is 2^32", Words({0x40000000, 0x40000000, 1, 0, 0, 0}, kHeader), "runs past the end"},
      {"largest length", Words({0xFFFFFFFF, 0x40000000, 1, 0, 0, 0}, kHeader), "runs past the end"},
      {"no load address", Words({1}, kHeader), "runs past the end"},
      {"no terminator", Words({1, 0x40000000, 7}, kHeader), "terminating"},
      {"half a terminator", Words({1, 0x40000000, 7}, kHeader) + Bytes{0, 0}, "terminating"},
      {"no entry", Words({1, 0x40000000, 7, 0}, kHeader), "entry"},
      {"no checksum", Words({1, 0x40000000, 7, 0, 0x40000000}, kHeader), "checksum"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Fx3Image::Parse(c.bytes, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(Fx3Image, LoadReadsTheWholeFile) {
  ScratchDirectory dir;
  const std::string path = dir.path() + "/fw.img";
  Fx3Image image = TwoSectionImage();
  image.trailing = {0x55};
  WriteFile(path, image.Write());
  std::string error;
  const std::optional<Fx3Image> loaded = Fx3Image::Load(path, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, image);
}

TEST(Fx3Image, LoadTakesAnImageThatFillsItsFlashArea) {
  ScratchDirectory dir;
  const std::string path = dir.path() + "/full.img";
  WriteFile(path, TwoSectionImage().Write());
  std::filesystem::resize_file(path, 256u << 10);  // trailing zeros up to the area's end
  std::string error;
  const std::optional<Fx3Image> loaded = Fx3Image::Load(path, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->sections, TwoSectionImage().sections);
}

TEST(Fx3Image, LoadRefusesWhatIsNotAReadableImage) {
  ScratchDirectory dir;
  const std::string corrupt = dir.path() + "/corrupt.img";
  WriteFile(corrupt, Words({5, 0x40000000}, kHeader));
  const std::string large = dir.path() + "/large.img";
  WriteFile(large, TwoSectionImage().Write());
  std::filesystem::resize_file(large, (64u << 20) + 1);  // sparse, never read
  // A whole image with trailing bytes, one byte more than the image's flash area holds.
  const std::string beyondArea = dir.path() + "/beyond.img";
  WriteFile(beyondArea, TwoSectionImage().Write());
  std::filesystem::resize_file(beyondArea, (256u << 10) + 1);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.path() + "/missing.img", "not a readable file"},
      {dir.path(), "not a readable file"},
      {corrupt, "runs past the end"},
      {large, "too large"},
      {beyondArea, "too large for an FX3 boot image (its flash area holds 262144)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Fx3Image::Load(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace torvel::firmware
