// SPDX-License-Identifier: LGPL-2.1-or-later
// The checks of `torvelctl doctor`: the whole chain from this machine to each card, each check a
// verdict with what was seen and, for a problem, how to fix it. They ask only the platform seams
// (and the card catalogue and control object above them), so the same checks run on real cards, on
// emulated kernel interfaces and on the simulator.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "control/cards/card_catalogue.h"
#include "platform/platform.h"

namespace torvel::cli {

enum class Verdict {
  Ok,
  Problem,       // something is wrong; `fix` says what to do
  CouldNotLook,  // there was nothing to check (no card), or the question could not be asked
};

struct DoctorCheck {
  std::string name;  // "udev rule", "card 1 drivers", …
  Verdict verdict = Verdict::Ok;
  std::string detail;  // what was seen, or the reason of the problem
  std::string fix;     // empty when there is nothing to do
};

// The word a verdict prints as: "ok", "problem", "not checked".
const char* VerdictWord(Verdict verdict);

// Every check on `platform`; `simDirectory` (empty on real cards) goes into the commands a fix names.
std::vector<DoctorCheck> RunDoctorChecks(Platform& platform, const std::string& simDirectory);

// The checks of one card of the catalogue, added to `checks`.
void CheckCard(Platform& platform, const ListedCard& card, std::vector<DoctorCheck>& checks);

// How to mend a device node of a card (its hidraw node, its USB node in the boot loader) that this
// user may not open: the access rule to install, or how to apply the one installed.
std::string NodeAccessFix(HostFacts& facts);

// 1 when a check found a problem, else 3 when one could not look, else 0.
int DoctorExit(std::span<const DoctorCheck> checks);

}  // namespace torvel::cli
