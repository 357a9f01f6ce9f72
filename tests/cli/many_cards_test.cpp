// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl on a machine with several cards: each card named by its serial or its USB port, and one
// command run on every card.
#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

using Identities = std::vector<std::pair<std::string, std::string>>;

// Fixture for several cards on one simulated bus. Listed reads identities through the command
// line, EditBus changes the simulator's state on disk, and WireLengths takes the size of the
// cards' wire logs. A test takes those sizes before and after a command, or compares them with
// zero, to prove which cards the command reached and which it left alone.
class ManyCardsTest : public TorvelctlTest {
 protected:
  // The serial and port of every card `list --json` shows, in list order.
  Identities Listed() {
    RunResult list = Run("--json list");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    Identities cards;
    nlohmann::json document = nlohmann::json::parse(list.out);
    // A reply without "devices" makes this a loop over a null value, which has no elements. Listed
    // then returns an empty list and the caller's comparison fails.
    for (const nlohmann::json& card : document["devices"]) {
      cards.emplace_back(card["serial"].get<std::string>(), card["port"].get<std::string>());
    }
    return cards;
  }

  // Changes bus.json as a technician's editor would, between two commands.
  template <typename Edit>
  void EditBus(Edit edit) {
    // The reading stream is a temporary that closes at the end of its statement, so the file is
    // free before it is opened again for writing. The ordered JSON type keeps the keys in file
    // order, so the edit changes just what the lambda touches. The writing stream is closed the
    // same way, and the next command finds the file complete.
    std::string path = dir_.path() + "/bus.json";
    nlohmann::ordered_json bus = nlohmann::ordered_json::parse(std::ifstream(path));
    edit(bus);
    std::ofstream(path) << bus.dump(2);
  }

  // Cards are numbered from 1 and the result from 0, so card 3 is at index 2.
  std::vector<std::size_t> WireLengths(int cards) {
    std::vector<std::size_t> lengths;
    for (int card = 1; card <= cards; ++card) lengths.push_back(Wire(card).size());
    return lengths;
  }
};

