// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/video_graph.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "graph/sample_meters.h"
#include "sim/card/camera_controls.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::Samples;
using testing::TraceCapture;
using testing::WaitFor;

constexpr std::uint32_t kYuy2 = GST_MAKE_FOURCC('Y', 'U', 'Y', '2');
constexpr std::uint32_t kNv12 = GST_MAKE_FOURCC('N', 'V', '1', '2');

class VideoGraphTest : public testing::SimFixture {
 protected:
  VideoGraphTest() : SimFixture(true) { StartBus(UsbIds{ids::VID_F, ids::PID_F01}); }

  bool Running(CGraph& graph) {
    gst_element_get_state(graph.pipeline(), nullptr, nullptr, 2 * GST_SECOND);
    return graph.GetState() == kGraphRunning;
  }
  bool HasElement(CGraph& graph, const char* name) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(graph.pipeline()), name);
    if (element != nullptr) gst_object_unref(element);
    return element != nullptr;
  }

  Samples samples;
  PreviewSurface surface;
};

TEST_F(VideoGraphTest, ANameFindingNothingFallsBackToVr2210AndWritesItBack) {
  testing::RenamedDevices renamed(platform().mediaDevices.get());
  renamed.names["Torvel 4K60 Capture"] = "VR2210 USB 3.0 Capture";
  CAnalogDeviceVideoGraph graph(&renamed);
  std::wstring name = L"No Such Card";
  ASSERT_TRUE(graph.Create(name, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(name, L"VR2210 USB");
  EXPECT_TRUE(HasElement(graph, "VR2210 USB 3.0 Capture"));
}

TEST_F(VideoGraphTest, ANameMatchingNothingFailsCreateAfterTheFallbackSearch) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  TraceCapture trace;
  std::wstring name = L"No Such Card";
  EXPECT_FALSE(graph.Create(name, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(name, L"VR2210 USB");
  EXPECT_TRUE(trace.Contains("CGraph::FindFilter( 9 ) ERROR!! No Such Card"));
  EXPECT_TRUE(trace.Contains("CGraph::FindFilter( 9 ) ERROR!! VR2210 USB"));
  graph.Close(true);  // safe on what was built
  EXPECT_EQ(graph.pipeline(), nullptr);
}

TEST_F(VideoGraphTest, EachTopologyDeliversFramesToTheCallbackAndOrTheSurface) {
  struct Case {
    bool callback;
    bool preview;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "callback " << c.callback << " preview " << c.preview);
    Samples seen;
    PreviewSurface shown;
    CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
    std::wstring name = L"Torvel 4K60";
    ASSERT_TRUE(graph.Create(name, 0, c.preview ? &shown : nullptr, c.callback ? &Samples::Callback : nullptr, &seen));
    EXPECT_EQ(name, L"Torvel 4K60");
    EXPECT_EQ(graph.GetState(), kGraphStopped);  // Create leaves running to the caller
    EXPECT_EQ(HasElement(graph, "SampleGrabber"), c.callback);
    EXPECT_EQ(HasElement(graph, "Enhanced Video Renderer"), c.preview);
    EXPECT_EQ(HasElement(graph, "AVI Decompressor"), c.preview);
    EXPECT_EQ(graph.RefreshDisplayWindow(), c.preview);
    ASSERT_TRUE(graph.Run());
    EXPECT_TRUE(Running(graph));
    if (c.callback) {
      EXPECT_TRUE(WaitFor([&] { return seen.count >= 5; }));
    }
    if (c.preview) {
      ASSERT_TRUE(WaitFor([&] { return shown.frames() >= 3; }));
      PreviewFrame frame = shown.Latest();
      EXPECT_EQ(frame.width, kPreviewWidth);
      EXPECT_EQ(frame.height, kPreviewHeight);
      EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(kPreviewWidth * kPreviewHeight * 4));
    }
    if (!c.callback && !c.preview) {  // the stream keeps running with nothing to hand frames to
      EXPECT_TRUE(WaitFor([&] { return clock().Slept().count() > 200; }));
      EXPECT_TRUE(Running(graph));
    }
    graph.Close(true);
    if (!c.callback) {
      EXPECT_EQ(seen.count, 0);
    }
    if (!c.preview) {
      EXPECT_EQ(shown.frames(), 0u);
    }
  }
}

TEST_F(VideoGraphTest, TheSurfaceSizeIsTakenUpOnRefresh) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  surface.Resize(320, 180);
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return surface.Latest().width == 320; }));
  EXPECT_EQ(surface.Latest().height, 180);
  surface.Resize(0, 0);
  TraceCapture trace;
  EXPECT_FALSE(graph.RefreshDisplayWindow());
  EXPECT_TRUE(trace.Contains("CAnalogDeviceVideoGraph::RefreshDisplayWindow( 3 ) ERROR!!"));
}

