// The commands of torvelctl, one file each group.
#pragma once

#include <span>

#include "cli/cli.h"

namespace torvel::cli {

int RunList(Context& context, Args args);
int RunI2c(Context& context, Args args);
int RunSim(Context& context, Args args);

// Every command with its usage line, in the order help lists them.
std::span<const Command> Commands();

}  // namespace torvel::cli
