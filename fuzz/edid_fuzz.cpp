// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the EDID decoder, its check and its texts. Whatever parses must describe itself, give its
// JSON form and its verdict, and show no difference from itself; whatever does not must say why. Repairing the
// checksums must make them valid, and the diff against the repaired bytes must run over any input.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_json.h"
#include "firmware/edid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvel::firmware;
  const std::span<const std::uint8_t> bytes(data, size);

  std::string error;
  const std::optional<Edid> edid = Edid::Parse(bytes, &error);
  if (!edid) {
    if (error.empty()) std::abort();
  } else {
    if (DescribeEdid(*edid).empty()) std::abort();
    const std::vector<std::string> problems = EdidProblems(*edid);
    const nlohmann::json json = EdidJson(*edid);
    if (json.at("problems").size() != problems.size() || json.dump().empty()) std::abort();
    // A block whose checksum is wrong is always a problem.
    for (const EdidBlock& block : edid->blocks) {
      if (!block.ChecksumOk() && problems.empty()) std::abort();
    }
    if (edid->blocks.empty() || edid->blocks.size() > 1 + std::size_t{edid->extensionCount}) std::abort();
  }
  if (!DiffEdid(bytes, bytes).empty()) std::abort();
  if (size >= kEdidCardSize) {
    if (EdidDumpText(bytes.first<kEdidCardSize>()).size() != kEdidCardSize * 4 + 16) std::abort();
  }

  std::vector<std::uint8_t> repaired(bytes.begin(), bytes.end());
  Edid::FixChecksums(repaired);
  if (size >= kEdidBlockSize && !Edid::ChecksumsValid(repaired)) std::abort();
  DiffEdid(bytes, repaired);
  return 0;
}
