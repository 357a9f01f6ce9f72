// SPDX-License-Identifier: LGPL-2.1-or-later
// Inside the graph layer only (the public graph headers do not include it): element ownership
// helpers of the capture graphs, for elements they keep a reference of their own to, and the caps
// questions both capture graphs ask of their source.
#pragma once

#include <gst/gst.h>

namespace torvel {

// A new element held by the caller (sunk), or null.
inline GstElement* MakeHeld(const char* factory, const char* name = nullptr) {
  GstElement* element = gst_element_factory_make(factory, name);
  return element != nullptr ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

// Drops a held element and forgets it.
inline void Release(GstElement** element) {
  if (*element != nullptr) gst_object_unref(*element);
  *element = nullptr;
}

// The caps `source` offers on its "src" pad (empty when it has no such pad). The caller owns them.
GstCaps* OfferedCaps(GstElement* source);

// The format of the stream behind `streamConfig` (the capsfilter right behind `source`): the caps
// negotiated while streaming, else the caps it requests, else what the source offers (which may be
// empty or ANY). The caller owns the result.
GstCaps* StreamCaps(GstElement* streamConfig, GstElement* source);

}  // namespace torvel
