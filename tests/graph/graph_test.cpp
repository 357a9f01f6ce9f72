// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/graph.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::TraceCapture;

// A device list as a test writes it; each source is a fakesrc named after the device's path, so a
// test sees which device was bound. Paths in `unbindable` make no source.
class FakeMediaDevices : public MediaDevices {
 public:
  std::vector<MediaDevice> List(MediaCategory category) override { return devices[category]; }
  GstElement* CreateSource(const MediaDevice& device) override {
    if (unbindable.count(device.path)) return nullptr;
    return gst_element_factory_make("fakesrc", device.path.c_str());
  }
  std::string UsbDeviceOf(const std::string&) override { return {}; }

  std::map<MediaCategory, std::vector<MediaDevice>> devices;
  std::set<std::string> unbindable;
};

// The path of the device FindFilter bound, or "" when it found none.
std::string Found(CGraph& graph, std::string_view name, int index, FilterMatch mode,
                  MediaCategory category = MediaCategory::Video, std::string* friendlyName = nullptr) {
  GstElement* filter = nullptr;
  std::string matched;
  if (!graph.FindFilter(category, name, index, &filter, &matched, mode)) return "";
  std::string path = GST_OBJECT_NAME(filter);
  gst_object_unref(filter);
  if (friendlyName != nullptr) *friendlyName = matched;
  return path;
}

class FindFilterTest : public ::testing::Test {
 protected:
  FindFilterTest() {
    fake.devices[MediaCategory::Video] = {
        {"USB Capture HDMI", "first"}, {"USB Capture HDMI", "second"}, {"My USB Capture", "middle"}, {"", "nameless"},
        {"USB Capture SDI", "dead"},   {"USB Capture SDI", "sdi"},
    };
    fake.devices[MediaCategory::Audio] = {{"USB Capture HDMI, Audio", "audio"}};
    fake.unbindable = {"dead"};
  }
  FakeMediaDevices fake;
  CGraph graph{&fake};
};

TEST_F(FindFilterTest, MatchesByModeAndCountsIndexOverMatchingDevicesOnly) {
  struct Case {
    std::string_view name;
    int index;
    FilterMatch mode;
    std::string_view expected;  // "" = not found
  };
  const Case cases[] = {
      {"USB Capture", 0, FilterMatch::Prefix, "first"},
      {"USB Capture", 1, FilterMatch::Prefix, "second"},
      {"USB Capture HDMI", 2, FilterMatch::Prefix, ""},     // only two of that name
      {"USB Capture", 2, FilterMatch::Prefix, "sdi"},       // "My USB Capture" is no prefix match
      {"Capture", 0, FilterMatch::Prefix, ""},              // in the middle of every name
      {"USB Capture", 2, FilterMatch::Contains, "middle"},  // the middle counts here
      {"Capture", 0, FilterMatch::Contains, "first"},
      {"USB Capture", 0, FilterMatch::Exact, ""},  // only a whole name
      {"USB Capture HDMI", 1, FilterMatch::Exact, "second"},
      {"My USB Capture", 0, FilterMatch::Exact, "middle"},
      {"USB Capture SDI", 0, FilterMatch::Exact, "sdi"},  // the unbindable one does not use up index 0
      {"USB Capture SDI", 1, FilterMatch::Exact, "sdi"},  // passed over by index before any binding
      {"USB Capture SDI", 2, FilterMatch::Exact, ""},
      {"usb capture", 0, FilterMatch::Contains, ""},  // case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(graph, c.name, c.index, c.mode), c.expected)
        << c.name << " index " << c.index << " mode " << static_cast<int>(c.mode);
  }
}

TEST_F(FindFilterTest, SearchesOnlyTheCategoryAskedFor) {
  std::string name;
  EXPECT_EQ(Found(graph, "USB Capture HDMI, Audio", 0, FilterMatch::Exact, MediaCategory::Audio, &name), "audio");
  EXPECT_EQ(name, "USB Capture HDMI, Audio");
  EXPECT_EQ(Found(graph, "USB Capture HDMI, Audio", 0, FilterMatch::Exact, MediaCategory::Video), "");
}