// A card keeps its serial and port whatever else comes and goes: the port is the card's slot on the
// bus, not its place in the list.
TEST_F(ManyCardsTest, ListShowsEachCardsSerialAndPortAndTheyStayWithTheCard) {
  Init("--cards 3");
  const Identities all = {{"TV000001", "1-1"}, {"TV000002", "1-2"}, {"TV000003", "1-3"}};
  EXPECT_EQ(Listed(), all);
  RunResult text = Run("list");
  EXPECT_NE(text.out.find("2  USB\\VID_2E7F&PID_0F01\\TV000002  2e7f:0f01  VID_F:PID_F01"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  serial TV000002  port 1-2\n"), std::string::npos) << text.out;

  // With card 1 gone the others move up one place in the list, yet must keep ports 1-2 and 1-3. A
  // port derived from the list position would show 1-1 and 1-2 here.
  Fault("--card 1 unplug");
  EXPECT_EQ(Listed(), (Identities{{"TV000002", "1-2"}, {"TV000003", "1-3"}}));
  ASSERT_EQ(Run("sim replug " + dir_.path() + " --card 1", false).exitCode, 0);
  // Card 3 was never unplugged, so this covers a replug of a card that is still present: it must
  // not change the card's identity or add a second entry.
  ASSERT_EQ(Run("sim replug " + dir_.path() + " --card 3", false).exitCode, 0);
  EXPECT_EQ(Listed(), all);
}

// The port is the card's own, kept in bus.json: one a technician gave it there (a card behind a hub)
// is what list shows, what -d port: finds and what a replug keeps.
TEST_F(ManyCardsTest, ACardKeepsThePortItsStateHolds) {
  Init("--cards 2");
  // The array counts from 0, so cards[0] is card 1 and cards[1] is card 2. The check on card 1
  // shows that the port is stored in the file before the test relies on changing it there.
  EditBus([](nlohmann::ordered_json& bus) {
    EXPECT_EQ(bus["cards"][0]["port"], "1-1");
    bus["cards"][1]["port"] = "2-1.4";
  });

  ASSERT_EQ(Run("sim replug " + dir_.path() + " --card 2", false).exitCode, 0);
  EXPECT_EQ(Listed(), (Identities{{"TV000001", "1-1"}, {"TV000002", "2-1.4"}}));
  ASSERT_EQ(Run("-d port:2-1.4 i2c read 55 02 4").exitCode, 0);
  // The last line on card 2's wire is a reply, so the read was answered by that card. Card 1's log
  // is still empty, which also shows that neither list nor the replug put anything on its wire.
  EXPECT_EQ(Wire(2).back().substr(0, 6), "IN 0a ");
  EXPECT_TRUE(Wire(1).empty());
}

// The DeviceID row is escaped twice. The C++ literal yields USB\\VID_2E7F\&PID_0F01\\TV000003, and
// one more round of unescaping yields the single backslashes and the bare ampersand that list
// prints.
TEST_F(ManyCardsTest, SerialAndPortSelectorsReachTheirCard) {
  Init("--cards 3");
  struct Case {
    std::string selector;
    int card;
  } cases[] = {
      {"serial:TV000002", 2},
      {"port:1-3", 3},
      {"serial:TV000001", 1},
      {"2", 2},  // the position and the DeviceID still select as before
      {"USB\\\\VID_2E7F\\&PID_0F01\\\\TV000003", 3},
  };
  for (const Case& c : cases) {
    // Taken anew for every selector, because the logs keep growing from case to case.
    std::vector<std::size_t> before = WireLengths(3);
    RunResult read = Run("-d " + c.selector + " i2c read 55 02 4");
    ASSERT_EQ(read.exitCode, 0) << c.selector << ": " << read.err;
    std::vector<std::size_t> after = WireLengths(3);
    for (int card = 1; card <= 3; ++card) {
      std::size_t index = static_cast<std::size_t>(card - 1);
      if (card == c.card) {
        // The old length is the index of the first line this command added: with 4 lines before,
        // at(4) is the new request. If the card received nothing, at() throws and the test fails.
        // The line carries the arguments of the read: address 55, register 02, count 04.
        EXPECT_EQ(Wire(card).at(before[index]), "OUT 09 55 02 04") << c.selector;
      } else {
        EXPECT_EQ(after[index], before[index]) << c.selector << " reached card " << card;
      }
    }
  }
}

// Exit code 3 means the selector is well formed but matches no card; 2 means the selector itself
// is incomplete. The reasons are searched for as substrings, so a row may give just the start of a
// message.
TEST_F(ManyCardsTest, AnUnknownSelectorNamesTheCardsThatAreThere) {
  Init("--cards 2");
  struct Case {
    std::string arguments;
    int exitCode;
    std::string reason;
  } cases[] = {
      {"-d serial:NOPE0000 status", 3, "no card with serial NOPE0000 (present: TV000001 at 1-1, TV000002 at 1-2)"},
      {"-d port:1-9 status", 3, "no card at port 1-9 (present: TV000001 at 1-1, TV000002 at 1-2)"},
      {"-d serial:tv000001 status", 3, "no card with serial tv000001"},  // a serial is matched exactly
      {"-d serial: status", 2, "-d serial: needs a value after the colon"},
      {"-d 3 status", 3, "no such device: 3 (2 cards are present)"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.arguments << ": " << result.err;
  }
  // With --json the reason is read from standard output, under "error", and is compared whole. The
  // empty wire logs below cover this command as well as the table above.
  nlohmann::json error = nlohmann::json::parse(Run("--json -d port:2-1 status").out);
  EXPECT_EQ(error["error"], "no card at port 2-1 (present: TV000001 at 1-1, TV000002 at 1-2)");
  EXPECT_EQ(WireLengths(2), (std::vector<std::size_t>{0, 0}));

  Fault("--card 1 unplug");
  Fault("--card 2 unplug");
  EXPECT_NE(
      Run("-d serial:TV000001 status").err.find("no card with serial TV000001 (no supported capture card is present)"),
      std::string::npos);
}

// Two cards with one serial (a cloned one) are told apart by their ports, by -d and by --all alike.
TEST_F(ManyCardsTest, ACloneOfASerialIsToldApartByItsPort) {
  Init("--cards 2");
  // Copying the instance_id along with the serial leaves the port as the one identity in which the
  // two listed cards differ.
  EditBus([](nlohmann::ordered_json& bus) {
    bus["cards"][1]["serial"] = "TV000001";
    bus["cards"][1]["instance_id"] = bus["cards"][0]["instance_id"];
  });
  ASSERT_EQ(Listed(), (Identities{{"TV000001", "1-1"}, {"TV000001", "1-2"}}));
  std::vector<std::size_t> before = WireLengths(2);

  // A serial that fits two cards is refused as a usage error instead of going to the first match,
  // and the unchanged log sizes show that neither card was contacted.
  RunResult ambiguous = Run("-d serial:TV000001 i2c read 55 02 4");
  EXPECT_EQ(ambiguous.exitCode, 2);
  EXPECT_NE(ambiguous.err.find("2 cards carry serial TV000001 (at 1-1, 1-2): name one with -d port:PATH"),
            std::string::npos)
      << ambiguous.err;
  EXPECT_EQ(WireLengths(2), before);

  RunResult all = Run("--all i2c write 55 07 01");
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(Wire(1).back(), Wire(2).back());
  // The report is the write's address 55, register 07, count 01 and data byte 01, followed by 32
  // zero bytes of padding.
  EXPECT_EQ(Wire(2).back(), "OUT 0b 55 07 01 01" + Repeat(" 00", 32));
}

// --all sends each card exactly what the command alone sends one card, one card after another, and
// says which card each result is from.
TEST_F(ManyCardsTest, AllRunsTheCommandOnEveryCard) {
  Init("--cards 3");
  // The reference run: what one card receives when the command is sent to it alone. The second
  // Init starts over, since card 1's log must hold just the --all run to equal the reference. The
  // reference must not be empty, or a run that sent nothing would pass.
  ASSERT_EQ(Run("-d 1 set osd on").exitCode, 0);
  const std::vector<std::string> oneCard = Wire(1);
  ASSERT_FALSE(oneCard.empty());

  Init("--cards 3");
  RunResult all = Run("--all set osd on");
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(Lines(all.out), (std::vector<std::string>{"TV000001 at 1-1: osd = on (1)", "TV000002 at 1-2: osd = on (1)",
                                                      "TV000003 at 1-3: osd = on (1)"}));
  for (int card = 1; card <= 3; ++card) EXPECT_EQ(Wire(card), oneCard) << "card " << card;

  // Here --all follows the command, so both positions are covered. When no card fails there is one
  // JSON document per card and no summary, hence 3 lines.
  std::vector<std::string> lines = Lines(Run("--json get osd --all").out);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    nlohmann::json card = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(card["serial"], "TV00000" + std::to_string(i + 1));
    EXPECT_EQ(card["port"], "1-" + std::to_string(i + 1));
    EXPECT_EQ(card["exit"], 0);
    EXPECT_EQ(card["result"]["name"], "on") << lines[i];
  }
}

TEST_F(ManyCardsTest, AllNamesTheCardsThatFailedAndStillServesTheOthers) {
  Init("--cards 3");
  ASSERT_EQ(Run("-d 1 set osd on").exitCode, 0);
  const std::vector<std::string> oneCard = Wire(1);

  Init("--cards 3");
  // The fault is on the middle card, so card 3 receiving the full command proves that the run goes
  // on after a failure. The reference was recorded before the fault was set.
  Fault("--card 2 refuse-writes");
  RunResult all = Run("--all set osd on");
  EXPECT_EQ(all.exitCode, 1);
  std::vector<std::string> err = Lines(all.err);
  ASSERT_EQ(err.size(), 2u) << all.err;
  EXPECT_TRUE(err[0].starts_with("torvelctl: TV000002 at 1-2: set osd on: write register 0x07 of 0x55")) << err[0];
  EXPECT_EQ(err[1], "torvelctl: 1 of 3 cards failed: TV000002 at 1-2");
  EXPECT_EQ(Wire(1), oneCard);
  EXPECT_EQ(Wire(3), oneCard);

  // The fault is still in force. Three cards and a closing summary make 4 lines: lines[1] is card
  // 2 and lines[3] the summary, which appears because a card failed.
  std::vector<std::string> lines = Lines(Run("--json --all set osd off").out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["exit"], 1);
  EXPECT_NE(nlohmann::json::parse(lines[1])["result"]["error"].get<std::string>().find("refused"), std::string::npos);
  nlohmann::json summary = nlohmann::json::parse(lines[3]);
  EXPECT_EQ(summary["exit"], 1);
  EXPECT_EQ(summary["failed"], nlohmann::json::parse(R"([{"serial": "TV000002", "port": "1-2"}])"));
}

// The rows cover commands that refuse --all and the clash of --all with -d. They share exit code
// 2, and the logs checked after the loop show that the refusals came before any traffic.
TEST_F(ManyCardsTest, CommandsThatMustNotRunOnEveryCardRefuseAll) {
  Init("--cards 2");
  struct Case {
    std::string arguments;
    std::string reason;
  } cases[] = {
      {"--all flash fw.img", "flash does not take --all: a firmware update is rolled out in batches"},
      {"--all recover fw.img --vid VID_F --pid PID_F01", "recover does not take --all"},
      {"--all serial set ABCD1234", "serial does not take --all: every card would get the same serial"},
      {"--all list", "list does not take --all"},
      {"--all doctor", "doctor does not take --all"},
      {"--all history", "history does not take --all"},
      {"--all sim replug " + dir_.path(), "sim does not take --all"},
      {"--all -d 1 status", "--all and -d both name cards"},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.arguments << ": " << result.err;
  }
  EXPECT_EQ(WireLengths(2), (std::vector<std::size_t>{0, 0}));

  Fault("--card 1 unplug");
  Fault("--card 2 unplug");
  // No card at all is an error with --all too: the command must not report success for having run
  // on nothing.
  RunResult none = Run("--all status");
  EXPECT_EQ(none.exitCode, 3);
  EXPECT_NE(none.err.find("no supported capture card is present"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace torvel
