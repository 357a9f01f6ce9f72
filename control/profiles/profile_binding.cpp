// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/profiles/profile_binding.h"

#include <filesystem>

namespace torvel {

std::vector<std::string> BoundProfileCandidates(const std::string& directory, const std::string& serial, UsbIds model) {
  std::vector<std::string> names;
  // A serial that could climb out of the folder names no file.
  if (!serial.empty() && serial.find('/') == std::string::npos && serial != "." && serial != "..") {
    names.push_back(serial);
  }
  names.push_back(ModelName(model));
  names.push_back(IdsText(model));
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(directory + "/" + name + ".json");
  return paths;
}

std::optional<std::string> FindBoundProfile(const std::string& directory, const std::string& serial, UsbIds model) {
  for (const std::string& path : BoundProfileCandidates(directory, serial, model)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return std::nullopt;
}

}  // namespace torvel
