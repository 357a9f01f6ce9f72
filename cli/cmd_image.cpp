// torvelctl image info FILE: what a firmware file is, as the update checks and the boot loader see it.
#include <cstdio>

#include "cli/commands.h"
#include "firmware/file_checks.h"
#include "firmware/fx3_image.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

std::string KindOf(const std::string& path) {
  if (fw::HasExtension(path, ".IMG")) return fw::IsBitstreamPath(path) ? "FPGA bitstream (.img in a .bit path)" : "device image";
  if (fw::HasExtension(path, ".BIT")) return "FPGA bitstream";
  if (fw::HasExtension(path, ".BIN")) return "DisplayPort firmware or EDID";
  return "unknown";
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

// The sections, entry and checksum of a device image that passed the judgement.
std::string DescribeImage(const std::string& path, nlohmann::json& document) {
  std::optional<fw::Fx3Image> image = fw::Fx3Image::Load(path);
  if (!image) return {};
  nlohmann::json sections = nlohmann::json::array();
  std::string text = "sections:  " + std::to_string(image->sections.size()) + "\n";
  for (const fw::Fx3Section& section : image->sections) {
    text += "           " + std::to_string(section.words.size() * 4) + " bytes at " + Hex32(section.loadAddress) + "\n";
    sections.push_back({{"load_address", section.loadAddress}, {"bytes", section.words.size() * 4}});
  }
  text += "entry:     " + Hex32(image->entryAddress) + "\n";
  text += "checksum:  " + Hex32(image->storedChecksum) +
          (image->ChecksumMatches() ? " (matches)" : " (DOES NOT MATCH, computed " + Hex32(image->ComputedChecksum()) + ")") + "\n";
  document["sections"] = sections;
  document["entry"] = image->entryAddress;
  document["checksum_matches"] = image->ChecksumMatches();
  return text;
}

std::string DescribeBitstreamHeader(const std::string& path, nlohmann::json& document) {
  fw::BitstreamHeaderResult header = fw::CheckBitstreamHeader(path);
  bool headed = fw::CheckImageFile(path);
  document["bitstream_header"] = headed && header.passed;
  return std::string("header:    ") +
         (headed ? (header.passed ? "bitstream preamble found" : "FF 00 but no preamble") : "no bitstream header") + "\n";
}

}  // namespace

int RunImage(Context& context, Args args) {
  if (args.size() != 2 || args[0] != "info") return context.Fail(kExitBadInput, "usage: image info FILE");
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
  if (fw::IsBitstreamPath(path)) {
    text += DescribeBitstreamHeader(path, document);
  } else if (problem.empty()) {
    text += DescribeImage(path, document);
  }
  if (!problem.empty()) {
    document["reason"] = problem;
    context.Print(text + "valid:     no: " + problem + "\n", document);
    return kExitBadInput;
  }
  context.Print(text + "valid:     yes, it can be flashed\n", document);
  return kExitOk;
}

}  // namespace torvel::cli
