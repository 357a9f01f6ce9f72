// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/preview_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/video_graph.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::WaitFor;

void PresentFrame(PreviewSurface& surface, std::uint8_t shade) {
  std::vector<std::uint8_t> pixels(2 * 2 * 4, shade);
  surface.Present(pixels.data(), pixels.size(), 2, 2);
}

// The bytes of a shared frame's pixels.
std::vector<std::uint8_t> Bytes(const FramePixels& pixels) { return {pixels.data(), pixels.data() + pixels.size()}; }

TEST(PreviewSurfaceTest, OneNoticeIsPendingUntilTheListenerTakesTheFrame) {
  PreviewSurface surface;
  int notices = 0;
  surface.SetFrameListener([&] { ++notices; });
  PresentFrame(surface, 1);
  PresentFrame(surface, 2);
  surface.Latest();  // a look at the frame is not taking it
  PresentFrame(surface, 3);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(surface.frames(), 3u);
  EXPECT_EQ(surface.TakeLatest().pixels.front(), 3);  // the newest frame
  PresentFrame(surface, 4);
  EXPECT_EQ(notices, 2);

  int heardByNext = 0;
  surface.SetFrameListener([&] { ++heardByNext; });  // hears the next frame, pending notice or not
  PresentFrame(surface, 5);
  EXPECT_EQ(heardByNext, 1);
  surface.SetFrameListener(nullptr);
  PresentFrame(surface, 6);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(heardByNext, 1);
  EXPECT_EQ(surface.Latest().pixels.front(), 6);
}

TEST(PreviewSurfaceTest, TheListenerMayTakeTheFrameWhileItIsTold) {
  PreviewSurface surface;
  std::vector<std::uint8_t> taken;
  surface.SetFrameListener([&] { taken.push_back(surface.TakeLatest().pixels.front()); });
  for (std::uint8_t shade = 1; shade <= 3; ++shade) PresentFrame(surface, shade);
  EXPECT_EQ(taken, (std::vector<std::uint8_t>{1, 2, 3}));
}

// A shared frame is never written again while held, however many frames follow, and may outlive
// its surface; buffers let go of are used again.
TEST(PreviewSurfaceTest, ASharedFrameStaysWholeWhileHeld) {
  auto surface = std::make_unique<PreviewSurface>();
  PresentFrame(*surface, 1);
  SharedPreviewFrame held = surface->TakeShared();
  const std::uint8_t* heldPixels = held.pixels->data();
  for (std::uint8_t shade = 2; shade <= 5; ++shade) PresentFrame(*surface, shade);
  EXPECT_EQ(Bytes(*held.pixels), std::vector<std::uint8_t>(16, 1));
  EXPECT_EQ(surface->Latest().pixels, std::vector<std::uint8_t>(16, 5));

  held = {};
  std::set<const std::uint8_t*> used;
  for (std::uint8_t shade = 6; shade <= 9; ++shade) {
    PresentFrame(*surface, shade);
    used.insert(surface->TakeShared().pixels->data());
  }
  EXPECT_LE(used.size(), 2u);           // two buffers take turns: no allocation per frame
  EXPECT_TRUE(used.count(heldPixels));  // the one let go of among them

  SharedPreviewFrame last = surface->TakeShared();
  surface.reset();
  EXPECT_EQ(Bytes(*last.pixels), std::vector<std::uint8_t>(16, 9));
}

