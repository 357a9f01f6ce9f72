// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl models: the vendors and models the core supports, with their USB ids and what each is.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/commands.h"
#include "cli/models.h"
#include "control/cards/supported_ids.h"

namespace torvel::cli {

int RunModels(Context& context, Args args) {
  if (!args.empty()) return context.Usage("models", "models takes no arguments");
  std::string text =
      "A card is supported when its vendor is in the vendor table and its product is in the product table\n"
      "or has a family id (..57..).\n\nVendors:\n";
  nlohmann::json vendors = nlohmann::json::array();
  for (std::uint32_t vendorId : kSupportedVendorIds) {
    if (vendorId == 0) continue;
    std::string name = VendorName(static_cast<std::uint16_t>(vendorId));
    const char* note =
        vendorId == kCypressVendorId
            ? "  Cypress: its ids are also the FX3 boot loader (04b4:00f3) and flash programmer (04b4:4720)"
            : "";
    char line[256];
    std::snprintf(line, sizeof(line), "  %-8s %04x%s\n", name.c_str(), vendorId, note);
    text += line;
    vendors.push_back({{"name", name}, {"vendor_id", vendorId}});
  }
  text += "\nModels:\n";
  nlohmann::json models = nlohmann::json::array();
  for (const KnownModel& model : KnownModels()) {
    char line[1024];
    if (model.vendorId) {
      std::snprintf(line, sizeof(line), "  %-18s %04x:%04x  %s\n", model.name.c_str(), *model.vendorId, model.productId,
                    model.description.c_str());
    } else {
      std::snprintf(line, sizeof(line), "  %-18s    *:%04x  %s\n", model.name.c_str(), model.productId,
                    model.description.c_str());
    }
    text += line;
    models.push_back({{"model", model.name},
                      {"vendor_id", model.vendorId ? nlohmann::json(*model.vendorId) : nlohmann::json(nullptr)},
                      {"product_id", model.productId},
                      {"description", model.description}});
  }
  context.Print(text, {{"vendors", vendors}, {"models", models}});
  return kExitOk;
}

}  // namespace torvel::cli
