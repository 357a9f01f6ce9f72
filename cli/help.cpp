// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl's help texts, built from the command table: the overview, one command's help, usage errors.
#include "cli/help.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/command_table.h"
#include "control/settings_catalogue.h"

namespace torvel::cli {
namespace {

constexpr std::size_t kNameColumn = 26;

// "  NAME      meaning\n", the meaning in a column of its own (or on the next line for a long name).
std::string Row(std::string_view name, std::string_view meaning) {
  std::string row = "  " + std::string(name);
  row +=
      row.size() + 2 <= kNameColumn ? std::string(kNameColumn - row.size(), ' ') : "\n" + std::string(kNameColumn, ' ');
  return row + std::string(meaning) + "\n";
}

void PrintSettings(std::ostream& out) {
  out << "\nSettings:\n";
  for (const Setting& setting : SettingsCatalogue()) {
    out << Row(setting.name, AcceptedValues(setting) + (setting.readable() ? "" : " (write-only)") +
                                 (setting.resetsCard ? " (the card resets)" : ""));
  }
}

// One line for the overview: the forms joined by " | ", or, when that gets long, the command with its
// subcommands ("edid read|write|decode|diff|edit ...").
std::string Synopsis(const CommandSpec& command) {
  constexpr std::size_t kLongest = 72;
  std::string joined;
  for (std::string_view form : command.forms) joined += (joined.empty() ? "" : " | ") + std::string(form);
  if (joined.size() <= kLongest) return joined;
  std::vector<std::string> verbs;
  for (std::string_view form : command.forms) {
    std::string_view rest = form.substr(std::min(form.size(), command.name.size() + 1));
    std::string verb(rest.substr(0, rest.find(' ')));
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) verbs.push_back(verb);
  }
  std::string synopsis(command.name);
  for (std::size_t i = 0; i < verbs.size(); ++i) synopsis += (i == 0 ? " " : "|") + verbs[i];
  return synopsis + " ...";
}

// The commands --all takes, from the table, and how it runs them.
void PrintEveryCard(std::ostream& out) {
  std::string names;
  for (const CommandSpec& command : Commands()) {
    if (command.everyCard.runs) names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  out << "\nMany cards:\n"
         "  -d serial:TEXT and -d port:PATH name a card by what 'list' shows of it.\n"
         "  --all runs a command on every card, one card after another; it takes\n"
         "    "
      << names
      << ".\n"
         "  Each line of a result starts with the card's serial and port; with --json each card's result is\n"
         "  one line with its serial and port. Exit 0 when every card succeeded, else 1 after a last line\n"
         "  naming the cards that failed.\n";
}

bool TakesSettings(const CommandSpec& command) {
  for (const Argument& argument : command.arguments) {
    if (argument.completion == Completion::Setting || argument.completion == Completion::ReadableSetting) return true;
  }
  return false;
}

}  // namespace

std::string UsageLines(const CommandSpec& command, std::string_view formPrefix) {
  std::string text;
  for (std::string_view form : command.forms) {
    if (!form.starts_with(formPrefix)) continue;
    text += (text.empty() ? "usage: " : "       ") + std::string("torvelctl [OPTIONS] ") + std::string(form) + "\n";
  }
  return text;
}

void PrintOverview(std::ostream& out) {
  out << "Usage: torvelctl [OPTIONS] COMMAND [ARGUMENTS]\n"
         "Control and service USB 3.0 video-capture cards, real ones or the simulated ones of --sim: settings,\n"
         "registers, EDIDs, firmware updates and recovery.\n\n"
         "Options (before or after the command):\n";
  for (const Argument& option : GlobalOptions()) out << Row(option.name, option.meaning);
  out << "\nCommands:\n";
  for (const CommandSpec& command : Commands()) {
    out << Row(Synopsis(command), command.summary);
  }
  PrintEveryCard(out);
  PrintSettings(out);
  out << "\nFiles written (edid read -o, edid edit, snapshot):\n"
         "  A file is replaced once its new content is whole, and keeps its permissions. A symbolic link is\n"
         "  followed and its target replaced, as a shell redirection does; a device or a FIFO is written in\n"
         "  place. A file with several names (hard links) is replaced under the name given only: its other\n"
         "  names keep the old content.\n";
  out << "\nExit status:\n"
         "  0 success, 1 the card refused or failed, 2 bad arguments or input (nothing was sent),\n"
         "  3 no such device.\n\n"
         "'torvelctl help COMMAND' (or 'torvelctl COMMAND --help') explains a command's arguments.\n";
}

void PrintCommandHelp(const CommandSpec& command, std::ostream& out) {
  std::string usage = UsageLines(command, "");
  usage[0] = 'U';  // the first line opens with "Usage:", as --help texts do
  out << usage << command.summary << "\n";
  if (!command.arguments.empty()) {
    out << "\nArguments:\n";
    for (const Argument& argument : command.arguments) out << Row(argument.name, argument.meaning);
  }
  if (TakesSettings(command)) PrintSettings(out);
  out << "\n--all: "
      << (command.everyCard.runs ? "runs on every card, one after another"
                                 : "not for this command: " + std::string(command.everyCard.whyNot))
      << "\n";
  out << "\nOptions --sim DIR, --json, -d CARD and --all go before or after the command ('torvelctl help').\n";
}

void PrintShortUsage(std::ostream& out) {
  out << "usage: torvelctl [OPTIONS] COMMAND [ARGUMENTS]\ncommands:";
  for (const CommandSpec& command : Commands()) out << " " << command.name;
  out << "\n'torvelctl help' says what each does, 'torvelctl help COMMAND' what its arguments are\n";
}

int Context::Usage(std::string_view form, const std::string& reason) {
  std::string_view name = form.substr(0, form.find(' '));
  const CommandSpec* command = FindCommand(name);
  std::string text = reason.empty() ? "missing or unexpected arguments for " + std::string(form) : reason;
  if (command != nullptr) {
    text += "\n" + UsageLines(*command, form) + "'torvelctl help " + std::string(name) + "' explains the arguments";
  }
  return Fail(kExitBadInput, text);
}

int RunHelp(Context& context, Args args) {
  if (args.empty()) {
    PrintOverview(std::cout);
    return kExitOk;
  }
  const CommandSpec* command = args.size() == 1 ? FindCommand(args[0]) : nullptr;
  if (command == nullptr) {
    return args.size() == 1 ? UnknownCommand(context, args[0]) : context.Usage("help", "help takes one command");
  }
  PrintCommandHelp(*command, std::cout);
  return kExitOk;
}

int UnknownCommand(Context& context, const std::string& name) {
  std::string names;
  for (const CommandSpec& command : Commands()) names += (names.empty() ? "" : ", ") + std::string(command.name);
  return context.Fail(kExitBadInput,
                      "unknown command: " + name + " (commands: " + names + "; 'torvelctl help' says more)");
}

}  // namespace torvel::cli
