// SPDX-License-Identifier: LGPL-2.1-or-later
// CGraph: one media graph (a GstPipeline) and the few operations the capture graphs build on: find a
// capture device's source by category and friendly name, add elements, link two neighbours pad by
// pad, and run, stop and query the whole graph.
//
// The pipeline plays every role of the graph: it holds the elements, runs and stops, and carries the
// clock that Run removes; its bus is held for the graph's lifetime. Elements are GstElement pointers.
// Every failing step writes one trace line and returns false.
//
// Threads: all operations run on the thread that owns the graph. Streaming threads only call the
// sample grabber (sample_grabber.h); the event observer is called on the graph's event thread
// (graph_events.h), which Close and ReleaseGraph join.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graph/graph_events.h"
#include "graph/gst_types.h"
#include "platform/media_devices.h"

namespace torvel {

// How FindFilter compares the searched name with a device's friendly name. Any value other than
// Prefix and Exact behaves as Contains.
enum class FilterMatch : int {
  Prefix = 0,    // the friendly name begins with the name
  Contains = 1,  // the friendly name contains the name
  Exact = 2,     // the friendly name is the name
};

// The graph's state as GetState reports it.
enum GraphState : int {
  kGraphStopped = 0,
  kGraphPaused = 1,
  kGraphRunning = 2,
};

// Longest friendly name FindFilter returns, in characters (a longer one is cut).
inline constexpr std::size_t kMaxFriendlyName = 127;

class CGraph {
 public:
  // `devices` answers FindFilter; it must outlive the graph (may be null: nothing is found).
  explicit CGraph(MediaDevices* devices);
  virtual ~CGraph();
  CGraph(const CGraph&) = delete;
  CGraph& operator=(const CGraph&) = delete;

  // Builds an empty graph, first releasing one left by an earlier call.
  bool CreateGraphBuilder();

  // Finds the `index`-th (0-based) device of `category` whose friendly name matches `name` under
  // `mode`, and makes its source element. On success *filter holds a reference the caller owns
  // (release it with gst_object_unref; AddFilter takes its own), and *friendlyName the matched name
  // cut to kMaxFriendlyName characters. A device whose source cannot be made is passed over without
  // counting against `index`.
  bool FindFilter(MediaCategory category, std::string_view name, int index, GstElement** filter,
                  std::string* friendlyName, FilterMatch mode);

  // Finds the first device of `category` on the USB device `usbDevice` (MediaDevice::usbDevice),
  // whatever its name, as FindFilter does otherwise. Nothing matches an empty `usbDevice`.
  bool FindFilterOnUsbDevice(MediaCategory category, std::string_view usbDevice, GstElement** filter,
                             std::string* friendlyName);

  // Adds `filter` to the graph under the element name `name`; the graph takes its own reference.
  bool AddFilter(std::string_view name, GstElement* filter);

  // Takes `filter` out of the graph (stopping it first); the caller's references are untouched.
  bool RemoveFilter(GstElement* filter);

  // Links the first source pad of `upstream` that the pads' caps allow to a sink pad of `downstream`,
  // trying the pads in order.
  bool ConnectFilters(GstElement* upstream, GstElement* downstream);

  // Unlinks every source pad of `upstream` linked to `downstream`. True whether or not anything was
  // linked; false, silently, when an element is missing.
  bool DisconnectFilters(GstElement* upstream, GstElement* downstream);

  // Run removes the reference clock first, so samples flow as the devices deliver them and sinks do
  // not wait for presentation times.
  bool Run();
  bool Stop();
  GraphState GetState();

  // Empties the object: the event thread ends, the pipeline goes to its null state (as GStreamer
  // requires before the last reference goes) and every reference is released. Always true.
  bool ReleaseGraph();

  // Tells `observer` of every error and end of stream of the graph (an owner uses it to learn that
  // its card went away while streaming), from now on and for every graph built later; null stops
  // listening. Messages posted before it was set are still delivered, those of a released graph
  // are not. Without an observer the messages stay on the pipeline's bus. Virtual, so that code
  // outside the media module can call it on a graph the module made.
  virtual void SetEventObserver(GraphEventObserver observer);

  // The pipeline, or null while empty (for derived graphs and tests).
  GstElement* pipeline() const { return graph_; }

  // The stream config of a capture element: a held capsfilter added as "Stream Config" and linked
  // right behind `capture`; null when it cannot be made or linked.
  GstElement* AddStreamConfig(GstElement* capture);

  // Stops a running graph, then a paused one: the stream ends before a graph is taken apart.
  void StopIfActive();

 private:
  // Binds the first device of `category` that `wanted` accepts, passing over `index` of them first;
  // traces `notFound` when there is none.
  template <typename Wanted>
  bool BindDevice(MediaCategory category, int index, Wanted wanted, GstElement** filter, std::string* friendlyName,
                  const std::string& notFound);

  MediaDevices* devices_;
  GstElement* graph_ = nullptr;  // the GstPipeline
  GstBus* events_ = nullptr;     // its bus
  GraphEventObserver observer_;
  std::unique_ptr<GraphEventWatch> watch_;  // while there is a pipeline and an observer
};

}  // namespace torvel
