// SPDX-License-Identifier: LGPL-2.1-or-later
// The media-device seam on the simulated bus: every present card that runs its firmware announces a
// video and an audio capture device (unless `sim media` took one away), both below the card's USB
// device "sim:card<N>". Their sources are GStreamer test sources that deliver at the card's pace
// (through the bus's clock), as a capture card does, so a graph that runs without a reference clock
// still gets samples at the nominal rate, and that fail when their card leaves the bus.
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <map>
#include <optional>
#include <span>

#include "base/capture_names.h"
#include "base/product_ids.h"
#include "base/text.h"
#include "platform/media_module.h"
#include "sim/backends/sim_backends.h"
#include "sim/bus/card_path.h"
#include "sim/card/camera_controls.h"
#include "sim/card/signal_picture.h"

namespace torvel::sim {
namespace {

// The formats a card's video function offers, best first: 1080p60 YUY2, and 2160p30 NV12 ahead of it
// on the 4K family.
struct CaptureMode {
  const char* format;
  int width;
  int height;
  int frameRate;
};
constexpr CaptureMode kFullHd{"YUY2", 1920, 1080, 60};
constexpr CaptureMode kUltraHd{"NV12", 3840, 2160, 30};
constexpr CaptureMode kFullHdModes[] = {kFullHd};
constexpr CaptureMode kUltraHdModes[] = {kUltraHd, kFullHd};

std::span<const CaptureMode> CaptureModesOf(UsbIds ids) {
  if (ids.vendorId == ids::VID_F) return kUltraHdModes;
  return kFullHdModes;
}

// An interlaced input arrives as frames of interleaved fields.
GstCaps* CapsOf(std::span<const CaptureMode> modes, bool interlaced) {
  GstCaps* caps = gst_caps_new_empty();
  for (const CaptureMode& mode : modes) {
    gst_caps_append_structure(
        caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, mode.format, "width", G_TYPE_INT, mode.width,
                                "height", G_TYPE_INT, mode.height, "framerate", GST_TYPE_FRACTION, mode.frameRate, 1,
                                "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, "interlace-mode", G_TYPE_STRING,
                                interlaced ? "interleaved" : "progressive", nullptr));
  }
  return caps;
}

const CaptureFunction& FunctionOf(const CardView& card, MediaCategory category) {
  return category == MediaCategory::Video ? card.video : card.audio;
}

const char* FunctionPathOf(MediaCategory category) { return category == MediaCategory::Video ? "video" : "audio"; }

// A card's firmware names its video function after the name stored in flash, else after its model
// (the names the host's rules look for); its audio function is a numbered wave-in of the matching
// audio name. `sim media` may replace either name outright.
std::string BaseName(const CardView& card, MediaCategory category) {
  std::string product = NarrowText(card.productString, 1024);
  std::string video = card.flashVideoName.value_or(VideoCaptureName(
      card.ids.vendorId, card.ids.productId, product, CaptureFlagsOf(card.ids.vendorId, card.ids.productId)));
  if (category == MediaCategory::Video) return video;
  return card.flashAudioName.value_or(AudioCaptureName(card.ids.vendorId, card.ids.productId, video));
}

// Every function of a card hangs below its USB device, as its HID interfaces ("sim:card<N>/hid<I>") do.
std::string UsbDevicePath(int card) { return SimCardPath(card); }

std::string DevicePath(const CardView& card, MediaCategory category) {
  return UsbDevicePath(card.number) + "/" + FunctionPathOf(category);
}

// Holds each buffer back until its presentation time has come on the bus's clock, measured from the
// first buffer (and again after the timestamps restart). A buffer whose time passed more than three
// buffer lengths ago is dropped, as a card drops the frames the host does not take in time; the gap
// shows in the timestamps.
class Pacer {
 public:
  explicit Pacer(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  static GstPadProbeReturn OnBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    bool inTime = static_cast<Pacer*>(self)->Wait(GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer));
    return inTime ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
  }
  static void Destroy(gpointer self) { delete static_cast<Pacer*>(self); }

 private:
  static constexpr int kBuffersHeld = 3;

