// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/models.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/capture_names.h"
#include "base/product_ids.h"
#include "control/cards/model_rules.h"
#include "control/cards/supported_ids.h"
#include "firmware/fx3_device.h"

namespace torvel::cli {
namespace {

// "A" of PID_A01, "CY" of PID_CY80.
std::string LetterOf(std::string_view symbol) {
  std::string letters;
  for (char c : symbol.substr(4)) {
    if (std::isdigit(static_cast<unsigned char>(c))) break;
    letters += c;
  }
  return letters;
}

std::optional<std::uint16_t> VendorOf(std::string_view productSymbol) {
  std::string letter = LetterOf(productSymbol);
  if (letter == "CY") return kCypressVendorId;
  return LookupProductSymbol("VID_" + letter);
}

bool InProductTable(std::uint16_t productId) {
  return std::find(kSupportedProductIds.begin(), kSupportedProductIds.end(), productId) != kSupportedProductIds.end();
}

std::string Describe(std::optional<std::uint16_t> vendor, std::uint16_t product) {
  std::vector<std::string> facts;
  if (InProductTable(product)) facts.push_back("in the product table");
  if (IsFamilyProductId(product)) facts.push_back("family id (..57..)");
  if (!vendor) {
    facts.push_back("with any vendor of the vendor table");
  } else {
    int v = *vendor;
    int p = product;
    if (!IsSupportedDevice(v, p)) facts.push_back("not supported");
    if (IsFourKFamily(v, p))
      facts.push_back("4K family: extended signal status, DisplayPort input");
    else if (NumbersVideoConnectors(v, p))
      facts.push_back("numbered video connectors");
    CaptureModelFlags flags = CaptureFlagsOf(v, p);
    std::string video = VideoCaptureName(v, p, "", flags);
    if (!video.empty()) facts.push_back("video capture device \"" + video + "\"");
    if (flags.procAmpDefaults) facts.push_back("picture defaults set at open");
    for (const UsbIds& recovery : firmware::kCypressRecoveryIds) {
      if (recovery.vendorId == v && recovery.productId == p)
        facts.push_back("how a card without working firmware shows up ('recover')");
    }
  }
  std::string text;
  for (const std::string& fact : facts) text += (text.empty() ? "" : "; ") + fact;
  return text;
}

}  // namespace

std::string VendorName(std::uint16_t vendorId) {
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (symbol.value == vendorId && symbol.name.starts_with("VID_")) return std::string(symbol.name);
  }
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", vendorId);
  return text;
}

std::vector<KnownModel> KnownModels() {
  std::vector<KnownModel> models;
  for (const ProductSymbol& symbol : kProductSymbols) {
    if (!symbol.name.starts_with("PID_")) continue;
    KnownModel model;
    model.vendorId = VendorOf(symbol.name);
    model.productId = symbol.value;
    if (model.vendorId) {
      model.name = VendorName(*model.vendorId) + ":" + std::string(symbol.name);
    } else {
      model.name = symbol.name;
    }
    model.description = Describe(model.vendorId, model.productId);
    models.push_back(model);
  }
  return models;
}

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const KnownModel& model : KnownModels()) {
    if (model.vendorId) names.push_back(model.name);
  }
  return names;
}

}  // namespace torvel::cli
