// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/video_graph.h"

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "graph/element_parts.h"
#include "graph/graph_elements.h"
#include "graph/window_renderer.h"

namespace torvel {
namespace {

constexpr std::size_t kNameCharacters = 255;

// decodebin exposes its output only once data flows; the bin's "src" ghost pad follows it.
void OnDecoded(GstElement*, GstPad* pad, gpointer ghost) {
  if (GST_PAD_IS_SRC(pad)) gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), pad);
}

// "AVI Decompressor": MJPEG is decoded, raw video passes through.
GstElement* MakeDecompressor() {
  Parts parts{"decodebin"};
  if (!parts.ok()) return nullptr;
  GstElement* bin = gst_bin_new(nullptr);
  parts.Into(bin);
  GstPad* in = gst_element_get_static_pad(parts[0], "sink");
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
  gst_object_unref(in);
  GstPad* out = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
  gst_element_add_pad(bin, out);
  g_signal_connect(parts[0], "pad-added", G_CALLBACK(OnDecoded), out);
  return GST_ELEMENT(gst_object_ref_sink(bin));
}

// "Color Space Converter": scales to the size the renderer asks for while it converts colour (the
// preview needs only the pixels the surface shows; converting the full frame would cost several
// times as much), then mirrors with videoflip when available. videoconvertscale does both in one
// pass; before GStreamer 1.22, videoscale then videoconvert.
GstElement* MakeConverter(GstElement** flip) {
  std::optional<Parts> steps(std::in_place, std::initializer_list<const char*>{"videoconvertscale"});
  if (!steps->ok()) steps.emplace(std::initializer_list<const char*>{"videoscale", "videoconvert"});
  Parts& convert = *steps;
  if (!convert.ok()) return nullptr;
  // The surface takes square pixels, so a picture of another shape gets black bars, not stretched.
  g_object_set(convert[0], "add-borders", TRUE, nullptr);
  // A preview a quarter of the picture's width shows no difference from resampled chroma or
  // dithering, which cost a third of the conversion.
  gst_util_set_object_arg(G_OBJECT(convert.back()), "chroma-mode", "none");
  gst_util_set_object_arg(G_OBJECT(convert.back()), "dither", "none");
  Parts mirror{"videoflip"};
  GstElement* bin = gst_bin_new(nullptr);
  if (!convert.Into(bin)) {
    gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  GstElement* last = convert.back();
  *flip = nullptr;
  if (mirror.ok()) {
    mirror.Into(bin);
    gst_element_link(last, mirror[0]);
    *flip = last = mirror[0];
    // Unmirrored frames pass as they are; videoflip itself only stops copying them once its method
    // has changed back to none.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(mirror[0]), TRUE);
  }
  return GhostedBin(bin, convert[0], last);
}

// The renderer's frame itself, mapped and held while the preview shows it: the converter wrote it
// once and nobody copies it on its way to the screen. The converter's pool takes it back with the
// last holder, on whatever thread that is.
class MappedFrame {
 public:
  static std::shared_ptr<const FramePixels> Hold(GstBuffer* buffer) {
    auto frame = std::make_shared<MappedFrame>(gst_buffer_ref(buffer));
    if (!frame->mapped_) return nullptr;
    return {frame, &frame->pixels_};
  }
  explicit MappedFrame(GstBuffer* buffer)
      : buffer_(buffer), mapped_(gst_buffer_map(buffer, &map_, GST_MAP_READ) != 0), pixels_(map_.data, map_.size) {}
  MappedFrame(const MappedFrame&) = delete;
  MappedFrame& operator=(const MappedFrame&) = delete;
  ~MappedFrame() {
    if (mapped_) gst_buffer_unmap(buffer_, &map_);
    gst_buffer_unref(buffer_);
  }

 private:
  GstBuffer* buffer_;
  GstMapInfo map_{};
  bool mapped_;
  FramePixels pixels_;
};

// Width and height of the frames reaching `pad` (its current caps); nullopt before any caps.
std::optional<std::pair<int, int>> FrameSizeOn(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) return std::nullopt;
  std::pair<int, int> size{0, 0};
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  gst_structure_get_int(structure, "width", &size.first);
  gst_structure_get_int(structure, "height", &size.second);
  gst_caps_unref(caps);
  return size;
}

