// SPDX-License-Identifier: LGPL-2.1-or-later
// A file's bytes as a front end hands them to a job after reading and checking them, for the tests
// that start jobs on files they wrote themselves.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "firmware/firmware_file.h"

namespace torvel::testing {

inline firmware::FirmwareFile FileAt(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {path, {std::istreambuf_iterator<char>(file), {}}};
}

}  // namespace torvel::testing
