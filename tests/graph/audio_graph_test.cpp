// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/audio_graph.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>

#include "graph/sample_meters.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::Samples;
using testing::TraceCapture;
using testing::WaitFor;

TEST(AudioWaveInNameTest, CutsAtTheWaveInSuffixAndNumbersTheIndexFromOne) {
  struct Case {
    std::wstring_view name;
    int index;
    std::wstring_view searched;
  };
  const Case cases[] = {
      {L"Card", 0, L"Card, Analog WaveIn (#01)"},
      {L"Card", 9, L"Card, Analog WaveIn (#10)"},
      {L"Card", 99, L"Card, Analog WaveIn (#100)"},
      {L"Card, Analog WaveIn (#03)", 1, L"Card, Analog WaveIn (#02)"},
      {L"Common Analog Audio Capture", 2, L"Common Analog Audio Capture"},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioWaveInName(c.name, c.index), c.searched);
  EXPECT_EQ(AudioWaveInName(std::wstring(300, L'x'), 0).size(), 255u);
}

class AudioGraphTest : public testing::SimFixture {
 protected:
  AudioGraphTest() : SimFixture(true), renamed(nullptr) {
    StartBus(UsbIds{ids::VID_F, ids::PID_F01});
    renamed = testing::RenamedDevices(platform().mediaDevices.get());
  }
  testing::RenamedDevices renamed;
  PreviewSurface owner;
};

TEST_F(AudioGraphTest, TheSimulatedAudioReachesTheCallbackAndTheLevelMeter) {
  renamed.names["VR2210 USB, Audio Capture 4K, Analog WaveIn (#01)"] = "Torvel 4K60 Capture, Analog WaveIn (#01)";
  CAnalogDeviceAudioGraph graph(&renamed);
  graph.SetSilentOutput(true);
  AudioLevels levels;
  std::wstring name = L"Torvel 4K60 Capture, Analog WaveIn (#07)";
  ASSERT_TRUE(graph.Create(0, name, &owner, &AudioLevels::Callback, &levels));
  EXPECT_EQ(name, L"Torvel 4K60 Capture");  // cut in place
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  ASSERT_TRUE(graph.GetFormat(&rate, &channels, &bits));
  EXPECT_EQ(rate, 48000u);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 16);
  ASSERT_TRUE(graph.SetFormat(channels, bits, rate));  // what the device object does right after Create

  ASSERT_TRUE(graph.Run());
  // A stereo sine at a quarter of full scale: 20 × log10(0.25 × 2/π) ≈ −15.96 dB.
  EXPECT_TRUE(WaitFor([&] { return levels.left < -15.0 && levels.right < -15.0; }));
  EXPECT_NEAR(levels.left, -15.96, 0.1);
  EXPECT_NEAR(levels.right, -15.96, 0.1);

  ASSERT_TRUE(graph.SetFormat(2, 16, 48000));  // running, and running again afterwards
  gst_element_get_state(graph.pipeline(), nullptr, nullptr, 2 * GST_SECOND);
  EXPECT_EQ(graph.GetState(), kGraphRunning);
  graph.Close(true);
  EXPECT_EQ(graph.pipeline(), nullptr);
  EXPECT_EQ(graph.deviceIndex(), 0);
}

// A machine without a sound output: the renderer cannot be made, and Create fails where it connects
// the grabber to it.
TEST_F(AudioGraphTest, WithoutASoundOutputCreateFailsAtTheConnection) {
  GstRegistry* registry = gst_registry_get();
  GstPluginFeature* output = gst_registry_lookup_feature(registry, "autoaudiosink");
  ASSERT_NE(output, nullptr);
  gst_registry_remove_feature(registry, output);
  CAnalogDeviceAudioGraph graph(platform().mediaDevices.get());
  TraceCapture trace;
  std::wstring name = L"VR2210 USB, Audio Capture 4K";
  bool created = graph.Create(0, name, &owner, &AudioLevels::Callback, nullptr);
  gst_registry_add_feature(registry, output);  // back for the other tests
  gst_object_unref(output);
  EXPECT_FALSE(created);
  EXPECT_TRUE(trace.Contains("CAnalogDeviceAudioGraph::Create( CreateAudioRenderer ) ERROR!!"));
}

TEST_F(AudioGraphTest, KnownNamesAreSearchedInOrderWithTheSameIndex) {
  renamed.names["VR2210 USB, Audio Capture 4K, Analog WaveIn (#01)"] = "Kavren Audio Capture";
  Samples samples;
  {
    CAnalogDeviceAudioGraph graph(&renamed);
    graph.SetSilentOutput(true);
    std::wstring name = L"Other Card";
    ASSERT_TRUE(graph.Create(0, name, &owner, &Samples::Callback, &samples));
    GstElement* found = gst_bin_get_by_name(GST_BIN(graph.pipeline()), "Kavren Audio Capture");
    EXPECT_NE(found, nullptr);
    if (found != nullptr) gst_object_unref(found);
    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(WaitFor([&] { return samples.count >= 3; }));
  }
  CAnalogDeviceAudioGraph graph(&renamed);
  TraceCapture trace;
  std::wstring name = L"Other Card";
  EXPECT_FALSE(graph.Create(1, name, &owner, nullptr, nullptr));  // one card: index 1 finds nothing
  EXPECT_TRUE(trace.Contains("Find Audio Filter Fail : USB Audio Device"));
  EXPECT_NE(graph.pipeline(), nullptr);  // left for Close
  graph.Close(true);
  EXPECT_EQ(graph.pipeline(), nullptr);
}

