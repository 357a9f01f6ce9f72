// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/graph_events.h"

#include <gst/gst.h>

#include <string>

namespace torvel {
namespace {

constexpr char kStopWatching[] = "torvel-stop-watching";

// The element of the graph the message comes from: the one added to the pipeline (which carries the
// name the graph gave it, e.g. the device's friendly name), not a part inside it.
std::string GraphElementName(GstMessage* message, GstElement* pipeline) {
  GstObject* object =
      GST_MESSAGE_SRC(message) != nullptr ? GST_OBJECT(gst_object_ref(GST_MESSAGE_SRC(message))) : nullptr;
  while (object != nullptr) {
    GstObject* parent = gst_object_get_parent(object);
    if (parent == nullptr || parent == GST_OBJECT(pipeline)) {
      if (parent != nullptr) gst_object_unref(parent);
      break;
    }
    gst_object_unref(object);
    object = parent;
  }
  if (object == nullptr || object == GST_OBJECT(pipeline)) {
    if (object != nullptr) gst_object_unref(object);
    return "graph";
  }
  gchar* name = gst_object_get_name(object);
  std::string text = name != nullptr ? name : "graph";
  g_free(name);
  gst_object_unref(object);
  return text;
}

// The last line of an error's debug text: what the element found beneath the message (the line
// before it only names the source file and the element's path).
std::string Detail(const gchar* debug) {
  if (debug == nullptr) return {};
  std::string text = debug;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

GraphEvent EventOf(GstMessage* message, GstElement* pipeline) {
  // The pipeline itself posts the end of stream, once every branch has ended.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) return {GraphEventKind::EndOfStream, Status::Failure(kEndOfStream)};
  std::string element = GraphElementName(message, pipeline);
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string reason = element + ": " + (error != nullptr ? error->message : "error");
  std::string detail = Detail(debug);
  if (!detail.empty()) reason += " (" + detail + ")";
  if (error != nullptr) g_error_free(error);
  g_free(debug);
  return {GraphEventKind::Error, Status::Failure(reason)};
}

}  // namespace

GraphEventWatch::GraphEventWatch(GstElement* pipeline, GraphEventObserver observer)
    : pipeline_(GST_ELEMENT(gst_object_ref(pipeline))),
      bus_(gst_element_get_bus(pipeline)),
      observer_(std::move(observer)) {
  thread_ = std::thread([this] { Watch(); });
}

GraphEventWatch::~GraphEventWatch() {
  // A pipeline in its null state drops what is posted on its bus; the stop must arrive.
  gst_bus_set_flushing(bus_, FALSE);
  gst_bus_post(bus_, gst_message_new_application(nullptr, gst_structure_new_empty(kStopWatching)));
  thread_.join();
  gst_object_unref(bus_);
  gst_object_unref(pipeline_);
}

void GraphEventWatch::Watch() {
  auto wanted = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
  for (;;) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus_, GST_CLOCK_TIME_NONE, wanted);
    if (message == nullptr) continue;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION) {
      bool stop = gst_message_has_name(message, kStopWatching);
      gst_message_unref(message);
      if (stop) return;
      continue;
    }
    GraphEvent event = EventOf(message, pipeline_);
    gst_message_unref(message);
    if (observer_) observer_(event);
  }
}

}  // namespace torvel