TEST_F(VideoGraphTest, SetFormatOnARunningGraphLeavesItRunningInTheNewFormat) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, &surface, &Samples::Callback, &samples));
  EXPECT_EQ(graph.format().fourcc, kNv12);  // a 4K card offers 2160p30 NV12 first
  EXPECT_EQ(graph.format().width, 3840);
  EXPECT_EQ(graph.format().bitCount, 12u);
  EXPECT_DOUBLE_EQ(graph.format().frameRate, 30.0);
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return samples.count >= 3; }));

  ASSERT_TRUE(graph.SetFormat(kYuy2, 1920, 1080, 16, &surface, 60.0));
  EXPECT_TRUE(Running(graph));
  int before = samples.count;
  EXPECT_TRUE(WaitFor([&] { return samples.count >= before + 3 && surface.frames() >= 3; }));
  std::uint32_t fourcc = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t bits = 0;
  double rate = 0;
  ASSERT_TRUE(graph.GetFormat(&fourcc, &width, &height, &bits, &rate));
  EXPECT_EQ(fourcc, kYuy2);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(bits, 16u);
  EXPECT_DOUBLE_EQ(rate, 60.0);

  graph.Stop();  // and a stopped graph stays stopped
  ASSERT_TRUE(graph.SetFormat(kNv12, 3840, 2160, 12, &surface, 30.0));
  EXPECT_EQ(graph.GetState(), kGraphStopped);
}

TEST_F(VideoGraphTest, ARefusedFormatIsOnlyTracedAndTheChainStillConnects) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, nullptr, &Samples::Callback, &samples));
  TraceCapture trace;
  ASSERT_TRUE(graph.SetFormat(GST_MAKE_FOURCC('M', 'J', 'P', 'G'), 640, 480, 24, nullptr, 30.0));
  EXPECT_TRUE(trace.Contains("CAnalogDeviceVideoGraph::SetFormat2( SetFormat ) ERROR!!"));
  ASSERT_TRUE(graph.Run());
  EXPECT_TRUE(WaitFor([&] { return samples.count >= 3; }));
}

TEST_F(VideoGraphTest, CloseStopsTheStreamBeforeClearingTheCallback) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, &surface, &Samples::Callback, &samples));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return samples.count >= 3; }));
  graph.Close(true);
  int atClose = samples.count;
  std::uint64_t shownAtClose = surface.frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(samples.count, atClose);
  EXPECT_EQ(surface.frames(), shownAtClose);
  EXPECT_EQ(Samples::withoutParameter, 0);
  EXPECT_EQ(graph.pipeline(), nullptr);
  EXPECT_EQ(graph.format().width, 0);
  EXPECT_FALSE(graph.GetFormat(nullptr, nullptr, nullptr, nullptr, nullptr));
  graph.Close(false);  // twice is fine
}

// The 4K card's frames (NV12, luma plane first) carry its signal caption in a black box over the
// colour bars, and a bar in the lower quarter that moves from frame to frame.
TEST_F(VideoGraphTest, TheCardsFramesShowItsSignalAndMove) {
  struct Frames {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> luma;  // per frame: pixel (25, 25), then row 1900
    static std::int32_t Keep(double, std::uint8_t* data, std::int32_t length, std::int32_t, std::int32_t, void* self) {
      auto& frames = *static_cast<Frames*>(self);
      if (length < 3840 * 2160) return 1;
      std::vector<std::uint8_t> kept{data[25 * 3840 + 25], data[0]};
      kept.insert(kept.end(), data + 1900 * 3840, data + 1901 * 3840);
      std::lock_guard<std::mutex> lock(frames.mutex);
      if (frames.luma.size() < 2) frames.luma.push_back(std::move(kept));
      return 1;
    }
  } frames;
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, nullptr, &Frames::Keep, &frames));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(frames.mutex);
    return frames.luma.size() == 2;
  }));
  graph.Stop();
  EXPECT_EQ(frames.luma[0][0], 16);   // the caption's box
  EXPECT_EQ(frames.luma[0][1], 235);  // the white bar beside it
  EXPECT_NE(frames.luma[0], frames.luma[1]);
}

