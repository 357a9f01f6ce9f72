// SPDX-License-Identifier: LGPL-2.1-or-later
// Media-device seam: the capture devices of a category, as the media engine lists them, and a source
// element for one of them.
//
// GStreamer is the media engine itself, not a seam, so its element type appears here; only the list
// of devices behind it is pluggable (GstDeviceMonitor on Linux, test sources announced under the
// cards' names in the simulator). The element type is declared, not included, so that code which
// only carries a Platform needs no GStreamer headers.
#pragma once

#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace torvel {

struct MediaDevice {
  std::string friendlyName;  // UTF-8; what the user and the capture graphs search by
  std::string path;          // the device node or the engine's object path; may be empty
  // The USB device the capture function belongs to, the same text for every function of one card
  // (the USB port path on Linux); empty when it is not on USB or cannot be told.
  std::string usbDevice = {};
};

enum class MediaCategory { Video, Audio };

class MediaDevices {
 public:
  virtual ~MediaDevices() = default;

  // The capture devices of `category`, in the backend's enumeration order. Empty when there are none
  // or the engine cannot list them.
  virtual std::vector<MediaDevice> List(MediaCategory category) = 0;

  // A new floating source element that captures from `device` (an entry of List), or null when the
  // device is gone or cannot be opened. The caller sinks or adds it.
  virtual GstElement* CreateSource(const MediaDevice& device) = 0;

  // The USB device (as MediaDevice::usbDevice names it) that the device at `path` belongs to: a HID
  // interface path as the HID seam enumerates it, or a device node. Empty when it cannot be told.
  // This is how a card's own capture devices are found whatever names they announce.
  virtual std::string UsbDeviceOf(const std::string& path) = 0;
};

// Initialises GStreamer once per process; safe to call from any thread, any number of times.
void EnsureMediaEngine();

// Whether the media engine's registry holds the element factory `factory` ("videoflip"), as the
// graphs create their elements by name.
bool MediaElementAvailable(const std::string& factory);

}  // namespace torvel
