// SPDX-License-Identifier: LGPL-2.1-or-later
// The card's HID endpoint as the host drives it through the bus: what each request leaves in the
// card's wire log, what the card answers and when it refuses.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "base/hex.h"
#include "sim_test_support.h"

namespace torvel::sim::testing {
namespace {

class HidEndpointTest : public StateDirectoryTest {
 protected:
  void SetUp() override {
    StateDirectoryTest::SetUp();
    StartBus(kF01, 1, 2);
  }

  bool Out(const Bytes& report, int hidInterface = 0) {
    return Took(bus_->wire().HidOutput(1, hidInterface, report), error_);
  }

  // A read of the controller's register `reg`; the reply buffer, or empty when refused.
  Bytes Read(std::uint8_t reg, std::uint8_t count, int hidInterface = 0) {
    return BridgeRead(0x55, reg, count, hidInterface);
  }
};

Bytes Padded(Bytes data) {
  data.resize(37, 0);
  return data;
}

TEST_F(HidEndpointTest, ReadRequestAndReplyAppearOnTheWireAsSent) {
  EXPECT_EQ(Read(0x02, 4), Padded({0x1a, 0x0b, 0x14, 0x21}));
  std::vector<std::string> lines = WireLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "OUT 09 55 02 04");
  std::string expected = "IN 0a 37 -> 1a 0b 14 21";
  for (int i = 0; i < 33; ++i) expected += " 00";
  EXPECT_EQ(lines[1], expected);
}

TEST_F(HidEndpointTest, RepliesAreCutOrPaddedToTheRequestedCount) {
  EXPECT_EQ(Read(0x02, 2), Padded({0x1a, 0x0b}));
  EXPECT_EQ(Read(0x0C, 8), Padded({128, 128, 128, 128, 128, 0, 0, 0}));
  EXPECT_EQ(Read(0x09, 37).size(), 37u) << "the whole 32-byte extended block, padded";
}

TEST_F(HidEndpointTest, EachReadRequestAnswersOnce) {
  ASSERT_TRUE(Out(ReadRequest(0x55, 0x07, 1)));
  Bytes reply = ReplyBuffer();
  ASSERT_TRUE(Took(bus_->wire().HidInput(1, 0, reply), error_)) << error_;
  reply = ReplyBuffer();
  EXPECT_FALSE(Took(bus_->wire().HidInput(1, 0, reply), error_));
  EXPECT_EQ(WireLines().back(), "IN 0a 37 ->");
}

TEST_F(HidEndpointTest, PendingReadsBelongToTheirInterface) {
  ASSERT_TRUE(Out(ReadRequest(0x55, 0x0D, 1), 0));
  Bytes reply = ReplyBuffer();
  EXPECT_FALSE(Took(bus_->wire().HidInput(1, 1, reply), error_)) << "interface 1 made no request";
  EXPECT_TRUE(Took(bus_->wire().HidInput(1, 0, reply), error_)) << error_;
  EXPECT_EQ(reply[0], 0x12);

  std::size_t logged = WireLines().size();
  EXPECT_FALSE(Out(ReadRequest(0x55, 0x0D, 1), 2)) << "the card has two interfaces";
  EXPECT_EQ(WireLines().size(), logged) << "a request to a missing interface reaches no card";
}

TEST_F(HidEndpointTest, WritesChangeTheRegisterFile) {
  ASSERT_TRUE(Out(WriteReport(0x55, 0x07, {1}))) << error_;
  ASSERT_TRUE(Out(WriteReport(0x55, 0x00, {0}))) << error_;
  EXPECT_EQ(Read(0x07, 1), Padded({1}));
  EXPECT_EQ(bus_->ReadRegister(1, 0x00, 1), Bytes{0});
  EXPECT_EQ(WireLines()[0], "OUT " + HexBytes(WriteReport(0x55, 0x07, {1})));
}

enum class Kind { Output, Input, Feature };

struct RefusedCase {
  const char* what;
  Kind kind;
  Bytes report;
  std::string line;  // empty: "OUT"/"FEAT" followed by the report's bytes
};

// Each case by its description, so test names stay the same from one build to the next.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class RefusedRequests : public HidEndpointTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequests, AreLoggedAndRefused) {
  const RefusedCase& c = GetParam();
  Bytes report = c.report;
  bool accepted = false;
  switch (c.kind) {
    case Kind::Output: accepted = Took(bus_->wire().HidOutput(1, 0, report), error_); break;
    case Kind::Input: accepted = Took(bus_->wire().HidInput(1, 0, report), error_); break;
    case Kind::Feature: accepted = Took(bus_->wire().HidFeature(1, 0, report), error_); break;
  }
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(error_.empty());
  std::string expected = c.line;
  if (expected.empty()) {
    expected = c.kind == Kind::Feature ? "FEAT" : "OUT";
    if (!report.empty()) expected += " " + HexBytes(report);
  }
  EXPECT_EQ(WireLines(), std::vector<std::string>{expected});
  EXPECT_EQ(bus_->wire().Cards().size(), 1u) << "a refusal does not take the card off the bus";

