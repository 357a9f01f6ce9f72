// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/window_renderer.h"

#include <gst/video/videooverlay.h>

#include "graph/element_parts.h"

namespace torvel {

GstCaps* RendererCaps(int width, int height, bool anyFormat) {
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  if (!anyFormat) gst_caps_set_simple(caps, "format", G_TYPE_STRING, "BGRx", nullptr);
  return caps;
}

void FitSinkToWindow(GstPad* sinkPad) {
  GstElement* sink = gst_pad_get_parent_element(sinkPad);
  if (sink == nullptr) return;
  if (GST_IS_VIDEO_OVERLAY(sink)) gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink));
  gst_object_unref(sink);
}

namespace {

// The sink makes its window when caps arrive, and forgets a window it was told on every way back to
// NULL; told again just before each caps event, it draws on ours after any restart instead of
// opening a top-level window of its own.
GstPadProbeReturn TellWindowBeforeCaps(GstPad* pad, GstPadProbeInfo* info, gpointer window) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstElement* sink = gst_pad_get_parent_element(pad);
  if (sink == nullptr) return GST_PAD_PROBE_OK;
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), *static_cast<const std::uintptr_t*>(window));
  gst_object_unref(sink);
  return GST_PAD_PROBE_OK;
}

}  // namespace

GstElement* MakeWindowRenderer(std::uintptr_t window, GstElement** size, int width, int height,
                               GstPadProbeCallback onShown, gpointer data) {
  if (window == 0) return nullptr;
  Parts parts{"capsfilter", "ximagesink"};
  if (!parts.ok()) return nullptr;
  GstElement* sink = parts[1];
  GstCaps* caps = RendererCaps(width, height, true);
  g_object_set(parts[0], "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Live frames show as they come, as the handing-over renderer does. The sink leaves the window's
  // input to the toolkit that made it (handle-events would take its button presses).
  g_object_set(sink, "sync", FALSE, "async", FALSE, "handle-events", FALSE, "force-aspect-ratio", TRUE, nullptr);
  // The sink opens its display on the way to READY: one it cannot reach leaves the preview to the
  // handing-over renderer rather than failing the capture. Back to NULL, as the graph expects it.
  bool reachable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
  gst_element_set_state(sink, GST_STATE_NULL);
  if (!reachable) return nullptr;
  GstPad* shown = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(shown, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &TellWindowBeforeCaps, new std::uintptr_t(window),
                    [](gpointer held) { delete static_cast<std::uintptr_t*>(held); });
  gst_pad_add_probe(shown, GST_PAD_PROBE_TYPE_BUFFER, onShown, data, nullptr);
  gst_object_unref(shown);

  GstElement* bin = gst_bin_new(nullptr);
  if (!parts.Into(bin)) {
    gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  *size = parts[0];
  return GhostedBin(bin, parts[0], sink);
}

}  // namespace torvel
