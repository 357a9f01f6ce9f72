// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the FX3 boot image parser and the boot loader's judgement of what it parsed. Whatever parses
// must write back to exactly the bytes it came from and parse again to the same image; whatever does
// not must say why. An image called loadable must be one the boot loader loads and starts; one that
// is not must say why.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/fx3_image.h"

namespace {

bool InRam(const torvel::firmware::Fx3Section& section) {
  const std::uint64_t end = std::uint64_t{section.loadAddress} + std::uint64_t{section.words.size()} * 4;
  for (const auto& region : torvel::firmware::kFx3RamMap) {
    if (section.loadAddress >= region.start && end <= std::uint64_t{region.start} + region.size) return true;
  }
  return false;
}

void CheckJudgement(const torvel::firmware::Fx3Image& image) {
  const torvel::Status loadable = torvel::firmware::CheckLoadable(image);
  if (!loadable.ok()) {
    if (loadable.reason().empty()) std::abort();
    return;
  }
  if (image.imageType != torvel::firmware::kFx3NormalImage || image.IsDataFile() || !image.ChecksumMatches() ||
      !image.trailing.empty() || image.sections.empty()) {
    std::abort();
  }
  if (!std::all_of(image.sections.begin(), image.sections.end(), InRam)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using torvel::firmware::Fx3Image;
  const std::span<const std::uint8_t> bytes(data, size);

  std::string error;
  const std::optional<Fx3Image> image = Fx3Image::Parse(bytes, &error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> written = image->Write();
  if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) std::abort();
  const std::optional<Fx3Image> again = Fx3Image::Parse(written);
  if (!again || *again != *image) std::abort();
  if (image->CarriesNewIds() && !image->sections.empty()) std::abort();
  if (torvel::firmware::DescribeControlByte(image->controlByte).empty()) std::abort();
  if (torvel::firmware::DescribeImageType(image->imageType).empty()) std::abort();
  CheckJudgement(*image);
  return 0;
}