  bool Wait(GstClockTime pts, GstClockTime duration) {
    if (!GST_CLOCK_TIME_IS_VALID(pts)) return true;
    std::chrono::milliseconds at(static_cast<std::int64_t>(pts / GST_MSECOND));
    Clock& clock = bus_->clock();
    if (!anchor_ || at < last_) anchor_ = clock.Now() - at;
    last_ = at;
    std::chrono::milliseconds due = *anchor_ + at;
    std::chrono::milliseconds now = clock.Now();
    if (due > now) {
      clock.Sleep(due - now);
      return true;
    }
    if (!GST_CLOCK_TIME_IS_VALID(duration)) return true;
    return now - due <= kBuffersHeld * std::chrono::milliseconds(static_cast<std::int64_t>(duration / GST_MSECOND));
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

// A capture function lives as long as its card runs on the bus. Once the card has left (unplugged,
// reset, bricked), the source fails as a capture device whose USB device went away does: it posts a
// read error and stops its stream, for good. The bus is asked once per second of the stream.
class PresenceWatch {
 public:
  PresenceWatch(std::shared_ptr<BusConnection> bus, int card) : bus_(std::move(bus)), card_(card) {}

  static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
    auto* watch = static_cast<PresenceWatch*>(self);
    if (watch->CardRuns(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)))) return GST_PAD_PROBE_OK;
    if (!watch->reported_) {
      watch->reported_ = true;
      GstElement* source = gst_pad_get_parent_element(pad);
      if (source != nullptr) {
        GST_ELEMENT_ERROR(source, RESOURCE, READ, (nullptr), ("the card left the USB bus"));
        gst_object_unref(source);
      }
    }
    gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
  }
  static void Destroy(gpointer self) { delete static_cast<PresenceWatch*>(self); }

 private:
  bool CardRuns(GstClockTime pts) {
    if (gone_) return false;
    if (GST_CLOCK_TIME_IS_VALID(pts) && pts < nextCheck_ && pts + GST_SECOND >= nextCheck_) return true;
    std::optional<CardView> card = bus_->PresentCard(card_, nullptr);
    gone_ = !card || card->mode != "normal";
    nextCheck_ = GST_CLOCK_TIME_IS_VALID(pts) ? pts + GST_SECOND : 0;
    return !gone_;
  }

  std::shared_ptr<BusConnection> bus_;
  int card_;
  GstClockTime nextCheck_ = 0;
  bool gone_ = false;
  bool reported_ = false;
};

void WatchPresence(GstElement* source, std::shared_ptr<BusConnection> bus, int card) {
  GstPad* pad = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &PresenceWatch::OnBuffer, new PresenceWatch(std::move(bus), card),
                    &PresenceWatch::Destroy);
  gst_object_unref(pad);
}

// `bin` (floating, empty) around `source` → capsfilter(`caps`), behind a ghost pad named "src";
// null (and nothing leaked) when an element is missing.
GstElement* FixedFormatSource(GstElement* bin, GstElement* source, GstCaps* caps) {
  GstElement* format = gst_element_factory_make("capsfilter", nullptr);
  if (source == nullptr || format == nullptr) {
    for (GstElement* element : {bin, source, format}) {
      if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
    }
    gst_caps_unref(caps);
    return nullptr;
  }
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(bin), source, format, nullptr);
  gst_element_link(source, format);
  GstPad* out = gst_element_get_static_pad(format, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

// Draws the moving bar and the card's signal on each frame; the signal is read from the bus once a
// second of video.
class CardOverlay {
 public:
  CardOverlay(std::shared_ptr<BusConnection> bus, int card) : bus_(std::move(bus)), card_(card) {}
  ~CardOverlay() {
    if (caps_ != nullptr) gst_caps_unref(caps_);
  }
  CardOverlay(const CardOverlay&) = delete;
  CardOverlay& operator=(const CardOverlay&) = delete;

  static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    static_cast<CardOverlay*>(self)->Draw(pad, buffer);
    return GST_PAD_PROBE_OK;
  }
  static void Destroy(gpointer self) { delete static_cast<CardOverlay*>(self); }

 private:
  void Draw(GstPad* pad, GstBuffer* buffer) {
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts) || pts >= nextRead_ || pts + GST_SECOND < nextRead_) {
      std::optional<CardView> card = bus_->PresentCard(card_, nullptr);
      if (card) text_ = SignalCaption(card->signal);
      nextRead_ = GST_CLOCK_TIME_IS_VALID(pts) ? pts + GST_SECOND : 0;
    }
    if (!FollowCaps(pad)) return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info_, buffer, GST_MAP_WRITE)) return;
    LumaPlane luma{GST_VIDEO_FRAME_COMP_DATA(&frame, 0), GST_VIDEO_FRAME_COMP_WIDTH(&frame, 0),
                   GST_VIDEO_FRAME_COMP_HEIGHT(&frame, 0), GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0),
                   GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0)};
    DrawMovingBar(luma, frames_++);
    DrawCaption(luma, text_);
    gst_video_frame_unmap(&frame);
  }

  // Parses the pad's caps only when they change (once per negotiation, not once per frame).
  bool FollowCaps(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps != caps_) {
      if (caps_ != nullptr) gst_caps_unref(caps_);
      caps_ = caps;
      known_ = caps_ != nullptr && gst_video_info_from_caps(&info_, caps_);
    } else if (caps != nullptr) {
      gst_caps_unref(caps);
    }
    return known_;
  }

  std::shared_ptr<BusConnection> bus_;
  int card_;
  GstCaps* caps_ = nullptr;  // the caps info_ was read from
  GstVideoInfo info_{};
  bool known_ = false;
  std::string text_;
  GstClockTime nextRead_ = 0;
  std::uint64_t frames_ = 0;
};

