#include "graph/frame_png.h"

#include <gst/app/gstappsrc.h>

#include "platform/media_devices.h"

namespace torvel {
namespace {

void SetError(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

}  // namespace

// appsrc (the frame) → videoconvert → pngenc → filesink, run until the one frame is written.
bool WriteFramePng(const std::string& path, const VideoFormat& format, std::span<const std::uint8_t> frame,
                   std::string* error) {
  EnsureMediaEngine();
  VideoFormat fixed = format;
  fixed.frameRate = 0;  // a single picture
  GstCaps* caps = CapsForVideoFormat(fixed, nullptr);
  if (caps == nullptr) {
    SetError(error, "the frame's format is unknown");
    return false;
  }
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=frame format=time ! videoconvert ! pngenc snapshot=true ! filesink name=file", &parseError);
  if (pipeline == nullptr) {
    SetError(error, parseError ? parseError->message : "cannot build the encoder");
    if (parseError) g_error_free(parseError);
    gst_caps_unref(caps);
    return false;
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "frame");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "file");
  g_object_set(sink, "location", path.c_str(), nullptr);
  gst_app_src_set_caps(GST_APP_SRC(source), caps);
  gst_caps_unref(caps);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
  GST_BUFFER_PTS(buffer) = 0;
  gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(source));

  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool written = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (!written) {
    GError* failure = nullptr;
    if (message != nullptr) gst_message_parse_error(message, &failure, nullptr);
    SetError(error, failure ? failure->message : "the encoder did not finish");
    if (failure) g_error_free(failure);
  }
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(source);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return written;
}

}  // namespace torvel
