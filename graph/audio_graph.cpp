// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/audio_graph.h"

#include <gst/gst.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "graph/graph_elements.h"

namespace torvel {
namespace {

constexpr std::size_t kNameCharacters = 255;

// What the grabber's callback reads: interleaved S16LE stereo at the device's rate.
constexpr char kSampleFormat[] =
    "audioconvert ! capsfilter caps=\"audio/x-raw,format=S16LE,layout=interleaved,channels=2\"";

// Rows 2 onwards of the search; row 1 is the wave-in name.
constexpr std::array<const char*, 14> kKnownAudioNames = {
    "VR2210 USB, Audio Capture",          "Kavren Audio Capture",    "Varunu HDMI 3.0, Audio Capture",
    "Varunu SDI 3.0, Audio Capture",      "PL-KT880, Audio Capture", "Ostrel TRAVO, Audio Capture",
    "Ostrel TRAVO, Analog WaveIn",        "Fleet Grabber ZX40 S+",   "QTX415 4KHDMI USB, Audio Capture",
    "Halvern KX-RUVC, Audio Capture USB", "USB3.0 HD VIDEO CARD",    "Tindle Audio Capture",
    "Kavren Quillmesh Audio Ingest",      "USB Audio Device",
};

// Bits per sample of a raw audio format name: the container width ("S24_32LE" → 32, "S16LE" → 16).
std::uint16_t BitsOf(const char* format) {
  if (format == nullptr) return 0;
  const char* digits = std::strchr(format, '_');
  digits = digits != nullptr ? digits + 1 : format + 1;
  return static_cast<std::uint16_t>(std::strtoul(digits, nullptr, 10));
}

// A format of `bits` per sample: the current one when it has that width (so F32LE stays float and
// S24_32LE stays 24 bits in 32), else the signed integer one.
const char* FormatOf(std::uint16_t bits, const char* current) {
  if (current != nullptr && BitsOf(current) == bits) return current;
  switch (bits) {
    case 8: return "U8";
    case 16: return "S16LE";
    case 24: return "S24LE";
    case 32: return "S32LE";
    default: return nullptr;
  }
}

}  // namespace

std::wstring AudioWaveInName(std::wstring_view name, int index) {
  if (name.find(L"Common Analog Audio Capture") != std::wstring_view::npos) {
    return std::wstring(name.substr(0, kNameCharacters));
  }
  std::size_t cut = name.find(L", Analog WaveIn");
  std::wstring searched(name.substr(0, cut));
  wchar_t number[16];
  std::swprintf(number, 16, L"%02d", index + 1);
  searched += L", Analog WaveIn (#";
  searched += number;
  searched += L")";
  return searched.substr(0, kNameCharacters);
}

CAnalogDeviceAudioGraph::~CAnalogDeviceAudioGraph() {
  Close(false);
  sampleGrabber_.SetCallback(nullptr, nullptr);
}

bool CAnalogDeviceAudioGraph::Create(int index, std::wstring& name, PreviewSurface* owner, SampleCallback callback,
                                     void* param) {
  Close(false);  // whatever an earlier failed Create left
  if (!CreateGraphBuilder()) {
    Trace("CAnalogDeviceAudioGraph::Create( CreateGraphBuilder ) ERROR!!\n");
    return false;
  }
  std::string matched;
  if (!FindCapture(index, name, &capture_, &matched)) return false;
  return Build(matched, index, owner, callback, param);
}

bool CAnalogDeviceAudioGraph::FindCapture(int index, std::wstring& name, GstElement** filter, std::string* matched) {
  bool common = name.find(L"Common Analog Audio Capture") != std::wstring::npos;
  std::size_t cut = name.find(L", Analog WaveIn");
  if (!common && cut != std::wstring::npos) name.resize(cut);
  std::string first = NarrowText(AudioWaveInName(name, index), 1024);
  std::string tried = first;
  // Each card's wave-in carries its own number, so the numbered name already picks the index-th
  // card: it is the first (and only) device of that name.
  bool found = FindFilter(MediaCategory::Audio, first, common ? index : 0, filter, matched, FilterMatch::Exact);
  for (std::size_t i = 0; !found && i < kKnownAudioNames.size(); ++i) {
    tried = kKnownAudioNames[i];
    found = FindFilter(MediaCategory::Audio, tried, index, filter, matched, FilterMatch::Exact);
  }
  if (!found) Trace("Find Audio Filter Fail : %s\n", tried.c_str());
  return found;
}

bool CAnalogDeviceAudioGraph::CreateOnUsbDevice(int index, std::string_view usbDevice, PreviewSurface* owner,
                                                SampleCallback callback, void* param) {
  Close(false);
  if (!CreateGraphBuilder()) {
    Trace("CAnalogDeviceAudioGraph::Create( CreateGraphBuilder ) ERROR!!\n");
    return false;
  }
  std::string matched;
  if (!FindFilterOnUsbDevice(MediaCategory::Audio, usbDevice, &capture_, &matched)) {
    Trace("Find Audio Filter Fail : %s\n", std::string(usbDevice).c_str());
    return false;
  }
  return Build(matched, index, owner, callback, param);
}

bool CAnalogDeviceAudioGraph::Build(const std::string& matched, int index, PreviewSurface* owner,
                                    SampleCallback callback, void* param) {
  if (!AddFilter(matched, capture_)) return false;
  deviceIndex_ = index;
  if ((owner != nullptr || callback != nullptr) && !AddGrabberAndRenderer(owner)) return false;
  streamConfig_ = AddStreamConfig(capture_);
  if (streamConfig_ == nullptr) {
    Trace("CAnalogDeviceAudioGraph::Create( IAMStreamConfig ) ERROR!!\n");
    return false;
  }
  if (grabberControl_) {
    if (!AddSampleFormat()) {
      Trace("CAnalogDeviceAudioGraph::Create( Sample Format ) ERROR!!\n");
      return false;
    }
    if (!sampleGrabber_.Attach(grabberFilter_)) {
      Trace("CAnalogDeviceAudioGraph::Create( SetCallback ) ERROR!!\n");
      return false;
    }
    sampleGrabber_.SetCallback(callback, param);
  }
  if (owner != nullptr) {
    if (!ConnectFilters(Output(), grabberFilter_) || !ConnectFilters(grabberFilter_, renderer_)) return false;
    GetFormat(nullptr, nullptr, nullptr);
  }
  return true;
}

// The buffers the grabber hands over are interleaved S16LE stereo whatever the device captures in
// (the form the level meters and other callbacks read); the capture format itself stays the
// device's own.
bool CAnalogDeviceAudioGraph::AddSampleFormat() {
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(kSampleFormat, TRUE, &error);
  if (error != nullptr) g_error_free(error);
  if (bin == nullptr) return false;
  sampleFormat_ = GST_ELEMENT(gst_object_ref_sink(bin));
  return AddFilter("Sample Format", sampleFormat_) && gst_element_link(streamConfig_, sampleFormat_);
}

bool CAnalogDeviceAudioGraph::AddGrabberAndRenderer(PreviewSurface* owner) {
  GstElement* grabber = CreateSampleGrabberFilter();
  if (grabber == nullptr) {
    Trace("CAnalogDeviceAudioGraph::Create( CreateSampleGrabber ) ERROR!!\n");
    return false;
  }
  grabberFilter_ = GST_ELEMENT(gst_object_ref_sink(grabber));
  if (!AddFilter("Sample Grabber", grabberFilter_)) {
    Trace("Fail to add Sample Grabber filter !\n");
    return false;
  }
  grabberControl_ = true;
  if (owner != nullptr) {
    renderer_ = MakeHeld(silent_ ? "fakesink" : "autoaudiosink");
    if (renderer_ == nullptr) {
      Trace("CAnalogDeviceAudioGraph::Create( CreateAudioRenderer ) ERROR!!\n");
    } else {
      if (silent_) g_object_set(renderer_, "sync", FALSE, "async", FALSE, nullptr);
      AddFilter("Audio Renderer", renderer_);
    }
  }
  return true;
}

void CAnalogDeviceAudioGraph::Close(bool trace) {
  if (trace) Trace("CAnalogDeviceAudioGraph::Close()\n");
  StopIfActive();
  sampleGrabber_.Detach();
  grabberControl_ = false;
  Release(&streamConfig_);
  Release(&sampleFormat_);
  Release(&capture_);
  Release(&grabberFilter_);
  Release(&renderer_);
  deviceIndex_ = 0;
  sampleGrabber_.SetCallback(nullptr, nullptr);
  ReleaseGraph();
}

// The stream's caps (StreamCaps) cut to their first structure and fixed; null if there are none.
GstCaps* CAnalogDeviceAudioGraph::CurrentCaps() {
  GstCaps* caps = StreamCaps(streamConfig_, capture_);
  if (caps == nullptr || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) {
    if (caps != nullptr) gst_caps_unref(caps);
    return nullptr;
  }
  GstCaps* first = gst_caps_copy_nth(caps, 0);
  gst_caps_unref(caps);
  return gst_caps_fixate(first);
}

bool CAnalogDeviceAudioGraph::GetFormat(std::uint32_t* samplesPerSecond, std::uint16_t* channels,
                                        std::uint16_t* bitsPerSample) {
  if (streamConfig_ == nullptr) {
    Trace("CAnalogDeviceAudioGraph::GetFormat( NULL ) ERROR!!\n");
    return false;
  }
  GstCaps* caps = CurrentCaps();
  if (caps == nullptr) {
    Trace("CAnalogDeviceAudioGraph::GetFormat( GetFormat ) ERROR!!\n");
    return false;
  }
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  int rate = 0;
  int count = 0;
  gst_structure_get_int(structure, "rate", &rate);
  gst_structure_get_int(structure, "channels", &count);
  std::uint16_t bits = BitsOf(gst_structure_get_string(structure, "format"));
  if (samplesPerSecond != nullptr) *samplesPerSecond = static_cast<std::uint32_t>(rate);
  if (channels != nullptr) *channels = static_cast<std::uint16_t>(count);
  if (bitsPerSample != nullptr) *bitsPerSample = bits;
  Trace("CAnalogDeviceAudioGraph::GetFormat( %d, %d, %u )\n", rate, count, bits);
  gst_caps_unref(caps);
  return true;
}

bool CAnalogDeviceAudioGraph::SetFormat(std::uint16_t channels, std::uint16_t bitsPerSample,
                                        std::uint32_t samplesPerSecond) {
  GraphState before = GetState();
  if (!Stop()) {
    Trace("CAnalogDeviceAudioGraph::SetFormat( Stop ) ERROR!!\n");
    return false;
  }
  if (streamConfig_ == nullptr) {
    Trace("CAnalogDeviceAudioGraph::SetFormat( NULL ) ERROR!!\n");
    return false;
  }
  GstCaps* current = CurrentCaps();
  if (current == nullptr) {
    Trace("CAnalogDeviceAudioGraph::SetFormat( GetFormat ) ERROR!!\n");
    return false;
  }
  GstCaps* wanted = gst_caps_make_writable(current);
  const char* kept = FormatOf(bitsPerSample, gst_structure_get_string(gst_caps_get_structure(wanted, 0), "format"));
  std::string format = kept != nullptr ? kept : "";  // copied before the caps change
  gst_caps_set_simple(wanted, "channels", G_TYPE_INT, static_cast<int>(channels), "rate", G_TYPE_INT,
                      static_cast<int>(samplesPerSecond), nullptr);
  if (!format.empty()) gst_caps_set_simple(wanted, "format", G_TYPE_STRING, format.c_str(), nullptr);
  DisconnectFilters(Output(), grabberFilter_);
  DisconnectFilters(grabberFilter_, renderer_);
  g_object_set(streamConfig_, "caps", wanted, nullptr);
  if (!ConnectFilters(Output(), grabberFilter_) || !ConnectFilters(grabberFilter_, renderer_)) {
    gst_caps_unref(wanted);
    return false;
  }
  std::uint32_t blockAlign = channels * bitsPerSample / 8u;
  Trace("CAnalogDeviceAudioGraph::SetFormat( %u, %u, %u, %u )\n", channels, bitsPerSample, samplesPerSecond,
        blockAlign * samplesPerSecond);
  gst_caps_unref(wanted);
  if (!GetFormat(nullptr, nullptr, nullptr)) return false;
  if (before == kGraphRunning) return Run();
  return true;
}

}  // namespace torvel