  // A refused request leaves no read pending.
  Bytes reply = ReplyBuffer();
  EXPECT_FALSE(Took(bus_->wire().HidInput(1, 0, reply), error_));
}

Bytes WithCount(Bytes report, std::uint8_t count) {
  report[3] = count;
  return report;
}

INSTANTIATE_TEST_SUITE_P(
    HidEndpoint, RefusedRequests,
    ::testing::Values(RefusedCase{"unknown I2C address", Kind::Output, ReadRequest(0x52, 0x00, 1), "OUT 09 52 00 01"},
                      RefusedCase{"unreadable register", Kind::Output, ReadRequest(0x55, 0x03, 1), ""},
                      RefusedCase{"read of zero bytes", Kind::Output, ReadRequest(0x55, 0x02, 0), ""},
                      RefusedCase{"read of 38 bytes", Kind::Output, ReadRequest(0x55, 0x02, 38), ""},
                      RefusedCase{"short read request", Kind::Output, {0x09, 0x55, 0x02}, ""},
                      RefusedCase{"write to a register that takes none", Kind::Output, WriteReport(0x55, 0x01, {0}),
                                  ""},
                      RefusedCase{"bad video input code", Kind::Output, WriteReport(0x55, 0x09, {0x12}), ""},
                      RefusedCase{"write to unknown address", Kind::Output, WriteReport(0x52, 0x07, {1}), ""},
                      RefusedCase{"write count above 33", Kind::Output, WithCount(WriteReport(0x55, 0x02, {}), 34), ""},
                      RefusedCase{"write report not 37 bytes", Kind::Output, {0x0B, 0x55, 0x07, 0x01, 0x01}, ""},
                      RefusedCase{"reset without its zero", Kind::Output, {0x12}, ""},
                      RefusedCase{"reset with a non-zero byte", Kind::Output, {0x12, 0x01}, ""},
                      RefusedCase{"unknown output report", Kind::Output, {0x33, 0x01}, ""},
                      RefusedCase{"empty output report", Kind::Output, {}, "OUT"},
                      RefusedCase{"reply without request", Kind::Input, ReplyBuffer(), "IN 0a 37 ->"},
                      RefusedCase{"unknown input report", Kind::Input, Bytes(37, 0x0B), "IN 0b 37 ->"},
                      RefusedCase{"unknown feature report", Kind::Feature, {0x02, 0x00}, ""}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) {  // not "info": the macro's own parameter
      std::string name = test.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(HidEndpointTest, ReplyBufferOfTheWrongSizeIsRefusedAndKeepsTheRequest) {
  ASSERT_TRUE(Out(ReadRequest(0x55, 0x07, 1)));
  Bytes shortBuffer(20, 0);
  shortBuffer[0] = 0x0A;
  EXPECT_FALSE(Took(bus_->wire().HidInput(1, 0, shortBuffer), error_));
  EXPECT_EQ(WireLines().back(), "IN 0a 20 ->");
  Bytes reply = ReplyBuffer();
  EXPECT_TRUE(Took(bus_->wire().HidInput(1, 0, reply), error_)) << error_;
}

class ResetTest : public HidEndpointTest {};

TEST_F(ResetTest, CardLeavesAndReturnsAfterTheDelay) {
  ASSERT_TRUE(Out({0x12, 0x00})) << error_;
  EXPECT_EQ(WireLines(), (std::vector<std::string>{"OUT 12 00", "EVENT reset"}));
  EXPECT_TRUE(bus_->wire().Cards().empty());
  ASSERT_EQ(bus_->wire().Cards(true).size(), 1u);
  EXPECT_FALSE(bus_->wire().Cards(true)[0].present);

  EXPECT_FALSE(Out(ReadRequest(0x55, 0x02, 4)));
  EXPECT_EQ(error_, "device not present");
  clock_.Advance(std::chrono::milliseconds(499));
  EXPECT_TRUE(bus_->wire().Cards().empty());
  EXPECT_EQ(WireLines().size(), 2u) << "an absent card receives nothing";

  clock_.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(bus_->wire().Cards().size(), 1u);
  EXPECT_EQ(WireLines().back(), "EVENT plug");
  std::vector<BusEvent> events = bus_->wire().EventsAfter(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].arrival);
  EXPECT_TRUE(events[1].arrival);
  EXPECT_EQ(events[1].card, 1);
  EXPECT_EQ(events[1].ids, kF01);
  EXPECT_GT(events[1].sequence, events[0].sequence);
  EXPECT_TRUE(bus_->wire().EventsAfter(events[1].sequence).empty());
}

TEST_F(ResetTest, ReadPendingBeforeTheResetIsGone) {
  ASSERT_TRUE(Out(ReadRequest(0x55, 0x02, 4)));
  ASSERT_TRUE(Out({0x12, 0x00}));
  clock_.Advance(std::chrono::milliseconds(500));
  Bytes reply = ReplyBuffer();
  EXPECT_FALSE(Took(bus_->wire().HidInput(1, 0, reply), error_));
}

TEST_F(ResetTest, WrittenSerialBecomesTheUsbSerialAfterTheReset) {
  const std::string serial = "NEWSER01";
  ASSERT_TRUE(Out(WriteReport(0x55, 0x05, Bytes(serial.begin(), serial.end())))) << error_;
  EXPECT_EQ(bus_->wire().Cards()[0].serial, "TV000001");
  ASSERT_TRUE(Out({0x12, 0x00}));
  clock_.Advance(std::chrono::milliseconds(500));
  ASSERT_EQ(bus_->wire().Cards().size(), 1u);
  EXPECT_EQ(bus_->wire().Cards()[0].serial, serial);
  EXPECT_EQ(bus_->wire().Cards()[0].instanceId, "USB\\VID_2E7F&PID_0F01\\NEWSER01");

  ASSERT_TRUE(Out(WriteReport(0x55, 0x05, {})));
  ASSERT_TRUE(Out({0x12, 0x00}));
  clock_.Advance(std::chrono::milliseconds(500));
  ASSERT_EQ(bus_->wire().Cards().size(), 1u);
  EXPECT_EQ(bus_->wire().Cards()[0].serial, "");
  EXPECT_EQ(bus_->wire().Cards()[0].instanceId, "USB\\VID_2E7F&PID_0F01\\1-1") << "no serial: the port path";
}

TEST_F(HidEndpointTest, UnplugAfterTheNthRequest) {
  ASSERT_TRUE(bus_->UnplugAfterTransfers(1, 3));
  EXPECT_TRUE(Out(ReadRequest(0x55, 0x02, 4)));
  EXPECT_FALSE(Out(ReadRequest(0x52, 0x02, 4))) << "refused, yet counted";
  Bytes reply = ReplyBuffer();
  EXPECT_TRUE(Took(bus_->wire().HidInput(1, 0, reply), error_)) << "the third request is answered normally";
  EXPECT_EQ(reply[0], 0x1a);
  EXPECT_TRUE(bus_->wire().Cards().empty());
  EXPECT_EQ(WireLines().back(), "EVENT unplug");
  EXPECT_EQ(WireLines().size(), 4u);

  EXPECT_FALSE(Out(ReadRequest(0x55, 0x02, 4)));
  EXPECT_EQ(error_, "device not present");
  clock_.Advance(std::chrono::seconds(60));
  EXPECT_TRUE(bus_->wire().Cards().empty()) << "an unplugged card stays away";

  ASSERT_TRUE(bus_->ClearFaults(1));
  EXPECT_EQ(WireLines().back(), "EVENT plug");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Out(ReadRequest(0x55, 0x02, 4))) << "the fault is spent";
  std::vector<BusEvent> events = bus_->wire().EventsAfter(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].arrival);
  EXPECT_TRUE(events[1].arrival);
}

TEST_F(HidEndpointTest, UnplugAfterZeroRequestsUnplugsAtOnce) {
  EXPECT_FALSE(bus_->UnplugAfterTransfers(1, -1));
  ASSERT_TRUE(bus_->UnplugAfterTransfers(1, 0));
  EXPECT_TRUE(bus_->wire().Cards().empty());
  EXPECT_EQ(WireLines(), std::vector<std::string>{"EVENT unplug"});
}

}  // namespace
}  // namespace torvel::sim::testing
