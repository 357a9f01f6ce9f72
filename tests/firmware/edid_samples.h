// SPDX-License-Identifier: LGPL-2.1-or-later
// The public EDIDs of tests/firmware/data/edid (named in its SOURCES file), read from their hex text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace torvel::firmware {

inline std::vector<std::uint8_t> EdidSample(const std::string& name) {
  std::ifstream in(std::string(TORVEL_EDID_SAMPLES) + "/" + name + ".hex");
  EXPECT_TRUE(in) << "no sample " << name;
  std::vector<std::uint8_t> bytes;
  for (std::string word; in >> word;) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

}  // namespace torvel::firmware
