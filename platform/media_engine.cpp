// SPDX-License-Identifier: LGPL-2.1-or-later
// One-time start of the media engine, shared by the backends and the capture graphs.
#include <gst/gst.h>

#include <mutex>

#include "platform/media_devices.h"

namespace torvel {

void EnsureMediaEngine() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool MediaElementAvailable(const std::string& factory) {
  EnsureMediaEngine();
  GstElementFactory* found = gst_element_factory_find(factory.c_str());
  if (found == nullptr) return false;
  gst_object_unref(found);
  return true;
}

}  // namespace torvel
