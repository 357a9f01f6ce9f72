// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl flash: programs a card's firmware image, FPGA bitstream or DisplayPort converter firmware,
// or starts its MachXO3 update, as a job on the card, with the job's progress on display and its
// outcome's reason on failure.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "base/hex.h"
#include "base/sha256.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "cli/flash_progress.h"
#include "cli/interrupt_watch.h"
#include "control/jobs/card_jobs.h"
#include "control/jobs/carried_firmware.h"
#include "control/jobs/service_history.h"
#include "control/settings_catalogue.h"
#include "firmware/file_checks.h"
#include "firmware/firmware_file.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

constexpr auto kPollInterval = std::chrono::milliseconds(100);

enum class FlashKind { File, DisplayPort, Xo3 };

struct FlashRequest {
  FlashKind kind = FlashKind::File;
  std::string path;
  bool bitstream = false;
  bool ifChanged = false;  // only when the card's history does not show it carries the file
  bool check = false;      // say what a flash would do; send nothing
};

// The checks made before anything is sent, on the bytes read once that the job then writes; an empty
// text when the file may go. A device image or bitstream is judged as `image info` judges it; the
// DisplayPort converter's firmware is raw, so only its name, presence and size are checked.
std::string ReadChecked(const FlashRequest& job, fw::FirmwareFile& file) {
  switch (job.kind) {
    case FlashKind::Xo3: return {};
    case FlashKind::DisplayPort: return fw::ReadFirmwareFile(job.path, fw::FirmwareKind::DisplayPort, file).reason();
    case FlashKind::File: return fw::ReadFirmwareFile(job.path, fw::FlashKindOfPath(job.path), file).reason();
  }
  return {};
}

// Flags after the file: --if-changed and --check, each once, for the device image, the bitstream and
// the DisplayPort firmware (the MachXO3 update has no file to compare).
std::optional<FlashRequest> ParseJob(Args args) {
  FlashRequest job;
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    bool& flag = arg == "--if-changed" ? job.ifChanged : job.check;
    if ((arg == "--if-changed" || arg == "--check") && !flag) {
      flag = true;
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() == 1 && rest[0] == "--xo3" && !job.ifChanged && !job.check) {
    job.kind = FlashKind::Xo3;
  } else if (rest.size() == 2 && rest[0] == "--displayport") {
    job.kind = FlashKind::DisplayPort;
    job.path = rest[1];
  } else if (rest.size() == 1 && !rest[0].starts_with("--")) {
    job.path = rest[0];
    job.bitstream = fw::IsBitstreamPath(job.path);
  } else {
    return std::nullopt;
  }
  return job;
}

FlashTarget TargetOf(const FlashRequest& job) {
  return job.kind == FlashKind::DisplayPort ? FlashTarget::DisplayPort
         : job.bitstream                    ? FlashTarget::Bitstream
                                            : FlashTarget::DeviceImage;
}

// --if-changed and --check: the answer, when the flash is not to go ahead (the card carries the file,
// or only the question was asked); nullopt when it is.
std::optional<int> AnswerWithoutFlashing(Context& context, MyUVCControl& control, const FlashRequest& job,
                                         const std::string& sha256) {
  if (!job.ifChanged && !job.check) return std::nullopt;
  CarriedFirmware carried;
  if (job.ifChanged) carried = FirmwareCarried(control.OpenedSerial(), TargetOf(job), sha256);
  if (!carried.carried && !job.check) return std::nullopt;
  std::string name = HistoryFileName(job.path);
  std::string text = carried.carried ? name + ": " + carried.reason + "; nothing sent"
                                     : "would flash " + name + (job.ifChanged ? " (" + carried.reason + ")" : "") +
                                           "; nothing sent (--check)";
  nlohmann::json answer{{"result", carried.carried ? "unchanged" : "would flash"},
                        {"flashed", false},
                        {"would_flash", !carried.carried},
                        {"file", name},
                        {"sha256", sha256},
                        {"reason", carried.reason}};
  if (!carried.lastSha256.empty()) answer["carried"] = carried.lastSha256;
  context.Print(text + "\n", answer);
  return kExitOk;
}

// A flash reads what the card is set to first and leaves its history line for the card's return.
std::shared_ptr<torvel::FlashJob> MakeFlashJob(MyUVCControl& control, const FlashRequest& job, fw::FirmwareFile file) {
  FlashTarget target = TargetOf(job);
  FlashOptions options;
  options.readSettingsBefore = ReportedSettings;
  options.historyAfterReturn = true;
  return torvel::FlashJob::Create(control, target, std::move(file), std::move(options));
}

// Where each file goes, as the messages about an interrupted transfer name it.
std::string AreaText(const FlashRequest& job) {
  std::uint32_t start = job.kind == FlashKind::DisplayPort ? fw::kDisplayPortAreaStart
                        : job.bitstream                    ? fw::kBitstreamAreaStart
                                                           : fw::kImageAreaStart;
  const char* name = job.kind == FlashKind::DisplayPort ? "DisplayPort firmware area"
                     : job.bitstream                    ? "FPGA bitstream area"
                                                        : "device image area";
  return std::string("the card's ") + name + " (" + HexNumber(start, 6) + "-" + HexNumber(fw::AreaEnd(start) - 1, 6) +
         ")";
}

// Before the first erase the card is as it was; the job says how far it got otherwise.
bool NothingErased(const Status& outcome) {
  return outcome.kind() == StatusKind::Cancelled && (outcome.reason().starts_with("cancelled before") ||
                                                     outcome.reason().starts_with("stopped before the first erase"));
}

