// SPDX-License-Identifier: LGPL-2.1-or-later
// CSampleGrabber: forwards every media sample passing a graph's grabber element to a plain callback
// with a user parameter (SampleCallback, sample_callback.h). It does no processing itself.
//
// The grabber element is an identity element ("SampleGrabber" in the graphs); Attach installs this
// object on its sink pad, so each buffer reaches SampleCB on the streaming thread before it travels
// on downstream. The object is a member of the graph that owns the element; the graph's Close stops
// the graph, then calls Detach and SetCallback(nullptr, nullptr).
//
// Threads: SampleCB runs on the streaming thread; everything else on the graph's owner thread. The
// callback and its parameter are atomics, so SetCallback may change them while samples flow.
#pragma once

#include <atomic>
#include <cstdint>

#include "graph/gst_types.h"
#include "graph/sample_callback.h"

namespace torvel {

// A new floating grabber element (a pass-through identity), or null.
GstElement* CreateSampleGrabberFilter();

class CSampleGrabber {
 public:
  CSampleGrabber() = default;
  virtual ~CSampleGrabber();  // detaches and clears the callback and parameter
  CSampleGrabber(const CSampleGrabber&) = delete;
  CSampleGrabber& operator=(const CSampleGrabber&) = delete;

  // Stores the callback (none allowed) and the parameter passed back as its last argument.
  void SetCallback(SampleCallback callback, void* parameter);

  // Makes this object the sample callback of `grabber` (sample mode), replacing an earlier one.
  // False when the element has no sink pad.
  bool Attach(GstElement* grabber);
  void Detach();

  // One sample: an empty buffer or no callback leaves it untouched; otherwise the callback gets
  // (sampleTime, data, length, 1, 0, parameter), and a result of 0 blanks the sample: its length
  // becomes 0 (in a writable copy that replaces *sample), and the grabber lets it go no further.
  // Always returns 0.
  std::int32_t SampleCB(double sampleTime, GstBuffer** sample);

  // Buffer mode: calls the callback when `length` is not 0. Always returns 0.
  std::int32_t BufferCB(double sampleTime, std::uint8_t* buffer, std::int32_t length);

 private:
  std::atomic<SampleCallback> callback_{nullptr};
  std::atomic<void*> parameter_{nullptr};
  GstPad* pad_ = nullptr;    // the grabber's sink pad while attached
  unsigned long probe_ = 0;  // its probe (a gulong)
};

}  // namespace torvel
