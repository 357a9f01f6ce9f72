// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/every_card.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "cli/device_selector.h"
#include "control/cards/card_catalogue.h"
#include "platform/registry.h"

namespace torvel::cli {
namespace {

// What one card's run printed, taken from std::cout and std::cerr while it ran (every command prints
// through them), so it can be labelled with the card before anyone sees it.
class CapturedOutput {
 public:
  // rdbuf installs the new buffer and returns the old one, which is kept for Restore. Members are
  // built in the order they are declared, so the two text streams must stay above the two
  // pointers: their buffers have to exist before they are installed here.
  CapturedOutput() : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  // Puts the old buffers back even when the command throws; otherwise std::cout and std::cerr
  // would keep pointing into destroyed streams.
  ~CapturedOutput() { Restore(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  void Restore() {
    if (out_ != nullptr) std::cout.rdbuf(out_);
    if (err_ != nullptr) std::cerr.rdbuf(err_);
    // The cleared pointers make a second call do nothing, so the destructor may follow an explicit
    // Restore.
    out_ = err_ = nullptr;
  }
  std::string Out() const { return outText_.str(); }
  std::string Err() const { return errText_.str(); }

 private:
  std::ostringstream outText_;
  std::ostringstream errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

struct CardRun {
  int exitCode = kExitOk;
  std::string out;
  std::string err;
};

// A selector that names this card alone: its port when known (two cards may carry one serial), else
// its DeviceID.
std::string SelectorOf(const ListedCard& card) {
  return card.port.empty() ? std::string(card.info.DeviceID) : "port:" + card.port;
}

CardRun RunOnCard(Context& context, const CommandSpec& command, Args args, const ListedCard& card) {
  // Runs the command as if -d had named this card. The context is not put back afterwards, so
  // deviceGiven stays true; this is why RunOnEveryCard tests it before the first run.
  context.deviceSelector = SelectorOf(card);
  context.deviceGiven = true;
  CapturedOutput captured;
  CardRun run;
  run.exitCode = command.run(context, args);
  captured.Restore();
  run.out = captured.Out();
  run.err = captured.Err();
  return run;
}

// Each line of `text` with `label` in front; torvelctl's own "torvelctl: " stays first.
std::string Labelled(const std::string& text, const std::string& label) {
  constexpr std::string_view kProgram = "torvelctl: ";
  std::string labelled;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    bool own = line.starts_with(kProgram);
    // With the label "A1 at 1-2", the line "torvelctl: no answer" becomes "torvelctl: A1 at 1-2:
    // no answer". getline drops the line feed and one is added back, so a last line without one
    // gains it.
    labelled += (own ? std::string(kProgram) : "") + label + ": " + line.substr(own ? kProgram.size() : 0) + "\n";
  }
  return labelled;
}

// The command's one JSON document (its last line), or what it printed as text when it is none.
nlohmann::json ResultDocument(const std::string& out) {
  std::string last;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Skips blank lines, so an empty line after the document does not hide it.
    if (!line.empty()) last = line;
  }
  // With exceptions turned off, a line that is not JSON gives a discarded value. The whole output,
  // not just its last line, then becomes a JSON string; a command that printed nothing gives an
  // empty one.
  nlohmann::json document = nlohmann::json::parse(last, nullptr, false);
  return document.is_discarded() ? nlohmann::json(out) : document;
}

void Report(Context& context, const ListedCard& card, const CardRun& run) {
  // Error text goes to std::cerr with or without --json; only the standard output becomes the
  // result.
  std::cerr << Labelled(run.err, CardLabel(card));
  context.Print(Labelled(run.out, CardLabel(card)), {{"position", card.position},
                                                     {"serial", card.serial},
                                                     {"port", card.port},
                                                     {"device_id", card.info.DeviceID},
                                                     {"exit", run.exitCode},
                                                     {"result", ResultDocument(run.out)}});
}

int ReportFailures(Context& context, std::size_t cards, const std::vector<ListedCard>& failed) {
  std::string names;
  nlohmann::json named = nlohmann::json::array();
  for (const ListedCard& card : failed) {
    names += (names.empty() ? "" : ", ") + CardLabel(card);
    named.push_back({{"serial", card.serial}, {"port", card.port}});
  }
  std::string text = std::to_string(failed.size()) + " of " + std::to_string(cards) + " cards failed: " + names;
  // In text the summary goes through Fail, but with --json it is printed as a document like the
  // results before it. Both ways give the same exit code.
  if (!context.json) return context.Fail(kExitDeviceFailed, text);
  context.Print("", {{"error", text}, {"failed", named}, {"exit", kExitDeviceFailed}});
  return kExitDeviceFailed;
}

}  // namespace

int RunOnEveryCard(Context& context, const CommandSpec& command, Args args) {
  if (!command.everyCard.runs) {
    return context.Fail(kExitBadInput,
                        std::string(command.name) + " does not take --all: " + std::string(command.everyCard.whyNot));
  }
  if (context.deviceGiven) return context.Fail(kExitBadInput, "--all and -d both name cards: give one of them");
  if (std::string problem = SimulatorProblem(context.platform()); !problem.empty()) {
    return context.Fail(kExitNoDevice, problem);
  }
  // The list is taken once, before the first run, so a card plugged in later is not visited.
  std::vector<ListedCard> cards = ListCards(context.platform());
  if (cards.empty()) return context.Fail(kExitNoDevice, "no supported capture card is present");
  std::vector<ListedCard> failed;
  for (const ListedCard& card : cards) {
    CardRun run = RunOnCard(context, command, args, card);
    Report(context, card, run);
    // A failed card does not stop the loop. Its own code is in its report, while the final code
    // only says that some card failed.
    if (run.exitCode != kExitOk) failed.push_back(card);
  }
  return failed.empty() ? kExitOk : ReportFailures(context, cards.size(), failed);
}

}  // namespace torvel::cli
