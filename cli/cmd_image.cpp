// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl image info FILE: what a firmware file is, as the update checks and the boot loader see it.
#include <cstdio>

#include "cli/commands.h"
#include "firmware/file_checks.h"
#include "firmware/fx3_image.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

std::string KindOf(const std::string& path) {
  if (fw::HasExtension(path, ".IMG"))
    return fw::IsBitstreamPath(path) ? "FPGA bitstream (.img in a .bit path)" : "device image";
  if (fw::HasExtension(path, ".BIT")) return "FPGA bitstream";
  if (fw::HasExtension(path, ".BIN")) return "DisplayPort firmware or EDID";
  return "unknown";
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

std::string Hex8(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", value);
  return text;
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

std::string DescribeSections(const fw::Fx3Image& image, nlohmann::json& document) {
  nlohmann::json sections = nlohmann::json::array();
  std::string text = "sections:  " + std::to_string(image.sections.size()) + "\n";
  for (const fw::Fx3Section& section : image.sections) {
    text += "           " + std::to_string(section.words.size() * 4) + " bytes at " + Hex32(section.loadAddress) + "\n";
    sections.push_back({{"load_address", section.loadAddress}, {"bytes", section.words.size() * 4}});
  }
  text += "entry:     " + Hex32(image.entryAddress) + "\n";
  text +=
      "checksum:  " + Hex32(image.storedChecksum) +
      (image.ChecksumMatches() ? " (matches)" : " (DOES NOT MATCH, computed " + Hex32(image.ComputedChecksum()) + ")") +
      "\n";
  document["sections"] = sections;
  document["entry"] = image.entryAddress;
  document["checksum_matches"] = image.ChecksumMatches();
  return text;
}

// What the boot loader reads of a device image: its header bytes, then the sections, entry and
// checksum, or the new ids of a type 0xB2 image; bytes after the image's end are counted.
std::string DescribeImage(const fw::Fx3Image& image, nlohmann::json& document) {
  std::string text = "control:   " + Hex8(image.controlByte) + ": " + fw::DescribeControlByte(image.controlByte) + "\n";
  text += "type:      " + Hex8(image.imageType) + ": " + fw::DescribeImageType(image.imageType) + "\n";
  document["control"] = image.controlByte;
  document["data_file"] = image.IsDataFile();
  document["type"] = image.imageType;
  document["type_meaning"] = fw::DescribeImageType(image.imageType);
  if (image.CarriesNewIds()) {
    text += "new ids:   " + Hex16(image.NewVendorId()) + ":" + Hex16(image.NewProductId()) + "\n";
    document["new_vendor_id"] = image.NewVendorId();
    document["new_product_id"] = image.NewProductId();
  } else {
    text += DescribeSections(image, document);
  }
  document["trailing_bytes"] = image.trailing.size();
  if (!image.trailing.empty())
    text += "trailing:  " + std::to_string(image.trailing.size()) + " bytes after the image's end\n";
  return text;
}

std::string DescribeBitstreamHeader(const std::string& path, nlohmann::json& document) {
  fw::BitstreamHeaderResult header = fw::CheckBitstreamHeader(path);
  bool headed = fw::CheckImageFile(path);
  document["bitstream_header"] = headed && header.passed;
  return std::string("header:    ") +
         (headed ? (header.passed ? "bitstream preamble found" : "FF 00 but no preamble") : "no bitstream header") +
         "\n";
}

// A device image must also be one the boot loader loads and starts, as a recovery demands; the
// first reason it is not becomes the file's `problem` when the flash judgement found none.
std::string DescribeDeviceImage(const std::string& path, std::string& problem, nlohmann::json& document,
                                const std::string& verdict) {
  std::optional<fw::Fx3Image> image = fw::Fx3Image::Load(path);
  document["loadable"] = false;
  if (!image) return verdict;
  Status loadable = fw::CheckLoadable(*image);
  document["loadable"] = loadable.ok();
  if (problem.empty()) problem = loadable.reason();
  return DescribeImage(*image, document) + verdict +
         (loadable.ok() ? "loadable:  yes, the boot loader loads and starts it\n"
                        : "loadable:  no: " + loadable.reason() + "\n");
}

}  // namespace

int RunImage(Context& context, Args args) {
  if (args.size() != 2 || args[0] != "info") return context.Usage("image");
  const std::string& path = args[1];
  if (std::string problem = fw::FileProblem(path); !problem.empty()) return context.Fail(kExitBadInput, problem);
  fw::FilePresence presence = fw::StatFile(path);

  std::string kind = KindOf(path);
  nlohmann::json document{{"file", path}, {"kind", kind}, {"size", presence.size}};
  std::string text = "kind:      " + kind + "\nsize:      " + std::to_string(presence.size) + " bytes\n";
  if (fw::HasExtension(path, ".BIN")) {
    document["bin_check"] = fw::CheckBinFile(path);
    text += std::string("bin check: ") + (fw::CheckBinFile(path) ? "passes" : "fails") + "\n";
    context.Print(text, document);
    return kExitOk;
  }
  // Valid means what `flash` takes: both ask the same judgement.
  std::string problem = fw::FlashFileProblem(path);
  document["valid"] = problem.empty();
  std::string verdict = problem.empty() ? "valid:     yes, it can be flashed\n" : "valid:     no: " + problem + "\n";
  if (fw::IsBitstreamPath(path)) {
    text += DescribeBitstreamHeader(path, document) + verdict;
  } else if (fw::HasExtension(path, ".IMG")) {
    text += DescribeDeviceImage(path, problem, document, verdict);
  } else {
    text += verdict;
  }
  if (!problem.empty()) document["reason"] = problem;
  context.Print(text, document);
  // An unusable file is the answer, not a fault of the request: exit 1, as for a check that failed.
  return problem.empty() ? kExitOk : kExitDeviceFailed;
}

}  // namespace torvel::cli
