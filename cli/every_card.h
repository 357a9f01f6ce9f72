// SPDX-License-Identifier: LGPL-2.1-or-later
// --all: one command run on every card present, one card after another, one result per card.
#pragma once

#include "cli/cli.h"
#include "cli/command_table.h"

namespace torvel::cli {

// Runs `command` on each card of 'list' in turn and prints each card's result under its serial and
// port: in text every line prefixed "SERIAL at PORT: ", with --json one line per card
// {"position", "serial", "port", "device_id", "exit", "result"}. Returns 0 when every card succeeded,
// else 1 after a last line that names the failed cards; 2 for a command whose table entry says it
// does not run on every card, or beside -d; 3 when no card is present.
int RunOnEveryCard(Context& context, const CommandSpec& command, Args args);

}  // namespace torvel::cli
