// SPDX-License-Identifier: LGPL-2.1-or-later
// The GStreamer types the graph headers name, declared rather than included, so that code which only
// holds a graph (the control object and everything above it) needs no GStreamer headers. The graph's
// own sources include <gst/gst.h>.
#pragma once

typedef struct _GstBuffer GstBuffer;
typedef struct _GstBus GstBus;
typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstStructure GstStructure;
