// Fuzzes the EDID decoder and its texts. Whatever parses must describe itself and show no difference
// from itself; whatever does not must say why. Repairing the checksums must make them valid, and the
// diff against the repaired bytes must run over any input.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"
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
