// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/frame_picture.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "platform/media_devices.h"
#include "platform/media_module.h"

namespace torvel {
namespace {

constexpr GstClockTime kEncodeTimeout = 10 * GST_SECOND;

// appsink hands the picture over once the stream has ended (it does not wait for it to be pulled).
const char* PipelineOf(PictureKind kind) {
  return kind == PictureKind::Png ? "appsrc name=frame format=time ! videoconvert ! pngenc snapshot=true ! "
                                    "appsink name=picture sync=false wait-on-eos=false"
                                  : "appsrc name=frame format=time ! videoconvert ! jpegenc ! "
                                    "appsink name=picture sync=false wait-on-eos=false";
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Waits for the end of the stream; false with the pipeline's error (or the time-out) in `error`.
bool RunToEnd(GstElement* pipeline, std::string* error) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message =
      gst_bus_timed_pop_filtered(bus, kEncodeTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  bool ended = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (!ended) {
    GError* failure = nullptr;
    if (message != nullptr) gst_message_parse_error(message, &failure, nullptr);
    Fail(error, failure ? failure->message : "the encoder did not finish");
    if (failure) g_error_free(failure);
  }
  if (message != nullptr) gst_message_unref(message);
  return ended;
}

// Appends every buffer the sink holds (the stream has ended).
void Collect(GstAppSink* sink, std::vector<std::uint8_t>* picture) {
  while (GstSample* sample = gst_app_sink_try_pull_sample(sink, 0)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      picture->insert(picture->end(), map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
}

}  // namespace

// appsrc (the frame) → videoconvert → encoder → appsink, run until the one frame is encoded.
bool EncodeFrame(const VideoFormat& format, std::span<const std::uint8_t> frame, PictureKind kind,
                 std::vector<std::uint8_t>* picture, std::string* error) {
  EnsureMediaEngine();
  VideoFormat fixed = format;
  fixed.frameRate = 0;  // a single picture
  GstCaps* caps = CapsForVideoFormat(fixed, nullptr);
  if (caps == nullptr) return Fail(error, "the frame's format is unknown");
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(PipelineOf(kind), &parseError);
  if (pipeline == nullptr || parseError != nullptr) {
    std::string reason = parseError ? parseError->message : "cannot build the encoder";
    if (parseError) g_error_free(parseError);
    if (pipeline) gst_object_unref(pipeline);
    gst_caps_unref(caps);
    return Fail(error, reason);
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "frame");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "picture");
  gst_app_src_set_caps(GST_APP_SRC(source), caps);
  gst_caps_unref(caps);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
  GST_BUFFER_PTS(buffer) = 0;
  gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(source));

  picture->clear();
  bool encoded = RunToEnd(pipeline, error);
  if (encoded) Collect(GST_APP_SINK(sink), picture);
  if (encoded && picture->empty()) encoded = Fail(error, "the encoder gave no picture");
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(source);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return encoded;
}

}  // namespace torvel

// EncodeFrame as torvelctl snapshot reaches it, through the media module.
TORVEL_MEDIA_ENTRY bool torvel_media_encode_frame(const torvel::VideoFormat& format,
                                                  std::span<const std::uint8_t> frame, torvel::PictureKind kind,
                                                  std::vector<std::uint8_t>* picture, std::string* error) {
  return torvel::EncodeFrame(format, frame, kind, picture, error);
}
