// SPDX-License-Identifier: LGPL-2.1-or-later
// Fuzzes the EDID editor. The first bytes choose the edit (which options, their values); the rest is
// the EDID. Whatever the editor returns must be whole blocks with valid checksums that pass the check;
// whatever it refuses must say why.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_edit.h"

namespace {

using namespace torvel::firmware;

constexpr std::size_t kOptionBytes = 8;

EdidEdit EditFrom(std::span<const std::uint8_t, kOptionBytes> o) {
  EdidEdit edit;
  const std::uint8_t which = o[0];
  if (which & 0x01) edit.monitorName = std::string(o[1] % 16, static_cast<char>('A' + o[2] % 26));
  if (which & 0x02) edit.serialText = std::string(o[2] % 15, '7');
  if (which & 0x04)
    edit.physicalAddress =
        std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(o[3] >> 4), static_cast<std::uint8_t>(o[3] & 0x0F), 0, 0};
  if (which & 0x08) edit.maxTmdsMhz = o[4] * 6u;
  if (which & 0x10) edit.dropVics = {o[5], static_cast<std::uint8_t>(o[5] + 1)};
  if (which & 0x20) edit.keepVics = {o[6], 16, 4};
  if (which & 0x40)
    edit.limit = EdidModeSpec{static_cast<std::uint16_t>(o[7] * 16), static_cast<std::uint16_t>(o[7] * 9), 0};
  if (which & 0x80) edit.stereoPcmOnly = true;
  if (o[1] & 0x80) edit.preferredTiming = EdidModeSpec{1920, 1080, 60};
  return edit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const EdidEdit edit = EditFrom(input.first<kOptionBytes>());
  std::string error;
  const std::optional<std::vector<std::uint8_t>> out = EditEdid(input.subspan(kOptionBytes), edit, &error);
  if (!out) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (out->empty() || out->size() % kEdidBlockSize != 0 || !Edid::ChecksumsValid(*out)) std::abort();
  const std::optional<Edid> edid = Edid::Parse(*out);
  if (!edid || !EdidProblems(*edid).empty()) std::abort();
  if (edit.monitorName && edid->monitorName != edit.monitorName) std::abort();
  return 0;
}