// A host that holds the stream up loses frames, as with a card: the card drops what was not taken in
// time, and the gap in the sample times counts them.
TEST_F(VideoGraphTest, FramesTheHostDoesNotTakeInTimeAreDroppedAndCounted) {
  struct SlowHost {
    FrameDelivery delivery;
    sim::VirtualClock* clock;
    static std::int32_t Take(double time, std::uint8_t* data, std::int32_t length, std::int32_t one, std::int32_t zero,
                             void* self) {
      auto& host = *static_cast<SlowHost*>(self);
      FrameDelivery::Callback(time, data, length, one, zero, &host.delivery);
      if (host.delivery.delivered == 5) host.clock->Sleep(std::chrono::milliseconds(300));  // busy elsewhere
      return 1;
    }
  } host{{}, &clock()};
  host.delivery.frameInterval = 1.0 / 30;  // the 4K card's rate
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, nullptr, &SlowHost::Take, &host));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return host.delivery.delivered >= 12; }));
  graph.Stop();
  // 300 ms late by frame 6; frames more than three frame times (100 ms) late are gone: about 6.
  EXPECT_GE(host.delivery.dropped.load(), 4u);
  EXPECT_LE(host.delivery.dropped.load(), 8u);
}

TEST_F(VideoGraphTest, CapsFormatProcAmpAndMirrorOnTheSimulatedSource) {
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name = L"Torvel";
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  std::uint32_t fourcc = 0;
  std::uint32_t interlace = 99;
  ASSERT_TRUE(graph.GetCapsFormat(&fourcc, nullptr, nullptr, nullptr, nullptr, &interlace));
  EXPECT_EQ(fourcc, kNv12);
  EXPECT_EQ(interlace, 0u);  // progressive
  EXPECT_EQ(graph.interlaceFlags(), 0u);

  // The card's processing unit takes each setting; one out of its range it refuses.
  graph.SetVideoProcAmpProperty(0, 10);
  graph.SetVideoProcAmpProperty(3, 7);
  graph.SetVideoProcAmpProperty(1, 300);
  graph.SetVideoProcAmpProperty(2, 27);
  EXPECT_EQ(sim::CameraControlSettings(graph.pipeline()),
            (std::vector<sim::CameraControlSetting>{{"Brightness", 10}, {"Saturation", 7}, {"Hue", 27}}));

  EXPECT_TRUE(graph.SetMirror(1));
  EXPECT_FALSE(graph.SetMirror(3));
  ASSERT_TRUE(graph.Run());
  EXPECT_TRUE(WaitFor([&] { return surface.frames() >= 2; }));
}

// A source without picture controls (a plain test source): each setting is only traced.
TEST_F(VideoGraphTest, ASourceWithoutPictureControlsOnlyTracesTheSettings) {
  testing::LaunchedDevices plain({{MediaCategory::Video, "Plain Camera",
                                   "videotestsrc ! capsfilter caps=video/x-raw,format=YUY2,width=320,height=240"}});
  CAnalogDeviceVideoGraph graph(&plain);
  std::wstring name = L"Plain";
  ASSERT_TRUE(graph.Create(name, 0, nullptr, nullptr, nullptr));
  TraceCapture trace;
  graph.SetVideoProcAmpProperty(0, 10);
  EXPECT_TRUE(trace.Contains("CAnalogDeviceVideoGraph::SetVideoProcAmpProperty( NULL ) ERROR!!"));
}

// A card whose video device carries a name no rule knows is found on the card's own USB device (the
// one its HID interface belongs to), and the name comes back to the caller.
TEST_F(VideoGraphTest, CreateOnUsbDeviceTakesTheCardsOwnDeviceWhateverItsName) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01}, 2);
  ASSERT_TRUE(bus().SetCaptureFunction(2, sim::CaptureKind::Video, {true, std::string("Studio B")}));
  ASSERT_TRUE(bus().SetSignal(2, sim::Signal{.width = 1920, .height = 540, .interlaced = true}));
  MediaDevices& devices = *platform().mediaDevices;
  std::vector<HidInterfaceInfo> hid = platform().hid->Enumerate(ids::VID_F, ids::PID_F01);
  ASSERT_EQ(hid.size(), 2u);
  std::string secondCard = devices.UsbDeviceOf(hid[1].path);
  ASSERT_FALSE(secondCard.empty());
  EXPECT_NE(devices.UsbDeviceOf(hid[0].path), secondCard);
  EXPECT_EQ(devices.UsbDeviceOf("no such path"), "");

  CAnalogDeviceVideoGraph graph(&devices);
  std::wstring name;
  ASSERT_TRUE(graph.CreateOnUsbDevice(secondCard, name, nullptr, nullptr, nullptr));
  EXPECT_EQ(name, L"Studio B");
  EXPECT_TRUE(HasElement(graph, "Studio B"));
  std::uint32_t interlace = 0;
  ASSERT_TRUE(graph.GetCapsFormat(nullptr, nullptr, nullptr, nullptr, nullptr, &interlace));
  EXPECT_NE(interlace, 0u);  // card 2's interlaced input, not card 1's
  EXPECT_FALSE(graph.CreateOnUsbDevice("", name, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace torvel
