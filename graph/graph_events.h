// SPDX-License-Identifier: LGPL-2.1-or-later
// Events of a running graph that its owner must hear about: an error of any of its elements (a capture
// device that went away, a stream that broke) and the end of its stream.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "base/status.h"
#include "graph/gst_types.h"

namespace torvel {

enum class GraphEventKind { Error, EndOfStream };

struct GraphEvent {
  GraphEventKind kind = GraphEventKind::Error;
  // Always a failure: for an error "<element>: <message> (<detail>)", e.g. "Torvel 4K60 Capture: Could
  // not read from resource. (the card left the USB bus)"; for the end kEndOfStream.
  Status reason;
};

inline constexpr char kEndOfStream[] = "the capture stream ended";

// Called on the graph's event thread (see GraphEventWatch), never on the owner's thread or a
// streaming thread. It must return promptly, must not call the graph (Close waits for it) and must
// not wait for the owner's thread; a front end hands the event over to its own thread.
using GraphEventObserver = std::function<void(const GraphEvent&)>;

// Watches a pipeline's bus on a thread of its own and hands every error and end-of-stream message to
// the observer, one call per message, in the order they were posted. A failing source may post more
// than one error. Construct and destroy it on the graph's owner thread; the destructor wakes the
// thread and joins it, so no call runs after it returned.
class GraphEventWatch {
 public:
  GraphEventWatch(GstElement* pipeline, GraphEventObserver observer);
  ~GraphEventWatch();
  GraphEventWatch(const GraphEventWatch&) = delete;
  GraphEventWatch& operator=(const GraphEventWatch&) = delete;

 private:
  void Watch();

  GstElement* pipeline_;  // a reference of its own
  GstBus* bus_;           // a reference of its own
  GraphEventObserver observer_;
  std::thread thread_;
};

}  // namespace torvel
