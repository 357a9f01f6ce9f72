// SPDX-License-Identifier: LGPL-2.1-or-later
// Capture start against simulated cards that announce their capture devices: the names the open looks
// for, the picture defaults of flagged models, and the teardown at close.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>

#include "control/my_uvc_control.h"
#include "graph/sample_meters.h"
#include "sim/card/camera_controls.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::TraceCapture;

class CaptureStartTest : public testing::SimFixture {
 public:
  CaptureStartTest() : SimFixture(true) {}

 protected:
  static std::int32_t CountFrame(double, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, void* frames) {
    ++*static_cast<std::atomic<int>*>(frames);
    return 1;
  }

  // The picture settings the card's video function took, in order.
  static std::vector<sim::CameraControlSetting> PictureSettings(MyUVCControl& control) {
    return sim::CameraControlSettings(control.VideoGraph().pipeline());
  }

  // Opens the `position`-th (1-based) card of the bus through its DeviceID, as the panel does.
  static int OpenCard(MyUVCControl& control, std::size_t position, const OpenOptions& options = {}) {
    std::vector<QZUVC_DEVICE_INFO> devices;
    control.EnumerateCaptureDevices(devices);
    if (position > devices.size()) return 0;
    return control.OpenByDeviceId(devices[position - 1].DeviceID, options);
  }
};

using Settings = std::vector<sim::CameraControlSetting>;
const Settings kNeutralPicture = {{"Brightness", 128}, {"Contrast", 128}, {"Hue", 128}, {"Saturation", 128}};
const Settings kFactoryThenNeutral = {{"Brightness", 10},  {"Contrast", 51},  {"Hue", 27},  {"Saturation", 7},
                                      {"Brightness", 128}, {"Contrast", 128}, {"Hue", 128}, {"Saturation", 128}};

