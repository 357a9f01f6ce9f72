// Capture start against simulated cards that announce their capture devices: the names the open looks
// for, the picture defaults of flagged models, and the teardown at close.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "control/my_uvc_control.h"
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

  static int ProcAmpSettings(const TraceCapture& trace) {
    int settings = 0;
    for (const std::string& line : trace.Lines()) settings += line.find("VideoProcAmp nProperty") != std::string::npos;
    return settings;
  }
};

TEST_F(CaptureStartTest, OpenStartsBothGraphsUnderTheModelsNamesAndCloseStopsThem) {
  StartBus(UsbIds{ids::VID_C, ids::PID_C05});  // "Kavren Brisk 310 Video Capture" for video and audio
  MyUVCControl control(platform());
  std::atomic<int> frames{0};
  control.videoSampleCallback = &CountFrame;
  control.videoCallbackContext = &frames;
  TraceCapture trace;
  ASSERT_EQ(control.OpenByIds(ids::VID_C, ids::PID_C05), 1);
  EXPECT_EQ(control.videoGraph.GetState(), 2);  // running
  EXPECT_EQ(control.audioGraph.GetState(), 2);
  EXPECT_TRUE(trace.Contains("=============RUN==============="));
  for (int wait = 0; wait < 2000 && frames == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(frames.load(), 0);

  control.Close();
  int afterClose = frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(frames.load(), afterClose);  // the stream stopped with the close
  EXPECT_EQ(control.videoGraph.GetState(), 0);
}

TEST_F(CaptureStartTest, PictureDefaultsOnlyForFlaggedModels) {
  struct Case {
    UsbIds model;
    int settings;
  } cases[] = {
      {{ids::VID_C, ids::PID_C01}, 4},  // version block with the AA 55 markers: only the neutral settings
      {{ids::VID_I, ids::PID_I01}, 8},  // older firmware without them: the factory settings first
      {{ids::VID_F, ids::PID_F01}, 0},  // not flagged
  };
  for (const Case& c : cases) {
    StartBus(c.model);
    MyUVCControl control(platform());
    TraceCapture trace;
    auto slept = clock().Slept();
    ASSERT_EQ(control.OpenByIds(c.model.vendorId, c.model.productId), 1);
    EXPECT_EQ(ProcAmpSettings(trace), c.settings) << ModelName(c.model);
    EXPECT_GE(clock().Slept() - slept, std::chrono::milliseconds(100 * c.settings));
    control.Close();
  }
}

// The card announces its capture devices under other names (as `sim media` sets them); the open
// finds them through the fallbacks, or opens without graphs.
TEST_F(CaptureStartTest, NameFallbacksFindTheCardsDevicesOrLeaveTheOpenWithoutGraphs) {
  struct Case {
    const char* what;
    UsbIds model;
    std::optional<std::string> video;  // announced name; nullopt: the card's own
    std::optional<std::string> audio;
    bool videoRuns;
    bool audioFound;
  } cases[] = {
      {"video under the generic name", {ids::VID_C, ids::PID_C05}, "VR2210 USB 3.0", std::nullopt, true, true},
      {"video under the retry name", {ids::VID_C, ids::PID_C05}, "Fleet Grabber ZX40 Pro", std::nullopt, true, true},
      {"audio under a known name", {ids::VID_C, ids::PID_C05}, std::nullopt, "USB Audio Device", true, true},
      {"PID_C08 audio retried as Audio Capture", {ids::VID_C, ids::PID_C08}, std::nullopt,
       "Audio Capture, Analog WaveIn (#01)", true, true},
      {"only PID_C08 retries", {ids::VID_C, ids::PID_C07}, std::nullopt, "Audio Capture, Analog WaveIn (#01)", true,
       false},
      {"registered under neither name", {ids::VID_C, ids::PID_C05}, "Somebody Else's Camera", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartBus(c.model);
    if (c.video) bus().SetCaptureFunction(1, sim::CaptureKind::Video, {true, c.video});
    if (c.audio) bus().SetCaptureFunction(1, sim::CaptureKind::Audio, {true, c.audio});
    MyUVCControl control(platform());
    ASSERT_EQ(control.OpenByIds(c.model.vendorId, c.model.productId), 1);
    EXPECT_EQ(control.videoGraph.GetState() == kGraphRunning, c.videoRuns);
    EXPECT_EQ(control.audioGraph.hasDevice(), c.audioFound);
    if (!c.videoRuns) {
      EXPECT_EQ(control.videoGraph.pipeline(), nullptr);  // closed again, nothing left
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
