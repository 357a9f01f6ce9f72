// SPDX-License-Identifier: LGPL-2.1-or-later
// The commands of torvelctl, one file each group.
#pragma once

#include <span>

#include "cli/cli.h"

namespace torvel::cli {

int RunHelp(Context& context, Args args);
int RunList(Context& context, Args args);
int RunModels(Context& context, Args args);
int RunI2c(Context& context, Args args);
int RunSim(Context& context, Args args);
int RunStatus(Context& context, Args args);
int RunGet(Context& context, Args args);
int RunSet(Context& context, Args args);
int RunSave(Context& context, Args args);
int RunReset(Context& context, Args args);
int RunToneMap(Context& context, Args args);
int RunSerial(Context& context, Args args);
int RunFilterName(Context& context, Args args);
int RunFlash(Context& context, Args args);
int RunEdid(Context& context, Args args);
int RunEdidEdit(Context& context, Args args);  // edid edit IN OUT [options]
int RunRecover(Context& context, Args args);
int RunHistory(Context& context, Args args);
int RunImage(Context& context, Args args);
int RunWatch(Context& context, Args args);
int RunSnapshot(Context& context, Args args);
int RunDoctor(Context& context, Args args);
int RunProfile(Context& context, Args args);
int RunMetrics(Context& context, Args args);
// Hidden: the words a shell completes with (see cli/completion/torvelctl.bash).
int RunComplete(Context& context, Args args);

}  // namespace torvel::cli