TEST_F(CaptureStartTest, OpenStartsBothGraphsUnderTheModelsNamesAndCloseStopsThem) {
  StartBus(UsbIds{ids::VID_C, ids::PID_C05});  // "Kavren Brisk 310 Video Capture" for video and audio
  MyUVCControl control(platform());
  std::atomic<int> frames{0};
  TraceCapture trace;
  ASSERT_EQ(control.OpenByIds(ids::VID_C, ids::PID_C05, {{.videoCallback = &CountFrame, .videoContext = &frames}}), 1);
  EXPECT_EQ(control.VideoGraph().GetState(), 2);  // running
  EXPECT_EQ(control.AudioGraph().GetState(), 2);
  EXPECT_TRUE(trace.Contains("=============RUN==============="));
  for (int wait = 0; wait < 2000 && frames == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(frames.load(), 0);

  control.Close();
  int afterClose = frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(frames.load(), afterClose);  // the stream stopped with the close
  EXPECT_EQ(control.VideoGraph().GetState(), 0);
}

TEST_F(CaptureStartTest, PictureDefaultsOnlyForFlaggedModels) {
  struct Case {
    UsbIds model;
    Settings settings;
  } cases[] = {
      {{ids::VID_C, ids::PID_C01}, kNeutralPicture},      // version block with the AA 55 markers
      {{ids::VID_I, ids::PID_I01}, kFactoryThenNeutral},  // older firmware without them: factory values first
      {{ids::VID_F, ids::PID_F01}, {}},                   // not flagged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ModelName(c.model));
    StartBus(c.model);
    MyUVCControl control(platform());
    auto slept = clock().Slept();
    ASSERT_EQ(control.OpenByIds(c.model.vendorId, c.model.productId), 1);
    EXPECT_EQ(PictureSettings(control), c.settings);
    EXPECT_GE(clock().Slept() - slept, std::chrono::milliseconds(100 * c.settings.size()));
    control.Close();
  }
}

// The card announces its capture devices under other names (as `sim media` sets them); the open
// finds them through the fallbacks or on the card's own USB device, or opens without graphs.
TEST_F(CaptureStartTest, NameFallbacksFindTheCardsDevicesOrLeaveTheOpenWithoutGraphs) {
  sim::CaptureFunction hidden;
  hidden.announced = false;
  auto named = [](const char* name) { return sim::CaptureFunction{true, std::string(name)}; };
  struct Case {
    const char* what;
    UsbIds model;
    std::optional<sim::CaptureFunction> video;  // nullopt: the card's own
    std::optional<sim::CaptureFunction> audio;
    bool videoRuns;
    const char* audioFound;  // the audio device's name, or null for none
  } cases[] = {
      {"video under the generic name",
       {ids::VID_C, ids::PID_C05},
       named("VR2210 USB 3.0"),
       std::nullopt,
       true,
       "Kavren Brisk 310 Video Capture, Analog WaveIn (#01)"},
      {"video under the retry name",
       {ids::VID_C, ids::PID_C05},
       named("Fleet Grabber ZX40 Pro"),
       std::nullopt,
       true,
       "Kavren Brisk 310 Video Capture, Analog WaveIn (#01)"},
      {"audio under a known name",
       {ids::VID_C, ids::PID_C05},
       std::nullopt,
       named("USB Audio Device"),
       true,
       "USB Audio Device"},
      {"PID_C08 audio retried as Audio Capture",
       {ids::VID_C, ids::PID_C08},
       std::nullopt,
       named("Audio Capture, Analog WaveIn (#01)"),
       true,
       "Audio Capture, Analog WaveIn (#01)"},
      // Names no rule knows: the card's own devices on its USB device.
      {"video under a name no rule knows",
       {ids::VID_C, ids::PID_C05},
       named("Somebody Else's Camera"),
       std::nullopt,
       true,
       "Kavren Brisk 310 Video Capture, Analog WaveIn (#01)"},
      {"audio under a name no rule knows",
       {ids::VID_C, ids::PID_C07},
       std::nullopt,
       named("Audio Capture, Analog WaveIn (#01)"),
       true,
       "Audio Capture, Analog WaveIn (#01)"},
      {"no video device at all", {ids::VID_C, ids::PID_C05}, hidden, std::nullopt, false, nullptr},
      {"no audio device at all", {ids::VID_C, ids::PID_C05}, std::nullopt, hidden, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartBus(c.model);
    if (c.video) bus().SetCaptureFunction(1, sim::CaptureKind::Video, *c.video);
    if (c.audio) bus().SetCaptureFunction(1, sim::CaptureKind::Audio, *c.audio);
    MyUVCControl control(platform());
    ASSERT_EQ(control.OpenByIds(c.model.vendorId, c.model.productId), 1);
    EXPECT_EQ(control.VideoGraph().GetState() == kGraphRunning, c.videoRuns);
    EXPECT_EQ(control.VideoGraph().hasDevice(), c.videoRuns);
    if (c.audioFound != nullptr && c.videoRuns) {
      ASSERT_NE(control.AudioGraph().pipeline(), nullptr);
      GstElement* audio = gst_bin_get_by_name(GST_BIN(control.AudioGraph().pipeline()), c.audioFound);
      EXPECT_NE(audio, nullptr);
      if (audio != nullptr) gst_object_unref(audio);
    } else {
      EXPECT_FALSE(control.AudioGraph().hasDevice());
    }
    if (!c.videoRuns) {
      EXPECT_EQ(control.VideoGraph().pipeline(), nullptr);  // closed again, nothing left
    }
    std::uint8_t osd = 0;
    EXPECT_EQ(control.ReadI2cData(&osd, 0x55, 0x07, 1), 1);  // register access in every case
    control.Close();
  }
}

// The card names its capture functions after the filter names stored in its flash (storing them
// resets it); the audio one as a numbered wave-in.
TEST_F(CaptureStartTest, StoredFilterNamesNameTheCardsCaptureDevices) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  MyUVCControl control(platform());
  ASSERT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  ASSERT_EQ(control.ReopenHid(), 1);
  ASSERT_EQ(control.SetVideoCaptureFilterName("Studio A"), 1);
  ASSERT_EQ(control.SetAudioCaptureFilterName("Studio A Sound"), 1);
  ASSERT_EQ(control.UpdateCaptureFilterNameToFlash(), 1);
  control.Close();
  clock().Sleep(std::chrono::seconds(2));  // the card resets and returns
  auto names = [&](MediaCategory category) {
    std::vector<std::string> listed;
    for (const MediaDevice& device : platform().mediaDevices->List(category)) listed.push_back(device.friendlyName);
    return listed;
  };
  EXPECT_EQ(names(MediaCategory::Video), std::vector<std::string>{"Studio A"});
  EXPECT_EQ(names(MediaCategory::Audio), std::vector<std::string>{"Studio A Sound, Analog WaveIn (#01)"});

  // No rule knows these names; the next open finds both on the card's own USB device.
  MyUVCControl reopened(platform());
  ASSERT_EQ(reopened.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  EXPECT_EQ(reopened.VideoGraph().GetState(), kGraphRunning);
  ASSERT_TRUE(reopened.AudioGraph().hasDevice());
  for (auto [graph, name] : {std::pair<CGraph*, const char*>{&reopened.VideoGraph(), "Studio A"},
                             {&reopened.AudioGraph(), "Studio A Sound, Analog WaveIn (#01)"}}) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(graph->pipeline()), name);
    EXPECT_NE(source, nullptr) << name;
    if (source != nullptr) gst_object_unref(source);
  }
}

