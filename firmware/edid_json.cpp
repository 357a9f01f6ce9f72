// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid_json.h"

#include <cmath>
#include <cstdio>

#include "firmware/edid_check.h"
#include "firmware/edid_cta.h"
#include "firmware/edid_text.h"
#include "firmware/edid_vics.h"

namespace torvel::firmware {
namespace {

using nlohmann::json;

constexpr const char* kSignalLevels[4] = {"0.7/0.3", "0.714/0.286", "1.0/0.4", "0.7/0.0"};

std::string OuiText(std::uint32_t oui) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X", (oui >> 16) & 0xFF, (oui >> 8) & 0xFF, oui & 0xFF);
  return text;
}

double Round(double value, double unit) { return std::round(value / unit) * unit; }

json Optional(const std::optional<bool>& value) { return value ? json(*value) : json(nullptr); }

json TimingJson(const EdidTiming& t) {
  return {
      {"width", t.hActive},
      {"height", t.FrameHeight()},
      {"interlaced", t.interlaced},
      {"refresh_hz", Round(t.RefreshHz(), 0.001)},
      {"pixel_clock_khz", t.pixelClockKhz},
      {"h_front", t.hSyncOffset},
      {"h_sync", t.hSyncWidth},
      {"h_back", t.hBlanking - t.hSyncOffset - t.hSyncWidth},
      {"v_front", t.vSyncOffset},
      {"v_sync", t.vSyncWidth},
      {"v_back", t.vBlanking - t.vSyncOffset - t.vSyncWidth},
      {"sync", EdidSyncTypeName(t.SyncType())},
      {"h_sync_positive", Optional(t.HSyncPositive())},
      {"v_sync_positive", Optional(t.VSyncPositive())},
      {"width_mm", t.widthMm},
      {"height_mm", t.heightMm},
  };
}

json ModeJson(const EdidMode& m) {
  return {{"width", m.width},
          {"height", m.height},
          {"refresh_hz", m.refreshHz},
          {"interlaced", m.interlaced},
          {"aspect", m.aspect}};
}

json ModesJson(const std::vector<EdidMode>& modes) {
  json list = json::array();
  for (const EdidMode& m : modes) list.push_back(ModeJson(m));
  return list;
}

json RangeJson(const EdidRangeLimits& r) {
  return {{"v_min_hz", r.vMinHz},
          {"v_max_hz", r.vMaxHz},
          {"h_min_khz", r.hMinKhz},
          {"h_max_khz", r.hMaxKhz},
          {"max_pixel_clock_mhz", r.maxPixelClockMhz}};
}

json DisplayJson(const Edid& edid) {
  const EdidDisplay& d = edid.display;
  const bool v14 = edid.version == 1 && edid.revision >= 4;
  json out = {{"input", d.digital ? "digital" : "analog"}};
  if (d.digital) {
    out["bit_depth"] = v14 && d.bitDepth ? json(d.bitDepth) : json(nullptr);
    out["interface"] = v14 ? json(EdidInterfaceName(d.interfaceCode)) : json(nullptr);
    out["dfp1x"] = !v14 && d.dfp1x;
  } else {
    out["signal_level_v"] = kSignalLevels[d.signalLevel];
    out["blank_to_black"] = d.blankToBlack;
    out["sync"] = {{"separate", d.separateSync},
                   {"composite", d.compositeSync},
                   {"on_green", d.syncOnGreen},
                   {"serration", d.serration}};
  }
  out["width_cm"] = d.widthCm;
  out["height_cm"] = d.heightCm;
  out["gamma"] = d.gammaHundredths ? json(d.gammaHundredths / 100.0) : json(nullptr);
  out["dpms"] = {{"standby", d.standby}, {"suspend", d.suspend}, {"off", d.activeOff}};
  out["colour_type"] = d.colourType;
  out["srgb_default"] = d.srgbDefault;
  out["preferred_timing_native"] = d.preferredIsNative;
  out["continuous_frequency"] = d.continuousFrequency;
  return out;
}

json ChromaJson(const EdidChromaticity& c) {
  const auto point = [](const EdidChromaPoint& p) { return json::array({p.x / 1024.0, p.y / 1024.0}); };
  return {{"red", point(c.red)}, {"green", point(c.green)}, {"blue", point(c.blue)}, {"white", point(c.white)}};
}

const char* DescriptorType(EdidDescriptorKind kind) {
  switch (kind) {
    case EdidDescriptorKind::kTiming: return "timing";
    case EdidDescriptorKind::kSerial: return "serial";
    case EdidDescriptorKind::kText: return "text";
    case EdidDescriptorKind::kRangeLimits: return "range_limits";
    case EdidDescriptorKind::kName: return "name";
    case EdidDescriptorKind::kColourPoint: return "colour_point";
    case EdidDescriptorKind::kStandardTimings: return "standard_timings";
    case EdidDescriptorKind::kColourManagement: return "colour_management";
    case EdidDescriptorKind::kCvtCodes: return "cvt_codes";
    case EdidDescriptorKind::kEstablishedIII: return "established_timings_iii";
    case EdidDescriptorKind::kDummy: return "dummy";
    case EdidDescriptorKind::kOther: return "other";
  }
  return "other";
}

json DescriptorJson(const EdidDescriptor& d) {
  json out = {{"type", DescriptorType(d.kind)}, {"offset", d.offset}};
  if (d.timing) out["timing"] = TimingJson(*d.timing);
  if (d.kind == EdidDescriptorKind::kName || d.kind == EdidDescriptorKind::kSerial ||
      d.kind == EdidDescriptorKind::kText) {
    out["text"] = d.text;
  }
  if (d.range) out["range"] = RangeJson(*d.range);
  if (d.kind == EdidDescriptorKind::kStandardTimings) out["modes"] = ModesJson(d.modes);
  if (d.kind == EdidDescriptorKind::kOther) out["tag"] = d.tag;
  return out;
}

json VicJson(const CtaVic& v) {
  json out = {{"vic", v.vic}, {"native", v.native}};
  if (std::optional<VideoFormat> f = CtaVideoFormat(v.vic)) {
    out["width"] = f->width;
    out["height"] = f->height;
    out["interlaced"] = f->interlaced;
    out["refresh_hz"] = f->RefreshHz();
    out["pixel_clock_khz"] = f->pixelClockKhz;
    out["aspect"] = f->aspect;
  }
  return out;
}

json VicsJson(const std::vector<CtaVic>& vics) {
  json list = json::array();
  for (const CtaVic& v : vics) list.push_back(VicJson(v));
  return list;
}

json AudioJson(std::span<const std::uint8_t> payload) {
  json formats = json::array();
  for (const CtaAudioFormat& f : AudioFormats(payload)) {
    json format = {{"format", f.Name()}, {"code", f.code}, {"channels", f.channels}, {"rates_khz", f.RatesKhz()}};
    if (f.code == 1) format["sample_sizes_bits"] = f.SampleSizes();
    if (auto rate = f.MaxBitRateKbps()) format["max_bit_rate_kbps"] = *rate;
    if (f.code >= 9 && f.code <= 15) format["format_byte"] = f.third;
    if (!f.Parameters().empty()) format["parameters"] = f.Parameters();
    if (f.code == 15) format["extended_code"] = f.extendedCode;
    formats.push_back(std::move(format));
  }
  return formats;
}

void HdmiJson(const HdmiVendorBlock& h, const CtaExtension& cta, json& out) {
  out["physical_address"] = std::to_string(h.address[0]) + "." + std::to_string(h.address[1]) + "." +
                            std::to_string(h.address[2]) + "." + std::to_string(h.address[3]);
  out["supports_ai"] = h.supportsAi;
  out["deep_colour"] = {{"dc48", h.dc48}, {"dc36", h.dc36}, {"dc30", h.dc30}, {"y444", h.dcY444}};
  out["dvi_dual"] = h.dviDual;
  out["max_tmds_clock_mhz"] = h.maxTmdsMhz ? json(*h.maxTmdsMhz) : json(nullptr);
  out["content_types"] = h.contentTypes;
  if (h.videoLatency) out["latency"] = {{"video", *h.videoLatency}, {"audio", *h.audioLatency}};
  out["hdmi_vics"] = h.hdmiVics;
  out["present_3d"] = h.present3d;
  out["structures_3d"] = h.structures3d;
  if (h.mask3d) {
    const std::vector<CtaVic> all = AllVideoVics(cta);
    json vics = json::array();
    for (std::size_t bit = 0; bit < 16 && bit < all.size(); ++bit) {
      if (*h.mask3d & (1u << bit)) vics.push_back(all[bit].vic);
    }
    out["vics_3d"] = vics;
  }
}

void ForumJson(const HdmiForumBlock& f, json& out) {
  out["version"] = f.version;
  out["max_tmds_character_rate_mhz"] = f.maxTmdsCharacterRateMhz;
  out["scdc"] = f.scdc;
  out["read_request"] = f.readRequest;
  out["lte_340_scramble"] = f.lte340Scramble;
  out["deep_colour_420"] = {{"dc48", f.dc48_420}, {"dc36", f.dc36_420}, {"dc30", f.dc30_420}};
  out["max_frl_rate"] = f.maxFrlRate;
}

void ExtendedJson(const CtaDataBlock& block, const CtaExtension& cta, json& out) {
  const std::span<const std::uint8_t> p = block.payload;
  switch (static_cast<CtaExtendedTag>(*block.extendedTag)) {
    case CtaExtendedTag::kVideoCapability:
      out["type"] = "video_capability";
      if (auto v = DecodeVideoCapability(p)) {
        out["selectable_ycc_quantization"] = v->selectableYcc;
        out["selectable_rgb_quantization"] = v->selectableRgb;
        out["pt_scan"] = ScanBehaviour(v->pt);
        out["it_scan"] = ScanBehaviour(v->it);
        out["ce_scan"] = ScanBehaviour(v->ce);
      }
      break;
    case CtaExtendedTag::kColorimetry:
      out["type"] = "colorimetry";
      out["colorimetry"] = ColorimetryNames(p);
      break;
    case CtaExtendedTag::kHdrStaticMetadata:
      out["type"] = "hdr_static_metadata";
      if (auto h = DecodeHdrStaticMetadata(p)) {
        out["transfer_functions"] = h->transferFunctions;
        out["metadata_types"] = h->metadataTypes;
        if (h->maxLuminance) out["max_luminance"] = Round(*h->maxLuminance, 0.001);
        if (h->maxFrameAverage) out["max_frame_average_luminance"] = Round(*h->maxFrameAverage, 0.001);
        if (h->minLuminance) out["min_luminance"] = Round(*h->minLuminance, 0.001);
      }
      break;
    case CtaExtendedTag::kYCbCr420Video:
      out["type"] = "ycbcr420_video";
      out["vics"] = VicsJson(VideoVics(p.subspan(1)));
      break;
    case CtaExtendedTag::kYCbCr420CapabilityMap:
      out["type"] = "ycbcr420_capability_map";
      out["all"] = p.size() <= 1;
      out["vics"] = VicsJson(YCbCr420MapVics(p, AllVideoVics(cta)));
      break;
    default:
      out["type"] = "extended";
      out["name"] = CtaExtendedTagName(*block.extendedTag);
      break;
  }
}

json DataBlockJson(const CtaDataBlock& block, const CtaExtension& cta) {
  json out = {{"type", "unknown"}, {"tag", block.tag}, {"offset", block.offset}, {"length", block.payload.size()}};
  const std::span<const std::uint8_t> p = block.payload;
  switch (block.tag) {
    case 1:
      out["type"] = "audio";
      out["formats"] = AudioJson(p);
      break;
    case 2:
      out["type"] = "video";
      out["vics"] = VicsJson(VideoVics(p));
      break;
    case 4:
      out["type"] = "speaker_allocation";
      out["speakers"] = SpeakerNames(p);
      break;
    case 3:
      out["type"] = "vendor";
      if (block.oui) out["oui"] = OuiText(*block.oui);
      if (block.oui == kHdmiOui) {
        out["type"] = "hdmi";
        if (auto h = DecodeHdmiVendorBlock(p)) HdmiJson(*h, cta, out);
      } else if (block.oui == kHdmiForumOui) {
        out["type"] = "hdmi_forum";
        if (auto f = DecodeHdmiForumBlock(p)) ForumJson(*f, out);
      }
      break;
    case 7:
      if (!block.extendedTag) break;
      out["extended_tag"] = *block.extendedTag;
      ExtendedJson(block, cta, out);
      break;
    default: break;
  }
  return out;
}

json BlockJson(const EdidBlock& block, std::size_t index) {
  json out = {
      {"index", index}, {"tag", block.tag}, {"checksum", block.storedChecksum}, {"checksum_valid", block.ChecksumOk()}};
  if (index == 0) {
    out["type"] = "base";
    return out;
  }
  if (!block.cta) {
    out["type"] = "unknown";
    return out;
  }
  const CtaExtension& cta = *block.cta;
  out["type"] = "cta861";
  out["revision"] = cta.revision;
  out["underscan"] = cta.Underscan();
  out["basic_audio"] = cta.BasicAudio();
  out["ycbcr444"] = cta.YCbCr444();
  out["ycbcr422"] = cta.YCbCr422();
  out["native_timings"] = cta.NativeTimings();
  json blocks = json::array();
  for (const CtaDataBlock& data : cta.dataBlocks) blocks.push_back(DataBlockJson(data, cta));
  out["data_blocks"] = blocks;
  json timings = json::array();
  for (const EdidTiming& t : cta.timings) timings.push_back(TimingJson(t));
  out["timings"] = timings;
  return out;
}

json OptionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

nlohmann::json EdidJson(const Edid& edid) {
  json descriptors = json::array();
  for (const EdidDescriptor& d : edid.descriptors) descriptors.push_back(DescriptorJson(d));
  json blocks = json::array();
  for (std::size_t i = 0; i < edid.blocks.size(); ++i) blocks.push_back(BlockJson(edid.blocks[i], i));
  return {
      {"manufacturer", edid.manufacturerId},
      {"product_code", edid.productCode},
      {"serial_number", edid.serialNumber},
      {"week", edid.week == 0 || edid.week == 0xFF ? json(nullptr) : json(edid.week)},
      {"year", edid.year},
      {"model_year", edid.week == 0xFF},
      {"version", std::to_string(edid.version) + "." + std::to_string(edid.revision)},
      {"display", DisplayJson(edid)},
      {"chromaticity", ChromaJson(edid.chromaticity)},
      {"established_timings", ModesJson(edid.establishedTimings)},
      {"standard_timings", ModesJson(edid.standardTimings)},
      {"descriptors", descriptors},
      {"preferred_timing", edid.preferredTiming ? TimingJson(*edid.preferredTiming) : json(nullptr)},
      {"monitor_name", OptionalText(edid.monitorName)},
      {"monitor_serial", OptionalText(edid.monitorSerial)},
      {"range_limits", edid.rangeLimits ? RangeJson(*edid.rangeLimits) : json(nullptr)},
      {"extension_count", edid.extensionCount},
      {"blocks", blocks},
      {"problems", EdidProblems(edid)},
      {"remarks", edid.remarks},
  };
}

}  // namespace torvel::firmware
