// torvelctl list: the supported capture devices.
#include <cstdio>

#include "base/product_ids.h"
#include "cli/commands.h"
#include "cli/device_session.h"

namespace torvel::cli {

int RunList(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "list takes no arguments");
  std::string text;
  nlohmann::json document = nlohmann::json::array();
  for (const ListedDevice& device : ListDevices(context.platform())) {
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
  context.Print(text, {{"devices", document}});
  return kExitOk;
}

}  // namespace torvel::cli
