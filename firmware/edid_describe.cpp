// SPDX-License-Identifier: LGPL-2.1-or-later
// The readable decode of an EDID: each block in order, with every field a technician compares when
// programming a card's EDID, laid out block by block with indented sections.
#include <cstdarg>
#include <cstdio>

#include "base/text.h"
#include "firmware/edid_check.h"
#include "firmware/edid_cta.h"
#include "firmware/edid_text.h"
#include "firmware/edid_vics.h"

namespace torvel::firmware {
namespace {

std::string Join(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

std::string Number(double value) {
  std::string text = Format("%.1f", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

// Lines at a depth of indentation, two spaces a level.
class Writer {
 public:
  void Line(int depth, const std::string& text) { out_ += std::string(2 * depth, ' ') + text + "\n"; }
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// Video and sync levels, then the whole swing.
constexpr const char* kSignalLevels[4] = {"0.700/0.300 V (1.000 V p-p)", "0.714/0.286 V (1.000 V p-p)",
                                          "1.000/0.400 V (1.400 V p-p)", "0.700/0.000 V (0.700 V p-p)"};
constexpr const char* kAnalogColour[4] = {"monochrome or greyscale", "RGB colour", "non-RGB colour",
                                          "undefined colour type"};
constexpr const char* kDigitalColour[4] = {"RGB 4:4:4", "RGB 4:4:4, YCbCr 4:4:4", "RGB 4:4:4, YCbCr 4:2:2",
                                           "RGB 4:4:4, YCbCr 4:4:4, YCbCr 4:2:2"};

std::string Polarity(const std::optional<bool>& positive) {
  if (!positive) return "";
  return *positive ? ", polarity +" : ", polarity -";
}

void TimingLines(Writer& w, int depth, const std::string& label, const EdidTiming& t) {
  std::string head = label + ": " + TimingText(t);
  if (t.widthMm || t.heightMm) head += Format(", %u mm x %u mm", t.widthMm, t.heightMm);
  w.Line(depth, head);
  const int hBack = t.hBlanking - t.hSyncOffset - t.hSyncWidth;
  const int vBack = t.vBlanking - t.vSyncOffset - t.vSyncWidth;
  w.Line(depth + 2, Format("horizontal: front %u, sync %u, back %d", t.hSyncOffset, t.hSyncWidth, hBack) +
                        Polarity(t.HSyncPositive()));
  w.Line(depth + 2, Format("vertical:   front %u, sync %u, back %d", t.vSyncOffset, t.vSyncWidth, vBack) +
                        Polarity(t.VSyncPositive()));
  w.Line(depth + 2, std::string("sync: ") + EdidSyncTypeName(t.SyncType()));
}

std::string ModeText(const EdidMode& m) {
  std::string text = Format("%ux%u%s @ %u Hz", m.width, m.height, m.interlaced ? "i" : "", m.refreshHz);
  if (!m.aspect.empty()) text += " (" + m.aspect + ")";
  return text;
}

std::string VicText(const CtaVic& v) {
  std::string text = Format("VIC %3u: ", v.vic);
  if (std::optional<VideoFormat> f = CtaVideoFormat(v.vic)) {
    text += Format("%ux%u%c @ %.3f Hz %s (%.3f MHz)", f->width, f->height, f->interlaced ? 'i' : 'p', f->RefreshHz(),
                   f->aspect, f->pixelClockKhz / 1000.0);
  } else {
    text += "reserved";
  }
  return text + (v.native ? " (native)" : "");
}

std::string DateText(const Edid& edid) {
  if (edid.week == 0xFF) return "model year " + std::to_string(edid.year);
  if (edid.week == 0) return std::to_string(edid.year);
  return "week " + std::to_string(edid.week) + " of " + std::to_string(edid.year);
}

std::string ChecksumText(const EdidBlock& block) {
  if (block.ChecksumOk()) return Format("Checksum: 0x%02X (valid)", block.storedChecksum);
  return Format("Checksum: 0x%02X BAD, expected 0x%02X", block.storedChecksum, block.expectedChecksum);
}

void DisplayLines(Writer& w, const Edid& edid) {
  const EdidDisplay& d = edid.display;
  const bool v14 = edid.version == 1 && edid.revision >= 4;
  w.Line(1, "Display parameters:");
  if (d.digital) {
    w.Line(2, "Digital display");
    if (v14) {
      w.Line(2, d.bitDepth ? Format("Bits per primary colour: %u", d.bitDepth) : "Bits per primary colour: undefined");
      w.Line(2, std::string("Interface: ") + EdidInterfaceName(d.interfaceCode));
    } else if (d.dfp1x) {
      w.Line(2, "DFP 1.x compatible TMDS");
    }
  } else {
    w.Line(2, "Analog display");
    w.Line(2, std::string("Signal level: ") + kSignalLevels[d.signalLevel]);
    if (d.blankToBlack) w.Line(2, "Blank-to-black setup expected");
    std::vector<std::string> sync;
    if (d.separateSync) sync.emplace_back("separate");
    if (d.compositeSync) sync.emplace_back("composite");
    if (d.syncOnGreen) sync.emplace_back("on green");
    if (d.serration) sync.emplace_back("serration");
    w.Line(2, "Sync: " + (sync.empty() ? std::string("none given") : Join(sync)));
  }
  if (d.widthCm && d.heightCm) {
    w.Line(2, Format("Maximum image size: %u cm x %u cm", d.widthCm, d.heightCm));
  } else if (d.widthCm || d.heightCm) {
    w.Line(2, Format("Aspect ratio byte: %u", d.widthCm ? d.widthCm : d.heightCm));
  } else {
    w.Line(2, "Image size: variable or unknown");
  }
  w.Line(2, d.gammaHundredths ? Format("Gamma: %.2f", d.gammaHundredths / 100.0) : "Gamma: given elsewhere");
  std::vector<std::string> dpms;
  if (d.standby) dpms.emplace_back("standby");
  if (d.suspend) dpms.emplace_back("suspend");
  if (d.activeOff) dpms.emplace_back("off");
  if (!dpms.empty()) w.Line(2, "DPMS levels: " + Join(dpms));
  w.Line(2, std::string("Colour: ") + (d.digital && v14 ? kDigitalColour[d.colourType] : kAnalogColour[d.colourType]));
  if (d.srgbDefault) w.Line(2, "sRGB is the default colour space");
  if (d.preferredIsNative) w.Line(2, "First detailed timing is the preferred timing");
  if (d.continuousFrequency) w.Line(2, v14 ? "Continuous frequency" : "GTF supported");
}

void ChromaLines(Writer& w, const EdidChromaticity& c) {
  w.Line(1, "Colour characteristics:");
  // Four decimals, cut rather than rounded: 338/1024 reads 0.3300 as the references print it.
  const auto cut = [](std::uint16_t v) { return static_cast<unsigned>(v * 10000u / 1024u) / 10000.0; };
  const auto point = [&](const EdidChromaPoint& p) { return Format("%.4f, %.4f", cut(p.x), cut(p.y)); };
  w.Line(2, "Red:   " + point(c.red));
  w.Line(2, "Green: " + point(c.green));
  w.Line(2, "Blue:  " + point(c.blue));
  w.Line(2, "White: " + point(c.white));
}

void ModeList(Writer& w, const char* title, const std::vector<EdidMode>& modes) {
  if (modes.empty()) {
    w.Line(1, std::string(title) + ": none");
    return;
  }
  w.Line(1, std::string(title) + ":");
  for (const EdidMode& m : modes) w.Line(2, ModeText(m));
}

std::string RangeText(const EdidRangeLimits& r) {
  return Format("vertical %u-%u Hz, horizontal %u-%u kHz, pixel clock up to %u MHz", r.vMinHz, r.vMaxHz, r.hMinKhz,
                r.hMaxKhz, r.maxPixelClockMhz);
}

void DescriptorLines(Writer& w, const std::vector<EdidDescriptor>& descriptors, unsigned& dtd) {
  w.Line(1, "Descriptors:");
  for (const EdidDescriptor& d : descriptors) {
    switch (d.kind) {
      case EdidDescriptorKind::kTiming: TimingLines(w, 2, "DTD " + std::to_string(++dtd), *d.timing); break;
      case EdidDescriptorKind::kName: w.Line(2, "Product name: '" + d.text + "'"); break;
      case EdidDescriptorKind::kSerial: w.Line(2, "Product serial: '" + d.text + "'"); break;
      case EdidDescriptorKind::kText: w.Line(2, "Data string: '" + d.text + "'"); break;
      case EdidDescriptorKind::kRangeLimits: w.Line(2, "Range limits: " + RangeText(*d.range)); break;
      case EdidDescriptorKind::kStandardTimings:
        w.Line(2, "Standard timings:");
        for (const EdidMode& m : d.modes) w.Line(3, ModeText(m));
        break;
      case EdidDescriptorKind::kDummy: w.Line(2, "Dummy descriptor"); break;
      default: w.Line(2, Format("Display descriptor tag 0x%02X", d.tag)); break;
    }
  }
}

void BaseLines(Writer& w, const Edid& edid, unsigned& dtd) {
  w.Line(0, "Block 0, base EDID:");
  w.Line(1, Format("EDID version: %u.%u", edid.version, edid.revision));
  w.Line(1, "Vendor and product:");
  w.Line(2, "Manufacturer: " + edid.manufacturerId);
  w.Line(2, Format("Product code: %u (0x%04X)", edid.productCode, edid.productCode));
  w.Line(2, Format("Serial number: %u (0x%08X)", edid.serialNumber, edid.serialNumber));
  w.Line(2, "Made: " + DateText(edid));
  DisplayLines(w, edid);
  ChromaLines(w, edid.chromaticity);
  ModeList(w, "Established timings", edid.establishedTimings);
  ModeList(w, "Standard timings", edid.standardTimings);
  DescriptorLines(w, edid.descriptors, dtd);
  w.Line(1, "Preferred timing: " + (edid.preferredTiming ? TimingText(*edid.preferredTiming) : std::string("none")));
  w.Line(1, "Monitor name: " + (edid.monitorName ? "'" + *edid.monitorName + "'" : std::string("none")));
  w.Line(1, Format("Extension blocks: %u", edid.extensionCount));
  w.Line(0, ChecksumText(edid.blocks[0]));
}

void AudioLines(Writer& w, std::span<const std::uint8_t> payload) {
  for (const CtaAudioFormat& f : AudioFormats(payload)) {
    std::vector<std::string> rates;
    for (double r : f.RatesKhz()) rates.push_back(Number(r));
    std::string text = f.Name() + Format(": %u channels, ", f.channels) + Join(rates, " ") + " kHz";
    std::vector<std::string> sizes;
    for (unsigned s : f.SampleSizes()) sizes.push_back(std::to_string(s));
    if (!sizes.empty()) text += ", " + Join(sizes, " ") + " bits";
    if (auto rate = f.MaxBitRateKbps()) text += Format(", up to %u kb/s", *rate);
    for (const std::string& parameter : f.Parameters()) text += ", " + parameter;
    if (f.code >= 9 && f.code <= 15 && f.Parameters().empty() && f.third)
      text += Format(", format byte 0x%02X", f.third);
    w.Line(2, text);
  }
}

constexpr const char* kImageSizes[4] = {"no information", "aspect ratio only", "correct to 1 cm", "in units of 1 cm"};

void HdmiLines(Writer& w, const HdmiVendorBlock& h, const CtaExtension& cta) {
  w.Line(2, Format("Physical address: %u.%u.%u.%u", h.address[0], h.address[1], h.address[2], h.address[3]));
  if (h.supportsAi) w.Line(2, "Supports AI");
  std::vector<std::string> deep;
  if (h.dc48) deep.emplace_back("48");
  if (h.dc36) deep.emplace_back("36");
  if (h.dc30) deep.emplace_back("30");
  if (!deep.empty()) w.Line(2, "Deep colour: " + Join(deep) + " bits" + (h.dcY444 ? ", also YCbCr 4:4:4" : ""));
  if (h.dviDual) w.Line(2, "DVI dual link");
  if (h.maxTmdsMhz) w.Line(2, Format("Maximum TMDS clock: %u MHz", *h.maxTmdsMhz));
  if (!h.contentTypes.empty()) w.Line(2, "Content types: " + Join(h.contentTypes));
  if (h.videoLatency) w.Line(2, Format("Latency: video %u, audio %u", *h.videoLatency, *h.audioLatency));
  if (h.present3d) w.Line(2, "3D present");
  if (h.hdmiVideoPresent) w.Line(2, std::string("Image size: ") + kImageSizes[h.imageSize]);
  for (std::uint8_t vic : h.hdmiVics) {
    std::optional<VideoFormat> f = HdmiVideoFormat(vic);
    w.Line(2, f ? Format("HDMI VIC %u: %ux%up @ %.3f Hz", vic, f->width, f->height, f->RefreshHz())
                : Format("HDMI VIC %u: reserved", vic));
  }
  if (!h.structures3d.empty()) w.Line(2, "3D structures: " + Join(h.structures3d));
  if (h.mask3d) {
    // Bit n stands for the n-th VIC of the video data blocks.
    const std::vector<CtaVic> all = AllVideoVics(cta);
    std::vector<std::string> vics;
    for (std::size_t bit = 0; bit < 16 && bit < all.size(); ++bit) {
      if (*h.mask3d & (1u << bit)) vics.push_back(std::to_string(all[bit].vic));
    }
    w.Line(2, "3D structures apply to VICs: " + Join(vics));
  } else if (!h.structures3d.empty()) {
    w.Line(2, "3D structures apply to the first 16 VICs");
  }
}

void ForumLines(Writer& w, const HdmiForumBlock& f) {
  w.Line(2, Format("Version: %u", f.version));
  w.Line(2, f.maxTmdsCharacterRateMhz ? Format("Maximum TMDS character rate: %u MHz", f.maxTmdsCharacterRateMhz)
                                      : std::string("Maximum TMDS character rate: 340 MHz or less"));
  if (f.scdc) w.Line(2, "SCDC present");
  if (f.readRequest) w.Line(2, "SCDC read request capable");
  if (f.lte340Scramble) w.Line(2, "Scrambling at 340 MHz or less");
  if (f.independentView) w.Line(2, "3D independent view");
  if (f.dualView) w.Line(2, "3D dual view");
  if (f.osdDisparity3d) w.Line(2, "3D OSD disparity");
  std::vector<std::string> deep;
  if (f.dc48_420) deep.emplace_back("48");
  if (f.dc36_420) deep.emplace_back("36");
  if (f.dc30_420) deep.emplace_back("30");
  if (!deep.empty()) w.Line(2, "Deep colour 4:2:0: " + Join(deep) + " bits");
  constexpr const char* kFrlRates[7] = {"",
                                        "3 Gbps on 3 lanes",
                                        "6 Gbps on 3 lanes",
                                        "6 Gbps on 4 lanes",
                                        "8 Gbps on 4 lanes",
                                        "10 Gbps on 4 lanes",
                                        "12 Gbps on 4 lanes"};
  if (f.maxFrlRate) {
    w.Line(2, f.maxFrlRate < 7 ? std::string("Maximum fixed rate link: ") + kFrlRates[f.maxFrlRate]
                               : Format("Maximum fixed rate link: reserved code %u", f.maxFrlRate));
  }
}

void ExtendedLines(Writer& w, const CtaDataBlock& block, const CtaExtension& cta) {
  const std::span<const std::uint8_t> p = block.payload;
  switch (static_cast<CtaExtendedTag>(*block.extendedTag)) {
    case CtaExtendedTag::kVideoCapability:
      if (auto v = DecodeVideoCapability(p)) {
        w.Line(2, std::string("YCbCr quantization: ") + (v->selectableYcc ? "selectable" : "no data"));
        w.Line(2, std::string("RGB quantization: ") + (v->selectableRgb ? "selectable" : "no data"));
        w.Line(2, std::string("PT scan: ") + ScanBehaviour(v->pt));
        w.Line(2, std::string("IT scan: ") + ScanBehaviour(v->it));
        w.Line(2, std::string("CE scan: ") + ScanBehaviour(v->ce));
      }
      break;
    case CtaExtendedTag::kColorimetry:
      w.Line(2, ColorimetryNames(p).empty() ? std::string("none") : Join(ColorimetryNames(p)));
      break;
    case CtaExtendedTag::kHdrStaticMetadata:
      if (auto h = DecodeHdrStaticMetadata(p)) {
        w.Line(2, "Transfer functions: " + Join(h->transferFunctions));
        std::vector<std::string> types;
        for (unsigned t : h->metadataTypes) types.push_back(std::to_string(t));
        w.Line(2, "Static metadata types: " + Join(types));
        if (h->maxLuminance) w.Line(2, Format("Desired content max luminance: %.3f cd/m^2", *h->maxLuminance));
        if (h->maxFrameAverage)
          w.Line(2, Format("Desired content max frame-average luminance: %.3f cd/m^2", *h->maxFrameAverage));
        if (h->minLuminance) w.Line(2, Format("Desired content min luminance: %.3f cd/m^2", *h->minLuminance));
      }
      break;
    case CtaExtendedTag::kYCbCr420Video:
      for (const CtaVic& v : VideoVics(p.subspan(1))) w.Line(2, VicText(v));
      break;
    case CtaExtendedTag::kYCbCr420CapabilityMap: {
      std::size_t outside = 0;
      const std::vector<CtaVic> vics = YCbCr420MapVics(p, AllVideoVics(cta), &outside);
      if (p.size() <= 1) w.Line(2, "Every VIC of the video data blocks");
      for (const CtaVic& v : vics) w.Line(2, VicText(v));
      if (outside) w.Line(2, Format("%zu bits set past the last VIC", outside));
      break;
    }
    default: break;
  }
}

void DataBlockLines(Writer& w, const CtaDataBlock& block, const CtaExtension& cta) {
  w.Line(1, "Data block at " + Format("0x%02X", block.offset) + ": " + CtaBlockName(block) +
                Format(", %zu byte%s", block.payload.size(), block.payload.size() == 1 ? "" : "s"));
  const std::span<const std::uint8_t> p = block.payload;
  switch (static_cast<CtaTag>(block.tag)) {
    case CtaTag::kVideo:
      for (const CtaVic& v : VideoVics(p)) w.Line(2, VicText(v));
      break;
    case CtaTag::kAudio: AudioLines(w, p); break;
    case CtaTag::kSpeakerAllocation: w.Line(2, "Speakers: " + Join(SpeakerNames(p))); break;
    case CtaTag::kVendor:
      if (block.oui == kHdmiOui) {
        if (auto h = DecodeHdmiVendorBlock(p)) HdmiLines(w, *h, cta);
      } else if (block.oui == kHdmiForumOui) {
        if (auto f = DecodeHdmiForumBlock(p)) ForumLines(w, *f);
      }
      break;
    case CtaTag::kExtended:
      if (block.extendedTag) ExtendedLines(w, block, cta);
      break;
  }
}

void CtaLines(Writer& w, const EdidBlock& block, std::size_t index, unsigned& dtd) {
  const CtaExtension& cta = *block.cta;
  w.Line(0, Format("Block %zu, CTA-861 extension, revision %u:", index, cta.revision));
  if (cta.Underscan()) w.Line(1, "Underscans IT video formats by default");
  if (cta.BasicAudio()) w.Line(1, "Basic audio");
  if (cta.YCbCr444()) w.Line(1, "YCbCr 4:4:4");
  if (cta.YCbCr422()) w.Line(1, "YCbCr 4:2:2");
  w.Line(1, Format("Native detailed timings: %u", cta.NativeTimings()));
  for (const CtaDataBlock& data : cta.dataBlocks) DataBlockLines(w, data, cta);
  if (!cta.timings.empty()) w.Line(1, "Detailed timings:");
  for (const EdidTiming& t : cta.timings) TimingLines(w, 2, "DTD " + std::to_string(++dtd), t);
  w.Line(0, ChecksumText(block));
}

}  // namespace

const char* EdidInterfaceName(std::uint8_t code) {
  constexpr const char* kInterfaces[6] = {"undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
  return code < 6 ? kInterfaces[code] : "reserved";
}

const char* EdidSyncTypeName(unsigned syncType) {
  constexpr const char* kSyncTypes[4] = {"analog composite", "bipolar analog composite", "digital composite",
                                         "digital separate"};
  return kSyncTypes[syncType & 0x03];
}

std::string DescribeEdid(const Edid& edid) {
  Writer w;
  unsigned dtd = 0;
  BaseLines(w, edid, dtd);
  for (std::size_t index = 1; index < edid.blocks.size(); ++index) {
    const EdidBlock& block = edid.blocks[index];
    if (block.cta) {
      CtaLines(w, block, index, dtd);
    } else {
      w.Line(0, Format("Block %zu, extension tag 0x%02X (not decoded):", index, block.tag));
      w.Line(0, ChecksumText(block));
    }
  }
  for (const std::string& problem : EdidProblems(edid)) w.Line(0, "Problem: " + problem);
  for (const std::string& remark : edid.remarks) w.Line(0, "Remark: " + remark);
  return std::move(w.Text());
}

}  // namespace torvel::firmware
