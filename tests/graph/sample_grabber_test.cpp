// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/sample_grabber.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "graph/graph.h"
#include "graph/sample_meters.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

// What the callback saw, and what it answers.
struct Seen {
  std::int32_t answer = 1;
  std::mutex mutex;
  std::vector<double> times;
  bool argumentsAsDocumented = true;  // length > 0, then 1 and 0, parameter passed back

  static std::int32_t Callback(double time, std::uint8_t* data, std::int32_t length, std::int32_t one,
                               std::int32_t zero, void* self) {
    auto* seen = static_cast<Seen*>(self);
    std::lock_guard lock(seen->mutex);
    seen->times.push_back(time);
    if (data == nullptr || length <= 0 || one != 1 || zero != 0) seen->argumentsAsDocumented = false;
    return seen->answer;
  }
};

// Counts what reaches the sink, and how many of those samples are all zeros.
struct Downstream {
  std::atomic<int> samples{0};
  std::atomic<int> blank{0};

  static GstPadProbeReturn Probe(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* downstream = static_cast<Downstream*>(self);
    GstMapInfo map;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      ++downstream->samples;
      if (std::all_of(map.data, map.data + map.size, [](std::uint8_t byte) { return byte == 0; })) {
        ++downstream->blank;
      }
      gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
  }
};

// The simulated card's video source → SampleGrabber → fakesink, run until its frames are spent.
class SampleGrabberTest : public testing::SimFixture {
 protected:
  SampleGrabberTest() : SimFixture(true) {}
  static constexpr int kFrames = 12;

  void RunFrames() {
    StartBus(UsbIds{ids::VID_F, ids::PID_F01});
    CGraph graph(platform().mediaDevices.get());
    ASSERT_TRUE(graph.CreateGraphBuilder());
    std::string product = NarrowText(bus().wire().Cards().at(0).productString, 1024);
    GstElement* source = nullptr;
    std::string name;
    ASSERT_TRUE(graph.FindFilter(MediaCategory::Video, product, 0, &source, &name, FilterMatch::Prefix));
    testing::LimitBuffers(source, kFrames);
    GstElement* filter = CreateSampleGrabberFilter();
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    ASSERT_TRUE(graph.AddFilter(name, source));
    ASSERT_TRUE(graph.AddFilter("SampleGrabber", filter));
    ASSERT_TRUE(graph.AddFilter("Renderer", sink));
    ASSERT_TRUE(graph.ConnectFilters(source, filter));
    ASSERT_TRUE(graph.ConnectFilters(filter, sink));
    ASSERT_TRUE(grabber.Attach(filter));
    grabber.SetCallback(&Seen::Callback, &seen);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &Downstream::Probe, &downstream, nullptr);
    gst_object_unref(sinkPad);

    ASSERT_TRUE(testing::RunToEndOfStream(graph));
    EXPECT_TRUE(graph.Stop());
    grabber.Detach();
    gst_object_unref(source);
  }

  Seen seen;
  Downstream downstream;
  CSampleGrabber grabber;
};

TEST_F(SampleGrabberTest, DeliversEveryFrameWithItsTimeAndPassesItOn) {
  RunFrames();
  ASSERT_EQ(seen.times.size(), static_cast<std::size_t>(kFrames));
  EXPECT_TRUE(seen.argumentsAsDocumented);
  EXPECT_TRUE(std::is_sorted(seen.times.begin(), seen.times.end()));
  EXPECT_GT(seen.times.back(), seen.times.front());  // seconds of stream time, not a constant
  EXPECT_EQ(downstream.samples, kFrames);
  EXPECT_EQ(downstream.blank, 0);
  // The graph has no reference clock; the card's source paced itself on the bus's clock.
  double span = seen.times.back() - seen.times.front();
  EXPECT_GE(clock().Slept().count(), static_cast<long>(span * 1000) - 1);
  EXPECT_GT(span, 0.0);
}

TEST_F(SampleGrabberTest, ACallbackAnsweringZeroEmptiesTheSampleSoNothingReachesTheSink) {
  seen.answer = 0;
  RunFrames();
  EXPECT_EQ(seen.times.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(downstream.samples, 0);
}

// The card's audio device feeds the level meter: a stereo sine at a quarter of full scale reads
// 20 × log10(0.25 × 2/π) ≈ −15.96 dB on both channels.
TEST_F(SampleGrabberTest, TheCardsAudioReachesTheLevelMeter) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  CGraph graph(platform().mediaDevices.get());
  ASSERT_TRUE(graph.CreateGraphBuilder());
  std::string audioName = "VR2210 USB, Audio Capture 4K, Analog WaveIn (#01)";  // the 4K family's audio name
  GstElement* source = nullptr;
  std::string name;
  ASSERT_TRUE(graph.FindFilter(MediaCategory::Audio, audioName, 0, &source, &name, FilterMatch::Exact));
  testing::LimitBuffers(source, 5);
  GstElement* filter = CreateSampleGrabberFilter();
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(graph.AddFilter(name, source));
  ASSERT_TRUE(graph.AddFilter("SampleGrabber", filter));
  ASSERT_TRUE(graph.AddFilter("Renderer", sink));
  ASSERT_TRUE(graph.ConnectFilters(source, filter));
  ASSERT_TRUE(graph.ConnectFilters(filter, sink));
  AudioLevels levels;
  ASSERT_TRUE(grabber.Attach(filter));
  grabber.SetCallback(&AudioLevels::Callback, &levels);

  ASSERT_TRUE(testing::RunToEndOfStream(graph));
  grabber.Detach();
  gst_object_unref(source);
  EXPECT_NEAR(levels.left, -15.96, 0.1);
  EXPECT_NEAR(levels.right, -15.96, 0.1);
}

TEST(SampleGrabberCallTest, EmptySamplesAndAMissingCallbackLeaveTheSampleAlone) {
  Seen seen;
  seen.answer = 0;
  CSampleGrabber grabber;

  GstBuffer* empty = gst_buffer_new();
  GstBuffer* before = empty;
  grabber.SetCallback(&Seen::Callback, &seen);
  EXPECT_EQ(grabber.SampleCB(0.0, &empty), 0);
  EXPECT_TRUE(seen.times.empty());
  EXPECT_EQ(empty, before);
  gst_buffer_unref(empty);

  GstBuffer* full = gst_buffer_new_wrapped(g_memdup2("\x01\x02\x03\x04", 4), 4);
  grabber.SetCallback(nullptr, &seen);
  EXPECT_EQ(grabber.SampleCB(0.0, &full), 0);
  EXPECT_EQ(gst_buffer_memcmp(full, 0, "\x01\x02\x03\x04", 4), 0);
  gst_buffer_unref(full);

  std::uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(grabber.BufferCB(0.0, bytes, 0), 0);
  EXPECT_TRUE(seen.times.empty());
}

}  // namespace
}  // namespace torvel
