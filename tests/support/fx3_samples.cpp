// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/fx3_samples.h"

#include <fstream>
#include <iterator>

namespace torvel::testing {

std::string RealFx3ImagePath() { return TORVEL_FX3_SAMPLES "/boot_fw.img"; }

std::vector<std::uint8_t> RealFx3ImageBytes() {
  std::ifstream file(RealFx3ImagePath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace torvel::testing
