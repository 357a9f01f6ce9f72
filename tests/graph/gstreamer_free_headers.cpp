// SPDX-License-Identifier: LGPL-2.1-or-later
// Built, not run: code above the graph layer holds graphs without GStreamer's headers. Including the
// control object, and with it every public graph header, must not bring them in.
#include "control/capi/qzuvc.h"
#include "control/my_uvc_control.h"
#include "graph/frame_picture.h"
#include "graph/sample_meters.h"

#include <type_traits>

#if defined(__GST_H__) || defined(__GST_ELEMENT_H__) || defined(__GST_CAPS_H__)
#error "a public header includes GStreamer's headers; declare the types (graph/gst_types.h) instead"
#endif

// The flat API's callback is the graph's callback type, so a C caller's function goes straight through.
static_assert(std::is_same_v<::SampleCallback, torvel::SampleCallback>);
