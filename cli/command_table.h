// SPDX-License-Identifier: LGPL-2.1-or-later
// The commands of torvelctl as data: what each is called, how it is written, what its arguments mean
// and how a shell completes them. --help, `help COMMAND`, usage errors, the man page (built from
// --help) and the bash completion all read this one table.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace torvel::cli {

// What a shell offers for an argument.
enum class Completion {
  None,   // free text or a number
  Words,  // Argument::words (literal words of a form complete as themselves)
  File,
  Directory,
  Setting,          // every setting of the catalogue
  ReadableSetting,  // the settings the card can report
  SettingValue,     // the words of the setting named by the word before
  Model,            // the models `torvelctl models` lists
  VendorSymbol,     // VID_A …
  ProductSymbol,    // PID_A01 …
  Command,          // torvelctl's commands
  DevicePosition,   // 1 … the number of cards present
};

struct Argument {
  std::string_view name;     // as the synopsis writes it: "SETTING", "VID_X:PID_Y"
  std::string_view meaning;  // one line
  Completion completion = Completion::None;
  std::vector<std::string_view> words = {};  // for Completion::Words
};

// Whether --all may run a command on every card, one after another, and why not when it may not.
struct EveryCardRule {
  bool runs = false;
  std::string_view whyNot = "it works on one card at a time; name the card with -d";
};
inline constexpr EveryCardRule kRunsOnEveryCard{true, ""};
constexpr EveryCardRule NotOnEveryCard(std::string_view why) { return {false, why}; }

struct CommandSpec {
  std::string_view name;
  std::string_view summary;             // one line: what it does
  std::vector<std::string_view> forms;  // each a synopsis line after "torvelctl", starting with the name
  std::vector<Argument> arguments;      // every placeholder and option the forms use
  int (*run)(Context& context, Args args);
  EveryCardRule everyCard = {};
};

// Every command, in the order help lists them.
std::span<const CommandSpec> Commands();

// The command of that name; null when there is none.
const CommandSpec* FindCommand(std::string_view name);

// The options that go before or after the command.
std::span<const Argument> GlobalOptions();

// The argument of the command (or a global option) that a synopsis word names: "FILE.img" and
// "BYTE..." name FILE and BYTE. Null when there is none.
const Argument* FindArgument(const CommandSpec& command, std::string_view word);

}  // namespace torvel::cli
