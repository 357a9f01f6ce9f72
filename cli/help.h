// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl's help texts, printed from the command table.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/command_table.h"

namespace torvel::cli {

// "usage: torvelctl [OPTIONS] FORM" lines of the command's forms that start with `formPrefix`.
std::string UsageLines(const CommandSpec& command, std::string_view formPrefix);

// torvelctl --help: options, every command with its forms and summary, the settings, the exit status.
void PrintOverview(std::ostream& out);

// COMMAND --help: its forms, summary and arguments.
void PrintCommandHelp(const CommandSpec& command, std::ostream& out);

// What torvelctl without a command says: the usage line and the command names.
void PrintShortUsage(std::ostream& out);

// Exit 2 naming the unknown command and the known ones.
int UnknownCommand(Context& context, const std::string& name);

}  // namespace torvel::cli
