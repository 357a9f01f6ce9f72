// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/graph.h"

#include <gst/gst.h>

#include <vector>

#include "graph/graph_elements.h"

#include "base/trace.h"

namespace torvel {
namespace {

// Pads of one direction, in the element's order, each with a reference the holder releases.
class PadList {
 public:
  PadList(GstElement* element, GstPadDirection direction) {
    auto collect = [](GstElement*, GstPad* pad, gpointer list) -> gboolean {
      static_cast<std::vector<GstPad*>*>(list)->push_back(GST_PAD(gst_object_ref(pad)));
      return TRUE;
    };
    if (direction == GST_PAD_SRC) {
      gst_element_foreach_src_pad(element, collect, &pads_);
    } else {
      gst_element_foreach_sink_pad(element, collect, &pads_);
    }
  }
  ~PadList() {
    for (GstPad* pad : pads_) gst_object_unref(pad);
  }
  PadList(const PadList&) = delete;
  PadList& operator=(const PadList&) = delete;

  const std::vector<GstPad*>& pads() const { return pads_; }

 private:
  std::vector<GstPad*> pads_;
};

const char* NameOf(gpointer object) {
  const char* name = object != nullptr ? GST_OBJECT_NAME(object) : nullptr;
  return name != nullptr ? name : "";
}

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

bool Matches(std::string_view friendlyName, std::string_view name, FilterMatch mode) {
  std::size_t at = friendlyName.find(name);
  if (at == std::string_view::npos) return false;
  switch (mode) {
    case FilterMatch::Prefix: return at == 0;
    case FilterMatch::Exact: return friendlyName == name;
    default: return true;
  }
}

}  // namespace

CGraph::CGraph(MediaDevices* devices) : devices_(devices) {}

CGraph::~CGraph() { ReleaseGraph(); }

bool CGraph::CreateGraphBuilder() {
  ReleaseGraph();
  EnsureMediaEngine();
  graph_ = gst_pipeline_new(nullptr);
  if (graph_ == nullptr) {
    Trace("CGraph::CreateGraphBuilder( 1 ) ERROR!!\n");
    return false;
  }
  gst_object_ref_sink(graph_);
  events_ = gst_pipeline_get_bus(GST_PIPELINE(graph_));
  if (events_ == nullptr) {
    Trace("CGraph::CreateGraphBuilder( 2, bus ) ERROR!!\n");
    return false;
  }
  if (observer_) watch_ = std::make_unique<GraphEventWatch>(graph_, observer_);
  return true;
}

void CGraph::SetEventObserver(GraphEventObserver observer) {
  watch_.reset();
  observer_ = std::move(observer);
  if (observer_ && graph_ != nullptr) watch_ = std::make_unique<GraphEventWatch>(graph_, observer_);
}

template <typename Wanted>
bool CGraph::BindDevice(MediaCategory category, int index, Wanted wanted, GstElement** filter,
                        std::string* friendlyName, const std::string& notFound) {
  std::vector<MediaDevice> devices;
  if (devices_ != nullptr) devices = devices_->List(category);
  if (devices.empty()) {
    Trace("CGraph::FindFilter( 1 ) ERROR!! no device\n");
    return false;
  }
  for (const MediaDevice& device : devices) {
    if (!device.path.empty()) Trace("CGraph::FindFilter( DevicePath = %s )\n", device.path.c_str());
    if (device.friendlyName.empty() || !wanted(device)) continue;
    if (index > 0) {
      --index;
      continue;
    }
    GstElement* source = devices_->CreateSource(device);
    if (source == nullptr) continue;
    gst_object_ref_sink(source);
    std::string matched = FirstCharacters(device.friendlyName, kMaxFriendlyName);
    Trace("CGraph::FindFilter( %s )\n", matched.c_str());
    if (friendlyName != nullptr) *friendlyName = std::move(matched);
    if (filter != nullptr) {
      *filter = source;
    } else {
      gst_object_unref(source);
    }
    return true;
  }
  Trace("%s\n", notFound.c_str());
  return false;
}

bool CGraph::FindFilter(MediaCategory category, std::string_view name, int index, GstElement** filter,
                        std::string* friendlyName, FilterMatch mode) {
  auto named = [&](const MediaDevice& device) { return Matches(device.friendlyName, name, mode); };
  return BindDevice(category, index, named, filter, friendlyName,
                    "CGraph::FindFilter( 9 ) ERROR!! " + std::string(name));
}

bool CGraph::FindFilterOnUsbDevice(MediaCategory category, std::string_view usbDevice, GstElement** filter,
                                   std::string* friendlyName) {
  auto onDevice = [&](const MediaDevice& device) { return !usbDevice.empty() && device.usbDevice == usbDevice; };
  return BindDevice(category, 0, onDevice, filter, friendlyName,
                    "CGraph::FindFilterOnUsbDevice( 9 ) ERROR!! " + std::string(usbDevice));
}

bool CGraph::AddFilter(std::string_view name, GstElement* filter) {
  std::string elementName(name);
  if (graph_ == nullptr) {
    Trace("CGraph::AddFilter( 1 ) ERROR!!\n");
    return false;
  }
  if (filter == nullptr || !gst_object_set_name(GST_OBJECT(filter), elementName.c_str()) ||
      !gst_bin_add(GST_BIN(graph_), filter)) {
    Trace("CGraph::AddFilter( 2 ) ERROR!! %s\n", elementName.c_str());
    return false;
  }
  return true;
}

bool CGraph::RemoveFilter(GstElement* filter) {
  if (graph_ == nullptr || filter == nullptr) {
    Trace("CGraph::RemoveFilter( 1 ) ERROR!!\n");
    return false;
  }
  gst_object_ref(filter);
  gst_element_set_state(filter, GST_STATE_NULL);
  bool removed = gst_bin_remove(GST_BIN(graph_), filter);
  gst_object_unref(filter);
  if (!removed) {
    Trace("CGraph::RemoveFilter( 2 ) ERROR!! %s\n", NameOf(filter));
    return false;
  }
  return true;
}

bool CGraph::ConnectFilters(GstElement* upstream, GstElement* downstream) {
  if (graph_ == nullptr || upstream == nullptr || downstream == nullptr) {
    Trace("CGraph::ConnectFilters( 1 ) ERROR!!\n");
    return false;
  }
  PadList outputs(upstream, GST_PAD_SRC);
  PadList inputs(downstream, GST_PAD_SINK);
  const char* upstreamName = NameOf(upstream);
  const char* downstreamName = NameOf(downstream);
  if (outputs.pads().empty() || inputs.pads().empty()) {
    Trace("CGraph::ConnectFilters( 2 ) ERROR!! %s -> %s\n", upstreamName, downstreamName);
    return false;
  }
  const char* lastOutput = "";
  const char* lastInput = "";
  for (GstPad* output : outputs.pads()) {
    for (GstPad* input : inputs.pads()) {
      lastOutput = NameOf(output);
      lastInput = NameOf(input);
      if (GST_PAD_LINK_SUCCESSFUL(gst_pad_link(output, input))) {
        Trace("CGraph::ConnectFilters( %s.%s -> %s.%s )\n", upstreamName, lastOutput, downstreamName, lastInput);
        return true;
      }
    }
  }
  Trace("CGraph::ConnectFilters( 4 ) ERROR!! %s.%s -> %s.%s\n", upstreamName, lastOutput, downstreamName, lastInput);
  return false;
}

bool CGraph::DisconnectFilters(GstElement* upstream, GstElement* downstream) {
  if (upstream == nullptr || downstream == nullptr) return false;
  PadList outputs(upstream, GST_PAD_SRC);
  std::string_view downstreamName = NameOf(downstream);
  for (GstPad* output : outputs.pads()) {
    GstPad* input = gst_pad_get_peer(output);
    if (input == nullptr) continue;
    GstElement* owner = gst_pad_get_parent_element(input);
    if (owner != nullptr && downstreamName.find(NameOf(owner)) != std::string_view::npos &&
        gst_pad_unlink(output, input)) {
      Trace("CGraph::DisconnectFilters( %s -> %s )\n", NameOf(output), NameOf(input));
    }
    if (owner != nullptr) gst_object_unref(owner);
    gst_object_unref(input);
  }
  return true;
}

bool CGraph::Run() {
  if (graph_ == nullptr) {
    Trace("CGraph::Run( 1 ) ERROR!!\n");
    return false;
  }
  if (!GST_IS_PIPELINE(graph_)) {
    Trace("CGraph::Run( 2 ) ERROR!!\n");
    return false;
  }
  gst_pipeline_use_clock(GST_PIPELINE(graph_), nullptr);
  if (gst_element_set_state(graph_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    Trace("CGraph::Run( 3 ) ERROR!!\n");
    return false;
  }
  return true;
}

bool CGraph::Stop() {
  if (graph_ == nullptr) {
    Trace("CGraph::Stop( 1 ) ERROR!!\n");
    return false;
  }
  if (gst_element_set_state(graph_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    Trace("CGraph::Stop( 2 ) ERROR!!\n");
    return false;
  }
  return true;
}

GraphState CGraph::GetState() {
  if (graph_ == nullptr) {
    Trace("CGraph::GetState( 1 ) ERROR!!\n");
    return kGraphStopped;
  }
  GstState state = GST_STATE_NULL;
  if (gst_element_get_state(graph_, &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE) {
    Trace("CGraph::GetState( 2 ) ERROR!!\n");
  }
  switch (state) {
    case GST_STATE_PLAYING: return kGraphRunning;
    case GST_STATE_PAUSED: return kGraphPaused;
    default: return kGraphStopped;
  }
}

bool CGraph::ReleaseGraph() {
  watch_.reset();
  if (events_ != nullptr) {
    gst_object_unref(events_);
    events_ = nullptr;
  }
  if (graph_ != nullptr) {
    gst_element_set_state(graph_, GST_STATE_NULL);
    gst_object_unref(graph_);
    graph_ = nullptr;
  }
  return true;
}

GstElement* CGraph::AddStreamConfig(GstElement* capture) {
  GstElement* config = MakeHeld("capsfilter");
  if (config == nullptr) return nullptr;
  if (!AddFilter("Stream Config", config) || !gst_element_link(capture, config)) {
    gst_bin_remove(GST_BIN(pipeline()), config);
    gst_object_unref(config);
    return nullptr;
  }
  return config;
}

GstCaps* OfferedCaps(GstElement* source) {
  GstPad* out = gst_element_get_static_pad(source, "src");
  if (out == nullptr) return gst_caps_new_empty();
  GstCaps* caps = gst_pad_query_caps(out, nullptr);
  gst_object_unref(out);
  return caps;
}

GstCaps* StreamCaps(GstElement* streamConfig, GstElement* source) {
  GstPad* out = gst_element_get_static_pad(streamConfig, "src");
  GstCaps* caps = out != nullptr ? gst_pad_get_current_caps(out) : nullptr;
  if (out != nullptr) gst_object_unref(out);
  if (caps == nullptr) g_object_get(streamConfig, "caps", &caps, nullptr);
  if (caps == nullptr || gst_caps_is_any(caps) || gst_caps_is_empty(caps)) {
    if (caps != nullptr) gst_caps_unref(caps);
    caps = OfferedCaps(source);
  }
  return caps;
}

void CGraph::StopIfActive() {
  if (pipeline() == nullptr) return;
  if (GetState() == kGraphRunning) Stop();
  if (GetState() == kGraphPaused) Stop();
}

}  // namespace torvel