// Frames a renderer drew on the offered window count with the others and are told as they are,
// without pixels; a window change is taken once.
TEST(PreviewSurfaceTest, FramesOnTheWindowAreCountedAndToldWithoutPixels) {
  PreviewSurface surface;
  EXPECT_EQ(surface.window(), 0U);
  surface.SetWindow(0x2a00007);
  EXPECT_EQ(surface.window(), 0x2a00007U);
  int notices = 0;
  surface.SetFrameListener([&] { ++notices; });
  surface.ShownOnWindow(555, 306);
  surface.ShownOnWindow(555, 306);
  EXPECT_EQ(notices, 1);  // the first is still untaken
  SharedPreviewFrame frame = surface.TakeShared();
  EXPECT_TRUE(frame.onWindow);
  EXPECT_EQ(frame.pixels, nullptr);
  EXPECT_EQ(frame.width, 555);
  PresentFrame(surface, 0x40);
  EXPECT_EQ(notices, 2);
  EXPECT_FALSE(surface.TakeShared().onWindow);
  EXPECT_EQ(surface.frames(), 3U);
  EXPECT_EQ(surface.framesOnWindow(), 2U);

  EXPECT_FALSE(surface.TakeWindowChange());
  surface.WindowChanged();
  surface.WindowChanged();
  EXPECT_TRUE(surface.TakeWindowChange());
  EXPECT_FALSE(surface.TakeWindowChange());
  surface.SetFrameListener(nullptr);
}

// The owner sizes the surface; the graph's frames follow, also when the owner resizes while streaming.
class PreviewSurfaceGraphTest : public testing::SimFixture {
 protected:
  PreviewSurfaceGraphTest() : SimFixture(true) { StartBus(UsbIds{ids::VID_G, ids::PID_G01}); }
};

TEST_F(PreviewSurfaceGraphTest, FramesArriveAtTheSizeTheOwnerSets) {
  PreviewSurface surface(320, 180);
  std::mutex mutex;
  std::vector<std::pair<int, int>> sizes;
  std::atomic<int> notices{0};
  surface.SetFrameListener([&] {
    PreviewFrame frame = surface.TakeLatest();
    std::lock_guard<std::mutex> lock(mutex);
    sizes.emplace_back(frame.width, frame.height);
    ++notices;
  });
  auto last = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return sizes.empty() ? std::make_pair(0, 0) : sizes.back();
  };
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name;
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return notices >= 3; }));
  EXPECT_EQ(last(), std::make_pair(320, 180));
  surface.Resize(640, 360);
  ASSERT_TRUE(graph.RefreshDisplayWindow());
  EXPECT_TRUE(WaitFor([&] { return last() == std::make_pair(640, 360); }));
  graph.Close(true);
  surface.SetFrameListener(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& size : sizes) {
    EXPECT_TRUE(size == std::make_pair(320, 180) || size == std::make_pair(640, 360))
        << size.first << "x" << size.second;
  }
}

// The frames handed over are the converter's own, not copies: one held stays exactly as it was while
// later frames (each with the card's moving bar a step further) arrive, and outlives the graph.
TEST_F(PreviewSurfaceGraphTest, AHeldFrameOfTheGraphStaysAsItWasWhileLaterFramesArrive) {
  PreviewSurface surface(320, 180);
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name;
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  ASSERT_TRUE(graph.Run());
  ASSERT_TRUE(WaitFor([&] { return surface.frames() >= 2; }));
  SharedPreviewFrame held = surface.TakeShared();
  ASSERT_NE(held.pixels, nullptr);
  const std::vector<std::uint8_t> copy = Bytes(*held.pixels);
  std::uint64_t seen = surface.frames();
  ASSERT_TRUE(WaitFor([&] { return surface.frames() >= seen + 10; }));
  SharedPreviewFrame later = surface.TakeShared();
  EXPECT_NE(later.pixels->data(), held.pixels->data());
  EXPECT_NE(Bytes(*later.pixels), copy);
  graph.Close(true);
  EXPECT_EQ(Bytes(*held.pixels), copy);
}

