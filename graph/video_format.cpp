// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/video_format.h"

#include <gst/video/video.h>

#include <cmath>
#include <cstring>

namespace torvel {
namespace {

constexpr std::uint32_t kMjpg = GST_MAKE_FOURCC('M', 'J', 'P', 'G');

// Bits per pixel of a raw format: a packed format's pixel stride, a planar format's subsampled depths.
std::uint32_t BitsPerPixel(GstVideoFormat format) {
  const GstVideoFormatInfo* info = gst_video_format_get_info(format);
  if (info == nullptr || format == GST_VIDEO_FORMAT_UNKNOWN) return 0;
  if (GST_VIDEO_FORMAT_INFO_N_PLANES(info) == 1) return static_cast<std::uint32_t>(info->pixel_stride[0]) * 8;
  std::uint32_t bits = 0;
  for (guint i = 0; i < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(info); ++i) {
    bits += info->depth[i] >> (info->w_sub[i] + info->h_sub[i]);
  }
  return bits;
}

// Uncompressed RGB travels as compression 0; its bit count names the layout.
GstVideoFormat RawFormatOf(std::uint32_t fourcc, std::uint32_t bitCount) {
  if (fourcc != 0) return gst_video_format_from_fourcc(fourcc);
  if (bitCount == 32) return GST_VIDEO_FORMAT_BGRx;
  if (bitCount == 24) return GST_VIDEO_FORMAT_BGR;
  return GST_VIDEO_FORMAT_UNKNOWN;
}

bool SameRate(const GValue* value, double rate) {
  return GST_VALUE_HOLDS_FRACTION(value) &&
         FrameRateOf(AvgTimePerFrameOf(gst_value_get_fraction_numerator(value),
                                       gst_value_get_fraction_denominator(value))) == rate;
}

// The fraction among `offered`'s structures named `media` whose rate reads `rate`, if any.
bool OfferedFraction(GstCaps* offered, const char* media, double rate, int* numerator, int* denominator) {
  if (offered == nullptr) return false;
  for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
    const GstStructure* structure = gst_caps_get_structure(offered, i);
    if (!gst_structure_has_name(structure, media)) continue;
    const GValue* value = gst_structure_get_value(structure, "framerate");
    if (value == nullptr) continue;
    const GValue* match = SameRate(value, rate) ? value : nullptr;
    for (guint j = 0; match == nullptr && GST_VALUE_HOLDS_LIST(value) && j < gst_value_list_get_size(value); ++j) {
      if (SameRate(gst_value_list_get_value(value, j), rate)) match = gst_value_list_get_value(value, j);
    }
    if (match != nullptr) {
      *numerator = gst_value_get_fraction_numerator(match);
      *denominator = gst_value_get_fraction_denominator(match);
      return true;
    }
  }
  return false;
}

}  // namespace

std::int64_t AvgTimePerFrameOf(std::int64_t numerator, std::int64_t denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  return 10'000'000 * denominator / numerator;
}

double FrameRateOf(std::int64_t avgTimePerFrame) {
  if (avgTimePerFrame <= 0) return 0.0;
  return std::trunc(10'000'000.0 / static_cast<double>(avgTimePerFrame) * 1000.0) / 1000.0;
}

VideoFormat VideoFormatOf(const GstStructure* structure) {
  VideoFormat format;
  if (gst_structure_has_name(structure, "image/jpeg")) {
    format.fourcc = kMjpg;
    format.bitCount = 24;
  } else if (const char* name = gst_structure_get_string(structure, "format")) {
    GstVideoFormat raw = gst_video_format_from_string(name);
    format.fourcc = gst_video_format_to_fourcc(raw);
    format.bitCount = BitsPerPixel(raw);
  }
  gst_structure_get_int(structure, "width", &format.width);
  gst_structure_get_int(structure, "height", &format.height);
  int numerator = 0;
  int denominator = 1;
  if (gst_structure_get_fraction(structure, "framerate", &numerator, &denominator)) {
    format.frameRate = FrameRateOf(AvgTimePerFrameOf(numerator, denominator));
  }
  return format;
}

bool FirstVideoFormat(GstCaps* caps, VideoFormat* format) {
  if (caps == nullptr || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return false;
  GstCaps* first = gst_caps_copy_nth(caps, 0);
  first = gst_caps_make_writable(first);
  GstStructure* structure = gst_caps_get_structure(first, 0);
  if (gst_structure_has_field(structure, "format")) gst_structure_fixate_field_string(structure, "format", "YUY2");
  gst_structure_fixate_field_nearest_int(structure, "width", 640);
  gst_structure_fixate_field_nearest_int(structure, "height", 480);
  gst_structure_fixate_field_nearest_fraction(structure, "framerate", 30, 1);
  first = gst_caps_fixate(first);
  *format = VideoFormatOf(gst_caps_get_structure(first, 0));
  gst_caps_unref(first);
  return true;
}

GstCaps* CapsForVideoFormat(const VideoFormat& format, GstCaps* offered) {
  GstCaps* caps = nullptr;
  const char* media = "video/x-raw";
  if (format.fourcc == kMjpg) {
    media = "image/jpeg";
    caps = gst_caps_new_empty_simple(media);
  } else {
    GstVideoFormat raw = RawFormatOf(format.fourcc, format.bitCount);
    if (raw == GST_VIDEO_FORMAT_UNKNOWN) return nullptr;
    caps = gst_caps_new_simple(media, "format", G_TYPE_STRING, gst_video_format_to_string(raw), nullptr);
  }
  gst_caps_set_simple(caps, "width", G_TYPE_INT, format.width, "height", G_TYPE_INT, format.height, nullptr);
  if (format.frameRate > 0.0) {
    int numerator = 0;
    int denominator = 1;
    if (!OfferedFraction(offered, media, format.frameRate, &numerator, &denominator)) {
      gst_util_double_to_fraction(format.frameRate, &numerator, &denominator);
    }
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, numerator, denominator, nullptr);
  }
  return caps;
}

}  // namespace torvel
