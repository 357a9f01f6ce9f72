// SPDX-License-Identifier: LGPL-2.1-or-later
// Inside the graph layer only: making the elements of a small bin together and wrapping the bin,
// for the preview's converter and renderers.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace torvel {

// A held bin around `first` … `last` (already added to it), with ghost pads "sink" and "src".
inline GstElement* GhostedBin(GstElement* bin, GstElement* first, GstElement* last) {
  GstPad* in = gst_element_get_static_pad(first, "sink");
  GstPad* out = gst_element_get_static_pad(last, "src");
  if (in != nullptr) gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
  if (out != nullptr) gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  if (in != nullptr) gst_object_unref(in);
  if (out != nullptr) gst_object_unref(out);
  return GST_ELEMENT(gst_object_ref_sink(bin));
}

// Holds each element made (sunk) and lets go of them when it goes; a bin they were put Into holds
// them from then on.
class Parts {
 public:
  explicit Parts(std::initializer_list<const char*> factories) {
    for (const char* factory : factories) {
      GstElement* element = gst_element_factory_make(factory, nullptr);
      ok_ = ok_ && element != nullptr;
      if (element != nullptr) elements_.push_back(GST_ELEMENT(gst_object_ref_sink(element)));
    }
  }
  ~Parts() {
    for (GstElement* element : elements_) gst_object_unref(element);
  }
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;
  bool ok() const { return ok_; }
  GstElement* operator[](std::size_t i) const { return elements_[i]; }
  GstElement* back() const { return elements_.back(); }
  // Adds every element to `bin` in order and links them in a row.
  bool Into(GstElement* bin) {
    for (GstElement* element : elements_) gst_bin_add(GST_BIN(bin), element);
    for (std::size_t i = 1; i < elements_.size(); ++i) {
      if (!gst_element_link(elements_[i - 1], elements_[i])) return false;
    }
    return true;
  }

 private:
  std::vector<GstElement*> elements_;
  bool ok_ = true;
};

}  // namespace torvel
