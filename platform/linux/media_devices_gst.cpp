// The media-device seam on GstDeviceMonitor: video and audio capture devices as the engine's device
// providers (video4linux, PipeWire, PulseAudio, ALSA, …) announce them, each named and ordered by the
// USB function behind it (usb_function_names.h).
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

#include "base/capture_names.h"
#include "platform/linux/linux_backends.h"
#include "platform/linux/port_path_order.h"
#include "platform/linux/usb_function_names.h"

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

// A device with the port path of its USB device, by which the lists are ordered.
struct Described {
  MediaDevice device;
  std::string port;
};

// Named as the card names the function on the bus, so that every backend calls the card alike; a
// device not on USB keeps the engine's display name.
Described Describe(GstDevice* device) {
  Described described;
  PropertiesPtr properties(gst_device_get_properties(device), gst_structure_free);
  if (properties) {
    DeviceHints hints{FirstString(properties.get(), std::array{"sysfs.path"}),
                      FirstString(properties.get(), std::array{"device.path", "api.v4l2.path"}),
                      AlsaCard(properties.get())};
    UsbFunction function = ResolveUsbFunction(hints);
    described.device = {std::move(function.name), DevicePath(properties.get())};
    described.port = std::move(function.port);
  }
  if (described.device.friendlyName.empty()) {
    if (gchar* name = gst_device_get_display_name(device)) {
      described.device.friendlyName = name;
      g_free(name);
    }
  }
  return described;
}

using DevicePtr = std::unique_ptr<GstDevice, decltype(&gst_object_unref)>;

struct Listed {
  Described described;
  DevicePtr device;
};

// The devices of the category as the monitor sees them now, named and ordered as List gives them.
std::vector<Listed> Collect(MediaCategory category) {
  EnsureMediaEngine();
  std::vector<Listed> listed;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, ClassFilter(category), nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* entry = devices; entry != nullptr; entry = entry->next) {
    GstDevice* device = GST_DEVICE(gst_object_ref(entry->data));
    listed.push_back({Describe(device), DevicePtr(device, gst_object_unref)});
  }
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  // By port path, as the HID and device-database lists are, so that position k is the same card in
  // each; devices not on USB keep the monitor's order, after the cards.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return PortPathLess(a.described.port, b.described.port);
  });
  // A card's audio function is listed as a numbered wave-in of its name, the form the capture
  // graphs look for.
  if (category == MediaCategory::Audio) {
    std::map<std::string, int> instances;
    for (Listed& item : listed) {
      if (item.described.port.empty()) continue;
      std::string& name = item.described.device.friendlyName;
      name = WaveInDeviceName(name, instances[name]++);
    }
  }
  return listed;
}

class GstMediaDevices : public MediaDevices {
 public:
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    for (Listed& item : Collect(category)) devices.push_back(std::move(item.described.device));
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& wanted) override {
    for (MediaCategory category : {MediaCategory::Video, MediaCategory::Audio}) {
      for (const Listed& item : Collect(category)) {
        const MediaDevice& seen = item.described.device;
        if (seen.friendlyName == wanted.friendlyName && seen.path == wanted.path) {
          return gst_device_create_element(item.device.get(), nullptr);
        }
      }
    }
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<MediaDevices> CreateMediaDevices() { return std::make_unique<GstMediaDevices>(); }

}  // namespace torvel::linux_backend
