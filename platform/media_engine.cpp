// SPDX-License-Identifier: LGPL-2.1-or-later
// One-time start of the media engine, shared by the backends and the capture graphs; part of the
// media module (media_module.h).
#include <gst/gst.h>

#include <mutex>

#include "platform/media_module.h"

namespace torvel {

void EnsureMediaEngine() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace torvel

// MediaElementAvailable (media_devices.h) asks here.
TORVEL_MEDIA_ENTRY bool torvel_media_element_available(const std::string& factory) {
  torvel::EnsureMediaEngine();
  GstElementFactory* found = gst_element_factory_find(factory.c_str());
  if (found == nullptr) return false;
  gst_object_unref(found);
  return true;
}
