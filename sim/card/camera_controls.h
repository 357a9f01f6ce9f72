// SPDX-License-Identifier: LGPL-2.1-or-later
// The picture controls of a simulated card's video function, as a UVC camera's processing unit offers
// them: brightness, contrast, hue and saturation, 0 to 255 (128 at power-on), set by the host through
// GstColorBalance, as v4l2src offers a real camera's controls. The card keeps every value it took, in
// order, so tests read what the host set rather than what it traced.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

namespace torvel::sim {

// One value the card took: the control's label ("Brightness", "Contrast", "Hue", "Saturation").
struct CameraControlSetting {
  std::string control;
  int value = 0;
  bool operator==(const CameraControlSetting&) const = default;
};

inline constexpr int kCameraControlMin = 0;
inline constexpr int kCameraControlMax = 255;
inline constexpr int kCameraControlDefault = 128;

// A new floating, empty bin that implements GstColorBalance with the four controls. A value outside
// 0…255 is refused (not taken, not kept), as a processing unit refuses it.
GstElement* NewCameraBin();

// The values taken by the first camera bin found in `element` (itself or any bin below it), in
// order; empty when there is none.
std::vector<CameraControlSetting> CameraControlSettings(GstElement* element);

}  // namespace torvel::sim