// Two cards of one model: the second (instance index 1) gets its own video and audio devices, by
// name and, once its names are its own, on its USB device. Which card's devices the graphs took shows
// in what they deliver: card 2's input is interlaced and its tone louder.
TEST_F(CaptureStartTest, TheSecondCardOfAModelGetsItsOwnDevices) {
  for (bool ownNames : {false, true}) {
    SCOPED_TRACE(ownNames ? "card 2 under names no rule knows" : "both cards under the model's names");
    StartBus(UsbIds{ids::VID_C, ids::PID_C05}, 2);
    ASSERT_TRUE(bus().SetSignal(2, sim::Signal{.width = 1920, .height = 540, .interlaced = true}));
    std::optional<std::string> audioName = ownNames ? std::optional<std::string>("Studio B") : std::nullopt;
    ASSERT_TRUE(bus().SetCaptureFunction(2, sim::CaptureKind::Audio, {true, audioName, 0.5}));
    if (ownNames) {
      ASSERT_TRUE(bus().SetCaptureFunction(2, sim::CaptureKind::Video, {true, std::string("Studio B")}));
    }
    struct Expected {
      std::size_t card;
      bool interlaced;
      double level;  // 20 × log10(tone amplitude × 2/π)
    };
    for (Expected expected : {Expected{1, false, -15.96}, Expected{2, true, -9.94}}) {
      SCOPED_TRACE(expected.card);
      PreviewSurface surface;
      AudioLevels levels;
      MyUVCControl control(platform());
      OpenOptions options{
          {.preview = &surface, .audioCallback = &AudioLevels::Callback, .audioContext = &levels, .silentAudio = true}};
      ASSERT_EQ(OpenCard(control, expected.card, options), 1);
      int flags = -1;
      ASSERT_EQ(control.GetVideoInterlaceFlags(flags), 1);
      EXPECT_EQ(flags != 0, expected.interlaced);
      ASSERT_TRUE(control.AudioGraph().hasDevice());
      EXPECT_TRUE(testing::WaitFor([&] { return std::abs(levels.left - expected.level) < 0.2; })) << levels.left;
      control.Close();
    }
  }
}

// The capture format tells whether the picture is interlaced: the card delivers interleaved fields
// while its input is interlaced.
TEST_F(CaptureStartTest, InterlaceFlagsFollowTheCardsInput) {
  for (bool interlaced : {false, true}) {
    StartBus(UsbIds{ids::VID_C, ids::PID_C05});
    bus().SetSignal(1, sim::Signal{.width = 1920, .height = interlaced ? 540 : 1080, .interlaced = interlaced});
    MyUVCControl control(platform());
    ASSERT_EQ(control.OpenByIds(ids::VID_C, ids::PID_C05), 1);
    int flags = -1;
    ASSERT_EQ(control.GetVideoInterlaceFlags(flags), 1);
    EXPECT_EQ(flags != 0, interlaced);
    control.Close();
  }
}

TEST_F(CaptureStartTest, WithoutCaptureDevicesTheOpenStillGivesRegisterAccess) {
  StartBus(UsbIds{ids::VID_F, ids::PID_F01});
  platform().mediaDevices.reset();
  MyUVCControl control(platform());
  ASSERT_EQ(control.OpenByIds(ids::VID_F, ids::PID_F01), 1);
  std::uint8_t osd = 0;
  EXPECT_EQ(control.ReadI2cData(&osd, 0x55, 0x07, 1), 1);
  int flags = -1;
  EXPECT_EQ(control.GetVideoInterlaceFlags(flags), 0);
}

}  // namespace
}  // namespace torvel