TEST_F(FindFilterTest, ReturnsTheFriendlyNameCutTo127Characters) {
  const std::string ascii(200, 'x');
  std::string utf8;
  for (int i = 0; i < 130; ++i) utf8 += "\xC3\xA9";  // é, two bytes each
  fake.devices[MediaCategory::Video] = {{ascii, "long"}, {utf8, "accented"}};

  std::string name;
  EXPECT_EQ(Found(graph, "xxx", 0, FilterMatch::Prefix, MediaCategory::Video, &name), "long");
  EXPECT_EQ(name, ascii.substr(0, 127));
  EXPECT_EQ(Found(graph, "\xC3\xA9", 0, FilterMatch::Prefix, MediaCategory::Video, &name), "accented");
  EXPECT_EQ(name, utf8.substr(0, 254));  // 127 characters, never half of one
}

TEST_F(FindFilterTest, OnAUsbDeviceTheFirstOfItsDevicesIsTakenWhateverItsName) {
  fake.devices[MediaCategory::Video] = {{"Card A", "a", "1-1"}, {"", "nameless", "1-2"}, {"Dead", "dead", "1-2"},
                                        {"Card B", "b", "1-2"}, {"Built-in", "laptop"},  {"Card B too", "b2", "1-2"}};
  auto found = [&](std::string_view usbDevice, std::string* name = nullptr) {
    GstElement* filter = nullptr;
    if (!graph.FindFilterOnUsbDevice(MediaCategory::Video, usbDevice, &filter, name)) return std::string();
    std::string path = GST_OBJECT_NAME(filter);
    gst_object_unref(filter);
    return path;
  };
  std::string name;
  EXPECT_EQ(found("1-2", &name), "b");  // the nameless and the unbindable one are passed over
  EXPECT_EQ(name, "Card B");
  EXPECT_EQ(found("1-1"), "a");
  TraceCapture trace;
  EXPECT_EQ(found("1-3"), "");
  EXPECT_TRUE(trace.Contains("CGraph::FindFilterOnUsbDevice( 9 ) ERROR!! 1-3"));
  EXPECT_EQ(found(""), "");                                       // a device not on USB is nobody's
  EXPECT_EQ(Found(graph, "Card B", 0, FilterMatch::Exact), "b");  // names still work as before
}

TEST_F(FindFilterTest, TracesTheFailingStep) {
  TraceCapture trace;
  EXPECT_EQ(Found(graph, "Nothing", 0, FilterMatch::Prefix), "");
  EXPECT_TRUE(trace.Contains("CGraph::FindFilter( 9 ) ERROR!! Nothing"));

  fake.devices.clear();
  EXPECT_EQ(Found(graph, "USB", 0, FilterMatch::Prefix), "");
  EXPECT_TRUE(trace.Contains("CGraph::FindFilter( 1 ) ERROR!!"));
}

// Elements made here are floating; adding them to the graph hands them over.
GstElement* Make(const char* factory, const char* name) { return gst_element_factory_make(factory, name); }

TEST(GraphTest, OperationsOnAnEmptyGraphFailWithTheirTrace) {
  CGraph graph(nullptr);
  TraceCapture trace;
  auto* element = static_cast<GstElement*>(gst_object_ref_sink(Make("fakesrc", "orphan")));
  EXPECT_FALSE(graph.Run());
  EXPECT_FALSE(graph.Stop());
  EXPECT_EQ(graph.GetState(), kGraphStopped);
  EXPECT_FALSE(graph.AddFilter("orphan", element));
  EXPECT_FALSE(graph.ConnectFilters(element, element));
  for (const char* line : {"CGraph::Run( 1 ) ERROR!!", "CGraph::Stop( 1 ) ERROR!!", "CGraph::GetState( 1 ) ERROR!!",
                           "CGraph::AddFilter( 1 ) ERROR!!", "CGraph::ConnectFilters( 1 ) ERROR!!"}) {
    EXPECT_TRUE(trace.Contains(line)) << line;
  }
  gst_object_unref(element);
}

