// torvelctl flash: programs a card's firmware image, FPGA bitstream or DisplayPort converter firmware,
// or starts its MachXO3 update, with a progress display.
#include <unistd.h>

#include <iostream>

#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/flash_progress.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "firmware/update_state.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

constexpr auto kPollInterval = std::chrono::milliseconds(100);

enum class FlashKind { File, DisplayPort, Xo3 };

struct FlashJob {
  FlashKind kind = FlashKind::File;
  std::string path;
  bool bitstream = false;
};

// The DisplayPort converter's firmware is raw: only its name, presence and size are checked.
std::string DisplayPortRefusal(const std::string& path) {
  if (std::string problem = fw::FileProblem(path); !problem.empty()) return problem;
  if (!fw::HasExtension(path, ".BIN")) return "DisplayPort firmware must be a .bin file: " + path;
  fw::FilePresence presence = fw::StatFile(path);
  if (presence.size == 0) return "the file is empty: " + path;
  std::string reason;
  if (!fw::FitsFlashArea(fw::kDisplayPortAreaStart, false, presence.size, &reason)) return path + ": " + reason;
  return {};
}

// The checks made before anything is sent; an empty text when the file may go. A device image or
// bitstream is judged as `image info` judges it.
std::string RefusalOf(const FlashJob& job) {
  switch (job.kind) {
    case FlashKind::Xo3: return {};
    case FlashKind::DisplayPort: return DisplayPortRefusal(job.path);
    case FlashKind::File: return fw::FlashFileProblem(job.path);
  }
  return {};
}

std::optional<FlashJob> ParseJob(Args args) {
  FlashJob job;
  if (args.size() == 1 && args[0] == "--xo3") {
    job.kind = FlashKind::Xo3;
  } else if (args.size() == 2 && args[0] == "--displayport") {
    job.kind = FlashKind::DisplayPort;
    job.path = args[1];
  } else if (args.size() == 1 && !args[0].starts_with("--")) {
    job.path = args[0];
    job.bitstream = fw::IsBitstreamPath(job.path);
  } else {
    return std::nullopt;
  }
  return job;
}

int StartJob(MyUVCControl& control, const FlashJob& job, double& progress) {
  control.progressTarget = &progress;
  switch (job.kind) {
    case FlashKind::File:
      control.bitstreamFile = job.bitstream ? 1 : 0;
      return control.StartFirmwareDownload(job.path);
    case FlashKind::DisplayPort:
      fw::GlobalUpdateState().SetPath(fw::UpdateFile::DisplayPortImage, job.path);
      return control.StartDisplayPortDownload();
    case FlashKind::Xo3:
      return control.StartXo3Update();
  }
  return 0;
}

ProgressSample Sample(const MyUVCControl& control, const double& progress, std::chrono::milliseconds now,
                      std::chrono::milliseconds started) {
  const fw::DownloadStatus& status = control.jobStatus;
  ProgressSample sample;
  sample.phase = status.phase;
  sample.sector = status.sector;
  sample.sectorCount = status.sectorCount;
  sample.eraseBusyPolls = status.eraseBusyPolls;
  sample.percent = fw::LoadProgress(&progress);
  sample.bytesWritten = status.bytesWritten;
  sample.bytesTotal = status.bytesTotal;
  sample.elapsed = now - started;
  if (std::int64_t writingStarted = status.writingStartedMs; writingStarted >= 0) {
    sample.writingTime = now - std::chrono::milliseconds(writingStarted);
  }
  sample.failed = sample.phase == fw::DownloadPhase::Done && !status.succeeded;
  return sample;
}

ProgressStyle StyleFor(const Context& context) {
  if (context.json) return ProgressStyle::Json;
  return isatty(STDOUT_FILENO) ? ProgressStyle::Terminal : ProgressStyle::Lines;
}

}  // namespace

int RunFlash(Context& context, Args args) {
  std::optional<FlashJob> job = ParseJob(args);
  if (!job) return context.Fail(kExitBadInput, "usage: flash FILE | flash --displayport FILE | flash --xo3");
  if (std::string refusal = RefusalOf(*job); !refusal.empty()) return context.Fail(kExitBadInput, refusal);

  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  double progress = 0;
  if (!StartJob(*control, *job, progress)) {
    return context.Fail(kExitDeviceFailed, BusyOr(*control, "the job could not start: the card's HID interface is not reachable"));
  }

  Clock& clock = *context.platform().clock;
  ProgressPrinter printer(StyleFor(context));
  auto started = clock.Now();
  while (control->firmwareJobActive) {
    printer.Show(Sample(*control, progress, clock.Now(), started));
    clock.Sleep(kPollInterval);
  }
  control->WaitForFirmwareJob();
  printer.Show(Sample(*control, progress, clock.Now(), started));
  printer.Finish();  // the progress line is ended before any message follows it

  if (control->jobOutcome != fw::JobOutcome::Succeeded) {
    const char* step = control->jobStatus.failedStep.load();
    std::string what = job->kind == FlashKind::Xo3 ? "the card refused the MachXO3 update command"
                                                   : std::string("the transfer failed at: ") + (step ? step : "unknown step");
    if (!context.json) return context.Fail(kExitDeviceFailed, what);
    // One object a line, like the progress before it.
    std::cout << nlohmann::json{{"result", "failed"}, {"error", what}, {"exit", kExitDeviceFailed}}.dump() << "\n";
    return kExitDeviceFailed;
  }
  std::string done = job->kind == FlashKind::Xo3 ? "MachXO3 update started in the card" : "firmware written; the card was reset";
  if (job->kind != FlashKind::Xo3 && !WaitForCardToReturn(context, *control)) {
    done += " (it has not come back on the bus yet)";
  }
  nlohmann::json result{{"result", "ok"}, {"done", done}, {"bytes", control->jobStatus.bytesWritten.load()}};
  if (context.json) {
    std::cout << result.dump() << "\n";  // one object a line, like the progress before it
  } else {
    std::cout << done << "\n";
  }
  return kExitOk;
}

}  // namespace torvel::cli
