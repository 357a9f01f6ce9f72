// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/shell/command_line.h"

namespace torvel::panel {

std::string WholeCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

bool ParsePanelOptions(const std::vector<std::string>& words, PanelOptions* options, std::string* error) {
  *options = {};
  options->restart = WholeCommandLine(words).find(kRestartSwitch) != std::string::npos;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      options->help = true;
    } else if (word == "--version") {
      options->version = true;
    } else if (word == "--sim") {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        *error = "--sim needs a directory";
        return false;
      }
      options->simulatorDirectory = words[++i];
    } else if (word.starts_with("--sim=")) {
      options->simulatorDirectory = word.substr(6);
    } else if (word == "--record") {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        *error = "--record needs a file";
        return false;
      }
      options->recordPath = words[++i];
    }
  }
  return true;
}

}  // namespace torvel::panel