TEST(GraphTest, RefusedLinksTraceStepFourAndLeaveThePadsFree) {
  CGraph graph(nullptr);
  ASSERT_TRUE(graph.CreateGraphBuilder());
  GstElement* video = Make("videotestsrc", "video");
  GstElement* audio = Make("audioconvert", "audio");
  GstElement* sink = Make("fakesink", "sink");
  ASSERT_TRUE(graph.AddFilter("Video", video));
  ASSERT_TRUE(graph.AddFilter("Audio", audio));
  ASSERT_TRUE(graph.AddFilter("Sink", sink));

  TraceCapture trace;
  EXPECT_FALSE(graph.ConnectFilters(video, audio));  // video caps into an audio pad
  EXPECT_TRUE(trace.Contains("CGraph::ConnectFilters( 4 ) ERROR!! Video.src -> Audio.sink"));

  EXPECT_TRUE(graph.ConnectFilters(video, sink));
  EXPECT_FALSE(graph.ConnectFilters(video, audio));  // the only source pad is taken now
  EXPECT_EQ(trace.Lines().size(), 3u);
}

TEST(GraphTest, DisconnectUnlinksOnlyTheNamedNeighbour) {
  CGraph graph(nullptr);
  ASSERT_TRUE(graph.CreateGraphBuilder());
  GstElement* source = Make("videotestsrc", nullptr);
  GstElement* grabber = Make("identity", nullptr);
  GstElement* sink = Make("fakesink", nullptr);
  ASSERT_TRUE(graph.AddFilter("Source", source));
  ASSERT_TRUE(graph.AddFilter("SampleGrabber", grabber));
  ASSERT_TRUE(graph.AddFilter("Sink", sink));
  ASSERT_TRUE(graph.ConnectFilters(source, grabber));

  GstPad* out = gst_element_get_static_pad(source, "src");
  EXPECT_TRUE(graph.DisconnectFilters(source, sink));  // not linked to it: nothing changes
  EXPECT_TRUE(gst_pad_is_linked(out));
  EXPECT_TRUE(graph.DisconnectFilters(source, grabber));
  EXPECT_FALSE(gst_pad_is_linked(out));
  EXPECT_TRUE(graph.ConnectFilters(source, grabber));  // free to link again
  gst_object_unref(out);

  TraceCapture trace;
  EXPECT_FALSE(graph.DisconnectFilters(source, nullptr));
  EXPECT_TRUE(trace.Lines().empty());
}

class GraphRunTest : public testing::SimFixture {
 public:
  GraphRunTest() : SimFixture(true) {}
};

TEST_F(GraphRunTest, RunAndStopMoveTheGraphBetweenRunningAndStopped) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  CGraph graph(platform().mediaDevices.get());
  ASSERT_TRUE(graph.CreateGraphBuilder());
  EXPECT_EQ(graph.GetState(), kGraphStopped);
  GstElement* source = nullptr;
  std::string name;
  ASSERT_TRUE(graph.FindFilter(MediaCategory::Video, "", 0, &source, &name, FilterMatch::Prefix));
  testing::LimitBuffers(source, 200);
  GstElement* sink = Make("fakesink", nullptr);
  ASSERT_TRUE(graph.AddFilter(name, source));
  ASSERT_TRUE(graph.AddFilter("Sink", sink));
  ASSERT_TRUE(graph.ConnectFilters(source, sink));

  ASSERT_TRUE(graph.Run());
  gst_element_get_state(graph.pipeline(), nullptr, nullptr, 5 * GST_SECOND);
  EXPECT_EQ(graph.GetState(), kGraphRunning);
  EXPECT_EQ(GST_ELEMENT_CLOCK(graph.pipeline()), nullptr);  // runs without a reference clock
  ASSERT_TRUE(graph.Stop());
  EXPECT_EQ(graph.GetState(), kGraphStopped);
  ASSERT_TRUE(graph.Run());  // and again after a stop
  gst_element_get_state(graph.pipeline(), nullptr, nullptr, 5 * GST_SECOND);
  EXPECT_EQ(graph.GetState(), kGraphRunning);
  gst_object_unref(source);
}

}  // namespace
}  // namespace torvel
