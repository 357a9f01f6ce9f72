// SPDX-License-Identifier: LGPL-2.1-or-later
#include "graph/graph_events.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "tests/graph/graph_test_support.h"
#include "tests/support/sim_fixture.h"

namespace torvel {
namespace {

using testing::WaitFor;

// What the owner of a graph was told, from the graph's event thread.
struct Heard {
  std::mutex mutex;
  std::vector<GraphEvent> events;

  GraphEventObserver Observer() {
    return [this](const GraphEvent& event) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(event);
    };
  }
  std::vector<GraphEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

// A simulated card's video source → fakesink, with the observer set before the graph is built.
class GraphEventsTest : public testing::SimFixture {
 protected:
  GraphEventsTest() : SimFixture(true) {
    StartBus(UsbIds{ids::VID_G, ids::PID_G01});
    graph_ = std::make_unique<CGraph>(platform().mediaDevices.get());
  }

  void Build(int buffers = 0) {
    graph().SetEventObserver(heard.Observer());
    ASSERT_TRUE(graph().CreateGraphBuilder());
    ASSERT_TRUE(graph().FindFilter(MediaCategory::Video, "", 0, &source, &name, FilterMatch::Prefix));
    if (buffers > 0) testing::LimitBuffers(source, buffers);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    ASSERT_TRUE(graph().AddFilter(name, source));
    ASSERT_TRUE(graph().AddFilter("Sink", sink));
    ASSERT_TRUE(graph().ConnectFilters(source, sink));
  }
  void TearDown() override {
    graph().ReleaseGraph();
    if (source != nullptr) gst_object_unref(source);
  }

  Heard heard;
  CGraph& graph() { return *graph_; }
  std::unique_ptr<CGraph> graph_;
  GstElement* source = nullptr;
  std::string name;
};

TEST_F(GraphEventsTest, ACardThatLeavesTheBusWhileStreamingIsReportedWithTheReason) {
  Build();
  ASSERT_TRUE(graph().Run());
  ASSERT_TRUE(WaitFor([&] { return clock().Slept().count() > 1500; }));  // over a second of video
  EXPECT_TRUE(heard.Events().empty());
  ASSERT_TRUE(bus().Unplug(1));
  ASSERT_TRUE(WaitFor([&] { return !heard.Events().empty(); }));
  GraphEvent first = heard.Events().front();
  EXPECT_EQ(first.kind, GraphEventKind::Error);
  EXPECT_FALSE(first.reason.ok());
  EXPECT_EQ(first.reason.reason(), name + ": Could not read from resource. (the card left the USB bus)");
}

TEST_F(GraphEventsTest, TheEndOfTheStreamIsReportedOnceAndNothingAfterTheGraphIsReleased) {
  Build(5);
  ASSERT_TRUE(graph().Run());
  ASSERT_TRUE(WaitFor([&] { return !heard.Events().empty(); }));
  graph().ReleaseGraph();  // joins the event thread
  std::vector<GraphEvent> events = heard.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, GraphEventKind::EndOfStream);
  EXPECT_EQ(events[0].reason.reason(), kEndOfStream);
}

TEST_F(GraphEventsTest, AnErrorPostedBeforeTheObserverWasSetIsStillHeard) {
  ASSERT_TRUE(graph().CreateGraphBuilder());
  GstElement* element = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(graph().AddFilter("Renderer", element));
  GST_ELEMENT_ERROR(element, STREAM, FAILED, ("the renderer gave up"), ("no more room"));
  graph().SetEventObserver(heard.Observer());
  ASSERT_TRUE(WaitFor([&] { return !heard.Events().empty(); }));
  EXPECT_EQ(heard.Events().front().reason.reason(), "Renderer: the renderer gave up (no more room)");
  graph().SetEventObserver(nullptr);  // stops listening: later messages stay on the bus
  GST_ELEMENT_ERROR(element, STREAM, FAILED, ("again"), (nullptr));
  GstBus* events = gst_element_get_bus(graph().pipeline());
  GstMessage* left = gst_bus_timed_pop_filtered(events, GST_SECOND, GST_MESSAGE_ERROR);
  EXPECT_NE(left, nullptr);
  if (left != nullptr) gst_message_unref(left);
  gst_object_unref(events);
  EXPECT_EQ(heard.Events().size(), 1u);
}

}  // namespace
}  // namespace torvel