std::uint64_t PackedSize(int width, int height) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32) | static_cast<std::uint32_t>(height);
}

// "Enhanced Video Renderer": takes frames of the surface's size and format (which the converter
// produces) and hands each to `graph`'s OnFrame.
GstElement* MakeRenderer(GstElement** size, int width, int height, GCallback onFrame, gpointer graph) {
  Parts parts{"capsfilter", "fakesink"};
  if (!parts.ok()) return nullptr;
  GstCaps* caps = RendererCaps(width, height, false);
  g_object_set(parts[0], "caps", caps, nullptr);
  gst_caps_unref(caps);
  g_object_set(parts[1], "signal-handoffs", TRUE, "sync", FALSE, "async", FALSE, nullptr);
  g_signal_connect(parts[1], "handoff", onFrame, graph);
  GstElement* bin = gst_bin_new(nullptr);
  if (!parts.Into(bin)) {
    gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  *size = parts[0];
  return GhostedBin(bin, parts[0], parts[1]);
}

std::uint32_t InterlaceFlagsOf(const GstStructure* structure) {
  const char* mode = gst_structure_get_string(structure, "interlace-mode");
  if (mode == nullptr || g_str_equal(mode, "progressive")) return 0;
  if (g_str_equal(mode, "alternate") || g_str_equal(mode, "fields")) {
    return kInterlaceIsInterlaced | kInterlaceOneFieldPerSample;
  }
  return kInterlaceIsInterlaced;
}

std::string FourccText(std::uint32_t fourcc) {
  std::string text;
  for (int shift = 0; shift < 32; shift += 8) {
    char c = static_cast<char>((fourcc >> shift) & 0xFF);
    text += std::isprint(static_cast<unsigned char>(c)) ? c : '.';
  }
  return text;
}

void SetOutputs(const VideoFormat& format, std::uint32_t* fourcc, std::int32_t* width, std::int32_t* height,
                std::uint32_t* bitCount, double* frameRate) {
  if (fourcc != nullptr) *fourcc = format.fourcc;
  if (width != nullptr) *width = format.width;
  if (height != nullptr) *height = format.height;
  if (bitCount != nullptr) *bitCount = format.bitCount;
  if (frameRate != nullptr) *frameRate = format.frameRate;
}

}  // namespace

CAnalogDeviceVideoGraph::~CAnalogDeviceVideoGraph() {
  Close(false);
  sampleGrabber_.SetCallback(nullptr, nullptr);
}

bool CAnalogDeviceVideoGraph::Create(std::wstring& name, int index, PreviewSurface* owner, SampleCallback callback,
                                     void* param) {
  Close(false);  // whatever an earlier failed Create left
  if (!CreateGraphBuilder()) return false;
  std::string matched;
  if (!FindCapture(name, index, &capture_, &matched)) return false;
  return Build(matched, owner, callback, param);
}

bool CAnalogDeviceVideoGraph::FindCapture(std::wstring& name, int index, GstElement** filter, std::string* matched) {
  std::wstring search = name.substr(0, kNameCharacters);
  if (FindFilter(MediaCategory::Video, NarrowText(search, 1024), index, filter, matched, FilterMatch::Prefix)) {
    return true;
  }
  name = kFallbackVideoName;
  search = kFallbackVideoName;
  return FindFilter(MediaCategory::Video, NarrowText(search, 1024), index, filter, matched, FilterMatch::Prefix);
}

bool CAnalogDeviceVideoGraph::CreateOnUsbDevice(std::string_view usbDevice, std::wstring& name, PreviewSurface* owner,
                                                SampleCallback callback, void* param) {
  Close(false);
  if (!CreateGraphBuilder()) return false;
  std::string matched;
  if (!FindFilterOnUsbDevice(MediaCategory::Video, usbDevice, &capture_, &matched)) return false;
  name = WideText(matched);
  return Build(matched, owner, callback, param);
}

