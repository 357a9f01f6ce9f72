// SPDX-License-Identifier: LGPL-2.1-or-later
// The preview renderer that draws on a native window itself: a size capsfilter in front of
// ximagesink, told the window through GstVideoOverlay. The converter writes each frame straight into
// the sink's shared-memory image, and the X server shows it without the front end touching the
// pixels. Only for X11 windows; a surface that offers none keeps the renderer that hands frames over.
#pragma once

#include <gst/gst.h>

#include <cstdint>

namespace torvel {

// A held bin "sink" → capsfilter → ximagesink drawing on `window`, with `*size` set to its capsfilter
// (frames of `width` × `height`, square pixels, in whatever format the sink takes) and `onShown`
// probing every frame that reaches the sink, with `data`. Null when `window` is 0, the sink is
// missing or it cannot reach its display.
GstElement* MakeWindowRenderer(std::uintptr_t window, GstElement** size, int width, int height,
                               GstPadProbeCallback onShown, gpointer data);

// Has the sink behind `sinkPad` read its window's size again and redraw its last frame there.
void FitSinkToWindow(GstPad* sinkPad);

// The caps a renderer's capsfilter asks for: square pixels of that size, BGRx unless `anyFormat`.
GstCaps* RendererCaps(int width, int height, bool anyFormat);

}  // namespace torvel
