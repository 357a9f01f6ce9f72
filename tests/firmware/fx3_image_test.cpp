// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/fx3_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/firmware/fx3_test_images.h"
#include "tests/firmware/scratch_directory.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as the image format stores its words: 0x00F304B4 becomes B4 04 F3 00.
void AppendLe32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The start bytes are taken by value, so passing kHeader appends to a copy and leaves the constant
// unchanged.
Bytes Words(std::initializer_list<std::uint32_t> words, Bytes start = {}) {
  for (std::uint32_t word : words) AppendLe32(start, word);
  return start;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The signature "CY", then the same control and type bytes that TwoSectionImage uses.
const Bytes kHeader = {0x43, 0x59, 0x1C, 0xB0};

// The second section is chosen to overflow the sum: 0xFFFFFFFF + 5 wraps to 4. The checksum is
// stored last because it is computed from the sections.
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
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // test resizes or loads it.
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
  const Bytes expected = {0x43, 0x59, 0x1C, 0xB0,                          // "CY", control, type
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
  // Comparing the bytes as well shows that nothing in the file, trailing bytes included, is lost
  // between the two forms.
  EXPECT_EQ(parsed->Write(), image.Write());
}

TEST(Fx3Image, ChecksumIsAWrappingSumOfTheDataWords) {
  Fx3Image image = TwoSectionImage();
  // Only data words count. The first section adds up to 0x66666666 and the second wraps to 4;
  // lengths, addresses and the entry address stay out of the sum.
  EXPECT_EQ(image.ComputedChecksum(), 0x11111111u + 0x22222222u + 0x33333333u + 4u);
  image.storedChecksum += 1;
  EXPECT_FALSE(image.ChecksumMatches());
  // A stored checksum that does not match is read, not refused.
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(image.Write());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->storedChecksum, image.storedChecksum);
}

// A zero length at once ends the list, leaving just an entry address and a checksum. Parse accepts
// this as well-formed, while CheckLoadable refuses an image with nothing to load.
TEST(Fx3Image, AnImageWithoutSectionsParses) {
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(Words({0, 0x40000000, 0}, kHeader));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->sections.empty());
  EXPECT_EQ(parsed->entryAddress, 0x40000000u);
}

TEST(Fx3Image, WriteLeavesOutSectionsWithoutWords) {
  Fx3Image image = TwoSectionImage();
  // Placed between the two real sections on purpose. Written out, its length of 0 would read as
  // the end of the list, and the second section would be lost.
  image.sections.insert(image.sections.begin() + 1, Fx3Section{0x50000000, {}});
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(image.Write());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, TwoSectionImage());
}

