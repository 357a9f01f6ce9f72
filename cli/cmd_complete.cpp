// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl __complete WORD... CURRENT: the words a shell may complete CURRENT with, one a line, read
// from the command table (forms and arguments), the settings catalogue, the known models and the cards
// present. "@file" or "@dir" alone asks the shell to complete a path.
#include <algorithm>
#include <iostream>

#include "base/product_ids.h"
#include "cli/card_selection.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/models.h"
#include "control/settings_catalogue.h"

namespace torvel::cli {
namespace {

bool IsOption(std::string_view word) { return word.size() > 1 && word.starts_with("-"); }

// A placeholder holds a capital letter ("SETTING", "FILE.img"); a literal is lower case ("video|audio").
bool IsPlaceholder(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A synopsis form as completion reads it: the positional words after the command's name, and its
// options with whether each takes a value.
struct Form {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, bool>> options;
};

Form ParseForm(std::string_view form) {
  Form parsed;
  std::vector<std::string> words = Split(form, ' ');
  for (std::string& word : words) {
    word.erase(0, word.find_first_not_of('['));
    if (word.ends_with("...")) word.resize(word.size() - 3);
    while (word.ends_with("]") &&
           std::count(word.begin(), word.end(), '[') < std::count(word.begin(), word.end(), ']')) {
      word.pop_back();
    }
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || word == "|") continue;
    if (IsOption(word)) {
      bool takesValue = i + 1 < words.size() && IsPlaceholder(words[i + 1]) && !IsOption(words[i + 1]);
      parsed.options.emplace_back(word, takesValue);
      if (takesValue) ++i;
    } else {
      parsed.positional.push_back(word);
    }
  }
  return parsed;
}

struct Completer {
  Context& context;
  std::vector<std::string> candidates;
  std::string path;  // "@file" or "@dir"

  void Offer(std::string_view word) { candidates.emplace_back(word); }

  void OfferArgument(const Argument& argument, const std::vector<std::string>& typed) {
    switch (argument.completion) {
      case Completion::None: break;
      case Completion::Words:
        for (std::string_view word : argument.words) Offer(word);
        break;
      case Completion::File: path = "@file"; break;
      case Completion::Directory: path = "@dir"; break;
      case Completion::Setting:
      case Completion::ReadableSetting:
        for (const Setting& setting : SettingsCatalogue()) {
          if (argument.completion == Completion::Setting || setting.readable()) Offer(setting.name);
        }
        break;
      case Completion::SettingValue:
        if (const Setting* setting = typed.empty() ? nullptr : FindSetting(typed.back())) {
          for (const SettingWord& word : setting->words) Offer(word.word);
        }
        break;
      case Completion::Model:
        for (const std::string& name : ModelNames()) Offer(name);
        break;
      case Completion::VendorSymbol:
      case Completion::ProductSymbol:
        for (const ProductSymbol& symbol : kProductSymbols) {
          if (symbol.name.starts_with(argument.completion == Completion::VendorSymbol ? "VID_" : "PID_"))
            Offer(symbol.name);
        }
        break;
      case Completion::Command:
        for (const CommandSpec& command : Commands()) Offer(command.name);
        break;
      case Completion::DevicePosition:
        for (const ListedCard& device : ListCards(context.platform())) Offer(std::to_string(device.position));
        break;
    }
  }

  // -d's serial:TEXT and port:PATH of the cards present, once a word is begun (an empty one is offered
  // the positions only).
  void OfferCardIdentities() {
    for (const ListedCard& device : ListCards(context.platform())) {
      if (!device.serial.empty()) Offer("serial:" + device.serial);
      if (!device.port.empty()) Offer("port:" + device.port);
    }
  }

  // The words of a command after its name, the current one not among them.
  void CompleteCommand(const CommandSpec& command, const std::vector<std::string>& words, const std::string& current) {
    std::vector<Form> forms;
    for (std::string_view form : command.forms) forms.push_back(ParseForm(form));
    auto valueOption = [&](const std::string& word) {
      for (const Form& form : forms) {
        for (const auto& [option, takesValue] : form.options) {
          if (option == word && takesValue) return true;
        }
      }
      return false;
    };
    std::vector<std::string> typed;  // positional words so far
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (IsOption(words[i])) {
        if (valueOption(words[i])) {
          if (i + 1 == words.size()) {  // the current word is this option's value
            if (const Argument* argument = FindArgument(command, words[i])) OfferArgument(*argument, typed);
            return;
          }
          ++i;
        }
      } else {
        typed.push_back(words[i]);
      }
    }
    for (const Form& form : forms) {
      if (form.positional.size() < typed.size()) continue;
      bool matches = true;
      for (std::size_t i = 0; i < typed.size() && matches; ++i) {
        const std::string& token = form.positional[i];
        std::vector<std::string> choices = Split(token, '|');
        matches = IsPlaceholder(token) || std::find(choices.begin(), choices.end(), typed[i]) != choices.end();
      }
      if (!matches) continue;
      bool wantsOption = current.starts_with("-");
      if (wantsOption || (form.positional.size() == typed.size() && current.empty())) {
        for (const auto& [option, takesValue] : form.options) Offer(option);
      }
      if (wantsOption || form.positional.size() == typed.size()) continue;
      const std::string& next = form.positional[typed.size()];
      if (!IsPlaceholder(next)) {
        for (const std::string& word : Split(next, '|')) Offer(word);
      } else if (const Argument* argument = FindArgument(command, next)) {
        OfferArgument(*argument, typed);
      }
    }
  }

  void Complete(const std::vector<std::string>& words, const std::string& current) {
    std::vector<std::string> commandWords;
    const CommandSpec* command = nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word == "--sim" || word == "-d") {
        if (i + 1 == words.size()) {
          for (const Argument& option : GlobalOptions()) {
            if (option.name.starts_with(word + " ")) OfferArgument(option, {});
          }
          if (word == "-d" && !current.empty()) OfferCardIdentities();
          return;
        }
        if (word == "--sim") context.simDirectory = words[i + 1];
        ++i;
      } else if (command == nullptr && !IsOption(word)) {
        command = FindCommand(word);
        if (command == nullptr) return;
      } else if (command != nullptr && word != "--json" && word != "--all") {
        commandWords.push_back(word);
      }
    }
    if (command == nullptr) {
      if (current.starts_with("-")) {
        for (std::string_view option : {"--sim", "--json", "-d", "--all", "--help", "--version"}) Offer(option);
      } else {
        for (const CommandSpec& spec : Commands()) Offer(spec.name);
      }
      return;
    }
    CompleteCommand(*command, commandWords, current);
    if (current.starts_with("-")) {
      for (std::string_view option : {"--sim", "--json", "-d", "--all", "--help"}) Offer(option);
    }
  }
};

}  // namespace

int RunComplete(Context& context, Args args) {
  if (args.empty()) return kExitBadInput;
  std::vector<std::string> words(args.begin(), args.end() - 1);
  const std::string& current = args.back();
  Completer completer{context, {}, {}};
  completer.Complete(words, current);
  if (!completer.path.empty()) std::cout << completer.path << "\n";
  std::sort(completer.candidates.begin(), completer.candidates.end());
  completer.candidates.erase(std::unique(completer.candidates.begin(), completer.candidates.end()),
                             completer.candidates.end());
  for (const std::string& candidate : completer.candidates) {
    if (candidate.starts_with(current)) std::cout << candidate << "\n";
  }
  return kExitOk;
}

}  // namespace torvel::cli
