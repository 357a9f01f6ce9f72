// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl recover: brings back a card whose firmware is broken and that waits as a Cypress FX3
// device, from a good device image.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "base/hex.h"
#include "base/product_ids.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "cli/flash_progress.h"
#include "cli/interrupt_watch.h"
#include "control/jobs/recovery_job.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/flash_layout.h"
#include "firmware/fx3_image.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int kDefaultReplugWait = 60;  // seconds
constexpr int kMaxReplugWait = 3600;

// "VID_F", "PID_F01" or a hex number; 0 for anything else (refused like an id of 0).
std::uint32_t ParseId(const std::string& text) {
  if (std::optional<std::uint16_t> symbol = LookupProductSymbol(text)) return *symbol;
  return ParseHexNumber(text).value_or(0);
}

// Everything the recovery will need of the image, read once and checked before the card hears of it:
// a .img small enough for the card's image area, and a boot image the boot loader loads and starts.
// `image` then holds the bytes the recovery sends.
std::string ReadImage(const std::string& path, fw::FirmwareFile& image) {
  if (std::string problem = fw::FileProblem(path); !problem.empty()) return problem;
  fw::RecoveryImageFault fault = fw::RecoveryImageFault::None;
  Status check = fw::ReadRecoveryImage(path, image, {}, &fault);
  if (check.ok()) return "";
  if (fault == fw::RecoveryImageFault::NotImg)
    return "the recovery image must be a .img device image starting with CY: " + path;
  return "not a usable recovery image: " + check.reason();
}

// What the recovery is doing, as one label: its flash step shows as a whole.
std::string RecoveryLabel(JobPhase phase) {
  switch (phase) {
    case JobPhase::Starting:
    case JobPhase::CheckingImage:
    case JobPhase::FindingDevice:
    case JobPhase::WaitingForReplug:
    case JobPhase::LoadingRam:
    case JobPhase::WaitingForRestart:
    case JobPhase::OpeningRestartedCard:
    case JobPhase::WritingSpiFlash:
    case JobPhase::Done: return PhaseName(phase == JobPhase::Starting ? JobPhase::CheckingImage : phase);
    default: return "writing the card's flash";
  }
}

ProgressSample RecoverySample(const JobProgress& progress, std::chrono::milliseconds elapsed) {
  ProgressSample sample;
  sample.job.percent = progress.percent;
  sample.elapsed = elapsed;
  sample.job.phase = progress.phase == JobPhase::Done ? JobPhase::Done : JobPhase::Writing;
  sample.failed = progress.phase == JobPhase::Done && !progress.succeeded;
  sample.label = sample.failed ? "" : RecoveryLabel(progress.phase);
  return sample;
}

// What the card holds after a recovery that an interrupt stopped (or that ended meanwhile). Its flash
// step stops after the page under way; the card then runs the image from RAM until it restarts.
std::string InterruptedText(const Status& outcome, const std::string& path) {
  if (outcome.ok()) return "interrupted after the card's flash took the whole image: it holds " + path;
  if (outcome.kind() != StatusKind::Cancelled) return "interrupted; recovery failed while " + outcome.reason();
  std::string text = "interrupted: " + outcome.reason();
  if (outcome.reason().starts_with("cancelled before")) text += "; the card is as it was";
  if (outcome.reason().starts_with("writing the card's flash: ")) {
    text += outcome.reason().find("stopped after") != std::string::npos
                ? "; the card left flash writing mode with its image area holding no whole firmware"
                : "; its flash is as it was";
    text +=
        ", and it runs the image from RAM until it restarts: write it with `torvelctl flash " + path + "` before then";
  }
  return text;
}

// A second interrupt ends the process at once, the recovery mid-way.
[[noreturn]] void ForceExit(Context& context, const JobProgress& progress, const std::string& path, int signal) {
  bool inFlashStep = progress.phase == JobPhase::EnteringFlashMode || progress.phase == JobPhase::Erasing ||
                     progress.phase == JobPhase::Writing || progress.phase == JobPhase::LeavingFlashMode;
  std::string text = "forced to stop while " + RecoveryLabel(progress.phase);
  text += inFlashStep
              ? ": the card may still be in flash writing mode, its image area holding no whole firmware; it runs "
                "the image from RAM until it restarts: write it with `torvelctl flash " +
                    path + "` before then"
              : ": the card's flash is as it was";
  context.Fail(ExitCodeOfSignal(signal), text);
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(ExitCodeOfSignal(signal));  // the job's thread still runs: no destructors
}

}  // namespace

