// Element ownership helpers of the capture graphs: elements they keep a reference of their own to.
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

}  // namespace torvel
