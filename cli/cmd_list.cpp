// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl list: the supported capture devices.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "cli/device_selector.h"
#include "cli/recovery_hint.h"
#include "platform/registry.h"

namespace torvel::cli {

namespace {

// Cards without working firmware show up as Cypress devices; each needs `recover`.
std::string WaitingForRecovery(Context& context, nlohmann::json& waiting) {
  std::string text;
  for (const WaitingCard& card : CardsWaitingForRecovery(context.platform())) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "-  %04x:%04x  card without working firmware, %s\n"
                  "   recover it with: %s\n",
                  card.ids.vendorId, card.ids.productId, card.state, RecoverCommand(context.simDirectory).c_str());
    text += line;
    waiting.push_back({{"vendor_id", card.ids.vendorId}, {"product_id", card.ids.productId}, {"state", card.state}});
  }
  return text;
}

}  // namespace

int RunList(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "list takes no arguments");
  // An unusable simulator directory is no empty bus: the list would be a wrong answer.
  if (std::string problem = SimulatorProblem(context.platform()); !problem.empty()) {
    return context.Fail(kExitNoDevice, problem);
  }
  std::string text;
  nlohmann::json document = nlohmann::json::array();
  for (const ListedCard& device : ListCards(context.platform())) {
    UsbIds ids{static_cast<std::uint16_t>(device.info.VendorID), static_cast<std::uint16_t>(device.info.ProductID)};
    char line[1024];
    std::snprintf(line, sizeof(line), "%d  %s  %04x:%04x  %s  %s  serial %s  port %s\n", device.position,
                  device.info.DeviceID, ids.vendorId, ids.productId, ModelName(ids).c_str(), device.name.c_str(),
                  OrDash(device.serial).c_str(), OrDash(device.port).c_str());
    text += line;
    document.push_back({{"position", device.position},
                        {"device_id", device.info.DeviceID},
                        {"device_path", device.info.DevicePath},
                        {"vendor_id", ids.vendorId},
                        {"product_id", ids.productId},
                        {"model", ModelName(ids)},
                        {"name", device.name},
                        {"serial", device.serial},
                        {"port", device.port}});
  }
  if (document.empty()) text = "no supported capture device found\n";
  nlohmann::json waiting = nlohmann::json::array();
  text += WaitingForRecovery(context, waiting);
  context.Print(text, {{"devices", document}, {"waiting_for_recovery", waiting}});
  return kExitOk;
}

}  // namespace torvel::cli