bool CAnalogDeviceVideoGraph::Build(const std::string& matched, PreviewSurface* owner, SampleCallback callback,
                                    void* param) {
  if (!AddFilter(matched, capture_)) return false;
  if (callback != nullptr && !AddGrabber(callback, param)) return false;
  if (owner != nullptr && !AddPreview(*owner)) return false;
  streamConfig_ = AddStreamConfig(capture_);
  procAmp_ = GST_IS_COLOR_BALANCE(capture_);
  if (!GetFormat(&format_.fourcc, &format_.width, &format_.height, &format_.bitCount, &format_.frameRate)) {
    return false;
  }
  if (!SetFormat(format_.fourcc, format_.width, format_.height, format_.bitCount, owner, format_.frameRate)) {
    return false;
  }
  Trace("CAnalogDeviceVideoGraph::Create( %s )\n", matched.c_str());
  return true;
}

bool CAnalogDeviceVideoGraph::AddGrabber(SampleCallback callback, void* param) {
  GstElement* grabber = CreateSampleGrabberFilter();
  if (grabber == nullptr) {
    Trace("CAnalogDeviceVideoGraph::Create( CreateSampleGrabber ) ERROR!!\n");
    return false;
  }
  grabberFilter_ = GST_ELEMENT(gst_object_ref_sink(grabber));
  if (!AddFilter("SampleGrabber", grabberFilter_)) return false;
  if (!sampleGrabber_.Attach(grabberFilter_)) {
    Trace("CAnalogDeviceVideoGraph::Create( SetCallback ) ERROR!!\n");
    return false;
  }
  sampleGrabber_.SetCallback(callback, param);
  return true;
}

bool CAnalogDeviceVideoGraph::AddPreview(const PreviewSurface& owner) {
  decompressor_ = MakeDecompressor();
  GstElement* flip = nullptr;
  converter_ = MakeConverter(&flip);
  if (decompressor_ == nullptr || converter_ == nullptr) {
    Trace("CAnalogDeviceVideoGraph::Create( FindFilter(Color Space Converter / AVI Decompressor) ) ERROR!!\n");
    return false;
  }
  // On a window the surface offers, the sink draws the frames itself; else they are handed over.
  GstPadProbeCallback shown = [](GstPad* pad, GstPadProbeInfo*, gpointer graph) {
    OnShownOnWindow(pad, graph);
    return GST_PAD_PROBE_OK;
  };
  renderer_ = MakeWindowRenderer(owner.window(), &rendererSize_, owner.width(), owner.height(), shown, this);
  onWindow_ = renderer_ != nullptr;
  if (!onWindow_) {
    renderer_ = MakeRenderer(&rendererSize_, owner.width(), owner.height(),
                             G_CALLBACK(&CAnalogDeviceVideoGraph::OnFrame), this);
  }
  if (renderer_ == nullptr) {
    Trace("CAnalogDeviceVideoGraph::Create( CreateVideoRenderer ) ERROR!!\n");
    return false;
  }
  if (!AddFilter("AVI Decompressor", decompressor_) || !AddFilter("Color Space Converter", converter_) ||
      !AddFilter("Enhanced Video Renderer", renderer_)) {
    return false;
  }
  flip_ = flip;
  if (flip_ != nullptr) Trace("CAnalogDeviceVideoGraph::Create( FindInterface(IID_ICustomColorConverter) )\n");
  return true;
}

void CAnalogDeviceVideoGraph::Close(bool trace) {
  if (trace) Trace("CAnalogDeviceVideoGraph::Close()\n");
  StopIfActive();
  sampleGrabber_.Detach();
  for (GstElement** element : {&grabberFilter_, &converter_, &decompressor_, &renderer_, &terminator_}) {
    Release(element);
  }
  flip_ = nullptr;
  rendererSize_ = nullptr;
  onWindow_ = false;
  surface_ = nullptr;
  sampleGrabber_.SetCallback(nullptr, nullptr);
  Release(&streamConfig_);
  procAmp_ = false;
  Release(&capture_);
  format_ = VideoFormat{};
  ReleaseGraph();
}

bool CAnalogDeviceVideoGraph::GetFormat(std::uint32_t* fourcc, std::int32_t* width, std::int32_t* height,
                                        std::uint32_t* bitCount, double* frameRate) {
  if (streamConfig_ == nullptr) {
    Trace("CAnalogDeviceVideoGraph::GetFormat( NULL ) ERROR!!\n");
    return false;
  }
  GstCaps* caps = StreamCaps(streamConfig_, capture_);
  VideoFormat format;
  bool read = FirstVideoFormat(caps, &format);
  gst_caps_unref(caps);
  if (!read) {
    Trace("CAnalogDeviceVideoGraph::GetFormat( GetFormat ) ERROR!!\n");
    return false;
  }
  SetOutputs(format, fourcc, width, height, bitCount, frameRate);
  Trace("CAnalogDeviceVideoGraph::GetFormat( %s, %d, %d, %u, %f )\n", FourccText(format.fourcc).c_str(), format.width,
        format.height, format.bitCount, format.frameRate);
  return true;
}

