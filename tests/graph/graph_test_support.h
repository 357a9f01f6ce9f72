// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared by the capture-graph tests: the simulated cards' media devices under other names, a
// counting frame callback and a bounded wait.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>

#include "graph/graph.h"
#include "platform/media_devices.h"

namespace torvel::testing {

// The devices of `inner` with some friendly names replaced; sources come from `inner` unchanged.
class RenamedDevices : public MediaDevices {
 public:
  explicit RenamedDevices(MediaDevices* inner) : inner_(inner) {}
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices = inner_->List(category);
    for (MediaDevice& device : devices) {
      auto renamed = names.find(device.friendlyName);
      if (renamed != names.end()) device.friendlyName = renamed->second;
    }
    return devices;
  }
  GstElement* CreateSource(const MediaDevice& device) override { return inner_->CreateSource(device); }
  std::string UsbDeviceOf(const std::string& path) override { return inner_->UsbDeviceOf(path); }

  std::map<std::string, std::string> names;  // announced name → name shown

 private:
  MediaDevices* inner_;
};

// Devices whose sources are GStreamer pipelines a test describes ("audiotestsrc ! capsfilter
// caps=audio/x-raw,…"), for sources the simulated cards do not offer.
class LaunchedDevices : public MediaDevices {
 public:
  struct Entry {
    MediaCategory category;
    std::string name;
    std::string description;
  };
  explicit LaunchedDevices(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].category == category) devices.push_back({entries_[i].name, std::to_string(i)});
    }
    return devices;
  }
  GstElement* CreateSource(const MediaDevice& device) override {
    GError* error = nullptr;
    GstElement* bin =
        gst_parse_bin_from_description(entries_.at(std::stoul(device.path)).description.c_str(), TRUE, &error);
    if (error != nullptr) g_error_free(error);
    return bin;
  }
  std::string UsbDeviceOf(const std::string&) override { return {}; }

 private:
  std::vector<Entry> entries_;
};

// Counts the samples a graph hands over; `withoutParameter` counts calls (in any test) that came
// without their parameter, as a callback cleared while the stream still ran would.
struct Samples {
  std::atomic<int> count{0};
  static inline std::atomic<int> withoutParameter{0};
  static std::int32_t Callback(double, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, void* self) {
    if (self == nullptr) {
      ++withoutParameter;
      return 1;
    }
    ++static_cast<Samples*>(self)->count;
    return 1;
  }
};

// Makes a simulated card's source (a bin around a test source) end after `buffers` buffers.
inline void LimitBuffers(GstElement* source, int buffers) {
  GValue inner = G_VALUE_INIT;
  GstIterator* sources = gst_bin_iterate_sources(GST_BIN(source));
  if (gst_iterator_next(sources, &inner) == GST_ITERATOR_OK) {
    g_object_set(g_value_get_object(&inner), "num-buffers", buffers, nullptr);
    g_value_unset(&inner);
  }
  gst_iterator_free(sources);
}

// Runs the graph until its stream ends; false (with a test failure) when it errs or ten seconds pass.
inline bool RunToEndOfStream(CGraph& graph) {
  if (!graph.Run()) return false;
  GstBus* events = gst_element_get_bus(graph.pipeline());
  GstMessage* end = gst_bus_timed_pop_filtered(events, 10 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(events);
  bool ended = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end != nullptr) gst_message_unref(end);
  return ended;
}

// Polls `done` until it holds or two seconds pass.
template <typename Done>
bool WaitFor(Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace torvel::testing
