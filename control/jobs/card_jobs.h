// SPDX-License-Identifier: LGPL-2.1-or-later
// The jobs that write an opened card: a firmware file into its flash, the MachXO3 update, an EDID.
// Thread rules and the observer contract are those of DeviceJob (control/jobs/device_job.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "control/jobs/device_job.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_download.h"

namespace torvel {

// Where a firmware file goes: the device image at 0x000000, the FPGA bitstream (with its size
// record) at 0x040000, the DisplayPort converter's firmware (with its end marker) at 0x100000.
enum class FlashTarget { DeviceImage, Bitstream, DisplayPort };

// Writes one firmware file into the card's flash (flash mode, erase, pages, leave, reset): the bytes
// it was handed, as the caller read and checked them (firmware::ReadFirmwareFile); the file is never
// opened again. The transfer checks them once more against their area, and a bitstream for its header.
// Cancellable until the card is asked to enter flash writing mode; interrupted, it stops before its
// next sector or page and leaves flash writing mode (the first sector erase is the point after which
// the card is no longer as it was). Ends with the exit line of its thread on the debug output channel.
class FlashJob : public CardJob {
 public:
  // What was set on the card before the flash (inputs, picture values, transfer mode), for its
  // history line; set before Start.
  void SetSettingsBefore(nlohmann::json settings) { settingsBefore_ = std::move(settings); }

  static std::shared_ptr<FlashJob> Create(MyUVCControl& control, FlashTarget target, firmware::FirmwareFile file);
  std::string FilePath() const override { return file_.path; }
  FlashTarget target() const { return target_; }

  FlashJob(MyUVCControl& control, FlashTarget target, firmware::FirmwareFile file)
      : CardJob(control, "Firmware job", true), target_(target), file_(std::move(file)) {}

 protected:
  Status Run() override;
  void WriteHistory(const Status& outcome) override;

 private:
  void ReportTransfer();

  FlashTarget target_;
  firmware::FirmwareFile file_;
  double percent_ = 0;  // written by the transfer through atomic_ref
  firmware::DownloadStatus status_;
  nlohmann::json settingsBefore_;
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