void CAnalogDeviceVideoGraph::Disconnect() {
  GstElement* out = Output();
  DisconnectFilters(out, grabberFilter_);
  DisconnectFilters(Grabbed() ? grabberFilter_ : out, decompressor_);
  DisconnectFilters(decompressor_, converter_);
  DisconnectFilters(converter_, renderer_);
  DisconnectFilters(Grabbed() ? grabberFilter_ : out, terminator_);
}

bool CAnalogDeviceVideoGraph::Reconnect(PreviewSurface* owner) {
  GstElement* first = Output();
  if (Grabbed()) {
    if (!ConnectFilters(first, grabberFilter_)) return false;
    first = grabberFilter_;
  }
  if (!Previewed()) {
    if (terminator_ == nullptr) {
      terminator_ = MakeHeld("fakesink");
      if (terminator_ == nullptr || !AddFilter("Null Renderer", terminator_)) return false;
      g_object_set(terminator_, "sync", FALSE, "async", FALSE, nullptr);
    }
    return ConnectFilters(first, terminator_);
  }
  if (!ConnectFilters(first, decompressor_) || !ConnectFilters(decompressor_, converter_) ||
      !ConnectFilters(converter_, renderer_)) {
    return false;
  }
  if (owner != nullptr) {
    surface_ = owner;
    return RefreshDisplayWindow();
  }
  return true;
}

bool CAnalogDeviceVideoGraph::SetFormat(std::uint32_t fourcc, std::int32_t width, std::int32_t height,
                                        std::uint32_t bitCount, PreviewSurface* owner, double frameRate) {
  GraphState before = GetState();
  Stop();
  Disconnect();
  if (streamConfig_ != nullptr) SetFormat2(fourcc, width, height, bitCount, frameRate);
  if (!Reconnect(owner)) {
    Trace("CAnalogDeviceVideoGraph::SetFormat( Connect ) ERROR!!\n");
    return false;
  }
  Trace("CAnalogDeviceVideoGraph::SetFormat( %s, %d, %d, %u, %f )\n", FourccText(fourcc).c_str(), width, height,
        bitCount, frameRate);
  if (before == kGraphRunning) return Run();
  return true;
}

void CAnalogDeviceVideoGraph::SetFormat2(std::uint32_t fourcc, std::int32_t width, std::int32_t height,
                                         std::uint32_t bitCount, double frameRate) {
  if (streamConfig_ == nullptr) {
    Trace("CAnalogDeviceVideoGraph::SetFormat2( NULL ) ERROR!!\n");
    return;
  }
  GstCaps* offered = OfferedCaps(capture_);
  if (gst_caps_is_empty(offered)) {
    gst_caps_unref(offered);
    return;
  }
  GstCaps* wanted = CapsForVideoFormat({fourcc, width, height, bitCount, frameRate}, offered);
  if (wanted != nullptr && gst_caps_can_intersect(wanted, offered)) {
    g_object_set(streamConfig_, "caps", wanted, nullptr);
  } else {
    Trace("CAnalogDeviceVideoGraph::SetFormat2( SetFormat ) ERROR!!\n");
  }
  if (wanted != nullptr) gst_caps_unref(wanted);
  gst_caps_unref(offered);
}

bool CAnalogDeviceVideoGraph::GetCapsFormat(std::uint32_t* fourcc, std::int32_t* width, std::int32_t* height,
                                            std::uint32_t* bitCount, double* frameRate, std::uint32_t* interlaceFlags) {
  if (streamConfig_ == nullptr) return false;
  GstCaps* offered = OfferedCaps(capture_);
  VideoFormat format;
  bool found = FirstVideoFormat(offered, &format);
  if (found) {
    interlaceFlags_ = InterlaceFlagsOf(gst_caps_get_structure(offered, 0));
    SetOutputs(format, fourcc, width, height, bitCount, frameRate);
    if (interlaceFlags != nullptr) *interlaceFlags = interlaceFlags_;
  }
  gst_caps_unref(offered);
  return found;
}

