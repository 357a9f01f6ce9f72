// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl: the command-line front end — list cards, read and write registers, run the simulator.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/every_card.h"
#include "cli/help.h"
#include "control/jobs/service_history.h"
#include "torvel_version.h"

namespace torvel::cli {
namespace {

struct CommandLine {
  std::vector<std::string> words;  // the command and its own words, global options taken out
  bool help = false;
  bool version = false;
};

// Why a global option that takes a value has none.
std::string MissingValue(const std::string& option) {
  if (option == "--sim") return "--sim needs a simulator directory";
  if (option == "--record") return "--record needs the file the recording goes to";
  return "-d needs a card: its position in 'list', its DeviceID, serial:TEXT or port:PATH";
}

std::string& OptionValue(Context& context, const std::string& option) {
  if (option == "--sim") return context.simDirectory;
  if (option == "--record") return context.recordPath;
  return context.deviceSelector;
}

// Takes the global options out wherever they stand (before or after the command); "--" ends them.
// Before the command an option torvelctl does not know is an error; after it, it is the command's.
std::optional<CommandLine> TakeGlobalOptions(Context& context, const std::vector<std::string>& words, int& exitCode) {
  CommandLine line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      line.words.insert(line.words.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
    if (word == "--json") {
      context.json = true;
    } else if (word == "--all") {
      context.everyCard = true;
    } else if (word == "--sim" || word == "-d" || word == "--record") {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        exitCode = context.Fail(kExitBadInput, MissingValue(word));
        return std::nullopt;
      }
      OptionValue(context, word) = words[++i];
      context.deviceGiven = context.deviceGiven || word == "-d";
    } else if (word == "-h" || word == "--help") {
      line.help = true;
    } else if (word == "--version") {
      line.version = true;
    } else if (word.starts_with("-") && line.words.empty()) {
      exitCode =
          context.Fail(kExitBadInput,
                       "unknown option " + word +
                           " (options: --sim DIR, --record FILE, --json, -d N|DEVICE-ID|serial:TEXT|port:PATH, --all, "
                           "--help, --version; 'torvelctl help' says more)");
      return std::nullopt;
    } else {
      line.words.push_back(word);
    }
  }
  return line;
}

int Main(const std::vector<std::string>& words) {
  Context context;
  SetHistoryFrontEnd("torvelctl",
                     [](const std::string& warning) { std::cerr << "torvelctl: warning: " << warning << "\n"; });
  // Completion hands over the words as the shell has them, global options included.
  if (!words.empty() && words[0] == "__complete") {
    return RunComplete(context, std::vector<std::string>(words.begin() + 1, words.end()));
  }
  int exitCode = kExitOk;
  std::optional<CommandLine> line = TakeGlobalOptions(context, words, exitCode);
  if (!line) return exitCode;
  if (line->version) {
    std::cout << "torvelctl " << TORVEL_VERSION << "\n";
    return kExitOk;
  }
  if (line->words.empty()) {
    if (line->help) {
      PrintOverview(std::cout);
      return kExitOk;
    }
    std::cerr << "torvelctl: no command given\n";
    PrintShortUsage(std::cerr);
    return kExitBadInput;
  }
  const CommandSpec* command = FindCommand(line->words[0]);
  if (command == nullptr) return UnknownCommand(context, line->words[0]);
  if (line->help) {
    PrintCommandHelp(*command, std::cout);
    return kExitOk;
  }
  std::vector<std::string> args(line->words.begin() + 1, line->words.end());
  return context.Finish(context.everyCard ? RunOnEveryCard(context, *command, args) : command->run(context, args));
}

}  // namespace
}  // namespace torvel::cli

int main(int argc, char** argv) { return torvel::cli::Main(std::vector<std::string>(argv + 1, argv + argc)); }
