// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl list: the supported capture devices.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "firmware/fx3_device.h"
#include "platform/registry.h"

namespace torvel::cli {

namespace {

struct RecoveryIdentity {
  UsbId ids;
  const char* meaning = nullptr;
};

// Cards without working firmware show up as Cypress devices; each needs `recover` with the ids its
// firmware gives it (the card's own vendor and product id, on its label or in its documentation).
std::string WaitingForRecovery(Context& context, nlohmann::json& waiting) {
  const RecoveryIdentity identities[] = {
      {firmware::kCypressRecoveryIds[0], "in its FX3 boot loader"},
      {firmware::kCypressRecoveryIds[1], "running the FX3 flash programmer"},
      {firmware::kCypressRecoveryIds[2], "needs unplugging and plugging in again"},
  };
  std::string sim = context.simDirectory.empty() ? "" : " --sim " + context.simDirectory;
  std::string text;
  for (const RecoveryIdentity& identity : identities) {
    int count = CountCardsWaitingForRecovery(context.platform(), std::span(&identity.ids, 1));
    for (int i = 0; i < count; ++i) {
      char line[512];
      std::snprintf(line, sizeof(line),
                    "-  %04x:%04x  card without working firmware, %s\n"
                    "   recover it with: torvelctl%s recover GOOD.img --vid <card vendor id> --pid <card product id>\n",
                    identity.ids.vendorId, identity.ids.productId, identity.meaning, sim.c_str());
      text += line;
      waiting.push_back(
          {{"vendor_id", identity.ids.vendorId}, {"product_id", identity.ids.productId}, {"state", identity.meaning}});
    }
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
    std::snprintf(line, sizeof(line), "%d  %s  %04x:%04x  %s  %s\n", device.position, device.info.DeviceID,
                  ids.vendorId, ids.productId, ModelName(ids).c_str(), device.name.c_str());
    text += line;
    document.push_back({{"position", device.position},
                        {"device_id", device.info.DeviceID},
                        {"device_path", device.info.DevicePath},
                        {"vendor_id", ids.vendorId},
                        {"product_id", ids.productId},
                        {"model", ModelName(ids)},
                        {"name", device.name}});
  }
  if (document.empty()) text = "no supported capture device found\n";
  nlohmann::json waiting = nlohmann::json::array();
  text += WaitingForRecovery(context, waiting);
  context.Print(text, {{"devices", document}, {"waiting_for_recovery", waiting}});
  return kExitOk;
}

}  // namespace torvel::cli
