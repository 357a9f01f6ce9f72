// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/firmware_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "firmware/file_checks.h"
#include "firmware/fx3_image.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/firmware/scratch_directory.h"
#include "tests/support/fx3_samples.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Write(const ScratchDirectory& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir.path() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The flash judgement is the boot loader's: the real image may be flashed, and each variant of it
// with one thing wrong is refused for its content, named by its problem, whatever way it is asked.
TEST(FirmwareFile, DeviceImagesAreJudgedAsTheBootLoaderLoadsThem) {
  ScratchDirectory dir;
  const Bytes real = testing::RealFx3ImageBytes();
  FirmwareFile file;
  FileFault fault = FileFault::Content;
  const std::string realPath = Write(dir, "real.img", real);
  ASSERT_TRUE(ReadFirmwareFile(realPath, FirmwareKind::DeviceImage, file, &fault).ok());
  EXPECT_EQ(fault, FileFault::None);
  EXPECT_EQ(file.path, realPath);
  EXPECT_EQ(file.bytes, real);
  EXPECT_EQ(FlashFileProblem(realPath), "");

  for (const testing::Fx3Variant& variant : testing::RefusedFx3Variants(*Fx3Image::Parse(real))) {
    SCOPED_TRACE(variant.name);
    const std::string path = Write(dir, variant.name + ".img", variant.bytes);
    const Status status = ReadFirmwareFile(path, FirmwareKind::DeviceImage, file, &fault);
    EXPECT_EQ(fault, FileFault::Content);
    EXPECT_EQ(status.kind(), StatusKind::InvalidInput);
    EXPECT_EQ(status.reason().rfind("not a valid FX3 boot image: " + path + ": ", 0), 0u) << status.reason();
    EXPECT_NE(status.reason().find(variant.problem), std::string::npos) << status.reason();
    EXPECT_EQ(FlashFileProblem(path), status.reason());
    EXPECT_EQ(CheckFirmwareBytes(FirmwareKind::DeviceImage, {path, variant.bytes}).reason(), status.reason());
  }
}

// Each file is read once and no further than its flash area lets it be, whatever it claims: a huge
// sparse file is refused for its length after one byte past the area, a FIFO at once.
TEST(FirmwareFile, AFileIsReadNoFurtherThanItsAreaLetsItBe) {
  ScratchDirectory dir;
  const std::string huge = Write(dir, "huge.img", testing::RealFx3ImageBytes());
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 40);
  const std::string fifo = dir.path() + "/fifo.img";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    FirmwareKind kind;
    FileFault fault;
    std::string reason;
    std::size_t bytesRead;
  } cases[] = {
      {huge, FirmwareKind::DeviceImage, FileFault::Length,
       huge + ": file of 1099511627776 bytes does not fit the flash area 0x000000-0x03FFFF", 0x40000 + 1},
      {fifo, FirmwareKind::DeviceImage, FileFault::Unusable, "not a regular file: " + fifo, 0},
      {Write(dir, "empty.bin", {}), FirmwareKind::DisplayPort, FileFault::Length,
       "the file is empty: " + dir.path() + "/empty.bin", 0},
      {Write(dir, "dp.img", {1, 2, 3}), FirmwareKind::DisplayPort, FileFault::Unusable,
       "DisplayPort firmware must be a .bin file: " + dir.path() + "/dp.img", 3},
      {Write(dir, "raw.bin", {0, 0, 7}), FirmwareKind::DisplayPort, FileFault::None, "", 3},
      {dir.path() + "/missing.bit", FirmwareKind::Bitstream, FileFault::Unusable,
       "no such file: " + dir.path() + "/missing.bit", 0},
  };
  for (const Case& c : cases) {
    FirmwareFile file;
    FileFault fault = FileFault::None;
    const Status status = ReadFirmwareFile(c.path, c.kind, file, &fault);
    EXPECT_EQ(status.reason(), c.reason) << c.path;
    EXPECT_EQ(fault, c.fault) << c.path;
    EXPECT_EQ(file.bytes.size(), c.bytesRead) << c.path;
  }
}

}  // namespace
}  // namespace torvel::firmware
