// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/sample_grabber.h"

#include <gst/gst.h>

#include <algorithm>
#include <limits>

#include "platform/media_devices.h"

namespace torvel {
namespace {

GstPadProbeReturn OnSample(GstPad*, GstPadProbeInfo* info, gpointer grabber) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstClockTime pts = GST_BUFFER_PTS(buffer);
  double sampleTime = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts) / GST_SECOND : 0.0;
  static_cast<CSampleGrabber*>(grabber)->SampleCB(sampleTime, &buffer);
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  // An emptied sample shows or plays nothing; GStreamer's converters and sinks cannot take a frame of
  // no bytes, so it goes no further.
  return gst_buffer_get_size(buffer) == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

}  // namespace

GstElement* CreateSampleGrabberFilter() {
  EnsureMediaEngine();
  return gst_element_factory_make("identity", nullptr);
}

CSampleGrabber::~CSampleGrabber() {
  Detach();
  SetCallback(nullptr, nullptr);
}

void CSampleGrabber::SetCallback(SampleCallback callback, void* parameter) {
  parameter_ = parameter;
  callback_ = callback;
}

bool CSampleGrabber::Attach(GstElement* grabber) {
  Detach();
  if (grabber == nullptr) return false;
  pad_ = gst_element_get_static_pad(grabber, "sink");
  if (pad_ == nullptr) return false;
  probe_ = gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, &OnSample, this, nullptr);
  return true;
}

void CSampleGrabber::Detach() {
  if (pad_ == nullptr) return;
  if (probe_ != 0) gst_pad_remove_probe(pad_, probe_);
  gst_object_unref(pad_);
  pad_ = nullptr;
  probe_ = 0;
}

std::int32_t CSampleGrabber::SampleCB(double sampleTime, GstBuffer** sample) {
  GstMapInfo map;
  if (!gst_buffer_map(*sample, &map, GST_MAP_READ)) return 0;
  std::size_t length = map.size;
  SampleCallback callback = callback_;
  std::int32_t result = 1;
  if (length != 0 && callback != nullptr) {
    auto clamped = static_cast<std::int32_t>(std::min<std::size_t>(length, std::numeric_limits<std::int32_t>::max()));
    result = callback(sampleTime, map.data, clamped, 1, 0, parameter_);
  }
  gst_buffer_unmap(*sample, &map);
  if (result == 0) {  // blanked: the sample's length becomes 0
    *sample = gst_buffer_make_writable(*sample);
    gst_buffer_set_size(*sample, 0);
  }
  return 0;
}

std::int32_t CSampleGrabber::BufferCB(double sampleTime, std::uint8_t* buffer, std::int32_t length) {
  SampleCallback callback = callback_;
  if (length != 0 && callback != nullptr) callback(sampleTime, buffer, length, 1, 0, parameter_);
  return 0;
}

}  // namespace torvel
