// SPDX-License-Identifier: LGPL-2.1-or-later
// The public EDIDs of data/edid decoded to the facts a technician reads from them: identity, input,
// timings and descriptors of the base block; every CTA-861 data block of the HDMI ones.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_cta.h"
#include "firmware/edid_text.h"
#include "tests/firmware/edid_samples.h"

namespace torvel::firmware {
namespace {

Edid Decode(const std::string& name) {
  std::string error;
  std::optional<Edid> edid = Edid::Parse(EdidSample(name), &error);
  EXPECT_TRUE(edid) << name << ": " << error;
  return edid.value_or(Edid{});
}

const CtaExtension& Cta(const Edid& edid) {
  static const CtaExtension kNone;
  return edid.blocks.size() > 1 && edid.blocks[1].cta ? *edid.blocks[1].cta : kNone;
}

const CtaDataBlock* Find(const CtaExtension& cta, std::uint8_t tag, std::optional<std::uint32_t> oui = {},
                         std::optional<std::uint8_t> extended = {}) {
  for (const CtaDataBlock& block : cta.dataBlocks) {
    if (block.tag == tag && (!oui || block.oui == oui) && (!extended || block.extendedTag == extended)) return &block;
  }
  return nullptr;
}

std::vector<unsigned> VicNumbers(const std::vector<CtaVic>& vics) {
  std::vector<unsigned> numbers;
  for (const CtaVic& v : vics) numbers.push_back(v.vic);
  return numbers;
}

std::string Mode(const EdidTiming& t) { return TimingText(t); }

std::vector<EdidDescriptorKind> Kinds(const Edid& edid) {
  std::vector<EdidDescriptorKind> kinds;
  for (const EdidDescriptor& d : edid.descriptors) kinds.push_back(d.kind);
  return kinds;
}

using K = EdidDescriptorKind;

TEST(EdidSamples, BaseBlocksDecodeToTheirFacts) {
  struct Case {
    const char* name;
    const char* manufacturer;
    unsigned product;
    unsigned revision;
    bool digital;
    const char* preferred;
    const char* monitorName;
    std::vector<K> descriptors;
    std::size_t established, standard, blocks;
  };
  const Case cases[] = {
      {"analog-aoc-1670w",
       "AOC",
       5744,
       3,
       false,
       "1366x768p @ 59.79 Hz (85.50 MHz)",
       "1670W",
       {K::kTiming, K::kTiming, K::kSerial, K::kName},
       4,
       0,
       1},
      {"dvi-1080p",
       "LNX",
       42,
       3,
       true,
       "1920x1080p @ 60.00 Hz (148.50 MHz)",
       "Test EDID",
       {K::kTiming, K::kName, K::kRangeLimits, K::kDummy},
       0,
       0,
       1},
      {"hdmi-1080p-deep-colour",
       "LNX",
       42,
       3,
       true,
       "1920x1080p @ 60.00 Hz (148.50 MHz)",
       "Test EDID",
       {K::kTiming, K::kName, K::kRangeLimits, K::kDummy},
       1,
       0,
       2},
      {"hdmi-lg-sdqhd",
       "GSM",
       23540,
       3,
       true,
       "2560x2880p @ 59.97 Hz (534.00 MHz)",
       "LG SDQHD",
       {K::kTiming, K::kRangeLimits, K::kName, K::kSerial},
       3,
       3,
       2},
      {"hdmi-tv-samsung-4k",
       "SAM",
       3073,
       3,
       true,
       "3840x2160p @ 60.00 Hz (594.00 MHz)",
       "SAMSUNG",
       {K::kTiming, K::kTiming, K::kRangeLimits, K::kName},
       14,
       7,
       2},
      {"dp-sdc-panel",
       "SDC",
       16777,
       4,
       true,
       "2944x1840p @ 60.00 Hz (522.54 MHz)",
       nullptr,
       {K::kTiming, K::kTiming, K::kText, K::kText},
       0,
       0,
       2},
      {"laptop-panel-two-names",
       "SNY",
       1530,
       4,
       true,
       "1366x768p @ 59.94 Hz (72.00 MHz)",
       "Nvidia Default Flat Panel",
       {K::kTiming, K::kName, K::kName, K::kRangeLimits},
       0,
       0,
       1},
      {"hdmi-tv-sony-4k",
       "SNY",
       1030,
       3,
       true,
       "3840x2160p @ 60.00 Hz (594.00 MHz)",
       "SONY TV  *30",
       {K::kTiming, K::kTiming, K::kName, K::kRangeLimits},
       3,
       4,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Edid edid = Decode(c.name);
    EXPECT_EQ(edid.manufacturerId, c.manufacturer);
    EXPECT_EQ(edid.productCode, c.product);
    EXPECT_EQ(edid.revision, c.revision);
    EXPECT_EQ(edid.display.digital, c.digital);
    ASSERT_TRUE(edid.preferredTiming);
    EXPECT_EQ(Mode(*edid.preferredTiming), c.preferred);
    EXPECT_EQ(edid.monitorName, c.monitorName ? std::optional<std::string>(c.monitorName) : std::nullopt);
    EXPECT_EQ(Kinds(edid), c.descriptors);
    EXPECT_EQ(edid.establishedTimings.size(), c.established);
    EXPECT_EQ(edid.standardTimings.size(), c.standard);
    EXPECT_EQ(edid.blocks.size(), c.blocks);
    EXPECT_EQ(EdidProblems(edid), std::vector<std::string>{});
  }
}

TEST(EdidSamples, InputTypesSizesAndColourPoints) {
  const Edid analog = Decode("analog-aoc-1670w");
  EXPECT_EQ(analog.display.signalLevel, 3);  // 0.7/0.0 V
  EXPECT_TRUE(analog.display.separateSync);
  EXPECT_FALSE(analog.display.compositeSync || analog.display.syncOnGreen || analog.display.serration);
  EXPECT_EQ(analog.display.widthCm, 34);
  EXPECT_EQ(analog.display.heightCm, 19);
  EXPECT_EQ(analog.display.gammaHundredths, 220);
  EXPECT_TRUE(analog.display.activeOff);
  EXPECT_FALSE(analog.display.standby || analog.display.suspend);
  EXPECT_EQ(analog.monitorSerial, "KQUGBXA013761");
  EXPECT_EQ(analog.establishedTimings.front(), (EdidMode{720, 400, 70, false, "9:5"}));
  EXPECT_EQ(analog.chromaticity.red, (EdidChromaPoint{634, 358}));  // 0.6191, 0.3496

  const Edid dvi = Decode("dvi-1080p");
  EXPECT_TRUE(dvi.display.dfp1x);
  EXPECT_EQ(dvi.rangeLimits, (EdidRangeLimits{50, 70, 30, 70, 150}));

  const Edid dp = Decode("dp-sdc-panel");
  EXPECT_EQ(dp.display.bitDepth, 10);
  EXPECT_EQ(dp.display.interfaceCode, 5);  // DisplayPort
  EXPECT_EQ(dp.descriptors[2].text, "SDC");
  EXPECT_EQ(dp.descriptors[3].text, "ATNA45DC02-0");
  EXPECT_EQ(dp.descriptors[1].timing->widthMm, 312);
  EXPECT_EQ(Mode(*dp.descriptors[1].timing), "2944x1840p @ 90.00 Hz (522.54 MHz)");

  const Edid tv = Decode("hdmi-tv-samsung-4k");
  EXPECT_EQ(tv.standardTimings[5], (EdidMode{1600, 900, 60, false, "16:9"}));
}

// Digital separate sync carries both polarities in byte 17: the LG's first timing has a negative
// vertical sync.
TEST(EdidSamples, DetailedTimingsCarryTheirSyncPolarities) {
  const Edid lg = Decode("hdmi-lg-sdqhd");
  const EdidTiming& t = *lg.preferredTiming;
  EXPECT_EQ(t.SyncType(), 3u);
  EXPECT_EQ(t.HSyncPositive(), true);
  EXPECT_EQ(t.VSyncPositive(), false);
  EXPECT_EQ(t.vSyncOffset, 3);
  EXPECT_EQ(t.vSyncWidth, 10);
  EXPECT_EQ(t.vBlanking - t.vSyncOffset - t.vSyncWidth, 199);
  ASSERT_EQ(Cta(lg).timings.size(), 1u);
  EXPECT_EQ(Mode(Cta(lg).timings[0]), "2560x2880p @ 29.99 Hz (238.25 MHz)");
}

TEST(EdidSamples, HdmiTvCtaBlock) {
  const Edid tv = Decode("hdmi-tv-samsung-4k");
  const CtaExtension& cta = Cta(tv);
  EXPECT_TRUE(cta.Underscan() && cta.BasicAudio() && cta.YCbCr444() && cta.YCbCr422());
  EXPECT_EQ(cta.NativeTimings(), 1u);

  EXPECT_EQ(VicNumbers(AllVideoVics(cta)), (std::vector<unsigned>{97, 16, 31,  4,   19, 5,  20,  32, 33, 34, 93, 94,
                                                                  95, 96, 101, 102, 98, 99, 100, 7,  22, 3,  18}));
  const std::vector<CtaAudioFormat> audio = AudioFormats(Find(cta, 1)->payload);
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0].Name(), "LPCM");
  EXPECT_EQ(audio[0].channels, 2);
  EXPECT_EQ(audio[0].RatesKhz(), (std::vector<double>{32, 44.1, 48}));
  EXPECT_EQ(audio[0].SampleSizes(), (std::vector<unsigned>{16, 20, 24}));
  EXPECT_EQ(audio[1].Name(), "AC-3");
  EXPECT_EQ(audio[1].channels, 6);
  EXPECT_EQ(audio[1].MaxBitRateKbps(), 640u);
  EXPECT_EQ(audio[2].Name(), "DTS");
  EXPECT_EQ(audio[2].RatesKhz(), (std::vector<double>{48}));
  EXPECT_EQ(audio[2].MaxBitRateKbps(), 1536u);
  EXPECT_EQ(SpeakerNames(Find(cta, 4)->payload), (std::vector<std::string>{"FL/FR"}));