// A live picture in the card's formats (interlaced when its input is, as it was when the capture
// opened): colour bars, which the test source paints once and keeps, so the simulated card costs the
// host little more than a copy per frame; the moving bar and the card's signal are drawn on them.
// The source is a camera with picture controls (camera_controls.h).
GstElement* VideoSource(const CardView& card, const std::shared_ptr<BusConnection>& bus) {
  GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
  if (pattern != nullptr) {
    gst_util_set_object_arg(G_OBJECT(pattern), "pattern", "smpte100");
    g_object_set(pattern, "is-live", TRUE, nullptr);
  }
  GstElement* source =
      FixedFormatSource(NewCameraBin(), pattern, CapsOf(CaptureModesOf(card.ids), card.signal.interlaced));
  if (source == nullptr) return nullptr;
  GstPad* out = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, &CardOverlay::OnBuffer, new CardOverlay(bus, card.number),
                    &CardOverlay::Destroy);
  gst_object_unref(out);
  return source;
}

// A stereo 48 kHz S16LE 1 kHz sine of the card's tone amplitude.
GstElement* AudioSource(const CardView& card) {
  GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
  if (tone != nullptr) {
    g_object_set(tone, "freq", 1000.0, "volume", card.audio.toneAmplitude, "samplesperbuffer", 960, "is-live", TRUE,
                 nullptr);
  }
  return FixedFormatSource(gst_bin_new(nullptr), tone,
                           gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2"));
}

class SimMediaDevices : public MediaDevices {
 public:
  explicit SimMediaDevices(std::shared_ptr<BusConnection> bus) : bus_(std::move(bus)) {}

  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices;
    std::map<std::string, int> waveIns;  // audio functions of one name so far
    for (const CardView& card : bus_->PresentCards()) {
      const CaptureFunction& function = FunctionOf(card, category);
      if (card.mode != "normal" || !function.announced) continue;
      std::string name;
      if (function.friendlyName) {
        name = *function.friendlyName;
      } else if (category == MediaCategory::Video) {
        name = BaseName(card, category);
      } else {
        std::string base = BaseName(card, category);
        name = WaveInDeviceName(base, waveIns[base]++);
      }
      devices.push_back({name, DevicePath(card, category), UsbDevicePath(card.number)});
    }
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& device) override {
    EnsureMediaEngine();
    for (const CardView& card : bus_->PresentCards()) {
      for (MediaCategory category : {MediaCategory::Video, MediaCategory::Audio}) {
        if (card.mode != "normal" || !FunctionOf(card, category).announced) continue;
        if (DevicePath(card, category) != device.path) continue;
        GstElement* source = category == MediaCategory::Video ? VideoSource(card, bus_) : AudioSource(card);
        if (source == nullptr) return nullptr;
        PaceSourcePad(source, bus_);
        WatchPresence(source, bus_, card.number);
        return source;
      }
    }
    return nullptr;
  }

  // "sim:card<N>/…" (a HID interface or a capture function) belongs to card N's USB device.
  std::string UsbDeviceOf(const std::string& path) override {
    for (const CardView& card : bus_->PresentCards()) {
      std::string device = UsbDevicePath(card.number);
      if (path.starts_with(device + "/")) return device;
    }
    return {};
  }

 private:
  std::shared_ptr<BusConnection> bus_;
};

}  // namespace

std::unique_ptr<MediaDevices> CreateSimMediaDevices(std::shared_ptr<BusConnection> bus) {
  return std::make_unique<SimMediaDevices>(std::move(bus));
}

}  // namespace torvel::sim

// The simulated platform's media devices (sim_platform.cpp) are made here, in the media module.
TORVEL_MEDIA_ENTRY torvel::MediaDevices* torvel_media_sim_devices(
    const std::shared_ptr<torvel::sim::BusConnection>& bus) {
  return torvel::sim::CreateSimMediaDevices(bus).release();
}
