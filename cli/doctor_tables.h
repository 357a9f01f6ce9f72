// SPDX-License-Identifier: LGPL-2.1-or-later
// What `torvelctl doctor` expects of the machine, as data: the kernel driver of each interface class
// a card has, and the media elements the graphs create by name with the Debian package of each.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvel::cli {

struct ExpectedDriver {
  std::uint8_t interfaceClass;
  std::string_view function;  // what the interface is to a person
  std::string_view driver;    // as sysfs names it
  std::string_view module;    // what modprobe loads
};

inline constexpr ExpectedDriver kExpectedDrivers[] = {
    {0x0e, "video", "uvcvideo", "uvcvideo"},
    {0x01, "audio", "snd-usb-audio", "snd-usb-audio"},
    {0x03, "HID", "usbhid", "usbhid"},
};

// One need of the graphs: met when every element of one of its alternatives is present. An
// alternative is element names separated by spaces.
struct MediaNeed {
  std::string_view purpose;
  std::string_view alternatives[2];
  std::string_view package;  // the Debian package that brings the first alternative
};

// graph/: video_graph.cpp, audio_graph.cpp, sample_grabber.cpp, graph.cpp and frame_picture.cpp.
inline constexpr MediaNeed kMediaNeeds[] = {
    {"stream formats, sample taps, silent sinks", {"capsfilter identity fakesink"}, "libgstreamer1.0-0"},
    {"compressed video", {"decodebin"}, "gstreamer1.0-plugins-base"},
    {"preview scaling", {"videoconvertscale", "videoscale videoconvert"}, "gstreamer1.0-plugins-base"},
    {"preview mirroring", {"videoflip"}, "gstreamer1.0-plugins-good"},
    {"sound output", {"autoaudiosink"}, "gstreamer1.0-plugins-good"},
    {"snapshots", {"appsrc appsink videoconvert"}, "gstreamer1.0-plugins-base"},
    {"PNG and JPEG snapshots", {"pngenc jpegenc"}, "gstreamer1.0-plugins-good"},
};

// The access rule the package installs (packaging/70-uvc-torvel.rules).
inline constexpr std::string_view kAccessRuleFile = "70-uvc-torvel.rules";

}  // namespace torvel::cli