void CAnalogDeviceVideoGraph::SetVideoProcAmpProperty(std::int32_t property, std::int32_t value) {
  if (!procAmp_) {
    Trace("CAnalogDeviceVideoGraph::SetVideoProcAmpProperty( NULL ) ERROR!!\n");
    return;
  }
  static constexpr std::array<const char*, 4> kLabels = {"BRIGHTNESS", "CONTRAST", "HUE", "SATURATION"};
  if (property < 0 || property >= static_cast<std::int32_t>(kLabels.size())) return;
  GstColorBalance* balance = GST_COLOR_BALANCE(capture_);
  for (const GList* item = gst_color_balance_list_channels(balance); item != nullptr; item = item->next) {
    auto* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
    gchar* label = g_ascii_strup(channel->label, -1);
    bool match = g_strrstr(label, kLabels[property]) != nullptr;
    g_free(label);
    if (match) {
      gst_color_balance_set_value(balance, channel, value);
      return;
    }
  }
}

bool CAnalogDeviceVideoGraph::RefreshDisplayWindow() {
  if (rendererSize_ == nullptr) {
    Trace("CAnalogDeviceVideoGraph::RefreshDisplayWindow( 1 ) ERROR!!\n");
    return false;
  }
  PreviewSurface* surface = surface_;
  if (surface == nullptr) {
    Trace("CAnalogDeviceVideoGraph::RefreshDisplayWindow( 2 ) ERROR!!\n");
    return false;
  }
  if (surface->width() <= 0 || surface->height() <= 0) {
    Trace("CAnalogDeviceVideoGraph::RefreshDisplayWindow( 3 ) ERROR!!\n");
    return false;
  }
  AskForSize(surface->width(), surface->height());
  return true;
}

void CAnalogDeviceVideoGraph::AskForSize(int width, int height) {
  askedSize_ = PackedSize(width, height);
  GstCaps* caps = RendererCaps(width, height, onWindow_);
  g_object_set(rendererSize_, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

void CAnalogDeviceVideoGraph::FollowSurface(const PreviewSurface& surface, int width, int height) {
  int wantedWidth = surface.width();
  int wantedHeight = surface.height();
  if (wantedWidth <= 0 || wantedHeight <= 0 || (wantedWidth == width && wantedHeight == height)) return;
  if (askedSize_ == PackedSize(wantedWidth, wantedHeight)) return;  // the new size is on its way
  AskForSize(wantedWidth, wantedHeight);
}

bool CAnalogDeviceVideoGraph::SetMirror(int mode) {
  if (flip_ == nullptr) return false;
  static constexpr std::array<const char*, 3> kMethods = {"none", "horizontal-flip", "vertical-flip"};
  if (mode < 0 || mode >= static_cast<int>(kMethods.size())) return false;
  gst_util_set_object_arg(G_OBJECT(flip_), "method", kMethods[mode]);
  return true;
}

void CAnalogDeviceVideoGraph::OnFrame(GstElement*, GstBuffer* buffer, GstPad* pad, void* graph) {
  auto* self = static_cast<CAnalogDeviceVideoGraph*>(graph);
  PreviewSurface* surface = self->surface_;
  std::optional<std::pair<int, int>> size = FrameSizeOn(pad);
  if (surface == nullptr || !size) return;
  std::shared_ptr<const FramePixels> pixels = MappedFrame::Hold(buffer);
  if (pixels == nullptr) return;
  surface->PresentHeld(std::move(pixels), size->first, size->second);
  self->FollowSurface(*surface, size->first, size->second);
}

void CAnalogDeviceVideoGraph::OnShownOnWindow(GstPad* pad, void* graph) {
  auto* self = static_cast<CAnalogDeviceVideoGraph*>(graph);
  PreviewSurface* surface = self->surface_;
  std::optional<std::pair<int, int>> size = FrameSizeOn(pad);
  if (surface == nullptr || !size) return;
  // The sink only learns of a new window size when asked (it leaves the window's events alone).
  if (surface->TakeWindowChange()) FitSinkToWindow(pad);
  surface->ShownOnWindow(size->first, size->second);
  self->FollowSurface(*surface, size->first, size->second);
}

}  // namespace torvel