  const std::optional<HdmiVendorBlock> hdmi = DecodeHdmiVendorBlock(Find(cta, 3, kHdmiOui)->payload);
  ASSERT_TRUE(hdmi);
  EXPECT_EQ((std::vector<unsigned>{hdmi->address[0], hdmi->address[1], hdmi->address[2], hdmi->address[3]}),
            (std::vector<unsigned>{3, 0, 0, 0}));
  EXPECT_TRUE(hdmi->supportsAi && hdmi->dc36 && hdmi->dc30 && hdmi->dcY444);
  EXPECT_FALSE(hdmi->dc48);
  EXPECT_EQ(hdmi->maxTmdsMhz, 300u);
  EXPECT_EQ(hdmi->contentTypes, (std::vector<std::string>{"graphics"}));
  EXPECT_TRUE(hdmi->present3d);
  EXPECT_EQ(hdmi->hdmiVics, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(hdmi->structures3d, (std::vector<std::string>{"top-and-bottom", "side-by-side (half)"}));
  EXPECT_EQ(hdmi->mask3d, 0x3FFF);

  const std::optional<HdmiForumBlock> forum = DecodeHdmiForumBlock(Find(cta, 3, kHdmiForumOui)->payload);
  ASSERT_TRUE(forum);
  EXPECT_EQ(forum->version, 1);
  EXPECT_EQ(forum->maxTmdsCharacterRateMhz, 600u);
  EXPECT_TRUE(forum->scdc && forum->dc36_420 && forum->dc30_420);
  EXPECT_FALSE(forum->dc48_420);

  const CtaDataBlock* map = Find(cta, 7, {}, 15);
  ASSERT_TRUE(map);
  EXPECT_EQ(VicNumbers(YCbCr420MapVics(map->payload, AllVideoVics(cta))), (std::vector<unsigned>{97, 96, 101, 102}));
  EXPECT_EQ(ColorimetryNames(Find(cta, 7, {}, 5)->payload), (std::vector<std::string>{"BT2020YCC", "BT2020RGB"}));
  const std::optional<VideoCapability> vcdb = DecodeVideoCapability(Find(cta, 7, {}, 0)->payload);
  EXPECT_EQ(vcdb->it, 3);
  EXPECT_EQ(vcdb->ce, 3);
  EXPECT_EQ(cta.timings.size(), 2u);
}

TEST(EdidSamples, HdmiMonitorWithHdrAndNativeVic) {
  const CtaExtension cta = Cta(Decode("hdmi-lg-sdqhd"));
  const std::vector<CtaVic> vics = AllVideoVics(cta);
  ASSERT_EQ(vics.size(), 13u);
  EXPECT_EQ(vics[3], (CtaVic{16, true}));
  const std::optional<HdmiVendorBlock> hdmi = DecodeHdmiVendorBlock(Find(cta, 3, kHdmiOui)->payload);
  EXPECT_EQ(hdmi->hdmiVics, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(hdmi->address[0], 1);
  EXPECT_EQ(VicNumbers(YCbCr420MapVics(Find(cta, 7, {}, 15)->payload, vics)), (std::vector<unsigned>{96, 97}));
  const std::optional<HdrStaticMetadata> hdr = DecodeHdrStaticMetadata(Find(cta, 7, {}, 6)->payload);
  ASSERT_TRUE(hdr);
  EXPECT_EQ(hdr->transferFunctions, (std::vector<std::string>{"traditional gamma, SDR", "SMPTE ST 2084"}));
  EXPECT_EQ(hdr->metadataTypes, (std::vector<unsigned>{1}));
  EXPECT_NEAR(*hdr->maxLuminance, 295.365, 0.001);
  EXPECT_NEAR(*hdr->minLuminance, 0.298, 0.001);

  const std::optional<HdmiVendorBlock> small =
      DecodeHdmiVendorBlock(Find(Cta(Decode("hdmi-1080p-deep-colour")), 3, kHdmiOui)->payload);
  EXPECT_EQ(small->address[3], 4);
  EXPECT_TRUE(small->dc48 && small->dc36 && small->dc30 && small->dcY444);
  EXPECT_EQ(small->maxTmdsMhz, 340u);
}

// The TV's AC-3 and DTS formats turned into E-AC-3 with joint object coding and TrueHD with object
// audio, and its LPCM into 8 channels up to 192 kHz: each shows its own parameters.
TEST(EdidSamples, AudioFormatsShowTheirParameters) {
  std::vector<std::uint8_t> bytes = EdidSample("hdmi-tv-samsung-4k");
  const std::uint8_t sads[9] = {0x0F, 0x7F, 0x07, 0x57, 0x06, 0x01, 0x67, 0x04, 0x01};
  std::copy(std::begin(sads), std::end(sads), bytes.begin() + 128 + 0x1D);
  Edid::FixChecksums(bytes);
  const std::string text = DescribeEdid(*Edid::Parse(bytes));
  for (const char* line : {"    LPCM: 8 channels, 32 44.1 48 88.2 96 176.4 192 kHz, 16 20 24 bits\n",
                           "    E-AC-3: 8 channels, 44.1 48 kHz, joint object coding\n",
                           "    TrueHD (MAT): 8 channels, 48 kHz, TrueHD, object audio PCM and channel-based PCM\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_EQ(EdidProblems(*Edid::Parse(bytes)), std::vector<std::string>{});
}

// A TV with every common audio format, 5.1 speakers and HLG; its published dump repeats the EDID, which
// is a remark, not a problem.
TEST(EdidSamples, SonyTvAudioAndHdr) {
  const Edid tv = Decode("hdmi-tv-sony-4k");
  const CtaExtension& cta = Cta(tv);
  std::vector<std::string> formats;
  for (const CtaAudioFormat& f : AudioFormats(Find(cta, 1)->payload)) {
    formats.push_back(f.Name() + " " + std::to_string(f.channels) + "ch");
  }
  EXPECT_EQ(formats, (std::vector<std::string>{"LPCM 6ch", "AC-3 6ch", "DTS 6ch", "E-AC-3 8ch", "TrueHD (MAT) 8ch"}));
  EXPECT_EQ(AudioFormats(Find(cta, 1)->payload)[2].MaxBitRateKbps(), 1504u);
  EXPECT_EQ(AudioFormats(Find(cta, 1)->payload)[4].Parameters(), (std::vector<std::string>{"TrueHD only"}));
  EXPECT_EQ(SpeakerNames(Find(cta, 4)->payload), (std::vector<std::string>{"FL/FR", "LFE1", "FC", "BL/BR"}));
  EXPECT_EQ(DecodeHdmiVendorBlock(Find(cta, 3, kHdmiOui)->payload)->contentTypes,
            (std::vector<std::string>{"graphics", "photo", "game"}));
  EXPECT_EQ(DecodeHdmiForumBlock(Find(cta, 3, kHdmiForumOui)->payload)->maxFrlRate, 6);
  EXPECT_EQ(DecodeHdrStaticMetadata(Find(cta, 7, {}, 6)->payload)->transferFunctions,
            (std::vector<std::string>{"traditional gamma, SDR", "SMPTE ST 2084", "HLG"}));
  EXPECT_EQ(VicNumbers(YCbCr420MapVics(Find(cta, 7, {}, 15)->payload, AllVideoVics(cta))),
            (std::vector<unsigned>{117, 118, 97, 96, 101, 102}));
  EXPECT_EQ(tv.remarks,
            (std::vector<std::string>{"256 bytes after the last announced block are not part of the EDID"}));

  const Edid panel = Decode("laptop-panel-two-names");
  EXPECT_EQ(panel.display.bitDepth, 6);
  EXPECT_EQ(panel.display.interfaceCode, 0);
  EXPECT_EQ(panel.descriptors[2].text, "t Flat Panel");  // NUL padding is padding
}

// Blocks the decoder has no view for are still listed by tag and length.
TEST(EdidSamples, UnknownBlocksAreNamedByTagAndLength) {
  std::vector<std::uint8_t> bytes = EdidSample("hdmi-1080p-deep-colour");
  // The colorimetry block (E3 05 00 20) becomes a reserved tag 6 block, then an unnamed extended tag.
  bytes[128 + 4] = 0xC3;
  Edid::FixChecksums(bytes);
  std::string text = DescribeEdid(*Edid::Parse(bytes));
  EXPECT_NE(text.find("Data block at 0x04: reserved tag 6, 3 bytes\n"), std::string::npos) << text;
  bytes[128 + 4] = 0xE3;
  bytes[128 + 5] = 0x63;
  Edid::FixChecksums(bytes);
  text = DescribeEdid(*Edid::Parse(bytes));
  EXPECT_NE(text.find("Data block at 0x04: extended: reserved tag 99, 3 bytes\n"), std::string::npos) << text;
}

// Two name descriptors make one name: a piece that fills its 13 characters goes on in the next one.
TEST(EdidSamples, TwoNameDescriptorsShowAsOneNameAndAsPieces) {
  std::vector<std::uint8_t> bytes = EdidSample("dvi-1080p");
  const std::uint8_t first[18] = {0, 0, 0, 0xFC, 0, 'C', 'A', 'P', 'T', 'U', 'R', 'E', ' ', 'S', 'T', 'U', 'D', 'I'};
  const std::uint8_t second[18] = {0, 0, 0, 0xFC, 0, 'O', ' ', '4', 'K', 0x0A, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::copy(std::begin(first), std::end(first), bytes.begin() + 72);
  std::copy(std::begin(second), std::end(second), bytes.begin() + 108);
  Edid::FixChecksums(bytes);
  const Edid edid = *Edid::Parse(bytes);
  EXPECT_EQ(edid.monitorName, "CAPTURE STUDIO 4K");
  EXPECT_EQ(edid.descriptors[1].text, "CAPTURE STUDI");
  EXPECT_EQ(edid.descriptors[3].text, "O 4K");
  const std::string text = DescribeEdid(edid);
  for (const char* line :
       {"Product name: 'CAPTURE STUDI'", "Product name: 'O 4K'", "Monitor name: 'CAPTURE STUDIO 4K'"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace
}  // namespace torvel::firmware