// The image has 52 bytes and no trailing data, so each shorter length cuts into something
// required. Every cut must give a reason as well as a refusal.
TEST(Fx3Image, EveryPrefixOfAnImageIsRefused) {
  const Bytes bytes = TwoSectionImage().Write();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::string error;
    EXPECT_FALSE(Fx3Image::Parse(std::span(bytes).first(length), &error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}

// The length cases guard against 32-bit arithmetic: 0x40000000 words are 2^32 bytes, which would
// wrap to 0 and seem to fit. The one-byte cases show that a right first letter is reported as too
// short, but a wrong one as a missing signature.
TEST(Fx3Image, RefusesCorruptImagesWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"wrong signature", Words({0, 0, 0}, {0x43, 0x58, 0, 0}), "signature"},
      {"lower-case signature", Words({0, 0, 0}, {0x63, 0x79, 0, 0}), "signature"},
      {"only the signature", {0x43, 0x59}, "not an FX3 boot image: 2 bytes, shorter than its 4-byte header"},
      {"only its first letter", {0x43}, "1 byte, shorter than its 4-byte header"},
      {"one wrong letter", {0x58}, "no \"CY\" signature"},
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
  // Only the sections are compared, because the added zeros are now trailing bytes and the whole
  // images differ.
  EXPECT_EQ(loaded->sections, TwoSectionImage().sections);
}

TEST(Fx3Image, LoadRefusesWhatIsNotAReadableImage) {
  ScratchDirectory dir;
  const std::string corrupt = dir.path() + "/corrupt.img";
  // Announces five words of data and ends right after the load address.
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
    // Each refusal must name the file, whether it comes from opening, measuring or parsing it.
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
}

TEST(Fx3Image, ANewIdsImageHoldsOnlyItsIdsWord) {
  // A boot loader given new ids reads one word after the header; its ids are not a section length.
  const Bytes bytes = Words({0x00F304B4}, {0x43, 0x59, 0x00, 0xB2}) + Bytes{0x01, 0x02};
  std::string error;
  const std::optional<Fx3Image> parsed = Fx3Image::Parse(bytes, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_TRUE(parsed->CarriesNewIds());
  // The low half of the word is the vendor id and the high half the product id.
  EXPECT_EQ(parsed->NewVendorId(), 0x04B4);
  EXPECT_EQ(parsed->NewProductId(), 0x00F3);
  EXPECT_TRUE(parsed->sections.empty());
  EXPECT_EQ(parsed->trailing, (Bytes{0x01, 0x02}));
  EXPECT_EQ(parsed->Write(), bytes);

  // Only two of the four id bytes are present, so even this short form has a required length.
  EXPECT_FALSE(Fx3Image::Parse(Bytes{0x43, 0x59, 0x00, 0xB2, 0xB4, 0x04}, &error));
  EXPECT_NE(error.find("ends before its vendor and product id"), std::string::npos) << error;
}

TEST(Fx3Image, ControlAndTypeBytesAreNamed) {
  EXPECT_EQ(DescribeControlByte(0x1C), "executable, I2C EEPROM 64 KB at 400 kHz or SPI at 20 MHz");
  EXPECT_EQ(DescribeControlByte(0x0F), "data file (never started), I2C EEPROM 128 KB at 100 kHz or SPI at 10 MHz");
  EXPECT_EQ(DescribeControlByte(0xF2),
            "executable, I2C EEPROM reserved size 1 at 3.4 MHz (reserved) or SPI at 40 MHz (reserved), reserved bits "
            "7:6 set");
  EXPECT_EQ(DescribeImageType(0xB0), "normal image with checksum");
  EXPECT_EQ(DescribeImageType(0xB1), "reserved (secure image)");
  EXPECT_EQ(DescribeImageType(0xB2), "boot loader with new vendor and product id");
  EXPECT_EQ(DescribeImageType(0x00), "reserved");
}

TEST(Fx3Image, LoadableOnlyAsTheBootLoaderLoadsAndStartsIt) {
  const Fx3Image good = testing::FirmwareShapedImage();
  EXPECT_TRUE(CheckLoadable(good).ok()) << CheckLoadable(good).reason();
  for (const testing::Fx3Variant& variant : testing::RefusedFx3Variants(good)) {
    const std::optional<Fx3Image> image = Fx3Image::Parse(variant.bytes);
    // Each variant must parse, so that the refusal below comes from CheckLoadable and not from a
    // broken structure.
    ASSERT_TRUE(image) << variant.name;
    const Status loadable = CheckLoadable(*image);
    EXPECT_EQ(loadable.kind(), StatusKind::InvalidInput) << variant.name;
    EXPECT_NE(loadable.reason().find(variant.problem), std::string::npos) << variant.name << ": " << loadable.reason();
  }
}

TEST(Fx3Image, SectionsMustLieWhollyInsideOneAreaOfTheRam) {
  struct Case {
    std::uint32_t address;
    std::size_t words;
    bool fits;
  } cases[] = {
      {0x00000000, 4096, true},                                                    // all of instruction TCM
      {0x00000004, 4096, false},                                                   // one word past its end
      {0x10000000, 2048, true},                                                    // all of data TCM
      {0x10001FFC, 2, false},     {0x00004000, 1, false},                          // between the areas
      {0x40000000, 131072, true},                                                  // all of system RAM
      {0x4007FFFC, 1, true},      {0x40080000, 1, false}, {0xFFFFFFFC, 2, false},  // the address wraps
  };
  for (const Case& c : cases) {
    Fx3Image image = testing::FirmwareShapedImage();
    image.sections.push_back(testing::Fx3FilledSection(c.address, c.words, 9));
    image.storedChecksum = image.ComputedChecksum();
    const Status loadable = CheckLoadable(image);
    EXPECT_EQ(loadable.ok(), c.fits) << std::hex << c.address << " " << loadable.reason();
    if (!c.fits) {
      EXPECT_NE(loadable.reason().find("instruction TCM 0x00000000-0x00003FFF, data TCM 0x10000000-0x10001FFF, "
                                       "system RAM 0x40000000-0x4007FFFF"),
                std::string::npos);
    }
  }
  Fx3Image empty = testing::FirmwareShapedImage();
  empty.sections.clear();
  empty.storedChecksum = 0;
  EXPECT_EQ(CheckLoadable(empty).reason(), "the image has no sections: nothing to load");
}

TEST(Fx3Image, RecoveryImageMustFitItsFlashAreaWithTheEraseItNeeds) {
  ScratchDirectory dir;
  auto imageOfBytes = [&](std::size_t size) {
    Fx3Image image;
    image.controlByte = 0x1C;
    image.imageType = 0xB0;
    image.sections = {testing::Fx3FilledSection(0x40000000, (size - 24) / 4, 0)};
    image.entryAddress = 0x40000000;
    image.storedChecksum = image.ComputedChecksum();
    return FirmwareFile{dir.path() + "/" + std::to_string(size) + ".img", image.Write()};
  };
  const FirmwareFile largest = imageOfBytes(262140);  // four sectors erased: the whole area
  bool doesNotFit = true;
  EXPECT_TRUE(CheckRecoveryImage(largest, &doesNotFit).ok());
  EXPECT_FALSE(doesNotFit);

  const FirmwareFile tooLarge = imageOfBytes(262144);  // a whole number of sectors: one more is erased
  const Status status = CheckRecoveryImage(tooLarge, &doesNotFit);
  EXPECT_TRUE(doesNotFit);
  EXPECT_EQ(status.reason(), tooLarge.path +
                                 ": the image of 262144 bytes needs 327680 bytes of flash erased (whole 64 KiB "
                                 "sectors, one more than it fills), more than the card's image area "
                                 "0x000000-0x03FFFF holds (262144 bytes)");

  // Content problems name the file too, and are not taken for a size problem.
  FirmwareFile corrupt{dir.path() + "/corrupt.img", testing::FirmwareShapedImage().Write()};
  corrupt.bytes[500] ^= 1;
  const Status content = CheckRecoveryImage(corrupt, &doesNotFit);
  EXPECT_FALSE(doesNotFit);
  EXPECT_EQ(content.reason().rfind(corrupt.path + ": the checksum does not match", 0), 0u) << content.reason();
}

// The one recovery-image rule every front end reads its file with: each part names the file and says
// which part failed (the flat API answers by it), and the dialog's smallest size is the only
// difference between the front ends.
TEST(Fx3Image, RecoveryImageRuleReadsTheFileOnceAndNamesThePartThatFails) {
  ScratchDirectory dir;
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::string path = dir.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  auto imageOfWords = [](std::size_t words) {
    Fx3Image image;
    image.controlByte = 0x1C;
    image.imageType = 0xB0;
    image.sections = {testing::Fx3FilledSection(0x40000000, words, 0)};
    image.entryAddress = 0x40000000;
    image.storedChecksum = image.ComputedChecksum();
    return image.Write();
  };
  const Bytes good = imageOfWords(1000);  // 4024 bytes
  Bytes corrupt = good;
  corrupt[500] ^= 1;
  using enum RecoveryImageFault;
  struct Case {
    std::string path;
    RecoveryImageRule rule;
    RecoveryImageFault fault;
    std::string reasonStart;
  } cases[] = {
      {write("good.IMG", good), {}, None, ""},
      {write("good.bin", good), {}, NotImg, "not a .img file: "},
      {dir.path() + "/missing.img", {}, Unreadable, ""},
      {write("empty.img", {}), {}, Length, "the file is empty: "},
      {write("small.img", good), kEngineeringDialogRecoveryImage, Length, ""},
      {write("large.img", imageOfWords(65530)), {}, Length, ""},
      {write("corrupt.img", corrupt), {}, Invalid, ""},
  };
  for (const Case& c : cases) {
    FirmwareFile image;
    RecoveryImageFault fault = Invalid;
    const Status status = ReadRecoveryImage(c.path, image, c.rule, &fault);
    EXPECT_EQ(fault, c.fault) << c.path;
    EXPECT_EQ(status.ok(), c.fault == None) << c.path;
    if (c.fault != None) {
      EXPECT_NE(status.reason().find(c.reasonStart + c.path), std::string::npos) << status.reason();
    }
    if (c.fault == None || c.fault == Invalid) {
      EXPECT_EQ(image.bytes.size(), good.size()) << c.path;
    }
  }
  FirmwareFile image;
  EXPECT_EQ(ReadRecoveryImage(dir.path() + "/small.img", image, kEngineeringDialogRecoveryImage).reason(),
            dir.path() + "/small.img is 4024 bytes: a recovery image has at least 102400");
  EXPECT_TRUE(JudgeRecoveryImage(image).ok()) << "only the dialog asks for 102400 bytes";
}

}  // namespace
}  // namespace torvel::firmware
