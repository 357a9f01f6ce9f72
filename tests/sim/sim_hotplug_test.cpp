// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulated hotplug subscriptions' descriptors, woken by another process changing the bus; every
// subscriber sees every event, also one reading on another thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <future>
#include <string>

#include "sim/backends/sim_platform.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

// Whether `fd` becomes readable within `timeout`: a wait on the event, returning as soon as it comes.
bool Readable(int fd, int timeoutMs) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & POLLIN) != 0;
}

class SimHotplugTest : public StateDirectoryTest {
 protected:
  void Torvelctl(const std::string& arguments) {
    std::string command = std::string("'") + TORVELCTL_PATH + "' " + arguments + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_F(SimHotplugTest, AnotherProcessChangingTheBusWakesTheDescriptor) {
  InitBus(kF01, 2);
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(directory_, std::make_unique<VirtualClock>());
  std::unique_ptr<UsbHotplugSubscription> subscription = platform->hotplug->Subscribe();
  UsbHotplugSubscription& hotplug = *subscription;
  ASSERT_GE(hotplug.Fd(), 0) << hotplug.LastError();
  EXPECT_TRUE(hotplug.LastError().empty());
  EXPECT_FALSE(Readable(hotplug.Fd(), 0));

  Torvelctl("sim fault '" + directory_ + "' --card 2 unplug");
  ASSERT_TRUE(Readable(hotplug.Fd(), 5000));
  std::vector<UsbEvent> events = hotplug.ReadEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
  EXPECT_EQ(events[0].path, "sim:card2");
  EXPECT_EQ(events[0].productId, kF01.productId);
  EXPECT_FALSE(Readable(hotplug.Fd(), 0)) << "ReadEvents drains the descriptor";

  Torvelctl("sim fault '" + directory_ + "' --card 2 clear");
  ASSERT_TRUE(Readable(hotplug.Fd(), 5000));
  events = hotplug.ReadEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Arrival);
  EXPECT_EQ(events[0].path, "sim:card2");
  EXPECT_FALSE(Readable(hotplug.Fd(), 0));

  Torvelctl("sim replug '" + directory_ + "' --card 1");
  ASSERT_TRUE(Readable(hotplug.Fd(), 5000));
  events = hotplug.ReadEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
  EXPECT_EQ(events[1].kind, UsbEventKind::Arrival);
  EXPECT_EQ(events[1].path, "sim:card1");
  EXPECT_FALSE(Readable(hotplug.Fd(), 0));
}

// The main window and a recovery waiting for a replug each subscribe: what one reads, the other
// still gets; a subscription made later sees only what happened after it.
TEST_F(SimHotplugTest, EverySubscriberSeesTheSameEvents) {
  InitBus(kF01, 2);
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(directory_, std::make_unique<VirtualClock>());
  std::unique_ptr<UsbHotplugSubscription> window = platform->hotplug->Subscribe();
  std::unique_ptr<UsbHotplugSubscription> recovery = platform->hotplug->Subscribe();
  ASSERT_NE(window->Fd(), recovery->Fd());

  Torvelctl("sim replug '" + directory_ + "' --card 2");
  ASSERT_TRUE(Readable(window->Fd(), 5000));
  ASSERT_EQ(window->ReadEvents().size(), 2u);
  EXPECT_TRUE(Readable(recovery->Fd(), 0)) << "the window's read leaves the recovery's descriptor awake";
  std::vector<UsbEvent> events = recovery->ReadEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, UsbEventKind::Removal);
  EXPECT_EQ(events[1].kind, UsbEventKind::Arrival);
  EXPECT_EQ(events[1].path, "sim:card2");

  std::unique_ptr<UsbHotplugSubscription> later = platform->hotplug->Subscribe();
  EXPECT_TRUE(later->ReadEvents().empty());
  Torvelctl("sim fault '" + directory_ + "' --card 1 unplug");
  for (UsbHotplugSubscription* subscription : {window.get(), recovery.get(), later.get()}) {
    ASSERT_TRUE(Readable(subscription->Fd(), 5000));
    events = subscription->ReadEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "sim:card1");
  }
}

// A job's thread subscribes and waits while the UI thread reads its own subscription.
TEST_F(SimHotplugTest, SubscriptionsWorkFromAnotherThread) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(directory_, std::make_unique<VirtualClock>());
  std::unique_ptr<UsbHotplugSubscription> window = platform->hotplug->Subscribe();
  std::promise<void> subscribed;
  std::future<void> jobSubscribed = subscribed.get_future();
  std::future<std::vector<UsbEvent>> seen = std::async(std::launch::async, [&] {
    std::unique_ptr<UsbHotplugSubscription> job = platform->hotplug->Subscribe();
    subscribed.set_value();
    std::vector<UsbEvent> events;
    while (events.size() < 2 && Readable(job->Fd(), 5000)) {
      for (UsbEvent& event : job->ReadEvents()) events.push_back(std::move(event));
    }
    return events;
  });
  jobSubscribed.wait();
  Torvelctl("sim replug '" + directory_ + "' --card 1");
  std::vector<UsbEvent> windowEvents;
  while (windowEvents.size() < 2 && Readable(window->Fd(), 5000)) {
    for (UsbEvent& event : window->ReadEvents()) windowEvents.push_back(std::move(event));
  }
  std::vector<UsbEvent> jobEvents = seen.get();
  ASSERT_EQ(jobEvents.size(), 2u);
  ASSERT_EQ(windowEvents.size(), 2u);
  EXPECT_EQ(jobEvents[1].kind, UsbEventKind::Arrival);
  EXPECT_EQ(windowEvents[1].kind, UsbEventKind::Arrival);
}

// Requests on the wire go to the card's own files: reading the card does not wake the monitor.
TEST_F(SimHotplugTest, RequestsOnTheWireLeaveTheDescriptorQuiet) {
  InitBus(kF01);
  std::unique_ptr<Platform> platform = CreateSimulatedPlatform(directory_, std::make_unique<VirtualClock>());
  std::unique_ptr<HidDevice> device = platform->hid->Open("sim:card1/hid0");
  ASSERT_NE(device, nullptr);
  std::unique_ptr<UsbHotplugSubscription> hotplug = platform->hotplug->Subscribe();
  ASSERT_TRUE(device->SetOutputReport(ReadRequest(0x55, 0x02, 4)));
  EXPECT_FALSE(Readable(hotplug->Fd(), 0));
  EXPECT_TRUE(hotplug->ReadEvents().empty());
}

TEST_F(SimHotplugTest, MissingDirectoryHasNoDescriptorAndSaysWhy) {
  std::unique_ptr<Platform> platform =
      CreateSimulatedPlatform(directory_ + "/absent", std::make_unique<VirtualClock>());
  std::unique_ptr<UsbHotplugSubscription> hotplug = platform->hotplug->Subscribe();
  EXPECT_EQ(hotplug->Fd(), -1);
  EXPECT_NE(hotplug->LastError().find("/absent"), std::string::npos) << hotplug->LastError();
  EXPECT_TRUE(hotplug->ReadEvents().empty());
}

}  // namespace
}  // namespace torvel::sim::testing
