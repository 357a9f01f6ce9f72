// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/update_state.h"

#include <cstdlib>

namespace torvel::firmware {

std::string UpdateState::Path(UpdateFile file) const {
  std::lock_guard lock(mutex_);
  return paths_[static_cast<std::size_t>(file)];
}

void UpdateState::SetPath(UpdateFile file, std::string path) {
  std::lock_guard lock(mutex_);
  paths_[static_cast<std::size_t>(file)] = std::move(path);
}

std::string UpdateState::StartFolder(UpdateFile file) const {
  std::lock_guard lock(mutex_);
  return startFolders_[static_cast<std::size_t>(file)];
}

void UpdateState::SetStartFolder(UpdateFile file, std::string folder) {
  std::lock_guard lock(mutex_);
  startFolders_[static_cast<std::size_t>(file)] = std::move(folder);
}

std::string UpdateState::RecoveryRefusal() const {
  std::lock_guard lock(mutex_);
  return recoveryRefusal_;
}

void UpdateState::SetRecoveryRefusal(std::string reason) {
  std::lock_guard lock(mutex_);
  recoveryRefusal_ = std::move(reason);
}

// File choosers start in the user's home folder.
std::array<std::string, kUpdateFileCount> UpdateState::DefaultFolders() {
  const char* home = std::getenv("HOME");
  std::array<std::string, kUpdateFileCount> folders;
  folders.fill(home != nullptr && *home != '\0' ? home : "/");
  return folders;
}

UpdateState& GlobalUpdateState() {
  static UpdateState state;
  return state;
}

}  // namespace torvel::firmware
