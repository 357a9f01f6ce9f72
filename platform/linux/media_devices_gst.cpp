// The media-device seam on GstDeviceMonitor: video and audio capture devices as the engine's device
// providers (video4linux, PipeWire, PulseAudio, ALSA, …) announce them.
#include <gst/gst.h>

#include <array>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

const char* ClassFilter(MediaCategory category) {
  return category == MediaCategory::Video ? "Video/Source" : "Audio/Source";
}

// The first device-path property a provider sets; empty when none does.
std::string DevicePath(GstDevice* device) {
  static constexpr std::array kPathKeys = {"device.path", "api.v4l2.path", "api.alsa.path", "object.path",
                                           "device.bus_path"};
  GstStructure* properties = gst_device_get_properties(device);
  if (properties == nullptr) return {};
  std::string path;
  for (const char* key : kPathKeys) {
    if (const gchar* value = gst_structure_get_string(properties, key)) {
      path = value;
      break;
    }
  }
  gst_structure_free(properties);
  return path;
}

MediaDevice Describe(GstDevice* device) {
  MediaDevice described;
  if (gchar* name = gst_device_get_display_name(device)) {
    described.friendlyName = name;
    g_free(name);
  }
  described.path = DevicePath(device);
  return described;
}

class GstMediaDevices : public MediaDevices {
 public:
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    ForEachDevice(category, [&](GstDevice* device) {
      devices.push_back(Describe(device));
      return false;
    });
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& wanted) override {
    GstElement* source = nullptr;
    for (MediaCategory category : {MediaCategory::Video, MediaCategory::Audio}) {
      ForEachDevice(category, [&](GstDevice* device) {
        MediaDevice seen = Describe(device);
        if (seen.friendlyName != wanted.friendlyName || seen.path != wanted.path) return false;
        source = gst_device_create_element(device, nullptr);
        return true;
      });
      if (source != nullptr) break;
    }
    return source;
  }

 private:
  // Calls `visit` for each device of the category in the monitor's order until it returns true.
  template <typename Visit>
  static void ForEachDevice(MediaCategory category, Visit visit) {
    EnsureMediaEngine();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, ClassFilter(category), nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* entry = devices; entry != nullptr; entry = entry->next) {
      if (visit(GST_DEVICE(entry->data))) break;
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
  }
};

}  // namespace

std::unique_ptr<MediaDevices> CreateMediaDevices() { return std::make_unique<GstMediaDevices>(); }

}  // namespace torvel::linux_backend
