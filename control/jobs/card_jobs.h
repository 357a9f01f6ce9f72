// SPDX-License-Identifier: LGPL-2.1-or-later
// The jobs that write an opened card: a firmware file into its flash, the MachXO3 update, an EDID.
// Thread rules and the observer contract are those of DeviceJob (control/jobs/device_job.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "control/jobs/device_job.h"
#include "control/jobs/service_history.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_download.h"

namespace torvel {

// Where a firmware file goes: the device image at 0x000000, the FPGA bitstream (with its size
// record) at 0x040000, the DisplayPort converter's firmware (with its end marker) at 0x100000.
enum class FlashTarget { DeviceImage, Bitstream, DisplayPort };
// The history's name of a flash of the target ("flash device image", …).
const char* FlashAction(FlashTarget target);

// Writes one firmware file into the card's flash (flash mode, erase, pages, leave, reset): the bytes
// it was handed, as the caller read and checked them (firmware::ReadFirmwareFile); the file is never
// opened again. The transfer checks them once more against their area, and a bitstream for its header.
// Cancellable until the card is asked to enter flash writing mode (or, when it reads the settings
// first, until that read); interrupted, it stops before its
// next sector or page and leaves flash writing mode (the first sector erase is the point after which
// the card is no longer as it was). Ends with the exit line of its thread on the debug output channel.
struct FlashOptions {
  // Once the job holds the card, before flash mode, it reads the firmware version and, with this,
  // the settings a flash or its reset may change, for the history line. Every front end passes
  // ReportedSettings (control/settings_catalogue.h); unset, the job sends what the flat API's flash
  // always sent.
  std::function<nlohmann::json(MyUVCControl&)> readSettingsBefore;
  // The front end waits for the card's return after its reset and completes the line of a flash that
  // succeeded with RecordReturn; a failed flash's line is written at once.
  bool historyAfterReturn = false;
  // False for a flash that is a step of a larger action (a recovery), whose own line tells it.
  bool writeHistory = true;
};

class FlashJob : public CardJob {
 public:
  using Options = FlashOptions;
  static std::shared_ptr<FlashJob> Create(MyUVCControl& control, FlashTarget target, firmware::FirmwareFile file,
                                          Options options = {});
  // A line still waiting for RecordReturn is written as it stands (the control object keeps its last
  // job until its next job or its end).
  ~FlashJob() override;
  std::string FilePath() const override { return file_.path; }
  FlashTarget target() const { return target_; }

  // Completes the line held for the card's return and appends it (once; later calls do nothing):
  // `returned` false says the card did not come back, else the version it reports now goes in as
  // the firmware after. Call it after the job finished, not from an observer; reads the card.
  void RecordReturn(bool returned);

  FlashJob(MyUVCControl& control, FlashTarget target, firmware::FirmwareFile file, Options options)
      : CardJob(control, "Firmware job", true), target_(target), file_(std::move(file)), options_(std::move(options)) {}

 protected:
  Status Run() override;
  void WriteHistory(const Status& outcome) override;

 private:
  void ReportTransfer();
  void ReadSettingsBefore();

  FlashTarget target_;
  firmware::FirmwareFile file_;
  Options options_;
  double percent_ = 0;  // written by the transfer through atomic_ref
  firmware::DownloadStatus status_;
  nlohmann::json settingsBefore_;
  std::mutex pendingLock_;  // the line held for RecordReturn
  std::optional<HistoryEntry> pending_;
};

// The MachXO3 update: the update command to the controller, then the ten seconds the card is given
// (10 % a second). The card does not confirm the update; the job succeeds when it took the command.
// Cancellable until the command is sent.
class Xo3Job : public CardJob {
 public:
  static std::shared_ptr<Xo3Job> Create(MyUVCControl& control);
  // The exit line names the file of the object's previous job, as the update's own has none.
  std::string FilePath() const override { return previousPath_; }

  explicit Xo3Job(MyUVCControl& control) : CardJob(control, "Firmware job", true) {}

 protected:
  Status Prepare() override;
  Status Run() override;
  void WriteHistory(const Status& outcome) override;

 private:
  std::string previousPath_;
};

// Writes a 256-byte EDID into an input port's memory in 8-byte chunks, each read back and compared;
// the card is held for the whole write. First it reads the port's current EDID and keeps it
// (jobs/edid_backups.h) when the options ask for it: when that fails nothing is written.
// Cancellable until the backup read starts.
struct EdidWriteOptions {
  // Keep the port's current EDID first. Every front end asks for it (torvelctl unless --no-backup,
  // the panel always); off, the job writes as a bare register tool would.
  bool backup = false;
  bool restore = false;  // writing a kept EDID back: "edid restore" in the history
  std::string fileName;  // where the bytes came from, for the history; empty: not a file
};

class EdidWriteJob : public CardJob {
 public:
  using Edid = std::array<std::uint8_t, 256>;
  using Options = EdidWriteOptions;
  static std::shared_ptr<EdidWriteJob> Create(MyUVCControl& control, int portType, const Edid& edid,
                                              Options options = {});
  // The backup the job kept; empty before, or when it kept none.
  std::string BackupPath() const;

  EdidWriteJob(MyUVCControl& control, int portType, const Edid& edid, Options options)
      : CardJob(control, "WriteEdid", false), portType_(portType), edid_(edid), options_(std::move(options)) {}

 protected:
  Status Run() override;
  void WriteHistory(const Status& outcome) override;

 private:
  int portType_;
  Edid edid_;
  Options options_;
  mutable std::mutex backupLock_;
  std::string backupPath_;
};

}  // namespace torvel