// A window the sink cannot draw on (no display to reach) leaves the preview to the frames handed
// over: the capture runs and the frames arrive with their pixels.
TEST_F(PreviewSurfaceGraphTest, AWindowWithoutADisplayFallsBackToHandedOverFrames) {
  const char* set = std::getenv("DISPLAY");
  std::optional<std::string> display = set != nullptr ? std::optional<std::string>(set) : std::nullopt;
  unsetenv("DISPLAY");
  PreviewSurface surface(320, 180);
  surface.SetWindow(0x2a00007);
  std::atomic<int> withPixels{0};
  surface.SetFrameListener([&] {
    if (surface.TakeShared().pixels) ++withPixels;
  });
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name;
  bool created = graph.Create(name, 0, &surface, nullptr, nullptr);
  if (display) setenv("DISPLAY", display->c_str(), 1);
  ASSERT_TRUE(created);
  ASSERT_TRUE(graph.Run());
  EXPECT_TRUE(WaitFor([&] { return withPixels >= 2; }));
  EXPECT_EQ(surface.framesOnWindow(), 0U);
  graph.Close(true);
  surface.SetFrameListener(nullptr);
}

// A pixel of a BGRx frame as 0xRRGGBB.
std::uint32_t RgbAt(const PreviewFrame& frame, int x, int y) {
  const std::uint8_t* pixel = &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4];
  return static_cast<std::uint32_t>(pixel[2]) << 16 | pixel[1] << 8 | pixel[0];
}

bool Near(std::uint32_t rgb, std::uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    int got = static_cast<int>(rgb >> shift & 0xFF), want = static_cast<int>(expected >> shift & 0xFF);
    if (std::abs(got - want) > 24) return false;
  }
  return true;
}

// A running preview follows a resized surface by itself and keeps the card's 16:9 picture in shape:
// black bars above and below in a square, beside it in a wide strip, none where the shapes match.
TEST_F(PreviewSurfaceGraphTest, AResizedSurfaceIsFollowedWithThePictureLetterBoxed) {
  PreviewSurface surface(320, 180);
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name;
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  ASSERT_TRUE(graph.Run());
  struct Case {
    int width, height;
    int left, top;  // where the 320 × 180 picture sits
  };
  for (Case c : {Case{320, 320, 0, 70}, Case{640, 180, 160, 0}, Case{320, 180, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    surface.Resize(c.width, c.height);
    ASSERT_TRUE(WaitFor([&] {
      PreviewFrame latest = surface.Latest();
      return latest.width == c.width && latest.height == c.height;
    }));
    PreviewFrame frame = surface.Latest();
    int middle = c.top + 90;
    // The colour bars across the picture's middle: white first, blue last.
    EXPECT_TRUE(Near(RgbAt(frame, c.left + 320 / 14, middle), 0xFFFFFF))
        << std::hex << RgbAt(frame, c.left + 10, middle);
    EXPECT_TRUE(Near(RgbAt(frame, c.left + 320 * 13 / 14, middle), 0x0000FF));
    if (c.top > 0) {
      for (int y : {0, c.top - 2, c.top + 182, c.height - 1}) EXPECT_EQ(RgbAt(frame, 160, y), 0u) << "row " << y;
    }
    if (c.left > 0) {
      for (int x : {0, c.left - 2, c.left + 322, c.width - 1}) EXPECT_EQ(RgbAt(frame, x, middle), 0u) << "column " << x;
    }
  }
  graph.Close(true);
}

// Unmirrored frames pass the mirror untouched, and mirroring still takes effect both ways.
TEST_F(PreviewSurfaceGraphTest, MirroringTurnsTheBarsRound) {
  PreviewSurface surface(320, 180);
  CAnalogDeviceVideoGraph graph(platform().mediaDevices.get());
  std::wstring name;
  ASSERT_TRUE(graph.Create(name, 0, &surface, nullptr, nullptr));
  ASSERT_TRUE(graph.Run());
  auto leftBarIs = [&](std::uint32_t colour) {
    return WaitFor([&] {
      PreviewFrame frame = surface.Latest();
      return frame.width == 320 && Near(RgbAt(frame, 10, 90), colour);
    });
  };
  EXPECT_TRUE(leftBarIs(0xFFFFFF));
  ASSERT_TRUE(graph.SetMirror(1));
  EXPECT_TRUE(leftBarIs(0x0000FF));
  ASSERT_TRUE(graph.SetMirror(0));
  EXPECT_TRUE(leftBarIs(0xFFFFFF));
  graph.Close(true);
}

}  // namespace
}  // namespace torvel
