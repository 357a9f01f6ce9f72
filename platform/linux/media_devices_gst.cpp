// SPDX-License-Identifier: LGPL-2.1-or-later
// The media-device seam on GstDeviceMonitor: video and audio capture devices as the engine's device
// providers (video4linux, PipeWire, PulseAudio, ALSA, …) announce them, each named and ordered by the
// USB function behind it (usb_function_names.h).
#include <gst/gst.h>

#include <array>
#include <charconv>
#include <memory>
#include <optional>

#include "platform/linux/linux_backends.h"
#include "platform/linux/media_list.h"
#include "platform/linux/usb_function_names.h"
#include "platform/media_module.h"

namespace torvel::linux_backend {
namespace {

const char* ClassFilter(MediaCategory category) {
  return category == MediaCategory::Video ? "Video/Source" : "Audio/Source";
}

using PropertiesPtr = std::unique_ptr<GstStructure, decltype(&gst_structure_free)>;

// The first of `keys` a provider set as a string; empty when none is.
template <std::size_t N>
std::string FirstString(const GstStructure* properties, const std::array<const char*, N>& keys) {
  for (const char* key : keys) {
    if (const gchar* value = gst_structure_get_string(properties, key)) return value;
  }
  return {};
}

// The device-path property; the device's identity beside its name.
std::string DevicePath(const GstStructure* properties) {
  static constexpr std::array kPathKeys = {"device.path", "api.v4l2.path", "api.alsa.path", "object.path",
                                           "device.bus_path"};
  return FirstString(properties, kPathKeys);
}

// The ALSA card number: PulseAudio and PipeWire store it as text, other providers as an int.
std::optional<int> AlsaCard(const GstStructure* properties) {
  for (const char* key : {"alsa.card", "api.alsa.card"}) {
    int card = 0;
    if (gst_structure_get_int(properties, key, &card)) return card;
    std::string text = FirstString(properties, std::array{key});
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), card);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return card;
  }
  return std::nullopt;
}

std::string DisplayName(GstDevice* device) {
  gchar* name = gst_device_get_display_name(device);
  std::string text = name != nullptr ? name : "";
  g_free(name);
  return text;
}

// The USB function behind the device, found from what its provider tells about it.
UsbFunction FunctionOf(const GstStructure* properties) {
  if (properties == nullptr) return {};
  return ResolveUsbFunction({FirstString(properties, std::array{"sysfs.path"}),
                             FirstString(properties, std::array{"device.path", "api.v4l2.path"}),
                             AlsaCard(properties)});
}

using DevicePtr = std::unique_ptr<GstDevice, decltype(&gst_object_unref)>;

struct Listed {
  MediaDevice device;
  DevicePtr source;
};

// The devices of the category as the monitor sees them now, ordered and named as List gives them.
std::vector<Listed> Collect(MediaCategory category) {
  EnsureMediaEngine();
  std::vector<AnnouncedDevice> announced;
  std::vector<std::string> paths;
  std::vector<DevicePtr> sources;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, ClassFilter(category), nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* entry = devices; entry != nullptr; entry = entry->next) {
    GstDevice* device = GST_DEVICE(entry->data);
    PropertiesPtr properties(gst_device_get_properties(device), gst_structure_free);
    announced.push_back({DisplayName(device), FunctionOf(properties.get())});
    paths.push_back(properties ? DevicePath(properties.get()) : std::string());
    sources.emplace_back(GST_DEVICE(gst_object_ref(device)), gst_object_unref);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  std::vector<Listed> listed;
  for (ListEntry& entry : ArrangeMediaList(announced, category)) {
    listed.push_back({{std::move(entry.friendlyName), paths[entry.announced], announced[entry.announced].function.port},
                      std::move(sources[entry.announced])});
  }
  return listed;
}

class GstMediaDevices : public MediaDevices {
 public:
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    for (Listed& item : Collect(category)) devices.push_back(std::move(item.device));
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& wanted) override {
    for (MediaCategory category : {MediaCategory::Video, MediaCategory::Audio}) {
      for (const Listed& item : Collect(category)) {
        if (item.device.friendlyName == wanted.friendlyName && item.device.path == wanted.path) {
          return gst_device_create_element(item.source.get(), nullptr);
        }
      }
    }
    return nullptr;
  }

  // A hidraw node (or any device node) leads to its USB device's port path, as the lists carry it.
  std::string UsbDeviceOf(const std::string& path) override {
    return ResolveUsbFunction({"", path, std::nullopt}).port;
  }
};

}  // namespace

std::unique_ptr<MediaDevices> CreateMediaDevices() { return std::make_unique<GstMediaDevices>(); }

}  // namespace torvel::linux_backend

// The Linux platform's media devices (linux_platform.cpp) are made here, in the media module.
TORVEL_MEDIA_ENTRY torvel::MediaDevices* torvel_media_linux_devices() {
  return torvel::linux_backend::CreateMediaDevices().release();
}
