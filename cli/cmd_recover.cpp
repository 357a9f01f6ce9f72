// torvelctl recover: brings back a card whose firmware is broken and that waits as a Cypress FX3
// device, from a good device image.
#include <unistd.h>

#include <future>
#include <iostream>
#include <thread>

#include "base/hex.h"
#include "base/product_ids.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/flash_progress.h"
#include "control/qzuvc.h"
#include "control/qzuvc_handles.h"
#include "firmware/file_checks.h"
#include "firmware/flash_download.h"
#include "firmware/update_state.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

constexpr std::uint64_t kMinRecoveryImage = 102400;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// "VID_F", "PID_F01" or a hex number; 0 for anything else (refused like an id of 0).
std::uint32_t ParseId(const std::string& text) {
  if (std::optional<std::uint16_t> symbol = LookupProductSymbol(text)) return *symbol;
  return ParseHexNumber(text).value_or(0);
}

std::string RefusalOfImage(const std::string& path) {
  fw::FilePresence presence = fw::StatFile(path);
  if (!fw::HasExtension(path, ".IMG") || !presence.exists || presence.size < kMinRecoveryImage ||
      !fw::CheckImageFile(path)) {
    return "the recovery image must be a .img device image of at least 102400 bytes starting with CY: " + path;
  }
  return {};
}

void AskForReplug(void* context) {
  bool assumeYes = *static_cast<bool*>(context);
  std::cerr << "Please manually unplug and plug the USB device !\n";
  if (assumeYes || !isatty(STDIN_FILENO)) return;
  std::cerr << "Press Enter when it is plugged in again. " << std::flush;
  std::string ignored;
  std::getline(std::cin, ignored);
}

std::string StepText(fw::RecoveryStep step) {
  switch (step) {
    case fw::RecoveryStep::Idle:
    case fw::RecoveryStep::FindingDevice: return "finding the Cypress device";
    case fw::RecoveryStep::LoadingRam: return "loading the image into RAM";
    case fw::RecoveryStep::WaitingForRestart: return "waiting for the card to restart";
    case fw::RecoveryStep::WritingFlash: return "writing the card's flash";
    case fw::RecoveryStep::WritingSpiFlash: return "writing the SPI flash";
    case fw::RecoveryStep::Done: return "finishing";
  }
  return "";
}

ProgressSample RecoverySample(std::chrono::milliseconds elapsed) {
  ProgressSample sample;
  sample.percent = QZUVC_GET_UPDATE_PROGRESS();
  sample.elapsed = elapsed;
  fw::RecoveryStep step = fw::GlobalUpdateState().recoveryStep;
  sample.phase = step == fw::RecoveryStep::Done ? fw::DownloadPhase::Done : fw::DownloadPhase::Writing;
  sample.label = step == fw::RecoveryStep::Done ? "done" : StepText(step);
  return sample;
}

}  // namespace

int RunRecover(Context& context, Args args) {
  std::string path, vendorText, productText;
  bool assumeYes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      assumeYes = true;
    } else if ((args[i] == "--vid" || args[i] == "--pid") && i + 1 < args.size()) {
      (args[i] == "--vid" ? vendorText : productText) = args[i + 1];
      ++i;
    } else if (path.empty() && !args[i].starts_with("--")) {
      path = args[i];
    } else {
      return context.Fail(kExitBadInput, "usage: recover FILE.img --vid ID --pid ID [--yes]");
    }
  }
  if (path.empty()) return context.Fail(kExitBadInput, "usage: recover FILE.img --vid ID --pid ID [--yes]");
  if (std::string refusal = RefusalOfImage(path); !refusal.empty()) return context.Fail(kExitBadInput, refusal);
  std::uint32_t vendorId = ParseId(vendorText), productId = ParseId(productText);
  if (vendorId == 0 || productId == 0 || vendorId == 0xFFFFFFFF || productId == 0xFFFFFFFF) {
    return context.Fail(kExitBadInput, "--vid and --pid name the ids the card has once it runs the image (hex or VID_x / PID_xnn)");
  }

  Platform& platform = context.platform();
  qzuvc::UsePlatform(&platform);
  QZUVC_SET_RECOVERY_IMAGE_PATH(path.c_str());
  QZUVC_SET_REPLUG_PROMPT(AskForReplug, &assumeYes);
  fw::GlobalUpdateState().recoveryStep = fw::RecoveryStep::Idle;
  auto recovery = std::async(std::launch::async, [vendorId, productId] { return QZUVC_RECOVER_GOOD_FIRMWARE(vendorId, productId); });

  ProgressPrinter printer(context.json ? ProgressStyle::Json : isatty(STDOUT_FILENO) ? ProgressStyle::Terminal : ProgressStyle::Lines);
  auto started = platform.clock->Now();
  while (recovery.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    printer.Show(RecoverySample(platform.clock->Now() - started));
    platform.clock->Sleep(kPollInterval);
  }
  fw::RecoveryStep lastStep = fw::GlobalUpdateState().recoveryStep;
  QZUVC_RS result = recovery.get();
  printer.Show(RecoverySample(platform.clock->Now() - started));
  printer.Finish();
  QZUVC_SET_REPLUG_PROMPT(nullptr, nullptr);
  qzuvc::UsePlatform(nullptr);

  if (std::string busy = fw::GlobalUpdateState().RecoveryRefusal(); result != QZUVC_RS_SUCCESS && !busy.empty()) {
    return context.Fail(kExitDeviceFailed, "recovery refused: " + busy);
  }
  if (result != QZUVC_RS_SUCCESS) {
    return context.Fail(kExitDeviceFailed, "recovery failed while " + StepText(lastStep) +
                                               " (TORVEL_TRACE=stderr shows the step's own report)");
  }
  std::string done = "the card is back: its flash holds " + path;
  if (!WaitForCardToReturn(context, UsbIds{static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId)})) {
    done += " (it has not come back on the bus yet)";
  }
  if (context.json) {
    std::cout << nlohmann::json{{"result", "ok"}, {"done", done}}.dump() << "\n";
  } else {
    std::cout << done << "\n";
  }
  return kExitOk;
}

}  // namespace torvel::cli
