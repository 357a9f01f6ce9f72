// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/linux/media_list.h"

#include <algorithm>
#include <map>

#include "base/capture_names.h"
#include "platform/linux/port_path_order.h"

namespace torvel::linux_backend {

std::vector<ListEntry> ArrangeMediaList(const std::vector<AnnouncedDevice>& announced, MediaCategory category) {
  std::vector<ListEntry> list;
  for (std::size_t i = 0; i < announced.size(); ++i) {
    const AnnouncedDevice& device = announced[i];
    list.push_back({i, device.function.name.empty() ? device.displayName : device.function.name});
  }
  std::stable_sort(list.begin(), list.end(), [&](const ListEntry& a, const ListEntry& b) {
    return PortPathLess(announced[a.announced].function.port, announced[b.announced].function.port);
  });
  if (category == MediaCategory::Audio) {
    std::map<std::string, int> instances;
    for (ListEntry& entry : list) {
      if (announced[entry.announced].function.port.empty()) continue;  // not a card's function
      entry.friendlyName = WaveInDeviceName(entry.friendlyName, instances[entry.friendlyName]++);
    }
  }
  return list;
}

}  // namespace torvel::linux_backend