int RunRecover(Context& context, Args args) {
  std::string path, vendorText, productText;
  int replugWait = kDefaultReplugWait;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--yes") {
      // Nothing is asked any more; kept so that scripts that pass it still run.
    } else if ((args[i] == "--vid" || args[i] == "--pid") && hasValue) {
      std::string& id = args[i] == "--vid" ? vendorText : productText;
      id = args[++i];
    } else if (args[i] == "--replug-wait" && hasValue) {
      std::optional<int> seconds = ParseDecimal(args[++i]);
      if (!seconds || *seconds < 0 || *seconds > kMaxReplugWait) {
        return context.Fail(kExitBadInput, "--replug-wait takes whole seconds from 0 to 3600, not " + args[i]);
      }
      replugWait = *seconds;
    } else if (path.empty() && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      return context.Usage("recover", "unexpected " + args[i]);
    }
  }
  if (path.empty()) return context.Usage("recover", "recover needs an image file");
  fw::FirmwareFile image;
  if (std::string refusal = ReadImage(path, image); !refusal.empty()) return context.Fail(kExitBadInput, refusal);
  std::uint32_t vendorId = ParseId(vendorText), productId = ParseId(productText);
  if (!IsUsbId(vendorId) || !IsUsbId(productId)) {
    return context.Fail(kExitBadInput,
                        "--vid and --pid name the ids the card has once it runs the image (hex or VID_x / PID_xnn)");
  }
  UsbIds ids{static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId)};

  Platform& platform = context.platform();
  RecoveryRequest request;
  request.image = std::move(image);
  request.vendorId = vendorId;
  request.productId = productId;
  request.replugWait = std::chrono::seconds(replugWait);
  // Recovery waits for the card itself; the user only needs to know what to do and for how long.
  // One write, so that whoever reads the output meanwhile never sees half of it.
  request.replugPrompt = [replugWait] {
    std::cerr
        << "\nThe card must be unplugged and plugged in again: unplug it now and plug it back in. Waiting up to " +
               std::to_string(replugWait) + " s for it to come back.\n"
        << std::flush;
    return true;
  };
  auto recovery = RecoveryJob::Create(platform, std::move(request));
  std::optional<InterruptWatch> interrupts(std::in_place);  // until the job has ended
  if (!interrupts->StartShielded([&] { return recovery->Start(); })) {
    return context.Fail(kExitBadInput, recovery->Outcome().reason());
  }

  ProgressPrinter printer(context.json            ? ProgressStyle::Json
                          : isatty(STDOUT_FILENO) ? ProgressStyle::Terminal
                                                  : ProgressStyle::Lines);
  auto started = platform.clock->Now();
  int interrupt = WatchJob(
      *recovery, *interrupts, *platform.clock, kPollInterval,
      [&] { printer.Show(RecoverySample(recovery->Progress(), platform.clock->Now() - started)); },
      [&](int signal, bool again) {
        printer.Finish();
        if (again) ForceExit(context, recovery->Progress(), path, signal);
        if (!context.json) PrintStoppingNotice();
      });
  interrupts.reset();  // a later Ctrl+C ends the wait for the card as it always did
  printer.Show(RecoverySample(recovery->Progress(), platform.clock->Now() - started));
  printer.Finish();
  if (interrupt != 0) return context.Fail(ExitCodeOfSignal(interrupt), InterruptedText(recovery->Outcome(), path));

  Status outcome = recovery->Outcome();
  if (outcome.kind() == StatusKind::Busy)
    return context.Fail(kExitDeviceFailed, "recovery refused: " + outcome.reason());
  if (!outcome.ok()) return context.Fail(kExitDeviceFailed, "recovery failed while " + outcome.reason());
  std::string done = WaitForCardToReturn(context, ids)
                         ? "the card is back: its flash holds " + path
                         : "the card's flash holds " + path + ", but the card has not come back on the bus yet";
  if (context.json) {
    std::cout << nlohmann::json{{"result", "ok"}, {"done", done}}.dump() << "\n";
  } else {
    std::cout << done << "\n";
  }
  return kExitOk;
}

}  // namespace torvel::cli