// Two cards of one model: each wave-in carries its own number, so the k-th card's name finds its
// own device; which one shows in the tone it plays (card 2 plays louder).
TEST_F(AudioGraphTest, EachCardOfAModelFindsItsOwnWaveIn) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2);
  ASSERT_TRUE(bus().SetCaptureFunction(2, sim::CaptureKind::Audio, {true, std::nullopt, 0.5}));
  const double kLevels[] = {-15.96, -9.94};  // 20 × log10(amplitude × 2/π)
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    CAnalogDeviceAudioGraph graph(platform().mediaDevices.get());
    graph.SetSilentOutput(true);
    AudioLevels levels;
    std::wstring name = L"VR2210 USB, Audio Capture 4K";
    ASSERT_TRUE(graph.Create(index, name, &owner, &AudioLevels::Callback, &levels));
    EXPECT_EQ(graph.deviceIndex(), index);
    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(WaitFor([&] { return std::abs(levels.left - kLevels[index]) < 0.1; })) << levels.left;
  }
}

// Sources in each common sample format: the format re-applied after Create (as the open does) is the
// source's own, the stream keeps running, and the level meter reads every format alike.
TEST_F(AudioGraphTest, EverySampleFormatKeepsItsFormatAndReachesTheLevelMeter) {
  struct Case {
    const char* format;
    std::uint16_t bits;
  } cases[] = {{"S16LE", 16}, {"S24_32LE", 32}, {"S32LE", 32}, {"F32LE", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    testing::LaunchedDevices tone({{MediaCategory::Audio, "Tone, Analog WaveIn (#01)",
                                    std::string("audiotestsrc freq=1000 volume=0.25 samplesperbuffer=960 ! capsfilter "
                                                "caps=audio/x-raw,layout=interleaved,rate=48000,channels=2,format=") +
                                        c.format}});
    CAnalogDeviceAudioGraph graph(&tone);
    graph.SetSilentOutput(true);
    AudioLevels levels;
    std::wstring name = L"Tone";
    ASSERT_TRUE(graph.Create(0, name, &owner, &AudioLevels::Callback, &levels));
    std::uint32_t rate = 0;
    std::uint16_t channels = 0, bits = 0;
    ASSERT_TRUE(graph.GetFormat(&rate, &channels, &bits));
    EXPECT_EQ(bits, c.bits);
    ASSERT_TRUE(graph.SetFormat(channels, bits, rate));
    GstElement* config = gst_bin_get_by_name(GST_BIN(graph.pipeline()), "Stream Config");
    ASSERT_NE(config, nullptr);
    GstCaps* requested = nullptr;
    g_object_get(config, "caps", &requested, nullptr);
    gst_object_unref(config);
    ASSERT_NE(requested, nullptr);
    EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(requested, 0), "format"), c.format);
    gst_caps_unref(requested);

    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(WaitFor([&] { return levels.left < -15.0 && levels.right < -15.0; }));
    EXPECT_NEAR(levels.left, -15.96, 0.1);
    EXPECT_NEAR(levels.right, -15.96, 0.1);
    gst_element_get_state(graph.pipeline(), nullptr, nullptr, 2 * GST_SECOND);
    EXPECT_EQ(graph.GetState(), kGraphRunning);
  }
}

TEST_F(AudioGraphTest, ACallbackWithoutOwnerConnectsNothing) {
  renamed.names["VR2210 USB, Audio Capture 4K, Analog WaveIn (#01)"] = "USB Audio Device";
  CAnalogDeviceAudioGraph graph(&renamed);
  Samples samples;
  std::wstring name = L"Torvel";
  EXPECT_FALSE(graph.Create(3, name, nullptr, &Samples::Callback, &samples));  // only one device
  ASSERT_TRUE(graph.Create(0, name, nullptr, &Samples::Callback, &samples));
  GstElement* grabber = gst_bin_get_by_name(GST_BIN(graph.pipeline()), "Sample Grabber");
  ASSERT_NE(grabber, nullptr);
  GstPad* in = gst_element_get_static_pad(grabber, "sink");
  EXPECT_FALSE(gst_pad_is_linked(in));
  gst_object_unref(in);
  gst_object_unref(grabber);
  ASSERT_TRUE(graph.Run());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(samples.count, 0);
}

}  // namespace
}  // namespace torvel
