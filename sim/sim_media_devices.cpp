// The media-device seam on the simulated bus: every present card that runs its firmware announces a
// video and an audio capture device. Their sources are GStreamer test sources that deliver at the
// card's pace (through the bus's clock), as a capture card does, so a graph that runs without a
// reference clock still gets samples at the nominal rate.
#include <gst/gst.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "base/capture_names.h"
#include "base/text.h"
#include "sim/sim_backends.h"

namespace torvel::sim {
namespace {

struct Announcement {
  MediaCategory category;
  const char* function;  // last part of the device path, as the device database names the function
};

constexpr std::array kAnnouncements = {
    Announcement{MediaCategory::Video, "video"},
    Announcement{MediaCategory::Audio, "audio"},
};

const Announcement& AnnouncementOf(MediaCategory category) {
  return category == MediaCategory::Video ? kAnnouncements[0] : kAnnouncements[1];
}

// A card registers its capture devices under its model's names, as its driver does: the video device
// under the model's video name, the audio device as a numbered wave-in of the model's audio name
// (numbered among the cards of that name, from 1).
std::string FriendlyName(const CardView& card, MediaCategory category, int instance) {
  std::string product = NarrowText(card.productString, 1024);
  std::string video = VideoCaptureName(card.ids.vendorId, card.ids.productId, product,
                                       CaptureFlagsOf(card.ids.vendorId, card.ids.productId));
  if (category == MediaCategory::Video) return video;
  char number[16];
  std::snprintf(number, sizeof(number), "%02d", instance + 1);
  return AudioCaptureName(card.ids.vendorId, card.ids.productId, video) + ", Analog WaveIn (#" + number + ")";
}

std::string DevicePath(const CardView& card, MediaCategory category) {
  return "sim:card" + std::to_string(card.number) + "/" + AnnouncementOf(category).function;
}

// Holds each buffer back until its presentation time has come on the bus's clock, measured from the
// first buffer (and again after the timestamps restart).
class Pacer {
 public:
  explicit Pacer(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  static GstPadProbeReturn OnBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
    static_cast<Pacer*>(self)->Wait(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
    return GST_PAD_PROBE_OK;
  }
  static void Destroy(gpointer self) { delete static_cast<Pacer*>(self); }

 private:
  void Wait(GstClockTime pts) {
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return;
    std::chrono::milliseconds at(static_cast<std::int64_t>(pts / GST_MSECOND));
    Clock& clock = bus_->clock();
    if (!anchor_ || at < last_) anchor_ = clock.Now() - at;
    last_ = at;
    std::chrono::milliseconds due = *anchor_ + at;
    std::chrono::milliseconds now = clock.Now();
    if (due > now) clock.Sleep(due - now);
  }

  std::shared_ptr<BusConnection> bus_;
  std::optional<std::chrono::milliseconds> anchor_;
  std::chrono::milliseconds last_{0};
};

void PaceSourcePad(GstElement* source, std::shared_ptr<BusConnection> bus) {
  GstPad* pad = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &Pacer::OnBuffer, new Pacer(std::move(bus)), &Pacer::Destroy);
  gst_object_unref(pad);
}

GstElement* VideoSource() {
  GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
  if (source == nullptr) return nullptr;
  gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
  g_object_set(source, "is-live", TRUE, nullptr);
  return source;
}

// A bin: a stereo 48 kHz S16LE sine of moderate volume, behind a ghost pad named "src".
GstElement* AudioSource() {
  GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
  GstElement* format = gst_element_factory_make("capsfilter", nullptr);
  if (tone == nullptr || format == nullptr) {
    if (tone != nullptr) gst_object_unref(gst_object_ref_sink(tone));
    if (format != nullptr) gst_object_unref(gst_object_ref_sink(format));
    return nullptr;
  }
  g_object_set(tone, "freq", 1000.0, "volume", 0.25, "samplesperbuffer", 960, "is-live", TRUE,
               nullptr);
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2");
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* bin = gst_bin_new(nullptr);
  gst_bin_add_many(GST_BIN(bin), tone, format, nullptr);
  gst_element_link(tone, format);
  GstPad* out = gst_element_get_static_pad(format, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

class SimMediaDevices : public MediaDevices {
 public:
  explicit SimMediaDevices(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    std::map<std::pair<int, int>, int> instances;  // cards of one model so far
    for (const CardView& card : bus_->PresentCards()) {
      if (card.mode != "normal") continue;
      int instance = instances[{card.ids.vendorId, card.ids.productId}]++;
      devices.push_back({FriendlyName(card, category, instance), DevicePath(card, category)});
    }
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& device) override {
    EnsureMediaEngine();
    for (const CardView& card : bus_->PresentCards()) {
      if (card.mode != "normal") continue;
      for (const Announcement& announced : kAnnouncements) {
        if (DevicePath(card, announced.category) != device.path) continue;
        GstElement* source = announced.category == MediaCategory::Video ? VideoSource() : AudioSource();
        if (source == nullptr) return nullptr;
        PaceSourcePad(source, bus_);
        return source;
      }
    }
    return nullptr;
  }

 private:
  std::shared_ptr<BusConnection> bus_;
};

}  // namespace

std::unique_ptr<MediaDevices> CreateSimMediaDevices(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimMediaDevices>(std::move(bus));
}

}  // namespace torvel::sim
