// SPDX-License-Identifier: LGPL-2.1-or-later
// The process-wide record of firmware updates that the flat API's entry points and the jobs they
// start share: the one progress value, where a recovery stands, and the files chosen.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

namespace torvel::firmware {

// The files a user picks for the update jobs, in the order the dialog lists them.
enum class UpdateFile : int {
  FpgaImage,
  RecoveryImage,
  DisplayPortImage,
  HdmiEdid,
  VgaEdid,
  DviEdid,
  DisplayPortEdid,
};
inline constexpr int kUpdateFileCount = 7;

// Where a recovery stands, for progress displays. A recovery that fails stays at the step that
// failed; Done is reached only by one that succeeded.
enum class RecoveryStep : int {
  Idle,
  CheckingImage,
  FindingDevice,
  WaitingForReplug,
  LoadingRam,
  WaitingForRestart,
  OpeningRestartedCard,
  WritingFlash,
  WritingSpiFlash,
  Done,
};

class UpdateState {
 public:
  // Percent; written by a job's thread, read through QZUVC_GET_UPDATE_PROGRESS. Access it through
  // firmware::StoreProgress / LoadProgress (or pass &updateProgress where a progress target is due).
  alignas(8) double updateProgress = 0;
  std::atomic<double*> recoveryProgressTarget{nullptr};
  std::atomic<RecoveryStep> recoveryStep{RecoveryStep::Idle};

  std::string Path(UpdateFile file) const;
  void SetPath(UpdateFile file, std::string path);
  std::string StartFolder(UpdateFile file) const;
  void SetStartFolder(UpdateFile file, std::string folder);
  // Why the last recovery was refused before it wrote anything ("card busy (pid 1234)"); empty when
  // it was not.
  std::string RecoveryRefusal() const;
  void SetRecoveryRefusal(std::string reason);

 private:
  mutable std::mutex mutex_;
  std::array<std::string, kUpdateFileCount> paths_;
  std::array<std::string, kUpdateFileCount> startFolders_ = DefaultFolders();
  std::string recoveryRefusal_;

  static std::array<std::string, kUpdateFileCount> DefaultFolders();
};

UpdateState& GlobalUpdateState();

}  // namespace torvel::firmware