// What the card holds after a job that an interrupt stopped (or that ended meanwhile).
std::string InterruptedText(const FlashRequest& job, const Status& outcome) {
  if (outcome.ok()) {
    return job.kind == FlashKind::Xo3
               ? "interrupted after the MachXO3 update command went out: the card updates on its own"
               : "interrupted after the card took the whole file: firmware written; the card was reset";
  }
  if (NothingErased(outcome) || (job.kind == FlashKind::Xo3 && outcome.kind() == StatusKind::Cancelled)) {
    return "interrupted before anything was written: the card is as it was";
  }
  if (outcome.kind() != StatusKind::Cancelled) return "interrupted; the transfer failed at: " + outcome.reason();
  return "interrupted: the transfer " + outcome.reason() + ", so " + AreaText(job) + " holds no whole firmware now " +
         "(" + job.path + " is not on it); the card left flash writing mode and was not reset: it runs its present " +
         "firmware until it restarts, so write the file again before then";
}

// A second interrupt ends the process at once, the job mid-way: the card stays where the job was.
[[noreturn]] void ForceExit(Context& context, const FlashRequest& job, const JobProgress& progress, int signal) {
  std::string text;
  if (job.kind == FlashKind::Xo3 || progress.phase == JobPhase::Starting ||
      progress.phase == JobPhase::EnteringFlashMode) {
    text =
        "forced to stop before anything was written: the card's flash is as it was, but the card may still be in "
        "flash writing mode until it restarts";
  } else {
    text = "forced to stop while " + std::string(PhaseName(progress.phase)) +
           ": the card is still in flash writing mode and " + AreaText(job) + " holds no whole firmware (" +
           std::to_string(progress.bytesDone) + " of " + std::to_string(progress.bytesTotal) + " bytes of " + job.path +
           " written); write the file again before the card restarts";
  }
  context.Fail(ExitCodeOfSignal(signal), text);
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(ExitCodeOfSignal(signal));  // the job's thread still runs: no destructors
}

ProgressStyle StyleFor(const Context& context) {
  if (context.json) return ProgressStyle::Json;
  return isatty(STDOUT_FILENO) ? ProgressStyle::Terminal : ProgressStyle::Lines;
}

}  // namespace

int RunFlash(Context& context, Args args) {
  std::optional<FlashRequest> job = ParseJob(args);
  if (!job) return context.Usage("flash");
  fw::FirmwareFile file;
  if (std::string refusal = ReadChecked(*job, file); !refusal.empty()) return context.Fail(kExitBadInput, refusal);

  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  std::string sha256 = Sha256Hex(file.bytes);
  if (std::optional<int> answered = AnswerWithoutFlashing(context, *control, *job, sha256)) return *answered;
  std::shared_ptr<torvel::FlashJob> flash;
  std::shared_ptr<CardJob> running;
  if (job->kind == FlashKind::Xo3) {
    running = Xo3Job::Create(*control);
  } else {
    running = flash = MakeFlashJob(*control, *job, std::move(file));
  }
  std::optional<InterruptWatch> interrupts(std::in_place);  // until the job has ended
  if (!interrupts->StartShielded([&] { return running->Start(); })) {
    return context.Fail(kExitDeviceFailed, BusyOr(*control, "the job could not start: " + running->Outcome().reason()));
  }

  Clock& clock = *context.platform().clock;
  ProgressPrinter printer(StyleFor(context));
  auto started = clock.Now();
  int interrupt = WatchJob(
      *running, *interrupts, clock, kPollInterval,
      [&] { printer.Show(SampleOf(running->Progress(), clock.Now(), started)); },
      [&](int signal, bool again) {
        printer.Finish();
        if (again) ForceExit(context, *job, running->Progress(), signal);
        if (!context.json) PrintStoppingNotice();
      });
  interrupts.reset();  // a later Ctrl+C ends the wait for the card as it always did
  printer.Show(SampleOf(running->Progress(), clock.Now(), started));
  printer.Finish();  // the progress line is ended before any message follows it
  if (interrupt != 0) return context.Fail(ExitCodeOfSignal(interrupt), InterruptedText(*job, running->Outcome()));

  if (Status outcome = running->Outcome(); !outcome.ok()) {
    std::string what = (job->kind == FlashKind::Xo3 ? "the MachXO3 update failed at: " : "the transfer failed at: ") +
                       outcome.reason();
    if (!context.json) return context.Fail(kExitDeviceFailed, what);
    // One object a line, like the progress before it.
    std::cout << nlohmann::json{{"result", "failed"}, {"error", what}, {"exit", kExitDeviceFailed}}.dump() << "\n";
    return kExitDeviceFailed;
  }
  std::string done =
      job->kind == FlashKind::Xo3 ? "MachXO3 update started in the card" : "firmware written; the card was reset";
  if (flash) {
    bool returned = WaitForCardToReturn(context, *control);
    flash->RecordReturn(returned);
    if (!returned) done += " (it has not come back on the bus yet)";
  }
  nlohmann::json result{{"result", "ok"}, {"done", done}, {"bytes", running->Progress().bytesDone}};
  if (flash) {
    result["flashed"] = true;
    result["sha256"] = sha256;
  }
  if (context.json) {
    std::cout << result.dump() << "\n";  // one object a line, like the progress before it
  } else {
    std::cout << done << "\n";
  }
  return kExitOk;
}

}  // namespace torvel::cli
