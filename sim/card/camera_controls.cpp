// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/camera_controls.h"

#include <gst/video/colorbalance.h>

#include <array>
#include <mutex>

namespace torvel::sim {
namespace {

// Implements a GStreamer bin type whose colour balance interface is backed by a ProcessingUnit in
// C++ memory. SetValue checks and records what the host sets, GetValue returns the current value,
// and CameraControlSettings hands out a copy of the record. The unit lives from instance init to
// finalize. Its mutex guards the values and the record; the channel list is built once and
// afterwards only read.
constexpr std::array<const char*, 4> kControls = {"Brightness", "Contrast", "Hue", "Saturation"};

// The processing unit's state; the GObject instance holds it by pointer (GObject memory is not
// constructed the C++ way).
struct ProcessingUnit {
  std::mutex mutex;
  GList* channels = nullptr;  // GstColorBalanceChannel, in kControls order
  std::array<int, kControls.size()> values{};
  // Grows by one with each accepted SetValue, repeated values included; the power-on defaults are
  // not in it.
  std::vector<CameraControlSetting> taken;

  ProcessingUnit() {
    for (const char* label : kControls) {
      auto* channel = GST_COLOR_BALANCE_CHANNEL(g_object_new(GST_TYPE_COLOR_BALANCE_CHANNEL, nullptr));
      // The channel frees its label when it goes, so it needs a copy of its own and not the
      // literal.
      channel->label = g_strdup(label);
      channel->min_value = kCameraControlMin;
      channel->max_value = kCameraControlMax;
      // The list takes over the reference from g_object_new; the destructor gives it back.
      channels = g_list_append(channels, channel);
    }
    values.fill(kCameraControlDefault);
  }
  ~ProcessingUnit() { g_list_free_full(channels, g_object_unref); }
  ProcessingUnit(const ProcessingUnit&) = delete;
  ProcessingUnit& operator=(const ProcessingUnit&) = delete;

  // Compares pointers, not labels: a channel of another bin gives -1 even when it is called "Hue"
  // too.
  int IndexOf(GstColorBalanceChannel* channel) const { return g_list_index(channels, channel); }
};

}  // namespace
}  // namespace torvel::sim

extern "C" {

struct TorvelCameraBin {
  GstBin parent;
  torvel::sim::ProcessingUnit* unit;
};

struct TorvelCameraBinClass {
  GstBinClass parent_class;
};

static void torvel_camera_bin_balance_init(GstColorBalanceInterface* balance);

// Defines torvel_camera_bin_get_type and the parent class pointer used in finalize, and calls the
// init and class_init functions below by name, so their names must keep this prefix.
G_DEFINE_TYPE_WITH_CODE(TorvelCameraBin, torvel_camera_bin, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_COLOR_BALANCE, torvel_camera_bin_balance_init))

static torvel::sim::ProcessingUnit& UnitOf(gpointer self) {
  return *G_TYPE_CHECK_INSTANCE_CAST(self, torvel_camera_bin_get_type(), TorvelCameraBin)->unit;
}

static void torvel_camera_bin_init(TorvelCameraBin* self) { self->unit = new torvel::sim::ProcessingUnit(); }

static void torvel_camera_bin_finalize(GObject* object) {
  delete G_TYPE_CHECK_INSTANCE_CAST(object, torvel_camera_bin_get_type(), TorvelCameraBin)->unit;
  // Chaining up is required: GstBin and its parents release their own state there.
  G_OBJECT_CLASS(torvel_camera_bin_parent_class)->finalize(object);
}

static void torvel_camera_bin_class_init(TorvelCameraBinClass* type) {
  G_OBJECT_CLASS(type)->finalize = torvel_camera_bin_finalize;
}

static const GList* ListChannels(GstColorBalance* balance) { return UnitOf(balance).channels; }

static void SetValue(GstColorBalance* balance, GstColorBalanceChannel* channel, gint value) {
  torvel::sim::ProcessingUnit& unit = UnitOf(balance);
  {
    std::lock_guard lock(unit.mutex);
    int index = unit.IndexOf(channel);
    // The index is tested first, so a foreign channel's limits are not read. A refused value, such
    // as 256, leaves no record and sends no signal.
    if (index < 0 || value < channel->min_value || value > channel->max_value) return;
    unit.values[static_cast<std::size_t>(index)] = value;
    unit.taken.push_back({channel->label, value});
  }
  // Sent after the lock is released: a handler that asks for the value enters GetValue, which
  // takes the same non-recursive mutex.
  gst_color_balance_value_changed(balance, channel, value);
}

static gint GetValue(GstColorBalance* balance, GstColorBalanceChannel* channel) {
  torvel::sim::ProcessingUnit& unit = UnitOf(balance);
  std::lock_guard lock(unit.mutex);
  int index = unit.IndexOf(channel);
  return index < 0 ? 0 : unit.values[static_cast<std::size_t>(index)];
}

static GstColorBalanceType BalanceType(GstColorBalance*) { return GST_COLOR_BALANCE_HARDWARE; }

static void torvel_camera_bin_balance_init(GstColorBalanceInterface* balance) {
  balance->list_channels = ListChannels;
  balance->set_value = SetValue;
  balance->get_value = GetValue;
  balance->get_balance_type = BalanceType;
}

}  // extern "C"

namespace torvel::sim {

GstElement* NewCameraBin() { return GST_ELEMENT(g_object_new(torvel_camera_bin_get_type(), nullptr)); }

std::vector<CameraControlSetting> CameraControlSettings(GstElement* element) {
  if (element == nullptr) return {};
  if (G_TYPE_CHECK_INSTANCE_TYPE(element, torvel_camera_bin_get_type())) {
    ProcessingUnit& unit = UnitOf(element);
    std::lock_guard lock(unit.mutex);
    return unit.taken;
  }
  if (!GST_IS_BIN(element)) return {};
  std::vector<CameraControlSetting> settings;
  GstIterator* children = gst_bin_iterate_recurse(GST_BIN(element));
  GValue child = G_VALUE_INIT;
  bool found = false;
  while (!found && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
    auto* inner = GST_ELEMENT(g_value_get_object(&child));
    if (G_TYPE_CHECK_INSTANCE_TYPE(inner, torvel_camera_bin_get_type())) {
      // `inner` is itself a camera bin, so this call returns from the first branch and goes no
      // deeper.
      settings = CameraControlSettings(inner);
      found = true;
    }
    // Drops the reference the iterator stored, so `inner` must not be used after this; the value
    // keeps its type for the next round.
    g_value_reset(&child);
  }
  g_value_unset(&child);
  gst_iterator_free(children);
  return settings;
}

}  // namespace torvel::sim
